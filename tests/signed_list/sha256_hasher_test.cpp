/*
 * Checks the SHA-256 hasher against published digests however the input is split, checks that it
 * yields a digest only once, and checks that digest comparison catches a single flipped bit. Every
 * case feeds bytes through Update and takes an optional result from Final.
 */
#include "signed_list/sha256_hasher.h"
#include "signed_list/hex.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvel::signed_list {
namespace {

std::string Hex(const Sha256Digest& digest) { return HexText(digest, HexCase::lower); }

// The digest of `text` fed in pieces of `piece` bytes.
std::string HashInPieces(std::string_view text, std::size_t piece) {
    Sha256Hasher hasher;
    // The last piece may be short because substr clamps at the end; empty text feeds nothing at
    // all, so Final alone must produce the empty input's digest.
    for (std::size_t at = 0; at < text.size(); at += piece) hasher.Update(AsBytes(text.substr(at, piece)));
    const std::optional<Sha256Digest> digest = hasher.Final();
    return digest ? Hex(*digest) : "failed";
}

// FIPS 180-2's examples, whole and in pieces.
TEST(Sha256Hasher, KnownDigestsHoweverTheBytesCome) {
    const std::string million(1'000'000, 'a');
    struct Case {
        std::string_view text;
        std::string_view hex;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {million, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        // Pieces of 7 cross the 64-byte block boundary at uneven places, and size + 1 feeds the
        // whole text in one call.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, c.text.size() + 1}) {
            // Byte-by-byte feeding of the million-byte text would mean a million Update calls, so
            // only that pairing is skipped.
            if (piece == 1 && c.text.size() > 1000) continue;
            EXPECT_EQ(HashInPieces(c.text, piece), c.hex) << c.text.size() << " bytes in pieces of " << piece;
        }
    }
}

TEST(Sha256Hasher, FinalOnce) {
    Sha256Hasher hasher;
    hasher.Update(AsBytes("abc"));
    EXPECT_TRUE(hasher.Final());
    hasher.Update(AsBytes("abc"));
    // Once Final has run, more data and a second Final give no digest.
    EXPECT_FALSE(hasher.Final());
}

TEST(Sha256Hasher, DigestsEqualOnlyWhenEveryByteIs) {
    Sha256Digest listed;
    for (std::size_t i = 0; i < listed.size(); ++i) listed[i] = static_cast<std::uint8_t>(i * 7);
    EXPECT_TRUE(DigestEquals(listed, listed));
    // Flips one bit in the first byte, a middle byte and the last byte, one at a time.
    for (const std::size_t at : {std::size_t{0}, std::size_t{15}, listed.size() - 1}) {
        Sha256Digest other = listed;
        other[at] ^= 0x01;
        EXPECT_FALSE(DigestEquals(listed, other)) << "differing at " << at;
    }
}

}  // namespace
}  // namespace tarvel::signed_list

/*
 * Checks ParsePublicKeyFile, which takes exactly two lines. The first is "untrusted comment: "
 * with that exact case and spacing, followed by any comment. The second is base64 of 42 bytes: the
 * algorithm "Ed", the 8-byte key id and the 32-byte key. Both lines must end alike; the last may
 * lack its end, and extra lines, blanks, split lines and files over kMaxPublicKeyFileBytes are
 * refused. A file written by minisign is read as well as built ones.
 */
#include "signed_list/public_key.h"

#include <gtest/gtest.h>

#include <string>

#include "signed_list/key_id.h"
#include "tests/signed_list/test_encoding.h"

namespace tarvel::signed_list {
namespace {

using test::BytesOf;
using test::EncodeBase64;

// A key file minisign 0.11 wrote.
constexpr std::string_view kMinisignKeyFile =
    "untrusted comment: minisign public key 8F4556B8B5FFF3E1\n"
    "RWTh8/+1uFZFjwfoaFkMqNdjA5aU1uRbtqO0dk5jZC5wXBIhqdsCt+La\n";

// "Ed", the key id 11 11 ..., the key 22 22 ...; other leads and lengths.
std::string KeyLine(std::string_view algorithm = "Ed", std::size_t size = 42) {
    std::vector<std::uint8_t> bytes = BytesOf(algorithm, 2 + kKeyIdBytes, 0x11);
    // Padding with 0x22 up to size gives 2 + 8 + 32 bytes for the default 42, and shorter or
    // longer keys for the length cases.
    bytes.resize(size, 0x22);
    return EncodeBase64(bytes);
}

std::string KeyFile(const std::string& keyLine, std::string_view lineEnd = "\n") {
    return "untrusted comment: test key" + std::string(lineEnd) + keyLine + std::string(lineEnd);
}

TEST(PublicKeyFile, ReadsMinisignsKey) {
    const std::optional<PublicKey> key = ParsePublicKeyFile(kMinisignKeyFile);
    ASSERT_TRUE(key);
    EXPECT_EQ(KeyIdText(key->id), "8F4556B8B5FFF3E1");
    EXPECT_EQ(key->key[0], 0x07);
    EXPECT_EQ(key->key[31], 0xda);
}

TEST(PublicKeyFile, TwoLinesWithAnEd25519KeyOfExactly42Bytes) {
    struct Case {
        std::string text;
        bool reads;
    };
    const std::string line = KeyLine();
    // The key line only reads whole: split after 28 characters or wrapped in blanks, it is
    // refused, as are 41, 43 and 74 bytes and a comment longer than the size limit.
    const Case cases[] = {
        {KeyFile(line), true},
        {KeyFile(line, "\r\n"), true},
        {"untrusted comment: test key\n" + line, true},  // no end on the last line
        {"untrusted comment: \n" + line + "\n", true},   // an empty comment
        {KeyFile(line) + "\n", false},                   // an empty third line
        {KeyFile(line) + "more\n", false},
        {line + "\n", false},
        {"untrusted comment: test key\n", false},
        {"", false},
        {"untrusted comment:test key\n" + line + "\n", false},
        {"Untrusted comment: test key\n" + line + "\n", false},
        {"trusted comment: test key\n" + line + "\n", false},
        {"untrusted comment: test key\r\n" + line + "\n", false},  // mixed line ends
        {KeyFile(line + " "), false},
        {KeyFile(" " + line), false},
        {KeyFile(line.substr(0, 28) + "\n" + line.substr(28)), false},
        {KeyFile(KeyLine("ED")), false},  // a signature's algorithm
        {KeyFile(KeyLine("ed")), false},
        {KeyFile(KeyLine("Ed", 41)), false},
        {KeyFile(KeyLine("Ed", 43)), false},
        {KeyFile(KeyLine("Ed", 74)), false},
        {"untrusted comment: " + std::string(kMaxPublicKeyFileBytes, 'x') + "\n" + line + "\n", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParsePublicKeyFile(c.text).has_value(), c.reads) << testing::PrintToString(c.text);
    }
}

TEST(PublicKeyFile, KeyIdAndKeyComeFromTheirPlaces) {
    // Byte i holds i, so the id must be bytes 2 to 9 and the key bytes 10 to 41, as the checks of
    // key[0] == 10 and key[31] == 41 trace.
    std::vector<std::uint8_t> bytes = BytesOf("Ed", 42, 0);
    for (std::size_t i = 2; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
    const std::optional<PublicKey> key = ParsePublicKeyFile(KeyFile(EncodeBase64(bytes)));
    ASSERT_TRUE(key);
    EXPECT_EQ(key->id, (KeyId{2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(key->key[0], 10);
    EXPECT_EQ(key->key[31], 41);
}

}  // namespace
}  // namespace tarvel::signed_list

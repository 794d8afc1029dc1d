/*
 * Parses sha256sum output into a map from file name to digest, and rejects the whole list on any
 * bad line. ParseChecksumList caps the size and splits the text with SplitLines. ParseLine then
 * checks the two-character separator after the 64 digits, and ParseDigest decodes those digits
 * with HexByte in lower case only. Each name is copied into the map, so the result does not refer
 * to the text.
 */
#include "signed_list/checksum_list.h"

#include <vector>

#include "signed_list/hex.h"
#include "signed_list/lines.h"

namespace tarvel::signed_list {
namespace {

constexpr std::size_t kDigestDigits = kSha256Bytes * 2;
constexpr std::string_view kTextModeSeparator = "  ";
constexpr std::string_view kBinaryModeSeparator = " *";

std::optional<Sha256Digest> ParseDigest(std::string_view digits) {
    if (digits.size() != kDigestDigits) return std::nullopt;
    Sha256Digest digest;
    for (std::size_t i = 0; i < kSha256Bytes; ++i) {
        const std::optional<std::uint8_t> byte = HexByte(digits.substr(i * 2, 2), HexCase::lower);
        if (!byte) return std::nullopt;
        digest[i] = *byte;
    }
    return digest;
}

struct Entry {
    std::string_view name;
    Sha256Digest digest;
};

std::optional<Entry> ParseLine(std::string_view line) {
    // Both separators are two characters, so a line must be longer than 66 bytes to keep a name of
    // at least one byte. A 66-byte line is rejected.
    if (line.size() <= kDigestDigits + kTextModeSeparator.size()) return std::nullopt;
    const std::string_view separator = line.substr(kDigestDigits, kTextModeSeparator.size());
    if (separator != kTextModeSeparator && separator != kBinaryModeSeparator) return std::nullopt;
    const std::optional<Sha256Digest> digest = ParseDigest(line.substr(0, kDigestDigits));
    if (!digest) return std::nullopt;
    // The name is everything after the separator, including any further spaces or '*'.
    return Entry{line.substr(kDigestDigits + separator.size()), *digest};
}

}  // namespace

std::optional<ChecksumList> ParseChecksumList(std::string_view text) {
    if (text.size() > kMaxChecksumListBytes) return std::nullopt;
    const std::optional<std::vector<std::string_view>> lines = SplitLines(text);
    if (!lines) return std::nullopt;
    ChecksumList list;
    for (const std::string_view line : *lines) {
        const std::optional<Entry> entry = ParseLine(line);
        // emplace reports false for a name already present, so a duplicate fails the whole list
        // instead of one entry replacing another.
        if (!entry || !list.emplace(std::string(entry->name), entry->digest).second) return std::nullopt;
    }
    return list;
}

}  // namespace tarvel::signed_list

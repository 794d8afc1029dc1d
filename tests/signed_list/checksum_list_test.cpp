/*
 * Checks ParseChecksumList against sha256sum-style text: a lowercase 64-digit hex digest, then
 * either two spaces or a space and '*', then a non-empty name kept byte for byte. One bad line
 * refuses the whole list. The same goes for a name listed twice, mixed or bare CR line ends, empty
 * lines, escaped names, comments, and text larger than kMaxChecksumListBytes. Accepted lists are
 * compared with a list built from name and digest pairs.
 */
#include "signed_list/checksum_list.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tarvel::signed_list {
namespace {

// SHA-256 of "" and of "abc".
constexpr std::string_view kEmptyHex = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr std::string_view kAbcHex = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Turns the 64 hex digits into 32 bytes, two digits at a time through stoi in base 16; only called
// with the full-length constants.
Sha256Digest Digest(std::string_view hex) {
    Sha256Digest digest{};
    for (std::size_t i = 0; i < digest.size(); ++i) {
        digest[i] = static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i * 2, 2)), nullptr, 16));
    }
    return digest;
}

// Joins digest, separator and name with nothing added, so a case can use any separator or a
// malformed digest.
std::string Line(std::string_view hex, std::string_view separator, std::string_view name) {
    return std::string(hex) + std::string(separator) + std::string(name);
}

TEST(ChecksumList, Sha256sumLinesByteExact) {
    using Names = std::vector<std::pair<std::string, std::string_view>>;  // name, hex
    struct Case {
        std::string text;
        std::optional<Names> entries;  // nullopt: refused
    };
    const std::string a = Line(kEmptyHex, "  ", "a.zip");
    const std::string b = Line(kAbcHex, "  ", "b.zip");
    // An uppercase copy of the "abc" digest, to show that uppercase hex is refused.
    std::string upper(kAbcHex);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Names keep leading and trailing blanks, inner spaces, a leading '*' after two spaces and
    // UTF-8 bytes; "B.zip" and "b.zip" are two names. A name counts as repeated even when its
    // second line is in binary mode.
    const Case cases[] = {
        {"", Names{}},
        {a + "\n", Names{{"a.zip", kEmptyHex}}},
        {a + "\n" + b + "\n", Names{{"a.zip", kEmptyHex}, {"b.zip", kAbcHex}}},
        {a + "\r\n" + b + "\r\n", Names{{"a.zip", kEmptyHex}, {"b.zip", kAbcHex}}},
        {a + "\n" + b, Names{{"a.zip", kEmptyHex}, {"b.zip", kAbcHex}}},
        {Line(kAbcHex, " *", "b.zip") + "\n", Names{{"b.zip", kAbcHex}}},
        {Line(kAbcHex, "  ", "*b.zip") + "\n", Names{{"*b.zip", kAbcHex}}},
        {Line(kAbcHex, "  ", " b.zip ") + "\n", Names{{" b.zip ", kAbcHex}}},
        {Line(kAbcHex, "  ", "my b.zip") + "\n", Names{{"my b.zip", kAbcHex}}},
        {Line(kAbcHex, "  ", "B.zip") + "\n" + b + "\n", Names{{"B.zip", kAbcHex}, {"b.zip", kAbcHex}}},
        {Line(kAbcHex, "  ", "\xe5\x8c\x85.zip") + "\n", Names{{"\xe5\x8c\x85.zip", kAbcHex}}},
        {a + "\n" + a + "\n", std::nullopt},                             // a name twice
        {a + "\n" + Line(kAbcHex, " *", "a.zip") + "\n", std::nullopt},  // the same, in binary mode
        {Line(upper, "  ", "b.zip") + "\n", std::nullopt},
        {Line(kAbcHex.substr(1), "  ", "b.zip") + "\n", std::nullopt},
        {Line(std::string(kAbcHex) + "0", "  ", "b.zip") + "\n", std::nullopt},
        {Line(kAbcHex, " ", "b.zip") + "\n", std::nullopt},
        {Line(kAbcHex, "\t", "b.zip") + "\n", std::nullopt},
        {Line(kAbcHex, " \t", "b.zip") + "\n", std::nullopt},
        {Line(kAbcHex, "*", "b.zip") + "\n", std::nullopt},
        {Line(kAbcHex, "  ", "") + "\n", std::nullopt},
        {Line(kAbcHex, " *", "") + "\n", std::nullopt},
        {std::string(kAbcHex) + "\n", std::nullopt},
        {std::string("\\").append(Line(kAbcHex, "  ", "a\\nb")) + "\n", std::nullopt},  // sha256sum's escaped name
        {" " + b + "\n", std::nullopt},
        {a + "\n\n" + b + "\n", std::nullopt},
        {a + "\n\n", std::nullopt},
        {"\n", std::nullopt},
        {a + "\r\n" + b + "\n", std::nullopt},
        {a + "\n" + b + "\r\n", std::nullopt},
        {Line(kAbcHex, "  ", "b\r.zip") + "\n", std::nullopt},
        {Line(kAbcHex, "  ", std::string("b\0.zip", 6)) + "\n", std::nullopt},
        {"# checksums\n" + a + "\n", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<ChecksumList> list = ParseChecksumList(c.text);
        // ASSERT stops at the first case whose acceptance differs, before its entries are
        // compared.
        ASSERT_EQ(list.has_value(), c.entries.has_value()) << testing::PrintToString(c.text);
        if (!list) continue;
        ChecksumList expected;
        // The expected list is keyed by name, each with the digest parsed from its hex.
        for (const auto& [name, hex] : *c.entries) expected.emplace(name, Digest(hex));
        EXPECT_EQ(*list, expected) << testing::PrintToString(c.text);
    }
}

TEST(ChecksumList, UpToOneMebibyte) {
    std::string text;
    // Appends lines until the text is just past the limit, since the loop runs while the size is
    // still within it.
    for (int i = 0; text.size() <= kMaxChecksumListBytes; ++i) {
        text += Line(kAbcHex, "  ", "package-" + std::to_string(i) + ".zip") + "\n";
    }
    EXPECT_FALSE(ParseChecksumList(text));
    // Searching back from size - 2 skips the final newline and finds the one before it, so the
    // last line is cut off; for "L1\nL2\n", rfind from 4 finds index 2 and the text becomes
    // "L1\n".
    text.resize(text.rfind('\n', text.size() - 2) + 1);
    ASSERT_LE(text.size(), kMaxChecksumListBytes);
    const std::optional<ChecksumList> list = ParseChecksumList(text);
    ASSERT_TRUE(list);
    // Each kept line ends in a newline and has its own package number, so the count of newlines is
    // the count of entries.
    EXPECT_EQ(list->size(), static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
}

}  // namespace
}  // namespace tarvel::signed_list

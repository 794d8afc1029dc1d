/*
 * Checks that KeyIdText writes an 8-byte KeyId as 16 uppercase hex digits, last byte first, and
 * that ParseKeyIdText accepts only that exact form.
 */
#include "signed_list/key_id.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvel::signed_list {
namespace {

// The id of "minisign public key 8F4556B8B5FFF3E1", in the order its key file holds it.
constexpr KeyId kMinisignKeyId = {0xe1, 0xf3, 0xff, 0xb5, 0xb8, 0x56, 0x45, 0x8f};

TEST(KeyId, WrittenAsMinisignShowsIt) {
    EXPECT_EQ(KeyIdText(kMinisignKeyId), "8F4556B8B5FFF3E1");
    EXPECT_EQ(KeyIdText(KeyId{}), "0000000000000000");
    // Byte 0 is 1 and byte 7 is 0xab, so the text starts "AB" and ends "01".
    EXPECT_EQ(KeyIdText(KeyId{1, 0, 0, 0, 0, 0, 0, 0xab}), "AB00000000000001");
}

TEST(KeyId, ReadsOnlyWhatItWrites) {
    struct Case {
        const char* text;
        std::optional<KeyId> id;
    };
    // Lowercase digits, 15 or 17 digits, a non-hex 'G', a leading blank and the empty string are
    // all refused.
    const Case cases[] = {
        {"8F4556B8B5FFF3E1", kMinisignKeyId}, {"0000000000000000", KeyId{}},
        {"8f4556b8b5fff3e1", std::nullopt},   {"8F4556B8B5FFF3E", std::nullopt},
        {"8F4556B8B5FFF3E10", std::nullopt},  {"8F4556B8B5FFF3EG", std::nullopt},
        {" 8F4556B8B5FFF3E", std::nullopt},   {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseKeyIdText(c.text), c.id) << '"' << c.text << '"';
}

}  // namespace
}  // namespace tarvel::signed_list

#include "signed_list/base64.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvel::signed_list {
namespace {

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Base64, OnlyTheCanonicalFormReads) {
    struct Case {
        const char* text;
        std::optional<std::vector<std::uint8_t>> bytes;
    };
    const Case cases[] = {
        {"", Bytes("")},
        {"Zg==", Bytes("f")},
        {"Zm8=", Bytes("fo")},
        {"Zm9v", Bytes("foo")},
        {"Zm9vYmFy", Bytes("foobar")},
        {"+/+/", std::vector<std::uint8_t>{0xfb, 0xff, 0xbf}},
        {"AAAA", std::vector<std::uint8_t>{0, 0, 0}},
        {"Zg", std::nullopt},          // padding left out
        {"Zg=", std::nullopt},         // padding cut short
        {"Zm9vY", std::nullopt},       // not whole groups
        {"Zh==", std::nullopt},        // bits past the data set
        {"Zm9=", std::nullopt},        // the same with one byte of padding
        {"Z===", std::nullopt},        // three padding characters
        {"====", std::nullopt},        // nothing but padding
        {"Zg==Zg==", std::nullopt},    // padding inside
        {"Zm=v", std::nullopt},        // padding inside a group
        {"Zm9 ", std::nullopt},        // a blank
        {" Zm9v", std::nullopt},       // a leading blank
        {"Zm9v\n", std::nullopt},      // a line end
        {"Zm9vYm\nFy", std::nullopt},  // a line break inside
        {"Zm-_", std::nullopt},        // the URL alphabet
        {"Zm9\x80", std::nullopt},     // a byte past ASCII
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeBase64(c.text), c.bytes) << '"' << c.text << '"';
}

TEST(Base64, ExactTakesOnlyThatManyBytes) {
    EXPECT_EQ(DecodeBase64Exact<3>("Zm9v"), (std::array<std::uint8_t, 3>{'f', 'o', 'o'}));
    EXPECT_FALSE(DecodeBase64Exact<2>("Zm9v"));
    EXPECT_FALSE(DecodeBase64Exact<4>("Zm9v"));
    EXPECT_FALSE(DecodeBase64Exact<1>("Zh=="));
}

}  // namespace
}  // namespace tarvel::signed_list

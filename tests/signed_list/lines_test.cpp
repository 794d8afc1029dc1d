#include "signed_list/lines.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvel::signed_list {
namespace {

TEST(Lines, AllEndAlikeInLfOrCrLf) {
    using Lines = std::vector<std::string_view>;
    struct Case {
        std::string text;
        std::optional<Lines> lines;
    };
    const Case cases[] = {
        {"", Lines{}},
        {"a", Lines{"a"}},
        {"a\n", Lines{"a"}},
        {"a\nb\n", Lines{"a", "b"}},
        {"a\nb", Lines{"a", "b"}},
        {"a\r\nb\r\n", Lines{"a", "b"}},
        {"a\r\nb", Lines{"a", "b"}},
        {"a\n\n", Lines{"a", ""}},
        {"\n", Lines{""}},
        {"\r\n\r\n", Lines{"", ""}},
        {" a \n", Lines{" a "}},
        {"a\r\nb\n", std::nullopt},  // CR LF, then LF
        {"a\nb\r\n", std::nullopt},  // LF, then CR LF
        {"a\n\r\n", std::nullopt},   // the same on an empty line
        {"\r\n\n", std::nullopt},    // and the other way round
        {"a\rb\n", std::nullopt},    // a CR inside a line
        {"a\r", std::nullopt},       // a CR at the end
        {"a\r\r\n", std::nullopt},   // a CR before CR LF
        {"\r", std::nullopt},        // a CR alone
        {std::string("a\0b\n", 4), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitLines(c.text), c.lines) << testing::PrintToString(c.text);
}

}  // namespace
}  // namespace tarvel::signed_list

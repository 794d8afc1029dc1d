/*
 * Tests ParseTrustedComment, which reads a line of space-separated key=value tokens that must hold
 * exactly one seq and one expires and may hold one folder. Each table row pairs an input with the
 * expected seq and expiry, or with a refusal. The rows show that token order and extra spaces do
 * not matter and that unknown keys are ignored. They also show that a repeated required key, a
 * bare token, a tab or a malformed value refuses the whole line.
 */
#include "signed_list/trusted_comment.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvel::signed_list {
namespace {

using namespace std::chrono;

// Midnight UTC on 30 June 2027, so every row built on it expects kJune30.
constexpr std::string_view kExpires = "expires=2027-06-30T00:00:00Z";

// Adds the time of day to a calendar date. For example, At(2024y / February / 29, hours{23},
// minutes{59}, seconds{59}) is the last second of that leap day.
sys_seconds At(year_month_day date, hours h = hours{0}, minutes m = minutes{0}, seconds s = seconds{0}) {
    return sys_days{date} + h + m + s;
}

// Matches kExpires, so rows that splice that string in expect this value.
const sys_seconds kJune30 = At(2027y / June / 30);

// seq accepts any decimal text that fits std::uint64_t, leading zeros included ("007" gives 7), up
// to 18446744073709551615; one more overflows and is refused. Signs, hex and empty values are
// refused too. expires must be YYYY-MM-DDTHH:MM:SSZ exactly, with a real calendar date: 2000 was a
// leap year, 1900 and 2023 were not. Hour 24, minute 60 and second 60 are refused, as are a
// lower-case t or z, an offset and a fraction.
TEST(TrustedComment, SeqAndExpiresAmongKeyValueTokens) {
    struct Case {
        std::string text;
        std::optional<std::uint64_t> seq;  // nullopt: refused
        // Left unset in refused rows, where it is never compared.
        sys_seconds expires{};
    };
    const std::string expires(kExpires);
    const Case cases[] = {
        {"seq=42 " + expires, 42, kJune30},
        {expires + " seq=42", 42, kJune30},
        {"seq=42 " + expires + " channel=stable note=", 42, kJune30},
        {"seq=0 " + expires, 0, kJune30},
        {"seq=007 " + expires, 7, kJune30},
        {"seq=18446744073709551615 " + expires, UINT64_MAX, kJune30},
        {"  seq=42   " + expires + "  ", 42, kJune30},
        {"seq=1 expires=2024-02-29T23:59:59Z", 1, At(2024y / February / 29, hours{23}, minutes{59}, seconds{59})},
        {"seq=1 expires=2000-02-29T12:00:00Z", 1, At(2000y / February / 29, hours{12})},
        {"seq=1 expires=1970-01-01T00:00:00Z", 1, sys_seconds{}},
        {"seq=1 expires=9999-12-31T23:59:59Z", 1, At(9999y / December / 31, hours{23}, minutes{59}, seconds{59})},
        {"seq=42", std::nullopt},
        {expires, std::nullopt},
        {"", std::nullopt},
        {"seq=18446744073709551616 " + expires, std::nullopt},
        {"seq=-1 " + expires, std::nullopt},
        {"seq=+1 " + expires, std::nullopt},
        {"seq= " + expires, std::nullopt},
        {"seq=1a " + expires, std::nullopt},
        {"seq=0x10 " + expires, std::nullopt},
        {"seq=1 seq=2 " + expires, std::nullopt},
        {"seq=1 " + expires + " " + expires, std::nullopt},
        {"seq=1\t" + expires, std::nullopt},
        {"SEQ=1 " + expires, std::nullopt},
        {"seq=1 " + expires + " hashed", std::nullopt},  // a token that is no key=value
        {"seq=1 " + expires + " =x", std::nullopt},
        {"seq = 1 " + expires, std::nullopt},
        {"seq=1 expires=2023-02-29T00:00:00Z", std::nullopt},
        {"seq=1 expires=1900-02-29T00:00:00Z", std::nullopt},
        {"seq=1 expires=2027-04-31T00:00:00Z", std::nullopt},
        {"seq=1 expires=2027-13-01T00:00:00Z", std::nullopt},
        {"seq=1 expires=2027-00-10T00:00:00Z", std::nullopt},
        {"seq=1 expires=2027-06-00T00:00:00Z", std::nullopt},
        {"seq=1 expires=2027-06-30T24:00:00Z", std::nullopt},
        {"seq=1 expires=2027-06-30T23:60:00Z", std::nullopt},
        {"seq=1 expires=2027-06-30T23:59:60Z", std::nullopt},
        {"seq=1 expires=2027-06-30t00:00:00Z", std::nullopt},
        {"seq=1 expires=2027-06-30T00:00:00z", std::nullopt},
        {"seq=1 expires=2027-06-30T00:00:00", std::nullopt},
        {"seq=1 expires=2027-06-30T00:00:00+00:00", std::nullopt},
        {"seq=1 expires=2027-06-30T00:00:00.5Z", std::nullopt},
        {"seq=1 expires=2027-6-30T00:00:00Z", std::nullopt},
        {"seq=1 expires=2027-06-30", std::nullopt},
        {"seq=1 expires=2027/06/30T00:00:00Z", std::nullopt},
        {"seq=1 expires=+027-06-30T00:00:00Z", std::nullopt},
        {"seq=1 expires=2027-06-3 T00:00:00Z", std::nullopt},
        {"seq=1 expires=", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<TrustedComment> comment = ParseTrustedComment(c.text);
        // ASSERT stops the test at the first row whose accept/refuse outcome differs, so the
        // dereference of c.seq below only runs when the row expects a value.
        ASSERT_EQ(comment.has_value(), c.seq.has_value()) << '"' << c.text << '"';
        // A refused row has nothing more to check.
        if (!comment) continue;
        EXPECT_EQ(comment->seq, *c.seq) << '"' << c.text << '"';
        EXPECT_EQ(comment->expires, c.expires) << '"' << c.text << '"';
    }
}

// folder= may name the folder the list was published in: one name, once.
TEST(TrustedComment, FolderIsOneNameOrNone) {
    struct Case {
        std::string text;
        // Whether the line should be accepted at all.
        bool read;
        // Expected folder. nullopt when the line has no folder key, or when the line is refused.
        std::optional<std::string> folder;
    };
    // Both required keys, so each row isolates how folder= affects the result.
    const std::string required = "seq=3 " + std::string(kExpires);
    const Case cases[] = {
        {required, true, std::nullopt},
        {required + " folder=stable", true, "stable"},
        {"folder=stable " + required, true, "stable"},
        {required + " folder=2027-06", true, "2027-06"},
        {required + " folder=穩定版", true, "穩定版"},  // UTF-8, as names go
        {required + " folder=", false, std::nullopt},
        {required + " folder=.", false, std::nullopt},
        {required + " folder=..", false, std::nullopt},
        {required + " folder=pub/stable", false, std::nullopt},
        {required + " folder=stable folder=stable", false, std::nullopt},
        {required + " folder=sta\x01ble", false, std::nullopt},
        {required + " Folder=stable", true, std::nullopt},  // another key, ignored as all others
    };
    for (const Case& c : cases) {
        const std::optional<TrustedComment> comment = ParseTrustedComment(c.text);
        // PrintToString escapes the control byte in the \x01 row, so a failure message stays
        // readable.
        ASSERT_EQ(comment.has_value(), c.read) << testing::PrintToString(c.text);
        if (!comment) continue;
        EXPECT_EQ(comment->folder, c.folder) << testing::PrintToString(c.text);
    }
}

}  // namespace
}  // namespace tarvel::signed_list

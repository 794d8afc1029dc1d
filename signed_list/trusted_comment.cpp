/*
 * Reads a trusted comment's blank-separated key=value tokens into a seq, an expiry time and an
 * optional folder. TakeToken files the values of seq, expires and folder and passes over other
 * keys. ParseTrustedComment then requires seq and expires, converts them with ParseDecimal and
 * ParseUtcTime, and checks any folder with IsListFolderName.
 */
#include "signed_list/trusted_comment.h"

#include <algorithm>
#include <utility>

#include "signed_list/decimal.h"
#include "signed_list/list_folder.h"

namespace tarvel::signed_list {
namespace {

constexpr char kTokenSeparator = ' ';
constexpr char kKeyValueSeparator = '=';
constexpr std::string_view kSeqKey = "seq";
constexpr std::string_view kExpiresKey = "expires";
constexpr std::string_view kFolderKey = "folder";

// Where the fields of "YYYY-MM-DDTHH:MM:SSZ" stand; '0' marks a digit.
constexpr std::string_view kTimeLayout = "0000-00-00T00:00:00Z";
constexpr std::size_t kYearAt = 0, kMonthAt = 5, kDayAt = 8, kHourAt = 11, kMinuteAt = 14, kSecondAt = 17;
constexpr std::size_t kYearDigits = 4;
constexpr std::size_t kFieldDigits = 2;
constexpr unsigned kMaxHour = 23;
constexpr unsigned kMaxMinute = 59;
constexpr unsigned kMaxSecond = 59;

// A fixed-width field of digits at `offset`.
std::optional<unsigned> DigitsAt(std::string_view text, std::size_t offset, std::size_t width) {
    // The slice always lies within the text, since ParseUtcTime has checked the text's length
    // first.
    const std::optional<std::uint64_t> value = ParseDecimal(text.substr(offset, width));
    if (!value) return std::nullopt;
    return static_cast<unsigned>(*value);
}

// "YYYY-MM-DDTHH:MM:SSZ", every separator in its place and the date one the
// Gregorian calendar has.
std::optional<std::chrono::sys_seconds> ParseUtcTime(std::string_view text) {
    if (text.size() != kTimeLayout.size()) return std::nullopt;
    for (std::size_t i = 0; i < kTimeLayout.size(); ++i) {
        // Only the separators are checked here; the digit places are left to DigitsAt.
        if (kTimeLayout[i] != '0' && text[i] != kTimeLayout[i]) return std::nullopt;
    }
    const auto year = DigitsAt(text, kYearAt, kYearDigits);
    const auto month = DigitsAt(text, kMonthAt, kFieldDigits);
    const auto day = DigitsAt(text, kDayAt, kFieldDigits);
    const auto hour = DigitsAt(text, kHourAt, kFieldDigits);
    const auto minute = DigitsAt(text, kMinuteAt, kFieldDigits);
    const auto second = DigitsAt(text, kSecondAt, kFieldDigits);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    // Hours go up to 23, and minutes and seconds up to 59, so a leap second such as 23:59:60 is
    // refused.
    if (*hour > kMaxHour || *minute > kMaxMinute || *second > kMaxSecond) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year{static_cast<int>(*year)}, std::chrono::month{*month},
                                           std::chrono::day{*day}};
    // ok() checks the month and the day within it, leap years included: 2023-02-29 is refused and
    // 2024-02-29 kept.
    if (!date.ok()) return std::nullopt;
    // Example: 2024-03-01T12:00:00Z is the start of 2024-03-01 plus 43200 seconds.
    return std::chrono::sys_days{date} + std::chrono::hours{*hour} + std::chrono::minutes{*minute} +
           std::chrono::seconds{*second};
}

struct Fields {
    std::optional<std::string_view> seq;
    std::optional<std::string_view> expires;
    std::optional<std::string_view> folder;
};

// Where a known key's value goes; null for the keys that are ignored.
std::optional<std::string_view>* FieldFor(std::string_view key, Fields& fields) {
    if (key == kSeqKey) return &fields.seq;
    if (key == kExpiresKey) return &fields.expires;
    if (key == kFolderKey) return &fields.folder;
    return nullptr;
}

// One token into `fields`; false for a token that is no key=value, or a
// known key named again.
bool TakeToken(std::string_view token, Fields& fields) {
    const std::size_t separator = token.find(kKeyValueSeparator);
    // A token with no '=', or one that starts with '=', is refused. A value may be empty, so
    // "seq=" reaches ParseDecimal as an empty string.
    if (separator == std::string_view::npos || separator == 0) return false;
    const std::string_view key = token.substr(0, separator);
    const std::string_view value = token.substr(separator + 1);
    std::optional<std::string_view>* field = FieldFor(key, fields);
    // Other keys are passed over; only their key=value form is checked.
    if (field == nullptr) return true;
    // A repeated seq, expires or folder refuses the whole comment rather than keeping one of them.
    if (*field) return false;
    *field = value;
    return true;
}

}  // namespace

std::optional<TrustedComment> ParseTrustedComment(std::string_view text) {
    Fields fields;
    std::size_t start = 0;
    // The <= lets the loop take the token after the last blank. Runs of blanks and an empty text
    // give empty tokens, and those are skipped.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(kTokenSeparator, start), text.size());
        const std::string_view token = text.substr(start, end - start);
        if (!token.empty() && !TakeToken(token, fields)) return std::nullopt;
        start = end + 1;
    }
    if (!fields.seq || !fields.expires) return std::nullopt;
    const std::optional<std::uint64_t> seq = ParseDecimal(*fields.seq);
    const std::optional<std::chrono::sys_seconds> expires = ParseUtcTime(*fields.expires);
    if (!seq || !expires) return std::nullopt;
    // folder= is optional, but when present it must pass IsListFolderName, so "folder=" with no
    // value is refused.
    if (fields.folder && !IsListFolderName(*fields.folder)) return std::nullopt;
    std::optional<std::string> folder;
    if (fields.folder) folder.emplace(*fields.folder);
    return TrustedComment{*seq, *expires, std::move(folder)};
}

}  // namespace tarvel::signed_list

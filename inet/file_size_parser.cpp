#include "inet/file_size_parser.h"

#include <array>
#include <vector>

#include "inet/ascii.h"

namespace tarvel::inet {
namespace {

// Twenty digits at most (UINT64_MAX has twenty); leading zeros beyond that are refused.
constexpr std::size_t kMaxSizeDigits = 20;

std::optional<std::uint64_t> ParseSize(std::string_view text) {
    if (text.size() > kMaxSizeDigits) return std::nullopt;
    return ParseDecimal(text);
}

bool IsMonth(std::string_view token) {
    static constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                                 "jul", "aug", "sep", "oct", "nov", "dec"};
    for (const auto month : kMonths) {
        if (EqualsNoCase(token, month)) return true;
    }
    return false;
}

struct Token {
    std::string_view text;
    std::size_t end;  // offset just past the token in the line
};

std::vector<Token> SplitBlanks(std::string_view line) {
    std::vector<Token> tokens;
    std::size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
        const std::size_t start = pos;
        while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t') ++pos;
        if (pos > start) tokens.push_back({line.substr(start, pos - start), pos});
    }
    return tokens;
}

std::string_view NameAfter(std::string_view line, std::size_t end) {
    while (end < line.size() && line[end] == ' ') ++end;
    return line.substr(end);
}

std::string_view TrimLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    return line;
}

// The argument of a "213 argument" reply's first line, trailing spaces
// tolerated; empty when the reply is no 213.
std::string_view Argument213(std::string_view replyText) {
    const std::string_view line = TrimLineEnd(replyText.substr(0, replyText.find('\n')));
    if (line.size() < 5 || line.substr(0, 4) != "213 ") return {};
    std::string_view argument = line.substr(4);
    while (!argument.empty() && argument.back() == ' ') argument.remove_suffix(1);
    return argument;
}

constexpr bool IsLeapYear(std::uint64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

constexpr std::uint64_t DaysInMonth(std::uint64_t year, std::uint64_t month) {
    constexpr std::uint64_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1601-01-01 to the given date of the Gregorian calendar, 1601 or later.
constexpr std::uint64_t DaysSince1601(std::uint64_t year, std::uint64_t month, std::uint64_t day) {
    // 1601 starts a 400-year cycle: the years before `year` hold a leap day
    // every fourth year, but every hundredth, yet every four hundredth.
    const std::uint64_t years = year - 1601;
    std::uint64_t days = years * 365 + years / 4 - years / 100 + years / 400;
    for (std::uint64_t m = 1; m < month; ++m) days += DaysInMonth(year, m);
    return days + day - 1;
}

constexpr std::uint64_t kTicksPerSecond = 10'000'000;  // a FILETIME counts 100-ns intervals

}  // namespace

std::optional<std::uint64_t> ParseTimeVal(std::string_view text) {
    // RFC 3659, 2.3: time-val = 14DIGIT [ "." 1*DIGIT ], that is
    // YYYYMMDDHHMMSS.sss: year 1000-9999, month 01-12, day 01-31, hour 00-23,
    // minute 00-59, second 00-60 (60 for a leap second), always in UTC and
    // the Gregorian calendar; the "." only with at least one digit after it.
    if (text.size() < 14) return std::nullopt;
    const auto field = [&](std::size_t at, std::size_t digits) { return ParseDecimal(text.substr(at, digits)); };
    const auto year = field(0, 4);
    const auto month = field(4, 2);
    const auto day = field(6, 2);
    const auto hour = field(8, 2);
    const auto minute = field(10, 2);
    const auto second = field(12, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    if (*year < 1601 || *month < 1 || *month > 12 || *day < 1 || *day > DaysInMonth(*year, *month) || *hour > 23 ||
        *minute > 59 || *second > 60) {
        return std::nullopt;
    }
    std::uint64_t fraction = 0;
    if (text.size() > 14) {
        const std::string_view digits = text.substr(15);
        if (text[14] != '.' || digits.empty()) return std::nullopt;
        for (const char c : digits) {
            if (!IsDigit(c)) return std::nullopt;
        }
        // Seven digits are 100-ns intervals; finer ones are dropped.
        std::uint64_t scale = kTicksPerSecond;
        for (std::size_t i = 0; i < digits.size() && i < 7; ++i) {
            scale /= 10;
            fraction += static_cast<std::uint64_t>(digits[i] - '0') * scale;
        }
    }
    // A leap second (60) counts as the first second of the next minute.
    const std::uint64_t seconds = ((DaysSince1601(*year, *month, *day) * 24 + *hour) * 60 + *minute) * 60 + *second;
    return seconds * kTicksPerSecond + fraction;
}

std::optional<RemoteEntry> ParseMlstReply(std::string_view replyText) {
    // RFC 3659, 7.2: the MLST reply carries one line that starts with a space,
    // then "fact=value;fact=value; pathname".
    std::size_t pos = 0;
    while (pos < replyText.size()) {
        std::size_t end = replyText.find('\n', pos);
        if (end == std::string_view::npos) end = replyText.size();
        const std::string_view line = TrimLineEnd(replyText.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line[0] != ' ') continue;
        std::string_view facts = line.substr(1);
        const std::size_t blank = facts.find(' ');
        if (blank != std::string_view::npos) facts = facts.substr(0, blank);
        RemoteEntry entry;
        bool haveSize = false;
        while (!facts.empty()) {
            const std::size_t semicolon = facts.find(';');
            const std::string_view fact = facts.substr(0, semicolon);
            facts = semicolon == std::string_view::npos ? std::string_view{} : facts.substr(semicolon + 1);
            // RFC 3659, 7: fact names, and the standard values of type, are not case sensitive.
            const std::size_t equals = fact.find('=');
            if (equals == std::string_view::npos) continue;
            const std::string_view key = fact.substr(0, equals);
            const std::string_view value = fact.substr(equals + 1);
            // RFC 3659, 7.5.7: size is the file's size in octets. sizd, a directory's, is what
            // some servers add beside it.
            if (EqualsNoCase(key, "size") || EqualsNoCase(key, "sizd")) {
                const auto size = ParseSize(value);
                if (!size) return std::nullopt;
                entry.size = *size;
                haveSize = true;
            } else if (EqualsNoCase(key, "type")) {
                // RFC 3659, 7.5.1: dir, and cdir/pdir for the listed directory and its parent.
                entry.isDirectory =
                    EqualsNoCase(value, "dir") || EqualsNoCase(value, "cdir") || EqualsNoCase(value, "pdir");
                // RFC 3659, 7.5.1: "OS.unix=slink" (or "symlink"), optionally followed by ":target".
                entry.isLink = EqualsNoCase(value.substr(0, 13), "OS.unix=slink") ||
                               EqualsNoCase(value.substr(0, 15), "OS.unix=symlink");
            } else if (EqualsNoCase(key, "modify")) {
                // RFC 3659, 7.5.3: modify=time-val, the last modification time. One that does not
                // read leaves the time unknown rather than the entry.
                entry.modified = ParseTimeVal(value);
            }
        }
        if (haveSize || entry.isDirectory) return entry;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> ParseSizeReply(std::string_view replyText) {
    // RFC 3659, 4: "213" SP 1*DIGIT, the size in octets. Trailing spaces are tolerated.
    return ParseSize(Argument213(replyText));
}

std::optional<std::uint64_t> ParseMdtmReply(std::string_view replyText) {
    // RFC 3659, 3: "213" SP time-val, the file's last modification time. Trailing spaces are tolerated.
    return ParseTimeVal(Argument213(replyText));
}

std::optional<RemoteEntry> ParseListLine(std::string_view line) {
    // RFC 959, 4.1.3 leaves the LIST format to the server; these are the two layouts in use.
    line = TrimLineEnd(line);
    const std::vector<Token> tokens = SplitBlanks(line);
    if (tokens.size() < 4) return std::nullopt;

    // DOS style: "01-31-24  09:15PM       12345 name" or "<DIR>".
    if (IsDigit(tokens[0].text.front()) && tokens[0].text.find('-') != std::string_view::npos) {
        RemoteEntry entry;
        if (tokens[2].text == "<DIR>") {
            entry.isDirectory = true;
        } else {
            const auto size = ParseSize(tokens[2].text);
            if (!size) return std::nullopt;
            entry.size = *size;
        }
        entry.name = NameAfter(line, tokens[2].end);
        return entry;
    }

    // Unix style: permissions ... size month day time-or-year name.
    const char kind = tokens[0].text.front();
    if (kind != '-' && kind != 'd' && kind != 'l') return std::nullopt;
    for (std::size_t i = 2; i + 2 < tokens.size(); ++i) {
        if (!IsMonth(tokens[i].text)) continue;
        const auto size = ParseSize(tokens[i - 1].text);
        if (!size || !ParseSize(tokens[i + 1].text)) continue;
        RemoteEntry entry;
        entry.size = *size;
        entry.isDirectory = kind == 'd';
        entry.isLink = kind == 'l';
        entry.name = NameAfter(line, tokens[i + 2].end);
        if (kind == 'l') {
            const std::size_t arrow = entry.name.find(" -> ");
            if (arrow != std::string_view::npos) entry.name = entry.name.substr(0, arrow);
        }
        if (entry.name.empty()) return std::nullopt;
        return entry;
    }
    return std::nullopt;
}

}  // namespace tarvel::inet

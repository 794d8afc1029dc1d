// The partial download record as text, and what it says of the partial file.
// Reading and writing the record's file is in partial_download_record_file.cpp.
#include "transfer/partial_download_record.h"

#include <algorithm>
#include <array>
#include <string>

#include "signed_list/decimal.h"

namespace tarvel::transfer {
namespace {

// The whole first line is compared exactly, so a record whose first line differs in any way, such
// as "tarvel-partial-download 2", is refused.
constexpr std::string_view kFirstLine = "tarvel-partial-download 1";
constexpr char kLineEnd = '\n';
constexpr char kKeyEnd = ' ';
constexpr unsigned kHighestPort = 65535;

constexpr std::string_view kHostKey = "host";
constexpr std::string_view kPortKey = "port";
constexpr std::string_view kUserKey = "user";
constexpr std::string_view kPathKey = "path";
constexpr std::string_view kSizeKey = "size";
constexpr std::string_view kModifiedKey = "modified";
constexpr std::string_view kPartialKey = "partial";
// "done" is the one key that may repeat, so it is kept out of kOnceKeys, and Take handles it
// before the once-only check.
constexpr std::string_view kDoneKey = "done";

bool HoldsOnlyValueBytes(std::string_view value) {
    // Values are written raw, with nothing escaped. An LF inside a value would start a new line
    // when the text is read back, and the parse refuses any NUL.
    return value.find(kLineEnd) == std::string_view::npos && value.find('\0') == std::string_view::npos;
}

// A name in the record's own folder, never a way out of it.
bool IsBareFileName(std::string_view name) {
    // Only the exact names "." and ".." are refused, so "..." or ".hidden" pass, while "a/b" does
    // not.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// In order, none empty, none overlapping another (ranges that meet are
// allowed), none past the end of the file.
bool RangesFit(const std::vector<ByteRange>& ranges, ULONGLONG fileSize) {
    // The count is checked before the walk, and it is the same limit that TakeRange enforces while
    // reading.
    if (ranges.size() > kMostRecordRanges) return false;
    ULONGLONG previousEnd = 0;
    for (const ByteRange& range : ranges) {
        // A range starting exactly at the previous end is allowed, so [0,10),[10,20) passes.
        // [0,10),[8,12) fails because 8 < 10, [5,5) fails as empty, and with fileSize 0 no range
        // can pass at all.
        if (range.begin < previousEnd || range.begin >= range.end || range.end > fileSize) return false;
        previousEnd = range.end;
    }
    return true;
}

bool IsWellFormed(const PartialDownloadRecord& record) {
    // The user may be empty and fileSize may be 0. The port is checked here too, because a record
    // built in code can hold any unsigned value.
    return !record.host.empty() && !record.remotePath.empty() && HoldsOnlyValueBytes(record.host) &&
           HoldsOnlyValueBytes(record.user) && HoldsOnlyValueBytes(record.remotePath) &&
           IsBareFileName(record.partialName) && HoldsOnlyValueBytes(record.partialName) &&
           record.port <= kHighestPort && record.modifiedTime != 0 && RangesFit(record.done, record.fileSize);
}

// Ranges that meet made one: [0,10) and [10,20) are [0,20).
std::vector<ByteRange> JoinedRanges(const std::vector<ByteRange>& ranges) {
    // Only neighbours are joined, so the input must already be in order with no overlaps, as
    // RangesFit ensures. For example, [0,10),[10,20),[30,40) becomes [0,20),[30,40).
    std::vector<ByteRange> joined;
    for (const ByteRange& range : ranges) {
        if (!joined.empty() && joined.back().end == range.begin) {
            joined.back().end = range.end;
        } else {
            joined.push_back(range);
        }
    }
    return joined;
}

void AppendLine(std::string& text, std::string_view key, std::string_view value) {
    text.append(key).append(1, kKeyEnd).append(value).append(1, kLineEnd);
}

// Digits only, without a leading zero (but "0" itself), within 64 bits:
// every number has the one form this file writes.
std::optional<ULONGLONG> ParseNumber(std::string_view text) {
    // "007" is refused while "0" passes. Every other text is left to ParseDecimal.
    if (text.size() > 1 && text.front() == '0') return std::nullopt;
    return signed_list::ParseDecimal(text);
}

// "BEGIN END", one space between.
std::optional<ByteRange> ParseRange(std::string_view text) {
    // Only the first space splits the text; everything after it, including any further space, is
    // the END text given to ParseNumber.
    const std::size_t space = text.find(kKeyEnd);
    if (space == std::string_view::npos) return std::nullopt;
    const std::optional<ULONGLONG> begin = ParseNumber(text.substr(0, space));
    const std::optional<ULONGLONG> end = ParseNumber(text.substr(space + 1));
    if (!begin || !end) return std::nullopt;
    return ByteRange{*begin, *end};
}

// The keys a record names once each.
constexpr std::array<std::string_view, 7> kOnceKeys = {kHostKey, kPortKey,     kUserKey,   kPathKey,
                                                       kSizeKey, kModifiedKey, kPartialKey};

// The record's lines taken one at a time: each key once (done any number of
// times), and nothing else.
class RecordReader {
public:
    // Splitting at the first space means a key never holds a space but a value may: "path /a b/c"
    // gives the key "path" and the value "/a b/c". A line with no space, an empty one included, is
    // refused, so even an empty user is written as "user ".
    bool Take(std::string_view line) {
        const std::size_t space = line.find(kKeyEnd);
        if (space == std::string_view::npos) return false;
        const std::string_view key = line.substr(0, space);
        const std::string_view value = line.substr(space + 1);
        if (key == kDoneKey) return TakeRange(value);
        const auto found = std::find(kOnceKeys.begin(), kOnceKeys.end(), key);
        if (found == kOnceKeys.end()) return false;
        // m_seen is indexed by the key's position in kOnceKeys, so "port" uses flag 1.
        bool& seen = m_seen[static_cast<std::size_t>(found - kOnceKeys.begin())];
        // A repeated once-only key, such as a second host line, refuses the whole text.
        if (seen) return false;
        seen = true;
        return TakeOnce(key, value);
    }

    std::optional<PartialDownloadRecord> Record() const {
        if (std::find(m_seen.begin(), m_seen.end(), false) != m_seen.end()) return std::nullopt;
        // Running the same checks that FormatPartialDownloadRecord runs means the parse accepts
        // only what that function could have written.
        if (!IsWellFormed(m_record)) return std::nullopt;
        PartialDownloadRecord record = m_record;
        // Meeting ranges are joined only after the checks, so writing [0,10),[10,20) and reading
        // it back yields the single range [0,20).
        record.done = JoinedRanges(record.done);
        return record;
    }

private:
    bool TakeOnce(std::string_view key, std::string_view value) {
        if (key == kHostKey) return TakeText(value, m_record.host);
        if (key == kPortKey) return TakePort(value);
        if (key == kUserKey) return TakeText(value, m_record.user);
        if (key == kPathKey) return TakeText(value, m_record.remotePath);
        if (key == kSizeKey) return TakeNumber(value, m_record.fileSize);
        if (key == kModifiedKey) return TakeNumber(value, m_record.modifiedTime);
        // Take calls this only for a key found in kOnceKeys, and partial is the one such key left
        // at this point.
        return TakeText(value, m_record.partialName);
    }

    bool TakeRange(std::string_view value) {
        // The cap is tested before parsing, so the 4097th done line refuses the text.
        if (m_record.done.size() >= kMostRecordRanges) return false;
        const std::optional<ByteRange> range = ParseRange(value);
        if (range) m_record.done.push_back(*range);
        return range.has_value();
    }

    static bool TakeText(std::string_view value, std::string& into) {
        // Text is kept as it stands, including any CR or spaces; IsWellFormed judges it later.
        into = value;
        return true;
    }

    static bool TakeNumber(std::string_view value, ULONGLONG& into) {
        const std::optional<ULONGLONG> number = ParseNumber(value);
        if (number) into = *number;
        return number.has_value();
    }

    bool TakePort(std::string_view value) {
        const std::optional<ULONGLONG> port = ParseNumber(value);
        // A port above 65535 is refused at once, before the narrowing cast.
        if (!port || *port > kHighestPort) return false;
        m_record.port = static_cast<unsigned>(*port);
        return true;
    }

    PartialDownloadRecord m_record;
    // There is one flag per kOnceKeys entry, and all start false.
    std::array<bool, kOnceKeys.size()> m_seen{};
};

}  // namespace

std::string FormatPartialDownloadRecord(const PartialDownloadRecord& record) {
    // An empty string signals refusal; a well-formed record's text is never empty, because it
    // always starts with the first line.
    if (!IsWellFormed(record)) return {};
    std::string text(kFirstLine);
    text += kLineEnd;
    AppendLine(text, kHostKey, record.host);
    AppendLine(text, kPortKey, std::to_string(record.port));
    AppendLine(text, kUserKey, record.user);
    AppendLine(text, kPathKey, record.remotePath);
    AppendLine(text, kSizeKey, std::to_string(record.fileSize));
    AppendLine(text, kModifiedKey, std::to_string(record.modifiedTime));
    AppendLine(text, kPartialKey, record.partialName);
    for (const ByteRange& range : record.done) {
        AppendLine(text, kDoneKey, std::to_string(range.begin) + kKeyEnd + std::to_string(range.end));
    }
    // The length is known only after building, because 4096 ranges of 20-digit numbers alone would
    // pass 64 KiB.
    if (text.size() > kMostRecordBytes) return {};
    return text;
}

std::optional<PartialDownloadRecord> ParsePartialDownloadRecord(std::string_view text) {
    // Every line ends with its LF: a text cut short is no record.
    if (text.size() > kMostRecordBytes || text.empty() || text.back() != kLineEnd) return std::nullopt;
    // A NUL anywhere refuses the text before any line is read.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    std::size_t lineEnd = text.find(kLineEnd);
    // The text ends in an LF, so this find always finds one.
    if (text.substr(0, lineEnd) != kFirstLine) return std::nullopt;
    RecordReader reader;
    // Each line's LF is found the same way, so lineEnd is never npos inside the loop. A blank line
    // shows up as an empty line, which Take refuses.
    for (std::size_t lineBegin = lineEnd + 1; lineBegin < text.size(); lineBegin = lineEnd + 1) {
        lineEnd = text.find(kLineEnd, lineBegin);
        if (!reader.Take(text.substr(lineBegin, lineEnd - lineBegin))) return std::nullopt;
    }
    return reader.Record();
}

bool RecordFitsPartialFile(const PartialDownloadRecord& record, ULONGLONG partialLength) {
    // For example, fileSize 100 with a 120-byte partial fails, and a done range [50,80) with a
    // 60-byte partial fails too.
    if (partialLength > record.fileSize) return false;
    for (const ByteRange& range : record.done) {
        if (range.end > partialLength) return false;
    }
    return true;
}

ULONGLONG BytesDone(const PartialDownloadRecord& record) {
    ULONGLONG total = 0;
    // In a record that passed the parse checks the ranges never overlap, so this sum is at most
    // fileSize.
    for (const ByteRange& range : record.done) total += range.end - range.begin;
    return total;
}

}  // namespace tarvel::transfer

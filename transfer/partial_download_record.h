// The record kept beside a partial download that a run left unfinished, so
// that a later run for the same target and remote file continues it: which
// remote file it is (server, account, path, its size and time at the first
// look), the partial file's name, and which byte ranges of that file already
// hold the remote file's bytes. A download over several connections finishes
// ranges out of order, so these are ranges, not a length.
//
// The record is text: the line "tarvel-partial-download 1", then one
// "key value" line each for host, port, user, path, size, modified and
// partial, and one "done BEGIN END" line per range, every line ended by LF.
// A value is the rest of its line after the one space (it may hold spaces,
// CR, any byte but LF and NUL); numbers are plain decimals. The text is read
// strictly: anything but exactly such a record is no record at all.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/cstring.h"
#include "platform/kernel/win_types.h"
#include "transfer/byte_range.h"

namespace tarvel::transfer {

// A record's text is at most this long, and names at most this many ranges.
constexpr std::size_t kMostRecordBytes = 64 * 1024;
constexpr std::size_t kMostRecordRanges = 4096;

struct PartialDownloadRecord {
    std::string host;  // as the request named it
    unsigned port = 0;
    std::string user;  // empty: anonymous
    std::string remotePath;
    ULONGLONG fileSize = 0;       // the remote file's size at the first look
    ULONGLONG modifiedTime = 0;   // its modification time then (FILETIME units, nonzero)
    std::vector<ByteRange> done;  // ranges of the partial file that hold the remote file's bytes
    std::string partialName;      // the partial file's name, in the record's folder (no slash, not . or ..)
    bool operator==(const PartialDownloadRecord&) const = default;
};

// The record as text; empty for a record that could not be read back as it
// is: a host, path or partial name empty, a partial name with a slash in it
// or "." or "..", a value with an LF or NUL in it, a port past
// 65535, modifiedTime 0, a range empty, out of order, overlapping another or
// past fileSize, more than kMostRecordRanges ranges, or a text longer than
// kMostRecordBytes. Nothing is escaped.
std::string FormatPartialDownloadRecord(const PartialDownloadRecord& record);

// The record the text holds; nothing for an unknown first line, a key missing,
// repeated or unknown, a line without its LF, a number with anything but
// digits in it (a sign, blanks, a leading zero) or past its type, or any of
// what FormatPartialDownloadRecord refuses. Ranges that meet are joined.
std::optional<PartialDownloadRecord> ParsePartialDownloadRecord(std::string_view text);

// Writes the record as `path` all at once: a new file of a random name beside
// it (0600, created by this call, never through a link), the text, the disk
// has it, renamed over `path` (a link there is replaced, never followed), the
// folder's entry to the disk where the folder can be opened. ERROR_SUCCESS,
// ERROR_INVALID_PARAMETER for a record FormatPartialDownloadRecord refuses,
// or the system error code of the step that failed; then the new file is
// gone and whatever was at `path` is as it was.
DWORD WritePartialDownloadRecord(const CString& path, const PartialDownloadRecord& record);

// The record at `path`: only a regular file (never through a link) that
// belongs to the reader and that neither group nor others may write, at most
// kMostRecordBytes long and well-formed; nothing otherwise, or when absent or
// unreadable.
std::optional<PartialDownloadRecord> ReadPartialDownloadRecord(const CString& path);

// Whether the record may be trusted for a partial file of `partialLength`
// bytes: that is no longer than the remote file, and every done range lies
// within it.
bool RecordFitsPartialFile(const PartialDownloadRecord& record, ULONGLONG partialLength);

// The bytes the done ranges hold together.
ULONGLONG BytesDone(const PartialDownloadRecord& record);

}  // namespace tarvel::transfer

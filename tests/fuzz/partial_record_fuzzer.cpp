// The partial download record's parser on arbitrary text. A record read is
// well-formed (a host and a path, a time, a partial file in the record's
// folder, its ranges in order, apart, none empty, within the file and within
// the limits) and is written back as a
// text that reads as the same record, no longer than the one read.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tests/fuzz/fuzz_check.h"
#include "transfer/partial_download_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvel::transfer;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<PartialDownloadRecord> record = ParsePartialDownloadRecord(text);
    if (!record) return 0;

    FUZZ_CHECK(size <= kMostRecordBytes);
    FUZZ_CHECK(!record->host.empty() && !record->remotePath.empty());
    FUZZ_CHECK(record->port <= 65535);
    FUZZ_CHECK(record->modifiedTime != 0);
    FUZZ_CHECK(!record->partialName.empty() && record->partialName.find('/') == std::string::npos);
    FUZZ_CHECK(record->partialName != "." && record->partialName != "..");
    FUZZ_CHECK(record->done.size() <= kMostRecordRanges);
    ULONGLONG previousEnd = 0;
    for (const ByteRange& range : record->done) {
        // Ranges that met were joined: a gap lies before each but the first.
        FUZZ_CHECK(range.begin < range.end && range.end <= record->fileSize);
        FUZZ_CHECK(range.begin > previousEnd || (range.begin == 0 && previousEnd == 0));
        previousEnd = range.end;
    }
    FUZZ_CHECK(BytesDone(*record) <= record->fileSize);
    FUZZ_CHECK(RecordFitsPartialFile(*record, record->fileSize));

    const std::string again = FormatPartialDownloadRecord(*record);
    FUZZ_CHECK(!again.empty() && again.size() <= size);
    FUZZ_CHECK(ParsePartialDownloadRecord(again) == record);
    return 0;
}

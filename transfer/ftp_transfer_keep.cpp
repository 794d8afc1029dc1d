// A download that survives the run. While a download from byte 0 fills its
// new file beside the target, a record of it (the server, the account, the
// remote file as first seen, the ranges done) is kept next to it, written
// at most about once a second and always after the bytes it claims reached
// the disk. A run that fails for any reason but Cancel or a refused package
// leaves both; so does a kill or a power cut. The next run for the same
// target continues the file when asked and only when the remote file is the
// one recorded; a record that does not read, names another server or file,
// or claims more than the file holds is never trusted: that run starts over.
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "inet/protocol_trace.h"
#include "platform/kernel/string_table.h"
#include "transfer/ftp_transfer_dlg.h"
#include "transfer/local_file_call.h"
#include "transfer/transfer_ids.h"

using tarvel::transfer::ByteRange;
using tarvel::transfer::LocalFileCall;
using tarvel::transfer::PartialDownloadRecord;

namespace {
constexpr DWORD kRecordIntervalMs = 1000;
constexpr const char* kRecordSuffix = ".partial-download-state";

ULONGLONG ContiguousEnd(const std::vector<ByteRange>& ranges) {
    return !ranges.empty() && ranges.front().begin == 0 ? ranges.front().end : 0;
}
}  // namespace

CString CFTPTransferDlg::KeptRecordPath() const { return m_strLocalPath + kRecordSuffix; }

bool CFTPTransferDlg::RecordNamesThisDownload(const PartialDownloadRecord& record) const {
    return record.host == m_strHost.GetString() && record.port == m_nServerPort &&
           record.user == m_strAccount.GetString() && record.remotePath == m_strRemotePath.GetString();
}

bool CFTPTransferDlg::AdoptKeptPartial() {
    const std::optional<PartialDownloadRecord> record = tarvel::transfer::ReadPartialDownloadRecord(KeptRecordPath());
    if (!record) return false;
    if (m_replacement.Adopt(m_strLocalPath, CString(record->partialName.c_str()), m_fileLocal) != ERROR_SUCCESS) {
        return false;
    }
    ULONGLONG length = 0;
    const DWORD error = LocalFileCall([&] { length = m_fileLocal.GetLength(); });
    if (error == ERROR_SUCCESS && m_bContinueDownload && RecordNamesThisDownload(*record) &&
        tarvel::transfer::RecordFitsPartialFile(*record, length)) {
        m_keptRecord = record;  // whether it continues, the first look tells
        return true;
    }
    // Not to be continued, another download's, or not to be trusted: the
    // file is reused from byte 0, and its record goes before a byte is
    // written, so that it never vouches for bytes of another download.
    ::DeleteFileA(KeptRecordPath());
    if (LocalFileCall([this] { m_fileLocal.SetLength(0); }) == ERROR_SUCCESS) return true;
    m_replacement.Keep(m_fileLocal);
    return false;
}

CFTPTransferDlg::MaybeEnd CFTPTransferDlg::ContinueKeptPartial() {
    if (!m_keptRecord) return std::nullopt;
    const PartialDownloadRecord record = *std::exchange(m_keptRecord, std::nullopt);
    const tarvel::transfer::RemoteLook& look = *m_attempt.firstLook;
    if (m_bBinaryMode && look.found && look.fileSize == record.fileSize && look.modifiedTime == record.modifiedTime) {
        m_attempt.piecesFetched = true;
        m_attempt.rangesDone = record.done;
        m_attempt.localEnd = ContiguousEnd(record.done);
        // Its own restart markers from here on, never the caller's.
        m_attempt.restartNegotiated = true;
        m_bContinued = TRUE;
        // The display follows what this run fetches: its bar ends full, and
        // the time left is reckoned from this run's rate.
        m_display.totalSize = record.fileSize - tarvel::transfer::BytesDone(record);
        ShowStatus(tarvel::transfer::kStatusContinuing);
        // Where the user sees it, until the first estimate of the time left takes its place.
        ::SetWindowTextA(m_wndTimeLeftText.GetSafeHwnd(), tarvel::FindString(tarvel::transfer::kStatusContinuing));
        tarvel::inet::TraceEvent("Continuing a partial download kept by an earlier run: " +
                                 std::to_string(tarvel::transfer::BytesDone(record)) + " of " +
                                 std::to_string(record.fileSize) + " bytes there");
        return std::nullopt;
    }
    tarvel::inet::TraceEvent("Starting over: the kept partial download is of another version of the file");
    ::DeleteFileA(KeptRecordPath());
    return StartOver();
}

bool CFTPTransferDlg::CanKeepPartial() const {
    if (!m_bIsDownload || !m_bBinaryMode || !m_replacement.IsPending() || m_replacement.IsAway()) return false;
    return m_attempt.firstLook && m_attempt.firstLook->fileSize && m_attempt.firstLook->modifiedTime;
}

void CFTPTransferDlg::SaveKeptRecord(const std::vector<ByteRange>& done, bool now) {
    if (!CanKeepPartial() || (!now && !RecordDue())) return;
    m_bRecordTried = true;
    m_dwRecordTicks = GetTickCount();
    // What the file gathered goes to the system now; the saver waits for the
    // disk to have it before it writes the record that claims it.
    if (LocalFileCall([this] { m_fileLocal.Flush(); }) != ERROR_SUCCESS) return;
    PartialDownloadRecord record;
    record.host = m_strHost.GetString();
    record.port = m_nServerPort;
    record.user = m_strAccount.GetString();
    record.remotePath = m_strRemotePath.GetString();
    record.fileSize = *m_attempt.firstLook->fileSize;
    record.modifiedTime = *m_attempt.firstLook->modifiedTime;
    record.done = done;
    record.partialName = m_replacement.Name().GetString();
    m_recordSaver.Post(KeptRecordPath(), std::move(record), m_fileLocal);
    m_bRecordWritten = true;  // one may be there from now on
}

bool CFTPTransferDlg::RecordDue() const {
    // The first record as soon as bytes arrive: a run killed before it
    // would leave its new file with nothing that names it, for no later
    // run to take over or remove.
    return !m_bRecordTried || GetTickCount() - m_dwRecordTicks >= kRecordIntervalMs;
}

void CFTPTransferDlg::SaveProgressNow() {
    if (RecordDue()) SaveKeptRecord(RangesDone(), false);
}

bool CFTPTransferDlg::KeepsPartialAfter(const RunEnd& end) const {
    // Cancel and a refused package drop it; so does a failure with a text
    // of its own (a file that is not the length announced), and one of the
    // local file, whose bytes are not known to be there.
    const auto* failed = std::get_if<Failed>(&end);
    return failed != nullptr && failed->failure.step != tarvel::transfer::TransferStep::LocalFile &&
           !m_bCancelRequested && CanKeepPartial() && !RangesDone().empty();
}

bool CFTPTransferDlg::KeepsAdoptedUnlooked(const RunEnd& end) const {
    // Taken over, but the run failed before it could look at the remote
    // file: the kept file and its record stay as they were for a later run.
    const auto* failed = std::get_if<Failed>(&end);
    return failed != nullptr && !m_bCancelRequested && m_keptRecord.has_value() && m_replacement.IsPending();
}

bool CFTPTransferDlg::KeepPartialDownload() {
    SaveKeptRecord(RangesDone(), true);
    if (!m_bRecordWritten || !m_recordSaver.Drain()) return false;
    m_replacement.Keep(m_fileLocal);
    return true;
}

void CFTPTransferDlg::ForgetKeptRecord() {
    m_recordSaver.Drain();
    // Only a record this run wrote, or the one it adopted the file of.
    if (m_bRecordWritten || m_bAdoptedKept) ::DeleteFileA(KeptRecordPath());
    m_bRecordWritten = false;
}

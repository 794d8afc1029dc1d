// The resume negotiation: "REST <offset>" through the library's FTP command
// function, accepted only with the reply code 350.
#include "transfer/ftp_transfer_dlg.h"

#include <cstdlib>

#include "inet/error_detail.h"
#include "transfer/failure_text.h"
#include "transfer/ftp_command_entry.h"
#include "transfer/ftp_last_response.h"
#include "transfer/transfer_ids.h"

namespace {
constexpr int kRestartAccepted = 350;
constexpr int kTransientClass = 4;  // 4yz: transient negative completion (RFC 959 4.2)

// The decimal number at the start of a reply, 0 when there is none.
int ReplyCode(const char* reply) { return static_cast<int>(std::strtol(reply, nullptr, 10)); }
}  // namespace

BOOL CFTPTransferDlg::SendRestCommand(CString& strError) {
    const PFN_FTPCOMMANDA ftpCommand = g_ftpCommandEntry.m_pfnFtpCommand;
    if (ftpCommand == nullptr) {
        strError.LoadString(tarvel::transfer::kMessageCommandMissing);
        return FALSE;
    }
    CString command;
    // Unsigned: an offset above 2,147,483,647 is still a plain decimal number.
    command.Format("REST %u", static_cast<unsigned>(m_dwResumeOffset));
    if (!ftpCommand(m_hConnection, FALSE, FTP_TRANSFER_TYPE_BINARY, command, 0, nullptr)) {
        const DWORD error = GetLastError();
        const CString reason(tarvel::inet::LastErrorDetail(error));
        AfxFormatString1(strError, tarvel::transfer::kMessageResumeError, tarvel::transfer::CodeText(error, reason));
        return FALSE;
    }
    const CString reply = LastResponseText();
    if (ReplyCode(reply) == kRestartAccepted) return TRUE;
    AfxFormatString1(strError, tarvel::transfer::kMessageResumeRefused, ShownReply(reply));
    return FALSE;
}

CFTPTransferDlg::MaybeEnd CFTPTransferDlg::NegotiateRestart() {
    const bool first = m_run.attempts++ == 0;
    if (m_run.attemptOffset == 0) return std::nullopt;
    // The caller's offset is negotiated as the caller asked, on every attempt
    // of an upload (which sends its file again from there) and on a
    // download's first.
    if (first || !m_bIsDownload) {
        CString strResumeError;
        if (!SendRestCommand(strResumeError)) return FailedWithText{strResumeError};
        return std::nullopt;
    }
    // A later attempt of a download continues where the local file ends.
    const PFN_FTPCOMMANDA ftpCommand = g_ftpCommandEntry.m_pfnFtpCommand;
    if (ftpCommand != nullptr) {
        CString command;
        command.Format("REST %llu", static_cast<unsigned long long>(m_run.attemptOffset));
        if (!ftpCommand(m_hConnection, FALSE, FTP_TRANSFER_TYPE_BINARY, command, 0, nullptr)) {
            return FailureAt(tarvel::transfer::TransferStep::Open, GetLastError());
        }
        const CString reply = LastResponseText();
        const int code = ReplyCode(reply);
        if (code == kRestartAccepted) return std::nullopt;
        // "Not now" (4xx) fails this attempt; only a refusal means never.
        if (code / 100 == kTransientClass) {
            return Failed{{tarvel::transfer::TransferStep::Open, ERROR_INTERNET_EXTENDED_ERROR, reply, false},
                          CString()};
        }
    }
    // Refused: the whole file again, on this attempt and every later one.
    m_run.restartRefused = true;
    return StartOver();
}

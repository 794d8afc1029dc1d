// The resume negotiation: "REST <offset>" through the library's FTP command
// function, accepted only with the reply code 350 (RFC 3659, 5.3).
#include "transfer/ftp_transfer_dlg.h"

#include "inet/error_detail.h"
#include "inet/reply_class.h"
#include "transfer/failure_text.h"
#include "transfer/ftp_command_entry.h"
#include "transfer/ftp_last_response.h"
#include "transfer/transfer_ids.h"

namespace {
constexpr UINT kRestartAccepted = 350;

bool RestartAccepted(const CString& reply) { return tarvel::transfer::ReplyCode(reply) == kRestartAccepted; }

// "Not now" (4yz, RFC 959 4.2): the marker may be taken on a later attempt.
bool RestartDeferred(const CString& reply) {
    const auto replyClass = tarvel::transfer::ReplyClassOf(reply);
    return replyClass && tarvel::inet::FirstDigitClass(*replyClass) == tarvel::inet::ReplyClass::TransientNegative;
}
}  // namespace

BOOL CFTPTransferDlg::SendRestCommand(CString& strError) {
    const PFN_FTPCOMMANDA ftpCommand = g_ftpCommandEntry.m_pfnFtpCommand;
    if (ftpCommand == nullptr) {
        strError.LoadString(tarvel::transfer::kMessageCommandMissing);
        m_restOutcome = tarvel::transfer::RunOutcome::Failed;
        return FALSE;
    }
    CString command;
    // Unsigned: an offset above 2,147,483,647 is still a plain decimal number.
    command.Format("REST %u", static_cast<unsigned>(m_dwResumeOffset));
    if (!ftpCommand(m_hConnection, FALSE, FTP_TRANSFER_TYPE_BINARY, command, 0, nullptr)) {
        const DWORD error = GetLastError();
        const CString reason(tarvel::inet::LastErrorDetail(error));
        AfxFormatString1(strError, tarvel::transfer::kMessageResumeError, tarvel::transfer::CodeText(error, reason));
        m_restOutcome =
            tarvel::transfer::OutcomeOf({tarvel::transfer::TransferStep::Open, error,
                                         error == ERROR_INTERNET_EXTENDED_ERROR ? LastResponseText() : CString()});
        return FALSE;
    }
    const CString reply = LastResponseText();
    if (RestartAccepted(reply)) return TRUE;
    AfxFormatString1(strError, tarvel::transfer::kMessageResumeRefused, ShownReply(reply));
    // A 4yz is "not now"; a refusal (or a reply that is no answer to REST) is the server's.
    const tarvel::transfer::RunOutcome outcome =
        tarvel::transfer::OutcomeOf({tarvel::transfer::TransferStep::Open, ERROR_INTERNET_EXTENDED_ERROR, reply});
    m_restOutcome =
        outcome == tarvel::transfer::RunOutcome::ProtocolError ? tarvel::transfer::RunOutcome::RemoteRefused : outcome;
    return FALSE;
}

CFTPTransferDlg::MaybeEnd CFTPTransferDlg::NegotiateRestart() {
    const bool first = !m_attempt.restartNegotiated;
    m_attempt.restartNegotiated = true;
    if (m_attempt.startOffset == 0) return std::nullopt;
    // The caller's offset is negotiated as the caller asked: on every attempt
    // of an upload (which sends its file again from there), and on the first
    // attempt of a download that gets this far.
    if (first || !m_bIsDownload) {
        CString strResumeError;
        if (!SendRestCommand(strResumeError)) return FailedWithText{strResumeError, m_restOutcome};
        return std::nullopt;
    }
    // A later attempt of a download continues where the local file ends.
    const PFN_FTPCOMMANDA ftpCommand = g_ftpCommandEntry.m_pfnFtpCommand;
    if (ftpCommand != nullptr) {
        CString command;
        command.Format("REST %llu", static_cast<unsigned long long>(m_attempt.startOffset));
        if (!ftpCommand(m_hConnection, FALSE, FTP_TRANSFER_TYPE_BINARY, command, 0, nullptr)) {
            return FailureAt(tarvel::transfer::TransferStep::Open, GetLastError());
        }
        const CString reply = LastResponseText();
        if (RestartAccepted(reply)) return std::nullopt;
        // "Not now" fails this attempt; only a refusal means never.
        if (RestartDeferred(reply)) {
            return Failed{{tarvel::transfer::TransferStep::Open, ERROR_INTERNET_EXTENDED_ERROR, reply, false},
                          CString()};
        }
    }
    // Refused: the whole file again, on this attempt and every later one.
    m_attempt.restartRefused = true;
    return StartOver();
}

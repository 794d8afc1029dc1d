#include "inet/ftp_file.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "inet/last_response.h"
#include "inet/protocol_trace.h"

namespace tarvel::inet {
namespace {

constexpr DWORD kServerEndWaitMs = 1000;

}  // namespace

FtpFile::FtpFile(std::shared_ptr<FtpConnection> connection, OpenedTransfer opened)
    : InternetObject(ObjectKind::File, connection),
      m_connection(std::move(connection)),
      m_download(opened.download),
      m_convertAscii(opened.convertAscii),
      m_data(std::move(opened.data)),
      m_bufferSize(m_download ? kReceiveBlock : kSendBlock),
      m_buffer(std::make_unique<char[]>(m_bufferSize)),
      m_final(std::move(opened.earlyFinal)) {
    m_connection->SetTransferBusy(true);
}

const char* FtpFile::PhaseName(Phase phase) {
    switch (phase) {
    case Phase::Transferring: return "transferring";
    case Phase::DataEnded: return "data ended";
    case Phase::Confirmed: return "confirmed";
    case Phase::Failed: return "failed";
    case Phase::Closed: return "closed";
    }
    return "?";
}

void FtpFile::MoveTo(Phase next) {
    [[maybe_unused]] const bool allowed = [&] {
        switch (m_phase) {
        case Phase::Transferring: return next == Phase::DataEnded || next == Phase::Failed || next == Phase::Closed;
        case Phase::DataEnded: return next == Phase::Confirmed || next == Phase::Failed || next == Phase::Closed;
        case Phase::Confirmed:
        case Phase::Failed: return next == Phase::Closed;
        case Phase::Closed: return false;
        }
        return false;
    }();
    assert(allowed);
    TraceEvent(std::string("Data transfer: ") + PhaseName(m_phase) + " -> " + PhaseName(next));
    m_phase = next;
}

DWORD FtpFile::Fail(DWORD error) {
    assert(error != 0);
    if (m_phase != Phase::Failed) {
        MoveTo(Phase::Failed);
        m_failure = error;
    }
    return m_failure;
}

std::size_t FtpFile::CopyOut(std::span<char> out) {
    if (!m_convertAscii) {
        const std::size_t count = std::min(out.size(), m_end - m_begin);
        std::memcpy(out.data(), m_buffer.get() + m_begin, count);
        m_begin += count;
        return count;
    }
    std::size_t count = 0;
    while (count < out.size()) {
        if (m_pendingLf) {
            out[count++] = '\n';
            m_pendingLf = false;
            m_lastWasCr = false;
            continue;
        }
        if (m_begin == m_end) break;
        const char c = m_buffer[m_begin++];
        if (c == '\n' && !m_lastWasCr) {
            out[count++] = '\r';
            m_pendingLf = true;
            continue;
        }
        out[count++] = c;
        m_lastWasCr = c == '\r';
    }
    return count;
}

DWORD FtpFile::Read(std::span<char> out, std::size_t& produced) {
    produced = 0;
    // Closed by another thread while this call waited for the handle.
    if (m_phase == Phase::Closed) return ERROR_INVALID_HANDLE;
    if (m_phase == Phase::Failed) return m_failure;
    if (out.empty()) return 0;
    for (;;) {
        if (m_begin < m_end || m_pendingLf) {
            produced = CopyOut(out);
            if (produced > 0) return 0;
        }
        if (m_phase == Phase::Confirmed) return 0;
        if (m_phase == Phase::DataEnded) return FinishDownload();
        if (const DWORD error = Fill()) return Fail(error);
    }
}

DWORD FtpFile::DrainControl(bool receive) {
    ControlConnection& control = m_connection->Control();
    while (!m_final) {
        FtpReply reply;
        bool complete = false;
        const DWORD error = receive ? control.PollReply(reply, complete) : control.TakeBufferedReply(reply, complete);
        if (error != 0) return error;
        if (!complete) break;
        if (!IsPreliminary(reply)) m_final = std::move(reply);
    }
    // An error reply ends the transfer now, whatever data is still in flight.
    return m_final && !IsPositive(*m_final) ? ERROR_INTERNET_EXTENDED_ERROR : 0;
}

DWORD FtpFile::Fill() {
    ControlConnection& control = m_connection->Control();
    const Deadline deadline(Timeout(TimeoutKind::Receive));
    // The final reply may have come in with an earlier one.
    if (const DWORD error = DrainControl(false)) return error;
    for (;;) {
        // The deadline holds however busy the control connection is.
        if (deadline.Passed()) return AfterDataFailure(ERROR_INTERNET_TIMEOUT);
        // The control connection is watched until the final reply is in.
        WaitTarget targets[] = {{m_data.Fd(), m_data.WaitEvents(), m_data.HasBuffered()},
                                {control.Fd(), control.WaitEvents(), control.HasBuffered()}};
        const WaitTarget& data = targets[0];
        const WaitTarget& replies = targets[1];
        const WaitResult waited = WaitForAny(std::span(targets, m_final ? 1 : 2), CancelFd(), deadline);
        if (waited != WaitResult::Ready) return AfterDataFailure(ErrorFromWait(waited));
        if (!m_final && replies.ready) {
            if (const DWORD error = DrainControl(true)) return error;
        }
        if (data.ready) {
            std::size_t got = 0;
            bool ended = false;
            const DWORD error = m_data.TryReceive(std::span(m_buffer.get(), m_bufferSize), got, ended);
            if (error != 0) {
                m_data.Reset();
                return AfterDataFailure(error);
            }
            if (got > 0) {
                m_begin = 0;
                m_end = got;
                return 0;
            }
            if (ended) {
                MoveTo(Phase::DataEnded);
                m_data.Reset();
                return 0;
            }
        }
    }
}

// The data connection failed: the server's word on it, when it gives one in
// time (ReadInterruptedFinalReply), is the better explanation; without it
// the control dialogue is out of step.
DWORD FtpFile::AfterDataFailure(DWORD error) {
    m_data.Reset();
    ControlConnection& control = m_connection->Control();
    // This file alone was cancelled (closed while a call waited on it): the
    // connection goes on, as after any early close, and reads the server's
    // answer to the abandoned transfer before its next command.
    if (error == ERROR_INTERNET_OPERATION_CANCELLED && !m_connection->IsCancelled()) return error;
    if (error == ERROR_INTERNET_OPERATION_CANCELLED || error == ERROR_INTERNET_TIMEOUT) {
        control.MarkBroken();
        return error;
    }
    if (!m_final && !control.Broken()) {
        FtpReply reply;
        if (control.ReadInterruptedFinalReply(reply, CancelFd(), Timeout(TimeoutKind::Receive)) != 0) return error;
        m_final = std::move(reply);
    }
    if (!m_final) return error;
    SetLastResponse(m_final->text);
    // A positive reply cannot vouch for data that never arrived: the failure
    // of the data connection stands; an error reply explains it better.
    return IsPositive(*m_final) ? error : ERROR_INTERNET_EXTENDED_ERROR;
}

DWORD FtpFile::FinishDownload() {
    if (!m_final) {
        // All the data has come: the server confirms the whole file, which
        // after a large one may take a while, so the whole receive time-out
        // applies (not the brief wait for a transfer cut short).
        FtpReply reply;
        if (const DWORD error =
                m_connection->Control().ReadFinalReply(reply, CancelFd(), Timeout(TimeoutKind::Receive))) {
            return Fail(error);
        }
        m_final = std::move(reply);
    }
    SetLastResponse(m_final->text);
    if (!IsPositive(*m_final)) return Fail(ERROR_INTERNET_EXTENDED_ERROR);
    MoveTo(Phase::Confirmed);
    return 0;
}

DWORD FtpFile::CheckControl() {
    if (m_final) return IsPositive(*m_final) ? 0 : ERROR_INTERNET_EXTENDED_ERROR;
    FtpReply reply;
    bool complete = false;
    if (const DWORD error = m_connection->Control().PollReply(reply, complete)) return error;
    if (complete && !IsPreliminary(reply)) {
        m_final = std::move(reply);
        // Any final reply while data still flows means the server has stopped
        // taking it. A positive one cannot vouch for the data: a data
        // connection the server reset (before answering, as servers do) is the
        // failure, just as when a send meets the reset first.
        if (IsPositive(*m_final) && m_data.Valid()) {
            if (const DWORD error = ServerEndOfData()) return error;
        }
        return ERROR_INTERNET_EXTENDED_ERROR;
    }
    return 0;
}

DWORD FtpFile::SendData(std::span<const char> bytes, int cancelFd) {
    const DWORD error = m_data.Send(bytes, cancelFd, Timeout(TimeoutKind::Send));
    if (error != 0) return AfterDataFailure(error);
    m_sentSinceCheck += bytes.size();
    if (m_sentSinceCheck >= kSendBlock) {
        m_sentSinceCheck = 0;
        return CheckControl();
    }
    return 0;
}

DWORD FtpFile::FlushUpload(int cancelFd) {
    if (m_end == 0) return 0;
    const std::size_t count = std::exchange(m_end, 0);
    return SendData(std::span<const char>(m_buffer.get(), count), cancelFd);
}

DWORD FtpFile::UploadBlocked() {
    // Closed by another thread while this call waited for the handle.
    if (m_phase == Phase::Closed) return ERROR_INVALID_HANDLE;
    if (m_phase == Phase::Failed) return m_failure;
    if (m_final && !IsPositive(*m_final)) {
        SetLastResponse(m_final->text);
        return Fail(ERROR_INTERNET_EXTENDED_ERROR);
    }
    return 0;
}

DWORD FtpFile::Flush() {
    assert(!m_download);
    if (const DWORD error = UploadBlocked()) return error;
    if (const DWORD error = FlushUpload(CancelFd())) return Fail(error);
    return 0;
}

DWORD FtpFile::Write(std::span<const char> in) {
    if (const DWORD error = UploadBlocked()) return error;
    // Once per block (a look without waiting): a refusal that is already
    // there is reported now rather than when the handle closes.
    if (m_end == 0) {
        if (const DWORD error = CheckControl()) return Fail(error);
    }
    if (!m_convertAscii) {
        if (m_end + in.size() > kSendBlock) {
            if (const DWORD error = FlushUpload(CancelFd())) return Fail(error);
        }
        if (in.size() >= kSendBlock) {
            if (const DWORD error = SendData(in, CancelFd())) return Fail(error);
            return 0;
        }
        std::memcpy(m_buffer.get() + m_end, in.data(), in.size());
        m_end += in.size();
        return 0;
    }
    const auto emit = [&](char c) -> DWORD {
        m_buffer[m_end++] = c;
        return m_end < kSendBlock ? 0 : FlushUpload(CancelFd());
    };
    for (const char c : in) {
        DWORD error = 0;
        if (m_heldCr) {
            m_heldCr = false;
            if (c == '\n') {
                if ((error = emit('\n')) != 0) return Fail(error);
                continue;
            }
            if ((error = emit('\r')) != 0) return Fail(error);
        }
        if (c == '\r') {
            m_heldCr = true;
            continue;
        }
        if ((error = emit(c)) != 0) return Fail(error);
    }
    return 0;
}

DWORD FtpFile::FinishUpload() {
    ControlConnection& control = m_connection->Control();
    const int cancelFd = m_connection->CancelFd();
    if (m_phase != Phase::Failed && m_data.Valid()) {
        if (const DWORD error = FlushUpload(cancelFd)) Fail(error);
    }
    if (m_phase != Phase::Failed && m_heldCr && m_data.Valid()) {
        m_heldCr = false;
        static constexpr char kCr = '\r';
        if (const DWORD error = m_data.Send(std::span(&kCr, 1), cancelFd, Timeout(TimeoutKind::Send))) {
            Fail(AfterDataFailure(error));
        }
    }
    // The end of our data (RFC 959, 3.4: in stream mode the close marks the
    // end of the file; over TLS a close_notify comes first, RFC 4217).
    // A connection the server has reset cannot be ended in order: the server
    // did not take everything, whatever it answers next.
    if (m_data.Valid()) {
        const DWORD error = m_data.EndOutput(cancelFd, Timeout(TimeoutKind::Send));
        if (error != 0 && m_phase != Phase::Failed) Fail(error);
    }
    if (!m_final) {
        if (control.Broken()) {
            m_data.Reset();
            return m_phase == Phase::Failed ? m_failure : ERROR_FTP_DROPPED;
        }
        // All our data has gone out: the server confirms the whole file once
        // it has stored it, which after a large one may take a while, so the
        // whole receive time-out applies (not the brief wait for a transfer
        // cut short), even when the end of the data failed: a server that
        // took everything may still be storing it.
        FtpReply reply;
        if (const DWORD error = control.ReadFinalReply(reply, cancelFd, Timeout(TimeoutKind::Receive))) {
            m_data.Reset();
            return error;
        }
        m_final = std::move(reply);
    }
    if (m_phase != Phase::Failed && m_data.Valid() && IsPositive(*m_final)) {
        if (const DWORD error = ServerEndOfData()) Fail(error);
    }
    m_data.Reset();
    SetLastResponse(m_final->text);
    // A transfer that already failed stays failed, whatever the server says now.
    if (m_phase == Phase::Failed) return IsPositive(*m_final) ? m_failure : ERROR_INTERNET_EXTENDED_ERROR;
    return IsPositive(*m_final) ? 0 : ERROR_INTERNET_EXTENDED_ERROR;
}

DWORD FtpFile::ServerEndOfData() {
    // Servers close the data connection before they send the final reply, so
    // its end is normally here already; one still open is waited for briefly.
    pollfd end{m_data.Fd(), POLLIN | POLLRDHUP, 0};
    const int waitMs = static_cast<int>(std::min<DWORD>(Timeout(TimeoutKind::Receive), kServerEndWaitMs));
    if (::poll(&end, 1, waitMs) <= 0) return 0;
    char byte = 0;
    // The raw socket: after our close_notify only a reset is looked for.
    if (::recv(m_data.Fd(), &byte, 1, MSG_DONTWAIT) >= 0) return 0;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    return ErrorFromSocketErrno(errno);
}

DWORD FtpFile::OnClose() {
    std::unique_lock lock(m_callMutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        // Another thread is inside a read or write: wake it, then take over.
        Cancel();
        lock.lock();
    }
    if (m_phase == Phase::Closed) return 0;
    DWORD result = 0;
    if (m_download) {
        m_data.Reset();
        // Stopped early: the server's answer to the dropped data connection
        // is read by the next command, if there is one; closing does not wait.
        if (!m_final && !m_connection->Control().Broken()) m_connection->OweFinalReply();
    } else {
        result = FinishUpload();
    }
    MoveTo(Phase::Closed);
    m_connection->SetTransferBusy(false);
    return result;
}

}  // namespace tarvel::inet

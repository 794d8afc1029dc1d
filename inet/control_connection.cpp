#include "inet/control_connection.h"

#include <openssl/crypto.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "inet/inet.h"
#include "inet/last_response.h"
#include "inet/protocol_trace.h"

namespace tarvel::inet {
namespace {

// A command line as it goes on the wire (RFC 959, 5.3.1: each ends in CR LF).
std::string WithLineEnd(std::string_view line) {
    std::string wire;
    wire.reserve(line.size() + 2);
    wire.append(line);
    wire.append("\r\n");
    return wire;
}

}  // namespace

void ControlConnection::Attach(UniqueFd fd) {
    m_transport = Transport(std::move(fd));
    m_begin = m_end = 0;
    m_preliminaryReplies = 0;
    m_broken = false;
}

DWORD ControlConnection::Fail(DWORD error) {
    m_broken = true;
    return error;
}

DWORD ControlConnection::SendLine(std::string_view line, int cancelFd, DWORD timeoutMs) {
    if (m_broken || !m_transport.Valid()) return ERROR_FTP_DROPPED;
    TraceCommand(line);
    std::string wire = WithLineEnd(line);
    m_preliminaryReplies = 0;
    const DWORD error = m_transport.Send(wire, cancelFd, timeoutMs);
    // Do not leave a password lying in freed memory.
    OPENSSL_cleanse(wire.data(), wire.size());  // a wipe the compiler may not drop
    return error == 0 ? 0 : Fail(error);
}

DWORD ControlConnection::ParseBuffered(FtpReply& reply, bool& complete) {
    complete = false;
    if (m_begin == m_end) return 0;
    std::size_t consumed = 0;
    const auto status = m_parser.Feed(std::string_view(m_buffer.data() + m_begin, m_end - m_begin), consumed);
    m_begin += consumed;
    if (m_begin == m_end) m_begin = m_end = 0;
    switch (status) {
    case ReplyParser::Status::NeedMore: return 0;
    case ReplyParser::Status::Complete:
        reply = m_parser.TakeReply();
        TraceReply(reply.text);
        SetLastResponse(reply.text);
        // Positive preliminary replies (1yz, RFC 959, 4.2) come before the
        // final one; beyond a few for one command they are a protocol error.
        if (IsPreliminary(reply) && ++m_preliminaryReplies > kMaxPreliminaryReplies) break;
        complete = true;
        if (ClosesConnection(reply)) {
            // The caller still gets the reply; nothing more goes over the connection.
            Shutdown();
            m_broken = true;
            m_closedByServer = true;
        }
        return 0;
    case ReplyParser::Status::Malformed:
    case ReplyParser::Status::TooLong: break;
    }
    TraceEvent("Reply not understood: control connection closed");
    Shutdown();
    return Fail(ERROR_INTERNET_CONNECTION_ABORTED);
}

DWORD ControlConnection::ReadReply(FtpReply& reply, int cancelFd, DWORD timeoutMs) {
    if (m_broken || !m_transport.Valid()) return ERROR_FTP_DROPPED;
    const Deadline deadline(timeoutMs);
    for (;;) {
        bool complete = false;
        if (const DWORD error = ParseBuffered(reply, complete)) return error;
        if (complete) return 0;
        if (m_end == m_buffer.size()) {
            // The parser holds every byte it took, so the buffer is empty here.
            m_begin = m_end = 0;
        }
        // A server that keeps talking must not keep the call from its deadline or its cancel.
        if (CancelSignalled(cancelFd)) return Fail(ERROR_INTERNET_OPERATION_CANCELLED);
        const int remaining = deadline.RemainingMs();
        if (remaining == 0) return Fail(ERROR_INTERNET_TIMEOUT);
        std::size_t received = 0;
        const DWORD error =
            m_transport.Receive(std::span(m_buffer).subspan(m_end), cancelFd, static_cast<DWORD>(remaining), received);
        if (error != 0) return Fail(error);
        if (received == 0) return Fail(ERROR_INTERNET_CONNECTION_ABORTED);
        m_end += received;
    }
}

DWORD ControlConnection::ReadFinalReply(FtpReply& reply, int cancelFd, DWORD timeoutMs) {
    const Deadline deadline(timeoutMs);
    for (;;) {
        if (const DWORD error = ReadReply(reply, cancelFd, static_cast<DWORD>(deadline.RemainingMs()))) return error;
        if (!IsPreliminary(reply)) return 0;
    }
}

DWORD ControlConnection::ReadInterruptedFinalReply(FtpReply& reply, int cancelFd, DWORD receiveTimeoutMs) {
    const DWORD error = ReadFinalReply(reply, cancelFd, std::min(receiveTimeoutMs, kInterruptedReplyWaitMs));
    if (error != 0) MarkBroken();
    return error;
}

DWORD ControlConnection::PollReply(FtpReply& reply, bool& complete) {
    complete = false;
    if (m_broken || !m_transport.Valid()) return ERROR_FTP_DROPPED;
    if (const DWORD error = ParseBuffered(reply, complete)) return error;
    if (complete) return 0;
    std::size_t received = 0;
    bool ended = false;
    if (const DWORD error = m_transport.TryReceive(std::span(m_buffer).subspan(m_end), received, ended)) {
        return Fail(error);
    }
    if (ended) return Fail(ERROR_INTERNET_CONNECTION_ABORTED);
    m_end += received;
    return ParseBuffered(reply, complete);
}

DWORD ControlConnection::TakeBufferedReply(FtpReply& reply, bool& complete) {
    complete = false;
    if (m_broken || !m_transport.Valid()) return ERROR_FTP_DROPPED;
    return ParseBuffered(reply, complete);
}

DWORD ControlConnection::StartTls(TlsContext& context, int cancelFd, DWORD timeoutMs) {
    if (m_broken || !m_transport.Valid()) return ERROR_FTP_DROPPED;
    // Bytes after the 234 came in clear, where anyone on the way could have put them.
    if (m_begin != m_end) return Fail(ERROR_INTERNET_SECURITY_CHANNEL_ERROR);
    const DWORD error = m_transport.StartTls(context, true, cancelFd, timeoutMs);
    TraceHandshake("control", error);
    return error == 0 ? 0 : Fail(error);
}

void ControlConnection::SendLineNow(std::string_view line) {
    TraceCommand(line);
    m_transport.SendNow(WithLineEnd(line));
}

void ControlConnection::Shutdown() { m_transport.Shutdown(); }

}  // namespace tarvel::inet

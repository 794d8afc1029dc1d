#include "inet/control_connection.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "inet/inet.h"
#include "inet/last_response.h"

namespace tarvel::inet {

void ControlConnection::Attach(UniqueFd fd) {
    m_fd = std::move(fd);
    m_begin = m_end = 0;
    m_preliminaryReplies = 0;
    m_broken = false;
}

DWORD ControlConnection::Fail(DWORD error) {
    m_broken = true;
    return error;
}

DWORD ControlConnection::SendLine(std::string_view line, int cancelFd, DWORD timeoutMs) {
    if (m_broken || !m_fd.Valid()) return ERROR_FTP_DROPPED;
    std::string wire;
    wire.reserve(line.size() + 2);
    wire.append(line);
    wire.append("\r\n");
    m_preliminaryReplies = 0;
    const DWORD error = SendAll(m_fd.Get(), wire, cancelFd, timeoutMs);
    // Do not leave a password lying in freed memory.
    std::memset(wire.data(), 0, wire.size());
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
        SetLastResponse(reply.text);
        if (reply.code < 200 && ++m_preliminaryReplies > kMaxPreliminaryReplies) break;
        complete = true;
        return 0;
    case ReplyParser::Status::Malformed:
    case ReplyParser::Status::TooLong: break;
    }
    Shutdown();
    return Fail(ERROR_INTERNET_CONNECTION_ABORTED);
}

DWORD ControlConnection::ReadReply(FtpReply& reply, int cancelFd, DWORD timeoutMs) {
    if (m_broken || !m_fd.Valid()) return ERROR_FTP_DROPPED;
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
        const DWORD error = ReceiveSome(m_fd.Get(), std::span(m_buffer).subspan(m_end), cancelFd,
                                        static_cast<DWORD>(remaining), received);
        if (error != 0) return Fail(error);
        if (received == 0) return Fail(ERROR_INTERNET_CONNECTION_ABORTED);
        m_end += received;
    }
}

DWORD ControlConnection::ReadFinalReply(FtpReply& reply, int cancelFd, DWORD timeoutMs) {
    const Deadline deadline(timeoutMs);
    for (;;) {
        if (const DWORD error = ReadReply(reply, cancelFd, static_cast<DWORD>(deadline.RemainingMs()))) return error;
        if (reply.code >= 200) return 0;
    }
}

DWORD ControlConnection::PollReply(FtpReply& reply, bool& complete) {
    complete = false;
    if (m_broken || !m_fd.Valid()) return ERROR_FTP_DROPPED;
    if (const DWORD error = ParseBuffered(reply, complete)) return error;
    if (complete) return 0;
    const ssize_t got = ::recv(m_fd.Get(), m_buffer.data() + m_end, m_buffer.size() - m_end, MSG_DONTWAIT);
    if (got < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
        return Fail(ErrorFromSocketErrno(errno));
    }
    if (got == 0) return Fail(ERROR_INTERNET_CONNECTION_ABORTED);
    m_end += static_cast<std::size_t>(got);
    return ParseBuffered(reply, complete);
}

DWORD ControlConnection::TakeBufferedReply(FtpReply& reply, bool& complete) {
    complete = false;
    if (m_broken || !m_fd.Valid()) return ERROR_FTP_DROPPED;
    return ParseBuffered(reply, complete);
}

void ControlConnection::Shutdown() {
    if (m_fd.Valid()) ::shutdown(m_fd.Get(), SHUT_RDWR);
}

}  // namespace tarvel::inet

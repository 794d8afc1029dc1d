// The FTP control connection: sends command lines and reads whole replies
// through a buffer that keeps whatever the server sent beyond the reply at
// hand. Every reply read becomes the calling thread's last response. Once a
// read or write has failed the connection is broken for good, since the
// dialogue can no longer be trusted to be in step; and so it is as soon as
// a reply says the server is closing it (421, ClosesConnection): every later
// command then fails with ERROR_FTP_DROPPED without touching the socket.
//
// A server may answer a command with positive preliminary (1yz) replies
// before the final one (RFC 959, 4.2), but only a few: more than
// kMaxPreliminaryReplies of them for one command is a protocol error, so no
// stream of them, however fast, keeps a call from returning. Every wait also
// ends at its deadline and at the cancel descriptor even while bytes keep
// arriving.
//
// After AUTH TLS the dialogue runs over TLS (StartTls); callers that poll
// the socket themselves ask HasBuffered first, since replies already
// decrypted do not make the socket readable.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "inet/reply_class.h"
#include "inet/reply_parser.h"
#include "inet/socket_io.h"
#include "inet/tls_context.h"
#include "inet/transport.h"
#include "inet/unique_fd.h"

namespace tarvel::inet {

class ControlConnection {
public:
    static constexpr int kMaxPreliminaryReplies = 16;

    void Attach(UniqueFd fd);
    int Fd() const { return m_transport.Fd(); }
    // What to poll Fd() for, and whether a reply may be read without waiting.
    short WaitEvents() const { return m_transport.WaitEvents(); }
    bool HasBuffered() const { return m_transport.HasBuffered(); }
    bool Broken() const { return m_broken; }
    // Given up because the server said it is closing (421), not by this side.
    bool ClosedByServer() const { return m_closedByServer; }
    void MarkBroken() { m_broken = true; }

    // Sends `line` followed by CR LF. The line itself is never kept anywhere.
    DWORD SendLine(std::string_view line, int cancelFd, DWORD timeoutMs);
    // Reads the next reply, whatever its code.
    DWORD ReadReply(FtpReply& reply, int cancelFd, DWORD timeoutMs);
    // Reads replies until one that is not preliminary (1yz).
    DWORD ReadFinalReply(FtpReply& reply, int cancelFd, DWORD timeoutMs);

    // A transfer cut short on this side (its data connection closed early,
    // or failed) still has its final reply on the way. The server answers
    // the lost data connection at once, with 426 (or 451), or with 226 if
    // everything had gone out: the answer RFC 959, 4.1.3 gives to ABOR,
    // which comes as soon as the server sees the data connection go. So it
    // is waited for briefly, never longer than the receive time-out; a
    // server silent for that long has lost step, and the connection is
    // given up rather than holding a close or the next command for the
    // whole receive time-out. (The final reply of a transfer that ran to its
    // end is another matter: after a large file the server may confirm late,
    // so that one is read with the whole receive time-out.)
    static constexpr DWORD kInterruptedReplyWaitMs = 5000;
    // Reads that final reply; the connection is broken when it does not come in time.
    DWORD ReadInterruptedFinalReply(FtpReply& reply, int cancelFd, DWORD receiveTimeoutMs);
    // Takes in what has arrived without waiting; `complete` tells whether a
    // whole reply is now in `reply`.
    DWORD PollReply(FtpReply& reply, bool& complete);
    // Like PollReply, but only looks at what has already been received.
    DWORD TakeBufferedReply(FtpReply& reply, bool& complete);

    // The TLS handshake right after the server's 234 to AUTH TLS. Anything
    // the server sent in clear beyond that reply is refused.
    DWORD StartTls(TlsContext& context, int cancelFd, DWORD timeoutMs);
    // Sends `line` and CR LF only if the socket takes it at once (a courtesy).
    void SendLineNow(std::string_view line);

    // Ends the connection from this side without waiting for anything.
    void Shutdown();

private:
    // Parses what the buffer holds; true once a reply is complete.
    DWORD ParseBuffered(FtpReply& reply, bool& complete);
    DWORD Fail(DWORD error);

    Transport m_transport;
    ReplyParser m_parser;
    std::array<char, 16384> m_buffer{};
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    int m_preliminaryReplies = 0;  // since the last command line
    bool m_broken = false;
    bool m_closedByServer = false;
};

}  // namespace tarvel::inet

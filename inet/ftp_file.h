// An open remote file (the handle of FtpOpenFileA): the data connection of
// one RETR or STOR and the server's final reply about it. Downloads read the
// data connection in large blocks and uploads send in large blocks, so small
// reads and writes cost no system call. A write counts as done once its
// bytes are taken; the last of them go out when the handle closes, or
// earlier when the caller flushes (before it pauses an upload it paces, so
// that the server sees the data connection busy meanwhile).
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include "inet/ftp_connection.h"

namespace tarvel::inet {

class FtpFile final : public InternetObject {
public:
    // A download drains the socket in blocks this large: fewer, larger reads
    // let the sender send in larger pieces (on loopback a 1 GiB download
    // takes about 0.9 s instead of 1.6 s with 64 KiB blocks).
    static constexpr std::size_t kReceiveBlock = 1024 * 1024;
    // An upload gathers this much before it sends (about 0.85 s per GiB
    // instead of 1.05 s with 64 KiB), and looks at the control connection
    // once per block.
    static constexpr std::size_t kSendBlock = 512 * 1024;

    // Holds the control connection until the handle closes. With
    // `convertAscii` the transfer runs under TYPE I while the caller asked for
    // ASCII, so this side turns the server's LF line ends into CR LF on the
    // way in and CR LF into LF on the way out, as the server would have.
    FtpFile(std::shared_ptr<FtpConnection> connection, OpenedTransfer opened);

    bool IsDownload() const { return m_download; }
    std::mutex& CallMutex() { return m_callMutex; }

    // Fills `out` with what is available (blocking only when nothing is);
    // `produced` 0 means the transfer is complete and the server confirmed it.
    DWORD Read(std::span<char> out, std::size_t& produced);
    DWORD Write(std::span<const char> in);
    // Uploads: sends what the buffer has gathered, and fails as a write
    // would. A CR held back by the ASCII conversion (an LF may follow) stays.
    DWORD Flush();

    DWORD OnClose() override;

private:
    // Where the transfer stands. A download goes Transferring -> DataEnded
    // (the data connection has ended) -> Confirmed (so has the server); an
    // upload stays Transferring until it closes. Failed keeps the first error,
    // which every later call reports. Closed is final.
    enum class Phase { Transferring, DataEnded, Confirmed, Failed, Closed };

    // The one place the phase changes, each change traced.
    void MoveTo(Phase next);
    static const char* PhaseName(Phase phase);
    std::size_t CopyOut(std::span<char> out);
    DWORD Fill();
    DWORD FinishDownload();
    DWORD AfterDataFailure(DWORD error);
    DWORD CheckControl();
    // What stops an upload call before it sends: the handle closed, a
    // failure that stands, or the server's refusal already received.
    DWORD UploadBlocked();
    // Takes in final replies that have arrived on the control connection
    // (`receive`: also what the socket holds, else only what is buffered).
    DWORD DrainControl(bool receive);
    DWORD SendData(std::span<const char> bytes, int cancelFd);
    // Uploads collect small writes in the buffer and send them in blocks.
    DWORD FlushUpload(int cancelFd);
    DWORD FinishUpload();
    // After the final reply of an upload: a data connection the server reset
    // rather than closed took only part of the file.
    DWORD ServerEndOfData();
    DWORD Fail(DWORD error);

    const std::shared_ptr<FtpConnection> m_connection;
    const bool m_download;
    const bool m_convertAscii;
    std::mutex m_callMutex;
    Transport m_data;
    const std::size_t m_bufferSize;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;  // uploads: the bytes waiting in the buffer
    std::optional<FtpReply> m_final;
    Phase m_phase = Phase::Transferring;
    DWORD m_failure = 0;       // in Failed: the error
    bool m_lastWasCr = false;  // download conversion
    bool m_pendingLf = false;  // download conversion: LF owed after an inserted CR
    bool m_heldCr = false;     // upload conversion
    std::size_t m_sentSinceCheck = 0;
};

}  // namespace tarvel::inet

#include "transfer/segmented_download.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>

#include "inet/error_detail.h"
#include "inet/protocol_trace.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/tick.h"
#include "transfer/ftp_command_entry.h"
#include "transfer/ftp_last_response.h"
#include "transfer/local_file_call.h"
#include "transfer/progress_math.h"
#include "transfer/worker_handle.h"

namespace tarvel::transfer {

namespace {
constexpr UINT kRestartAccepted = 350;  // RFC 3659, 5.3
constexpr UINT kServiceNotAvailable = 421;
constexpr UINT kNotLoggedIn = 530;  // after a login that worked on the first connection: too many
constexpr DWORD kReadChunk = 64 * 1024;
constexpr DWORD kOpenFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | FTP_TRANSFER_TYPE_BINARY;
// The system's "internal error" code, for an exception a connection's thread did not expect.
constexpr DWORD kInternalError = 1359;
constexpr auto kIdleLookMs = std::chrono::milliseconds(200);

SegmentedResult Ending(SegmentedOutcome outcome) { return SegmentedResult{outcome, {}, CString()}; }

// A step's failure with `error`, the server's reply and the library's words
// taken on this thread right after the call.
SegmentedResult FailedAt(TransferStep step, DWORD error) {
    CString reply = error == ERROR_INTERNET_EXTENDED_ERROR ? LastResponseText() : CString();
    return SegmentedResult{SegmentedOutcome::Failed, AttemptFailure{step, error, std::move(reply), false},
                           CString(inet::LastErrorDetail(error))};
}

// The server would not take one more connection now: a closed port, "not
// now" (421) or a login the first connection made that it now refuses.
bool SlotRefused(const AttemptFailure& failure) {
    if (failure.step != TransferStep::Connect) return false;
    if (failure.error == ERROR_INTERNET_CANNOT_CONNECT) return true;
    const UINT code = ReplyCode(failure.reply);
    return code == kServiceNotAvailable || code == kNotLoggedIn || IsTransient(failure);
}

void Trace(std::size_t index, const std::string& text) {
    inet::TraceEvent("Connection " + std::to_string(index + 1) + ": " + text);
}

std::string Summary(const AttemptFailure& failure) {
    std::string text = "error " + std::to_string(failure.error);
    if (const UINT code = ReplyCode(failure.reply); code != 0) text += ", reply " + std::to_string(code);
    return text;
}
}  // namespace

// One connection of the download, on a thread of its own.
class SegmentedDownload::Fetcher {
public:
    Fetcher(SegmentedDownload& run, std::size_t index, HINTERNET connection)
        : m_run(run),
          m_index(index),
          m_connection(run.m_connections[index]),
          m_counter(run.m_request.retries, run.m_request.retryPolicy, 0) {
        m_connection = connection;
    }
    ~Fetcher() { DropConnection(); }
    Fetcher(const Fetcher&) = delete;
    Fetcher& operator=(const Fetcher&) = delete;

    // Until the plan is done, the run stops, or this connection is lost.
    // What lost it, when something did.
    std::optional<SegmentedResult> Work();

private:
    using PieceId = RangePlan::PieceId;

    std::optional<SegmentedResult> Connect();
    // The next piece to fetch, waiting while others may still give one back.
    std::optional<PieceId> TakePiece();
    std::optional<SegmentedResult> Fetch(PieceId piece);
    std::optional<SegmentedResult> BeginAt(ULONGLONG position);
    std::optional<SegmentedResult> Copy(PieceId piece, HINTERNET file);
    void DropConnection();

    SegmentedDownload& m_run;
    const std::size_t m_index;
    std::atomic<HINTERNET>& m_connection;  // in the run's slots, where Stop reaches it
    RetryCounter m_counter;
    DWORD m_refusals = 0;
    ULONGLONG m_written = 0;  // by this connection: its own progress counts for its retries
};

std::optional<SegmentedResult> SegmentedDownload::Fetcher::Work() {
    while (!m_run.Stopped()) {
        std::optional<SegmentedResult> failure;
        if (m_connection == nullptr) failure = Connect();
        if (!failure) {
            const std::optional<PieceId> piece = TakePiece();
            if (!piece) return std::nullopt;
            failure = Fetch(*piece);
            if (!failure) continue;
        }
        if (m_run.Stopped()) return std::nullopt;
        if (failure->outcome != SegmentedOutcome::Failed) {
            m_run.Stop(*failure);
            return std::nullopt;
        }
        DropConnection();
        const AttemptFailure& why = failure->failure;
        const bool lookRefused = why.step == TransferStep::Open && why.error == ERROR_NO_MORE_FILES;
        if (SlotRefused(why)) {
            if (++m_refusals > kMostSlotRetries) {
                Trace(m_index, "refused (" + Summary(why) + "): the run goes on without it");
                return failure;
            }
            Trace(m_index, "refused (" + Summary(why) + "): trying again in " +
                               std::to_string(kRefusedSlotWaitMs / 1000) + " s");
            if (!m_run.Pause(kRefusedSlotWaitMs)) return std::nullopt;
            continue;
        }
        if (!IsTransient(why) && !lookRefused) {
            Trace(m_index, "failed (" + Summary(why) + "): ending the download");
            m_run.Stop(*failure);
            return std::nullopt;
        }
        const std::optional<DWORD> wait = m_counter.AfterFailure(m_written, GetTickCount());
        if (!wait) {
            Trace(m_index, "failed (" + Summary(why) + "): no attempts left, the run goes on without it");
            return failure;
        }
        Trace(m_index, "failed (" + Summary(why) + "): trying again in " + std::to_string(*wait / 1000) + " s");
        if (!m_run.Pause(*wait)) return std::nullopt;
    }
    return std::nullopt;
}

std::optional<SegmentedResult> SegmentedDownload::Fetcher::Connect() {
    const SegmentedRequest& request = m_run.m_request;
    const bool anonymous = request.user.empty();
    // Context 0: the dialog's status line follows its own connection only.
    m_connection = InternetConnectA(
        request.session, request.host.c_str(), request.port, anonymous ? nullptr : request.user.c_str(),
        anonymous ? nullptr : request.password.c_str(), INTERNET_SERVICE_FTP, request.connectFlags, 0);
    if (m_connection == nullptr) return FailedAt(TransferStep::Connect, GetLastError());
    m_refusals = 0;
    return std::nullopt;
}

std::optional<RangePlan::PieceId> SegmentedDownload::Fetcher::TakePiece() {
    std::unique_lock lock(m_run.m_mutex);
    for (;;) {
        if (m_run.Stopped() || m_run.m_plan.Complete()) return std::nullopt;
        if (const std::optional<PieceId> piece = m_run.m_plan.Take()) return piece;
        // Nothing to take now; a piece comes back when its connection drops.
        m_run.m_changed.wait_for(lock, kIdleLookMs);
    }
}

std::optional<SegmentedResult> SegmentedDownload::Fetcher::Fetch(PieceId piece) {
    std::optional<SegmentedResult> failure;
    ULONGLONG position = 0;
    {
        std::lock_guard lock(m_run.m_mutex);
        position = m_run.m_plan.PositionOf(piece);
    }
    // Every piece is held to the file first seen: no bytes of another version.
    const RemoteLook look = FindRemoteFile(m_connection, m_run.m_request.remotePath.c_str(), 0);
    if (!look.found) {
        // A look refused now ("not now", a data connection that failed) is
        // this connection's trouble; a file really gone ends the run at RETR.
        failure = SegmentedResult{SegmentedOutcome::Failed,
                                  AttemptFailure{TransferStep::Open, look.error, CString(), false}, CString()};
    } else if (!SameRemoteFile(m_run.m_request.firstLook, look)) {
        Trace(m_index, "the remote file changed");
        failure = Ending(SegmentedOutcome::Changed);
    } else {
        failure = BeginAt(position);
    }
    if (!failure) {
        HINTERNET file = m_run.Stopped() ? nullptr
                                         : FtpOpenFileA(m_connection, m_run.m_request.remotePath.c_str(), GENERIC_READ,
                                                        kOpenFlags, 0);
        if (m_run.Stopped()) {
            if (file != nullptr) InternetCloseHandle(file);
        } else if (file == nullptr) {
            failure = FailedAt(TransferStep::Open, GetLastError());
        } else {
            m_run.m_openFiles[m_index] = file;
            failure = Copy(piece, file);
            // Ending a piece early closes its data connection; the server's
            // answer to that is read before the next command. A close that
            // fails leaves the connection unfit for another piece.
            if (!CloseHandleIn(m_run.m_openFiles[m_index]) && !failure) DropConnection();
        }
    }
    std::lock_guard lock(m_run.m_mutex);
    m_run.m_plan.Release(piece);
    m_run.m_changed.notify_all();
    return failure;
}

std::optional<SegmentedResult> SegmentedDownload::Fetcher::BeginAt(ULONGLONG position) {
    if (position == 0) return std::nullopt;
    const PFN_FTPCOMMANDA ftpCommand = g_ftpCommandEntry.m_pfnFtpCommand;
    if (ftpCommand == nullptr) return Ending(SegmentedOutcome::RestartRefused);
    const std::string command = "REST " + std::to_string(position);
    if (!ftpCommand(m_connection, FALSE, FTP_TRANSFER_TYPE_BINARY, command.c_str(), 0, nullptr)) {
        return FailedAt(TransferStep::Open, GetLastError());
    }
    CString reply = LastResponseText();
    if (ReplyCode(reply) == kRestartAccepted) return std::nullopt;
    // "Not now" (4yz, RFC 959 4.2) fails this try; anything else means never.
    const auto replyClass = ReplyClassOf(reply);
    if (replyClass && inet::FirstDigitClass(*replyClass) == inet::ReplyClass::TransientNegative) {
        return SegmentedResult{
            SegmentedOutcome::Failed,
            AttemptFailure{TransferStep::Open, ERROR_INTERNET_EXTENDED_ERROR, std::move(reply), false}, CString()};
    }
    Trace(m_index, "the server refused to restart");
    return Ending(SegmentedOutcome::RestartRefused);
}

std::optional<SegmentedResult> SegmentedDownload::Fetcher::Copy(PieceId piece, HINTERNET file) {
    if (const DWORD stall = m_run.m_request.stallMs; stall != 0) {
        DWORD timeout = stall;
        InternetSetOptionA(file, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout);
    }
    const auto buffer = std::make_unique<BYTE[]>(kReadChunk);
    while (!m_run.Stopped()) {
        ULONGLONG position = 0;
        ULONGLONG end = 0;
        {
            std::lock_guard lock(m_run.m_mutex);
            position = m_run.m_plan.PositionOf(piece);
            end = m_run.m_plan.EndOf(piece);  // moved closer by a takeover
        }
        if (position >= end) return std::nullopt;
        const DWORD want = static_cast<DWORD>(std::min<ULONGLONG>(kReadChunk, end - position));
        DWORD got = 0;
        if (!InternetReadFile(file, buffer.get(), want, &got)) {
            if (m_run.Stopped()) return std::nullopt;
            return FailedAt(TransferStep::Receive, GetLastError());
        }
        // The data ended before the piece did: the file is not the size first seen.
        if (got == 0) return Ending(SegmentedOutcome::Changed);
        const DWORD error = LocalFileCall([&] { m_run.m_file.WriteAt(buffer.get(), got, position); });
        if (error != ERROR_SUCCESS) return FailedAt(TransferStep::LocalFile, error);
        bool complete = false;
        {
            std::lock_guard lock(m_run.m_mutex);
            m_run.m_plan.Advance(piece, got);
            complete = m_run.m_plan.Complete();
        }
        // The others need not wait any longer, whatever they wait on.
        if (complete) m_run.Stop(Ending(SegmentedOutcome::Complete));
        m_run.m_fetched += got;
        m_written += got;
        m_run.Throttle();
    }
    return std::nullopt;
}

void SegmentedDownload::Fetcher::DropConnection() { CloseHandleIn(m_connection); }

SegmentedDownload::SegmentedDownload(SegmentedRequest request, HINTERNET firstConnection, RangePlan& plan, CFile& file,
                                     const std::atomic<BOOL>& cancel)
    : m_request(std::move(request)),
      m_firstConnection(firstConnection),
      m_plan(plan),
      m_file(file),
      m_cancel(cancel),
      m_openFiles(std::clamp<DWORD>(m_request.connections, 1, kMostConnections)),
      m_connections(m_openFiles.size()) {}

SegmentedDownload::~SegmentedDownload() {
    // Never handed to a fetcher (Run not reached): still ours to close.
    if (m_firstConnection != nullptr) InternetCloseHandle(m_firstConnection);
}

SegmentedResult SegmentedDownload::Run(const std::function<void()>& tick) {
    m_startTicks = GetTickCount();
    const std::size_t count = m_openFiles.size();
    {
        std::lock_guard lock(m_mutex);
        m_running = static_cast<DWORD>(count);
    }
    std::vector<std::jthread> threads;
    threads.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        HINTERNET connection = index == 0 ? std::exchange(m_firstConnection, nullptr) : nullptr;
        threads.emplace_back([this, index, connection] {
            std::optional<SegmentedResult> lost;
            try {
                Fetcher fetcher(*this, index, connection);
                lost = fetcher.Work();
            } catch (...) {
                Stop(FailedAt(TransferStep::LocalFile, kInternalError));
            }
            FetcherEnded(lost.value_or(Ending(SegmentedOutcome::Complete)));
        });
    }
    std::unique_lock lock(m_mutex);
    while (m_running != 0) {
        m_changed.wait_for(lock, std::chrono::milliseconds(kTickMs));
        lock.unlock();
        if (m_cancel) Stop(Ending(SegmentedOutcome::Cancelled));
        tick();
        lock.lock();
    }
    lock.unlock();
    threads.clear();  // joined
    if (m_cancel) return Ending(SegmentedOutcome::Cancelled);
    if (m_stop) return *m_stop;
    if (m_plan.Complete()) return Ending(SegmentedOutcome::Complete);
    if (m_lastFailure) return *m_lastFailure;
    return FailedAt(TransferStep::Receive, ERROR_INTERNET_CONNECTION_ABORTED);
}

std::vector<ByteRange> SegmentedDownload::Done() const {
    std::lock_guard lock(m_mutex);
    return m_plan.Done();
}

ULONGLONG SegmentedDownload::BytesDone() const {
    std::lock_guard lock(m_mutex);
    return m_plan.BytesDone();
}

void SegmentedDownload::Stop(SegmentedResult result) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_stop) m_stop = std::move(result);
        m_stopped = true;
    }
    m_changed.notify_all();
    // Calls blocked on a data or control connection wake at once.
    for (std::atomic<HINTERNET>& file : m_openFiles) CloseHandleIn(file);
    for (std::atomic<HINTERNET>& connection : m_connections) CloseHandleIn(connection);
}

bool SegmentedDownload::Pause(DWORD ms) {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return Stopped() || m_plan.Complete(); });
    return !Stopped() && !m_plan.Complete();
}

void SegmentedDownload::Throttle() {
    if (!(m_request.rateCapBytesPerMs > 0.0)) return;
    const auto pause = ThrottlePause(m_request.rateCapBytesPerMs, GetTickCount() - m_startTicks, m_fetched.load());
    if (pause) Pause(*pause);
}

void SegmentedDownload::FetcherEnded(const SegmentedResult& last) {
    {
        std::lock_guard lock(m_mutex);
        if (last.outcome == SegmentedOutcome::Failed) m_lastFailure = last;
        --m_running;
    }
    m_changed.notify_all();
}

}  // namespace tarvel::transfer

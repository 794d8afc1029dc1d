// One download over several connections: each logs in on its own with the
// run's options and fetches pieces of the file (REST + RETR, the data
// connection closed at the piece's end), written at their offsets into the
// one local file. The pieces come from a RangePlan shared by all, so a
// connection that finishes takes over half of the largest piece left.
//
// A connection the server refuses (a closed port, 421, 530 "too many")
// lowers the number for the run: its slot is tried again at most every
// kRefusedSlotWaitMs, kMostSlotRetries times. A connection that drops is
// tried again by the run's retry rules, going on where its piece stopped.
// Only what would end a one-connection download ends the run: a failure
// that is not transient, or every connection lost.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "inet/inet.h"
#include "platform/kernel/file.h"
#include "transfer/attempt_failure.h"
#include "transfer/range_plan.h"
#include "transfer/remote_look.h"
#include "transfer/retry_policy.h"

namespace tarvel::transfer {

// Pieces are cut no shorter than this, and taken over while both halves are
// at least kSmallestTakeoverHalf.
inline constexpr ULONGLONG kSmallestPiece = 4ULL * 1024 * 1024;
inline constexpr ULONGLONG kSmallestTakeoverHalf = 1ULL * 1024 * 1024;
inline constexpr DWORD kRefusedSlotWaitMs = 5000;
inline constexpr DWORD kMostSlotRetries = 3;
inline constexpr DWORD kMostConnections = 16;

struct SegmentedRequest {
    HINTERNET session = nullptr;
    std::string host;
    INTERNET_PORT port = 0;
    std::string user;  // empty: anonymous
    std::string password;
    DWORD connectFlags = 0;
    std::string remotePath;
    RemoteLook firstLook;  // every piece is fetched only while the file still looks like this
    DWORD connections = 1;
    DWORD stallMs = 0;
    double rateCapBytesPerMs = 0.0;  // for all connections together
    DWORD retries = 0;
    RetryPolicy retryPolicy;
};

enum class SegmentedOutcome {
    Complete,
    Cancelled,
    Failed,          // `failure` tells
    Changed,         // the remote file is no longer the one first seen
    RestartRefused,  // the server will not begin a transfer at an offset
};

struct SegmentedResult {
    SegmentedOutcome outcome = SegmentedOutcome::Failed;
    AttemptFailure failure{TransferStep::Open, 0, CString(), false};
    CString reason;  // the library's words on the failure
};

class SegmentedDownload {
public:
    // `firstConnection` is logged in already; the download takes it over and
    // closes it. `file` is written with WriteAt only; `cancel` is the user's.
    SegmentedDownload(SegmentedRequest request, HINTERNET firstConnection, RangePlan& plan, CFile& file,
                      const std::atomic<BOOL>& cancel);
    ~SegmentedDownload();
    SegmentedDownload(const SegmentedDownload&) = delete;
    SegmentedDownload& operator=(const SegmentedDownload&) = delete;

    // Runs the connections until the plan is complete or the run must end,
    // calling `tick` on this thread about every kTickMs meanwhile.
    SegmentedResult Run(const std::function<void()>& tick);
    // The bytes written so far by this download, for the display.
    ULONGLONG BytesFetched() const { return m_fetched.load(); }
    // The plan's done ranges, taken under the connections' lock.
    std::vector<ByteRange> Done() const;

    static constexpr DWORD kTickMs = 100;

private:
    class Fetcher;
    friend class Fetcher;

    // Ends the run for every connection with `result`, unless it ended
    // already; a complete plan ends it too, so that no connection waits on.
    void Stop(SegmentedResult result);
    bool Stopped() const { return m_stopped.load() || m_cancel.load(); }
    // Waits `ms`, or less when the run stops or the plan is complete; FALSE when either.
    bool Pause(DWORD ms);
    void Throttle();
    void FetcherEnded(const SegmentedResult& last);
    ULONGLONG BytesDone() const;

    const SegmentedRequest m_request;
    HINTERNET m_firstConnection;
    RangePlan& m_plan;
    CFile& m_file;
    const std::atomic<BOOL>& m_cancel;
    DWORD m_startTicks = 0;

    mutable std::mutex m_mutex;  // the plan, the results, the count of running fetchers
    std::condition_variable m_changed;
    std::atomic<bool> m_stopped{false};
    std::atomic<ULONGLONG> m_fetched{0};
    // Each fetcher's data and control handles, closed by Stop to wake what waits on them.
    std::vector<std::atomic<HINTERNET>> m_openFiles;
    std::vector<std::atomic<HINTERNET>> m_connections;
    std::optional<SegmentedResult> m_stop;
    std::optional<SegmentedResult> m_lastFailure;
    DWORD m_running = 0;
};

}  // namespace tarvel::transfer

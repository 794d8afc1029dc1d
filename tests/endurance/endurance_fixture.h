// What the long runs share: the transfer fixture's real server and a
// throttled one, a watchdog against hangs, the process's resources measured
// against a baseline, and the failure texts by their string-table entry.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "tests/endurance/hang_watchdog.h"
#include "tests/endurance/process_resources.h"
#include "tests/transfer/transfer_fixture.h"

namespace tarvel::test {

// The dialog with its completion flag also in reach.
class ObservedTransferDlg : public TestTransferDlg {
public:
    using CFTPTransferDlg::m_bWorkerDone;
};

// The text of failure message `id` before its "%1".
std::string FailurePrefix(UINT id);
// Whether a file exists at `path` and, if so, its whole content.
struct LocalFile {
    bool exists;
    std::string content;
};
LocalFile ReadLocalFile(const std::filesystem::path& path);

class EnduranceTest : public TransferTest {
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    // The throttled server: 64 KiB/s on every data connection.
    static FtpServer& SlowServer() { return *s_slow; }
    // A transfer of `name` on `server` (the fixture's own or the slow one).
    void Aim(CFTPTransferDlg& dialog, const FtpServer& server, const std::string& name, bool download) const;

    // The resources once the run's lazy allocations are done, and the
    // checks that a run gave back what it took.
    void TakeBaseline();
    ProcessResources SettledResources() const;
    void ExpectDescriptorsAndThreadsBack(const ProcessResources& end) const;

    ProcessResources m_baseline;
    HangWatchdog m_watchdog{std::chrono::seconds(180)};

private:
    static std::unique_ptr<FtpServer> s_slow;
};

}  // namespace tarvel::test

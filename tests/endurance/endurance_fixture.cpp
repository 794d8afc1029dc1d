/*
 * Adds a throttled second FTP server to the transfer fixture, created once per suite after the
 * base suite set-up and destroyed before the base teardown, and helpers that point a transfer
 * dialog at either server. The resource checks must be called in order: TakeBaseline before the
 * measured runs, then SettledResources, whose result goes to ExpectDescriptorsAndThreadsBack.
 */
#include "tests/endurance/endurance_fixture.h"

#include <iostream>

#include "tests/support/ui/ui_driver.h"

namespace tarvel::test {

// Shared by every test of the suite; it is null outside SetUpTestSuite and TearDownTestSuite, so
// SlowServer may only be called in between.
std::unique_ptr<FtpServer> EnduranceTest::s_slow;

// The "%1" is replaced by an empty string, so a message whose placeholder comes last yields just
// the text before it, ready for a prefix match.
std::string FailurePrefix(UINT id) {
    CString text;
    AfxFormatString1(text, id, "");
    return text.str();
}

LocalFile ReadLocalFile(const std::filesystem::path& path) {
    // A missing file gives exists false and empty content, which keeps it apart from a file that
    // exists but is empty.
    if (!std::filesystem::exists(path)) return {false, {}};
    return {true, ReadLocal(path)};
}

void EnduranceTest::SetUpTestSuite() {
    TransferTest::SetUpTestSuite();
    FtpServerOptions options;
    // 64 * 1024 is 65536 bytes per second on each data connection.
    options.throttleBytesPerSecond = 64 * 1024;
    s_slow = std::make_unique<FtpServer>(options);
}

void EnduranceTest::TearDownTestSuite() {
    // The slow server goes first, the reverse of the set-up order.
    s_slow.reset();
    TransferTest::TearDownTestSuite();
}

void EnduranceTest::Aim(CFTPTransferDlg& dialog, const FtpServer& server, const std::string& name,
                        bool download) const {
    // AimDownload runs first. The lines after it then set the direction, port and credentials from
    // `server`, which may be the slow one.
    AimDownload(dialog, name);
    dialog.m_bIsDownload = download ? TRUE : FALSE;
    dialog.m_nServerPort = server.port();
    dialog.m_strAccount = server.user().c_str();
    dialog.m_strPassword = server.password().c_str();
    dialog.m_bAskBeforeReplace = FALSE;
}

void EnduranceTest::TakeBaseline() {
    // Widgets deleted later and the last transfer's threads are gone first.
    ProcessEventsFor(200);
    m_baseline = MeasureProcessResources();
    std::cout << "[ resources ] at the start: " << m_baseline << std::endl;
}

ProcessResources EnduranceTest::SettledResources() const {
    // Pumps events for 50 ms between tries and gives up after 20 s. It returns as soon as
    // descriptors and threads equal the baseline.
    return SettleTo(m_baseline, std::chrono::seconds(20), [] { ProcessEventsFor(50); });
}

void EnduranceTest::ExpectDescriptorsAndThreadsBack(const ProcessResources& end) const {
    std::cout << "[ resources ] at the end:   " << end << std::endl;
    // Only descriptors and threads must match exactly; resident size and heap are printed but not
    // compared.
    EXPECT_EQ(end.descriptors, m_baseline.descriptors) << "open descriptors, start " << m_baseline << ", end " << end;
    EXPECT_EQ(end.threads, m_baseline.threads) << "threads, start " << m_baseline << ", end " << end;
}

}  // namespace tarvel::test

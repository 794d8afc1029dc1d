// 500 transfers in one process: downloads and uploads that succeed, fail
// (missing file, refused login, a peer that resets, cuts short or refuses)
// or are cancelled while throttled, resume after a dropped connection, or are
// cancelled while waiting to try again, in a fixed mix. Every transfer's outcome
// is checked, and at the end the process has as many descriptors and
// threads as after the warm-up, and its resident memory has not grown with
// the number of transfers.
#include <gtest/gtest.h>

#include <array>
#include <iostream>
#include <optional>
#include <sstream>

#include "tests/endurance/endurance_fixture.h"
#include "tests/endurance/hostile_peer_scripts.h"

namespace tarvel::test {
namespace {

enum class Case {
    Download,
    Upload,
    MissingRemoteFile,
    RefusedLogin,
    PeerResetsDownload,
    PeerCutsDownloadShort,
    PeerRefusesDownload,
    PeerResetsUpload,
    PeerRefusesUpload,
    CancelThrottledDownload,
    CancelCappedUpload,
    PeerDropsDownloadOnce,
    CancelWaitBeforeRetry,
};

const char* Name(Case c) {
    switch (c) {
    case Case::Download: return "download";
    case Case::Upload: return "upload";
    case Case::MissingRemoteFile: return "missing remote file";
    case Case::RefusedLogin: return "refused login";
    case Case::PeerResetsDownload: return "peer resets the download";
    case Case::PeerCutsDownloadShort: return "peer cuts the download short";
    case Case::PeerRefusesDownload: return "peer refuses the download";
    case Case::PeerResetsUpload: return "peer resets the upload";
    case Case::PeerRefusesUpload: return "peer refuses the upload";
    case Case::CancelThrottledDownload: return "cancelled throttled download";
    case Case::CancelCappedUpload: return "cancelled capped upload";
    case Case::PeerDropsDownloadOnce: return "peer drops the download once, resumed";
    case Case::CancelWaitBeforeRetry: return "cancelled while waiting to try again";
    }
    return "?";
}

// One round of the mix; the run repeats it.
constexpr std::array kRound = {
    Case::Download,
    Case::Upload,
    Case::Download,
    Case::MissingRemoteFile,
    Case::Upload,
    Case::Download,
    Case::PeerResetsDownload,
    Case::CancelThrottledDownload,
    Case::Download,
    Case::RefusedLogin,
    Case::Upload,
    Case::PeerResetsUpload,
    Case::Download,
    Case::PeerRefusesDownload,
    Case::Upload,
    Case::CancelCappedUpload,
    Case::Download,
    Case::PeerCutsDownloadShort,
    Case::Upload,
    Case::PeerRefusesUpload,
    Case::PeerDropsDownloadOnce,
    Case::CancelWaitBeforeRetry,
};
constexpr int kTransfers = 500;
constexpr std::array<size_t, 8> kSizes = {2 * 1024 + 1, 5000, 12345, 30000, 50000, 65536, 81920, 100 * 1024};
// The throttled server lets its first 128 KiB go at once; a cancelled
// download must be longer to be still running when Cancel comes.
constexpr size_t kThrottledSize = 1024 * 1024;
constexpr size_t kCappedSize = 100 * 1024;

// What a transfer is expected to end with.
struct Expectation {
    INT_PTR result = IDOK;
    std::optional<std::string> boxPrefix;  // the one message box's start; none: no box
};

class TransferEnduranceTest : public EnduranceTest {
protected:
    void SetUp() override {
        EnduranceTest::SetUp();
        for (size_t k = 0; k < kSizes.size(); ++k) {
            const std::string content = Pattern(kSizes[k], 100 + static_cast<unsigned>(k));
            Server().WriteFile(DownloadName(k), content);
            WriteLocal(Local(UploadName(k)), content);
        }
        SlowServer().WriteFile("slow.bin", Pattern(kThrottledSize, 120));
        WriteLocal(Local("capped.bin"), Pattern(kCappedSize, 121));
    }

    static std::string DownloadName(size_t k) { return "down-" + std::to_string(k) + ".bin"; }
    static std::string UploadName(size_t k) { return "up-" + std::to_string(k) + ".bin"; }

    // Runs transfer `index` of kind `c`; true when it ended as expected.
    bool RunTransfer(Case c, int index);

private:
    void RunAgainstPeer(Case c, ObservedTransferDlg& dialog, DialogDriver& driver, const std::string& name);
    static testing::AssertionResult Ended(INT_PTR result, const DialogDriver& driver, const Expectation& expected);
};

testing::AssertionResult TransferEnduranceTest::Ended(INT_PTR result, const DialogDriver& driver,
                                                      const Expectation& expected) {
    if (result != expected.result) {
        std::ostringstream boxes;
        for (const auto& text : driver.BoxTexts()) boxes << " [" << text << "]";
        return testing::AssertionFailure()
               << "DoModal gave " << result << " where " << expected.result << " was expected; boxes:" << boxes.str();
    }
    const size_t wantedBoxes = expected.boxPrefix ? 1 : 0;
    if (driver.BoxTexts().size() != wantedBoxes) {
        return testing::AssertionFailure()
               << driver.BoxTexts().size() << " message boxes where " << wantedBoxes << " was expected"
               << (driver.BoxTexts().empty() ? "" : ": " + driver.BoxTexts()[0]);
    }
    if (expected.boxPrefix && driver.BoxTexts()[0].rfind(*expected.boxPrefix, 0) != 0) {
        return testing::AssertionFailure() << "the message is \"" << driver.BoxTexts()[0] << "\", not one starting \""
                                           << *expected.boxPrefix << "\"";
    }
    return testing::AssertionSuccess();
}

bool TransferEnduranceTest::RunTransfer(Case c, int index) {
    const int round = index / static_cast<int>(kRound.size());
    const size_t k = static_cast<size_t>(round) % kSizes.size();
    const bool againstPeer = (c >= Case::PeerResetsDownload && c <= Case::PeerRefusesUpload) ||
                             c == Case::PeerDropsDownloadOnce || c == Case::CancelWaitBeforeRetry;
    // The scripted peer serves passive data connections only.
    const bool passive = againstPeer || (index / 2) % 2 == 0;
    std::ostringstream what;
    what << "transfer " << index << " (" << Name(c) << (passive ? ", passive" : ", active") << ")";
    SCOPED_TRACE(what.str());
    const ArmedWatch watch(m_watchdog, what.str());

    ObservedTransferDlg dialog;
    DialogDriver driver;
    dialog.m_bPassiveMode = passive ? TRUE : FALSE;
    switch (c) {
    case Case::Download: {
        const std::string name = DownloadName(k);
        Aim(dialog, Server(), name, true);
        EXPECT_TRUE(Ended(driver.Run(dialog), driver, {}));
        EXPECT_TRUE(SameBytes(ReadLocal(Local(name)), Server().ReadFile(name)));
        std::filesystem::remove(Local(name));
        break;
    }
    case Case::Upload: {
        const std::string name = UploadName(k);
        Server().WriteFile(name, "");
        Aim(dialog, Server(), name, false);
        EXPECT_TRUE(Ended(driver.Run(dialog), driver, {}));
        EXPECT_TRUE(SameBytes(Server().ReadFile(name), ReadLocal(Local(name))));
        break;
    }
    case Case::MissingRemoteFile:
        Aim(dialog, Server(), "missing.bin", true);
        EXPECT_TRUE(Ended(driver.Run(dialog), driver, {IDCANCEL, FailurePrefix(110) + "\n550 "}));
        EXPECT_FALSE(std::filesystem::exists(Local("missing.bin")));
        break;
    case Case::RefusedLogin:
        Aim(dialog, Server(), DownloadName(k), true);
        dialog.m_strPassword = "not-the-password";
        EXPECT_TRUE(Ended(driver.Run(dialog), driver, {IDCANCEL, FailurePrefix(114) + "\n530 "}));
        EXPECT_FALSE(std::filesystem::exists(Local(DownloadName(k))));
        break;
    case Case::CancelThrottledDownload:
    case Case::CancelCappedUpload: {
        const bool download = c == Case::CancelThrottledDownload;
        // Every fifth round the server throttles the download; it answers
        // the dropped data connection only after its pause, a few seconds.
        // The other downloads, like the uploads, run under the dialog's cap.
        const bool slowServer = download && round % 5 == 0;
        const std::string name = slowServer ? "slow.bin" : download ? DownloadName(kSizes.size() - 1) : "capped.bin";
        const std::string localBefore = ReadLocal(Local(name));
        Aim(dialog, slowServer ? SlowServer() : Server(), name, download);
        if (!slowServer) dialog.m_dRateCap = 32.0;  // bytes per millisecond
        // Cancel once the copy shows its progress.
        driver.Then([&] {
            if (WindowText(dialog.m_hWnd).rfind("已完成", 0) != 0) return false;
            EXPECT_TRUE(ClickItem(dialog, IDCANCEL));
            return true;
        });
        EXPECT_TRUE(Ended(driver.Run(dialog), driver, {IDCANCEL, std::nullopt}));
        EXPECT_TRUE(driver.AllStepsDone());
        if (download) {
            EXPECT_FALSE(std::filesystem::exists(Local(name)));
        } else {
            EXPECT_TRUE(SameBytes(ReadLocal(Local(name)), localBefore));
        }
        break;
    }
    case Case::PeerDropsDownloadOnce: {
        const std::string name = DownloadName(k);
        const std::string content = Server().ReadFile(name);
        FakeFtpPeer peer(PeerDroppingDownloadOnce(content, content.size() / 2), 2);
        Aim(dialog, Server(), name, true);
        dialog.m_nServerPort = peer.port();
        dialog.m_dwRetries = 2;
        dialog.m_retryPolicy.waitsMs = {20};
        EXPECT_TRUE(Ended(driver.Run(dialog), driver, {}));
        EXPECT_TRUE(SameBytes(ReadLocal(Local(name)), content));
        std::filesystem::remove(Local(name));
        break;
    }
    case Case::CancelWaitBeforeRetry: {
        const std::string name = DownloadName(k);
        FakeFtpPeer peer(PeerResettingDownload(3000), 2);
        Aim(dialog, Server(), name, true);
        dialog.m_nServerPort = peer.port();
        dialog.m_dwRetries = 3;
        dialog.m_retryPolicy.waitsMs = {60000};
        driver.Then([&] {
            if (ItemText(dialog, 1064).rfind("連線中斷", 0) != 0) return false;
            EXPECT_TRUE(ClickItem(dialog, IDCANCEL));
            return true;
        });
        EXPECT_TRUE(Ended(driver.Run(dialog), driver, {IDCANCEL, std::nullopt}));
        EXPECT_TRUE(driver.AllStepsDone());
        EXPECT_FALSE(std::filesystem::exists(Local(name)));
        break;
    }
    default: {
        const bool upload = c == Case::PeerResetsUpload || c == Case::PeerRefusesUpload;
        RunAgainstPeer(c, dialog, driver, upload ? UploadName(k) : DownloadName(k));
    }
    }
    // The run stops at the first transfer that fails.
    return !HasFailure();
}

void TransferEnduranceTest::RunAgainstPeer(Case c, ObservedTransferDlg& dialog, DialogDriver& driver,
                                           const std::string& name) {
    FakeFtpPeer::Script script;
    Expectation expected{IDCANCEL, std::nullopt};
    bool download = true;
    switch (c) {
    case Case::PeerResetsDownload:
        script = PeerResettingDownload(3000);
        expected.boxPrefix = FailurePrefix(116);
        break;
    case Case::PeerCutsDownloadShort:
        script = PeerCuttingDownloadShort(3000);
        expected.boxPrefix = FailurePrefix(116) + "\n426 ";
        break;
    case Case::PeerRefusesDownload:
        script = PeerRefusing("RETR", "550 Permission denied.\r\n");
        expected.boxPrefix = FailurePrefix(110) + "\n550 Permission denied.";
        break;
    case Case::PeerResetsUpload:
        script = PeerResettingUpload();
        expected.boxPrefix = FailurePrefix(126);
        download = false;
        break;
    case Case::PeerRefusesUpload:
        script = PeerRefusing("STOR", "550 Permission denied.\r\n");
        expected.boxPrefix = FailurePrefix(110) + "\n550 Permission denied.";
        download = false;
        break;
    default: ADD_FAILURE() << "not a case for the peer"; return;
    }
    const std::string localBefore = ReadLocal(Local(name));
    FakeFtpPeer peer(std::move(script));
    Aim(dialog, Server(), name, download);
    dialog.m_nServerPort = peer.port();
    EXPECT_TRUE(Ended(driver.Run(dialog), driver, expected));
    if (download) {
        EXPECT_FALSE(std::filesystem::exists(Local(name)));
    } else {
        EXPECT_TRUE(SameBytes(ReadLocal(Local(name)), localBefore));
    }
}

TEST_F(TransferEnduranceTest, FiveHundredMixedTransfersGiveBackWhatTheyTake) {
    // Warm-up: one round, so that fonts, message boxes and the like exist.
    for (int i = 0; i < static_cast<int>(kRound.size()); ++i) {
        ASSERT_TRUE(RunTransfer(kRound[static_cast<size_t>(i)], i)) << "warm-up transfer " << i;
    }
    TakeBaseline();
    ProcessResources half;
    for (int i = 0; i < kTransfers; ++i) {
        const int index = static_cast<int>(kRound.size()) + i;
        ASSERT_TRUE(RunTransfer(kRound[static_cast<size_t>(index) % kRound.size()], index))
            << "stopped after transfer " << index;
        if (i + 1 == kTransfers / 2) {
            half = MeasureProcessResources();
            std::cout << "[ resources ] after " << kTransfers / 2 << ":    " << half << std::endl;
        }
    }
    const ProcessResources end = SettledResources();
    ExpectDescriptorsAndThreadsBack(end);
    // Memory that each transfer kept would add up over 500 of them. The
    // heap in use counts live allocations only; the resident size also holds
    // what the allocator keeps back, which settles in the first half.
    constexpr size_t kMiB = 1024 * 1024;
    EXPECT_LE(end.heapInUseBytes, m_baseline.heapInUseBytes + 8 * kMiB) << "start " << m_baseline << ", end " << end;
#ifndef __SANITIZE_ADDRESS__
    // Under ASan the resident size follows its quarantine of freed memory
    // (256 MiB), which fills at whatever pace the run frees: some runs pass
    // the half-way mark with it still filling. The heap in use above is
    // ASan's own count of live bytes, exact there.
    EXPECT_LE(end.residentBytes, half.residentBytes + 16 * kMiB) << "half " << half << ", end " << end;
    EXPECT_LE(end.residentBytes, m_baseline.residentBytes + 32 * kMiB) << "start " << m_baseline << ", end " << end;
#endif
}

}  // namespace
}  // namespace tarvel::test

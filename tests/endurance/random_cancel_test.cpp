// Cancel pressed at a random moment of 200 transfers: downloads (some
// resumed) and uploads, passive and active, at full speed, from a throttled
// server or under the dialog's own cap. Whatever phase the Cancel meets,
// the dialog ends, shows nothing, and leaves no partial download: the local
// file is gone, cut back to the resume offset, or, where the download was to
// replace the user's file, that file exactly as it was; nothing else is left
// in the folder. At the end the
// process has as many descriptors and threads as before. The seed is
// printed; TARVEL_CANCEL_SEED replays another.
#include <gtest/gtest.h>

#include <QTimer>

#include <array>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <sstream>

#include "tests/endurance/endurance_fixture.h"

namespace tarvel::test {
namespace {

constexpr int kTransfers = 200;
constexpr unsigned kDefaultSeed = 20240611;
constexpr int kLongestDelayMs = 400;
constexpr std::array<size_t, 4> kSizes = {20000, 60000, 120000, 200000};

enum class Pace { Full, ThrottledServer, RateCap };

const char* Name(Pace pace) {
    switch (pace) {
    case Pace::Full: return "full speed";
    case Pace::ThrottledServer: return "throttled server";
    case Pace::RateCap: return "rate cap";
    }
    return "?";
}

struct CancelPlan {
    bool download;
    bool passive;
    Pace pace;
    size_t sizeIndex;
    DWORD resumeOffset;  // downloads only
    int delayMs;
    bool atFullProgress;  // Cancel once the caption shows 100 %, not after the delay
    bool overUsersFile;   // a download from 0 that replaces a file already there
};

CancelPlan Draw(std::mt19937& random) {
    CancelPlan plan{};
    plan.download = random() % 2 == 0;
    plan.passive = random() % 2 == 0;
    // Mostly under the dialog's cap, so that the Cancel finds the copy or a
    // pause; some at full speed, which end early or before the Cancel; a few
    // from the throttled server, whose pause (after its first 128 KiB) costs
    // seconds.
    const auto pick = random() % 10;
    plan.pace = pick < 2 ? Pace::Full : pick < 3 ? Pace::ThrottledServer : Pace::RateCap;
    // The last moments (the final pause, the server's verdict) are too short
    // for a random delay to find often; some Cancels wait for them, in the
    // smallest file.
    plan.atFullProgress = plan.pace == Pace::RateCap && random() % 6 == 0;
    plan.sizeIndex = plan.atFullProgress                  ? 0
                     : plan.pace == Pace::ThrottledServer ? 2 + random() % 2
                                                          : random() % kSizes.size();
    plan.resumeOffset =
        plan.download && random() % 4 == 0 ? static_cast<DWORD>(1 + random() % (kSizes[plan.sizeIndex] - 1)) : 0;
    plan.delayMs = static_cast<int>(random() % (kLongestDelayMs + 1));
    plan.overUsersFile = plan.download && plan.resumeOffset == 0 && random() % 3 == 0;
    return plan;
}

std::string Describe(int index, const CancelPlan& plan) {
    std::ostringstream text;
    text << "transfer " << index << ": " << (plan.download ? "download" : "upload") << " of " << kSizes[plan.sizeIndex]
         << " bytes, " << (plan.passive ? "passive" : "active") << ", " << Name(plan.pace);
    if (plan.resumeOffset != 0) text << ", resumed at " << plan.resumeOffset;
    if (plan.overUsersFile) text << ", over the user's file";
    if (plan.atFullProgress) {
        text << ", Cancel at 100 %";
    } else {
        text << ", Cancel after " << plan.delayMs << " ms";
    }
    return text.str();
}

// Where the transfer was when Cancel was pressed, from what the dialog showed.
std::string PhaseShown(const ObservedTransferDlg& dialog, Pace pace) {
    if (dialog.m_bWorkerDone) return "finished, not yet closed";
    const std::string caption = WindowText(dialog.m_hWnd);
    if (caption.rfind("已完成  100%", 0) == 0) return "finishing, all bytes copied";
    if (caption.rfind("已完成", 0) == 0) {
        return pace == Pace::RateCap ? "copy under the cap" : "copy";
    }
    const std::string status = ItemText(dialog, 1068);
    if (status.empty()) return "starting";
    CString probing;
    probing.LoadString(111);
    if (status == probing.str()) return "size probe and open";
    CString downloading;
    downloading.LoadString(118);
    CString uploading;
    uploading.LoadString(124);
    if (status == downloading.str() || status == uploading.str()) return "copy, before the first progress";
    return "connecting";
}

class RandomCancelTest : public EnduranceTest {
protected:
    void SetUp() override {
        EnduranceTest::SetUp();
        for (size_t k = 0; k < kSizes.size(); ++k) {
            const std::string content = Pattern(kSizes[k], 200 + static_cast<unsigned>(k));
            Server().WriteFile(RemoteName(k), content);
            SlowServer().WriteFile(RemoteName(k), content);
            WriteLocal(Local(UploadName(k)), content);
        }
    }
    static std::string RemoteName(size_t k) { return "rc-" + std::to_string(k) + ".bin"; }
    static std::string UploadName(size_t k) { return "rc-up-" + std::to_string(k) + ".bin"; }

    // Runs one transfer with Cancel after the plan's delay; returns the
    // phase the Cancel met and what the transfer ended as.
    std::pair<std::string, std::string> RunPlan(int index, const CancelPlan& plan);
};

std::pair<std::string, std::string> RandomCancelTest::RunPlan(int index, const CancelPlan& plan) {
    const std::string what = Describe(index, plan);
    SCOPED_TRACE(what);
    const ArmedWatch watch(m_watchdog, what);
    const FtpServer& server = plan.pace == Pace::ThrottledServer ? SlowServer() : Server();
    const std::string name = plan.download ? RemoteName(plan.sizeIndex) : UploadName(plan.sizeIndex);
    const std::string content = Pattern(kSizes[plan.sizeIndex], 200 + static_cast<unsigned>(plan.sizeIndex));
    // What a resumed download starts from, or the user's file a download replaces.
    const std::string kept = plan.overUsersFile ? Pattern(7000, 199) : content.substr(0, plan.resumeOffset);
    if (plan.download) {
        std::filesystem::remove(Local(name));
        if (plan.resumeOffset != 0 || plan.overUsersFile) WriteLocal(Local(name), kept);
    }

    ObservedTransferDlg dialog;
    DialogDriver driver;
    Aim(dialog, server, name, plan.download);
    dialog.m_bPassiveMode = plan.passive ? TRUE : FALSE;
    dialog.m_dwResumeOffset = plan.resumeOffset;
    dialog.m_bAskBeforeReplace = FALSE;
    if (plan.pace == Pace::RateCap) dialog.m_dRateCap = 32.0;  // bytes per millisecond

    std::string phase = "ended before the Cancel";
    const auto pressCancel = [&] {
        phase = PhaseShown(dialog, plan.pace);
        if (!ClickItem(dialog, IDCANCEL)) phase = "Cancel not clickable: " + phase;
    };
    QTimer cancel;
    cancel.setSingleShot(true);
    if (plan.atFullProgress) {
        driver.Then([&] {
            if (WindowText(dialog.m_hWnd).rfind("已完成  100%", 0) != 0) return false;
            pressCancel();
            return true;
        });
    } else {
        QObject::connect(&cancel, &QTimer::timeout, [&] {
            if (dialog.m_hWnd != nullptr) pressCancel();
        });
        cancel.start(plan.delayMs);
    }
    const INT_PTR result = driver.Run(dialog);
    cancel.stop();

    EXPECT_TRUE(result == IDOK || result == IDCANCEL) << result;
    EXPECT_TRUE(driver.BoxTexts().empty()) << driver.BoxTexts().front();
    std::string outcome;
    if (plan.download) {
        const LocalFile local = ReadLocalFile(Local(name));
        if (result == IDOK) {
            outcome = "completed";
            EXPECT_TRUE(local.exists && SameBytes(local.content, content));
        } else if (!local.exists) {
            outcome = "cancelled, file removed";
            EXPECT_EQ(plan.resumeOffset, 0u) << "a resumed download keeps its first " << plan.resumeOffset << " bytes";
            EXPECT_FALSE(plan.overUsersFile) << "the user's file is gone";
        } else if (local.content == kept) {
            outcome = plan.resumeOffset != 0 ? "cancelled, cut back to the offset" : "cancelled, the user's file kept";
        } else if (local.content == content) {
            outcome = "cancelled after the copy had ended, file complete";
        } else {
            outcome = "partial file";
            ADD_FAILURE() << "a cancelled download left " << local.content.size() << " bytes of " << content.size()
                          << " (offset " << plan.resumeOffset << ")";
        }
    } else {
        EXPECT_TRUE(SameBytes(ReadLocal(Local(name)), content)) << "the upload's local file";
        if (result == IDOK) {
            outcome = "completed";
            EXPECT_TRUE(SameBytes(server.ReadFile(name), content));
        } else {
            outcome = "cancelled";
        }
    }
    // Nothing of a download but its one file: no new file left beside it.
    for (const auto& entry : std::filesystem::directory_iterator(m_localDir)) {
        EXPECT_FALSE(entry.path().filename().string().ends_with(".partial-download")) << entry.path();
    }
    if (outcome == "cancelled after the copy had ended, file complete" || phase == "finished, not yet closed") {
        std::cout << "[ note      ] " << what << ": Cancel at \"" << phase << "\", " << outcome << std::endl;
    }
    return {phase, outcome};
}

unsigned Seed() {
    const char* given = std::getenv("TARVEL_CANCEL_SEED");
    return given != nullptr ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : kDefaultSeed;
}

TEST_F(RandomCancelTest, CancelAtARandomMomentEndsEveryTransferCleanly) {
    const unsigned seed = Seed();
    std::cout << "[ seed      ] " << seed << " (TARVEL_CANCEL_SEED replays another)" << std::endl;
    RecordProperty("seed", std::to_string(seed));
    std::mt19937 random(seed);

    // Warm-up: a download and an upload to the end, and one of each cancelled.
    for (const auto& plan : {CancelPlan{true, true, Pace::Full, 0, 0, 5000, false, false},
                             CancelPlan{false, false, Pace::Full, 0, 0, 5000, false, false},
                             CancelPlan{true, false, Pace::ThrottledServer, 3, 0, 100, false, true},
                             CancelPlan{false, true, Pace::RateCap, 3, 0, 100, false, false}}) {
        RunPlan(-1, plan);
    }
    ASSERT_FALSE(HasFailure()) << "the warm-up failed";
    TakeBaseline();

    std::map<std::string, int> phases;
    std::map<std::string, int> outcomes;
    for (int i = 0; i < kTransfers; ++i) {
        const auto [phase, outcome] = RunPlan(i, Draw(random));
        ++phases[phase];
        ++outcomes[outcome];
        ASSERT_FALSE(HasFailure()) << "stopped after transfer " << i << " (seed " << seed << ")";
    }
    for (const auto& [phase, count] : phases) std::cout << "[ cancel at ] " << phase << ": " << count << std::endl;
    for (const auto& [outcome, count] : outcomes)
        std::cout << "[ outcome   ] " << outcome << ": " << count << std::endl;
    ExpectDescriptorsAndThreadsBack(SettledResources());
}

}  // namespace
}  // namespace tarvel::test

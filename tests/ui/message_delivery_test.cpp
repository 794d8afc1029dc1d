// Window messages between threads: sends block until the window's thread has
// handled them, that thread serves them inside nested modal loops, posts and
// sends share one FIFO, and a window that is gone answers 0 at once.
#include <QMessageBox>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "tests/support/ui/ui_driver.h"
#include "tests/ui/probe_dialog.h"

namespace tarvel::test {
namespace {

TEST(CrossThreadMessages, WorkerUpdatesAreServedWhileAMessageBoxIsOpen) {
    constexpr int kUpdates = 3000;
    // A marker that no update uses; only the worker's final post records it.
    constexpr WPARAM kFinished = 1000000;
    ProbeDialog dialog;
    std::thread worker;
    CString rateAfterwards;
    LRESULT positionAfterwards = -1;
    bool finishedBeforeBoxClosed = false;
    dialog.whenRunning = [&](ProbeDialog& d) {
        const HWND self = d.m_hWnd;
        const HWND rate = ::GetDlgItem(self, sample::kRateText);
        const HWND progress = ::GetDlgItem(self, sample::kProgress);
        // The worker starts now, and the UI thread's next act is the box: every
        // send below can only be served by the box's own modal loop.
        worker = std::thread([self, rate, progress] {
            for (int i = 1; i <= kUpdates; ++i) {
                char text[32];
                std::snprintf(text, sizeof text, "%d KB/秒", i);
                SetWindowTextA(rate, text);
                // Positions wrap at 101 to stay within 0 to 100; the last one, 3000 % 101, is 71.
                SendMessageA(progress, PBM_SETPOS, static_cast<WPARAM>(i % 101), 0);
            }
            // Posted only after every send has returned, so seeing it recorded means all updates
            // were served.
            PostMessageA(self, WM_PROBE_RECORD, kFinished, 0);
        });
        auto driver = WhenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            // The box is answered only once something is recorded; until then the driver declines
            // it.
            if (box == nullptr || d.record.empty()) return false;
            finishedBeforeBoxClosed = d.record.back() == kFinished;
            return ClickButton(box, QMessageBox::Ok);
        });
        AfxMessageBox("傳輸進行中");
        d.GetDlgItem(sample::kRateText)->GetWindowText(rateAfterwards);
        // Both are read after the box is closed: the text of update 3000 and position 71.
        positionAfterwards = ::SendMessageA(progress, PBM_GETPOS, 0, 0);
        d.EndDialog(IDOK);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    worker.join();
    EXPECT_TRUE(finishedBeforeBoxClosed);
    EXPECT_EQ(rateAfterwards, "3000 KB/秒");
    EXPECT_EQ(positionAfterwards, kUpdates % 101);
}

struct OrderCase {
    const char* name;
    std::vector<std::pair<bool, WPARAM>> steps;  // (posted?, value), sent by a worker in this order
};

class MessageOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(MessageOrder, ArrivesInTheOrderTheWorkerSentAndPosted) {
    const OrderCase& order = GetParam();
    ProbeDialog dialog;
    std::thread worker;
    std::vector<WPARAM> expected;
    for (const auto& step : order.steps) expected.push_back(step.second);
    // The dialog ends when the last value is recorded, so record then holds every message of the
    // case.
    dialog.endOn = expected.back();
    dialog.whenRunning = [&](ProbeDialog& d) {
        const HWND self = d.m_hWnd;
        // steps is copied into the worker, which sends and posts in vector order.
        worker = std::thread([self, steps = order.steps] {
            for (const auto& [posted, value] : steps) {
                if (posted) {
                    PostMessageA(self, WM_PROBE_RECORD, value, 0);
                } else {
                    SendMessageA(self, WM_PROBE_RECORD, value, 0);
                }
            }
        });
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    worker.join();
    // Equal only if sends never overtake earlier posts and posts never overtake earlier sends: one
    // queue, first in, first out.
    EXPECT_EQ(dialog.record, expected);
}

std::vector<std::pair<bool, WPARAM>> SendsThenPost() {
    std::vector<std::pair<bool, WPARAM>> steps;
    for (WPARAM i = 1; i <= 500; ++i) steps.emplace_back(false, i);
    // 9999 is the final value and so the case's endOn. The 500 blocking sends before it have all
    // been served by the time it is posted.
    steps.emplace_back(true, 9999);
    return steps;
}

std::vector<std::pair<bool, WPARAM>> PostsThenSend() {
    std::vector<std::pair<bool, WPARAM>> steps;
    for (WPARAM i = 1; i <= 500; ++i) steps.emplace_back(true, i);
    // This send comes after 500 queued posts and must be recorded after all of them.
    steps.emplace_back(false, 9999);
    return steps;
}

INSTANTIATE_TEST_SUITE_P(
    Fifo, MessageOrder,
    ::testing::Values(OrderCase{"a_post_after_sends", SendsThenPost()},
                      OrderCase{"a_send_after_posts", PostsThenSend()},
                      OrderCase{"interleaved", {{true, 1}, {false, 2}, {true, 3}, {false, 4}, {true, 5}}}),
    [](const ::testing::TestParamInfo<OrderCase>& testCase) { return std::string(testCase.param.name); });

TEST(CrossThreadMessages, SendsToAWindowThatGoesAwayReturnZeroAtOnce) {
    ProbeDialog dialog;
    dialog.endOn = 50;  // the dialog ends while the worker goes on sending
    std::thread worker;
    std::atomic<int> answered{0};
    HWND gone = nullptr;
    dialog.whenRunning = [&](ProbeDialog& d) {
        gone = d.m_hWnd;
        // A live dialog answers each value plus one, which is never 0 here. A 0 answer therefore
        // means the window is gone and ends the loop.
        worker = std::thread([self = d.m_hWnd, &answered] {
            for (WPARAM i = 1;; ++i) {
                if (SendMessageA(self, WM_PROBE_RECORD, i, 0) == 0) return;
                answered.fetch_add(1);
            }
        });
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    worker.join();  // it ended: its last send found no window
    // Values 1 to 50 are all answered: 50 is recorded and answered with 51 before the dialog
    // closes.
    EXPECT_GE(answered.load(), 50);
    EXPECT_FALSE(IsWindow(gone));
    // The same holds on the UI thread, for posts, and on a fresh thread below.
    EXPECT_EQ(SendMessageA(gone, WM_PROBE_RECORD, 1, 0), 0);
    EXPECT_FALSE(PostMessageA(gone, WM_PROBE_RECORD, 1, 0));
    std::thread([gone] { EXPECT_EQ(SendMessageA(gone, WM_PROBE_RECORD, 1, 0), 0); }).join();
}
}  // namespace
}  // namespace tarvel::test

namespace tarvel::test {
namespace {
TEST(CrossThreadMessages, WindowFunctionsFromAWorkerActOnTheWindowsThread) {
    ProbeDialog dialog;
    std::thread worker;
    // The worker's final post of 1 ends the dialog once its checks are done.
    dialog.endOn = 1;
    dialog.whenRunning = [&](ProbeDialog& d) {
        worker = std::thread([self = d.m_hWnd] {
            const HWND confirm = GetDlgItem(self, IDOK);
            const HWND status = GetDlgItem(self, sample::kHiddenStatus);
            EXPECT_NE(confirm, nullptr);
            // EnableWindow answers whether the window was disabled before; ShowWindow answers
            // whether it was visible.
            EXPECT_FALSE(EnableWindow(confirm, FALSE));  // was enabled
            EXPECT_FALSE(IsWindowEnabled(confirm));
            EXPECT_FALSE(ShowWindow(status, SW_SHOW));  // was hidden
            EXPECT_TRUE(IsWindowVisible(status));
            EXPECT_TRUE(SetWindowTextA(status, "取消傳遞工作"));
            char text[64];
            // Six three-byte characters make 18 bytes.
            EXPECT_EQ(GetWindowTextA(status, text, sizeof text), static_cast<int>(std::strlen("取消傳遞工作")));
            EXPECT_STREQ(text, "取消傳遞工作");
            EXPECT_EQ(GetWindowTextA(status, text, 4), 3);  // one whole character fits
            RECT client{};
            EXPECT_TRUE(GetClientRect(self, &client));
            EXPECT_GT(client.right, 0);
            PostMessageA(self, WM_PROBE_RECORD, 1, 0);
        });
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    worker.join();
}
}  // namespace
}  // namespace tarvel::test

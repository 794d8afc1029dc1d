// Drives a modal dialog the way a user would: while DoModal runs on the test
// thread, a timer on that thread answers message boxes (recording their
// texts) and runs the test's steps. Every wait is bounded (60 s); past it the
// test fails and the driver presses Cancel so that nothing hangs.
#pragma once

#include <QMessageBox>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/afx.h"

namespace tarvel::test {

class DialogDriver {
public:
    // Each message box gets the next answer; with none left it gets OK.
    void AnswerBoxes(std::vector<QMessageBox::StandardButton> answers);
    // Steps run in order on the user-interface thread; each is retried on
    // every tick until it returns true.
    void Then(std::function<bool()> step);
    // Runs with each message box's text before the box is answered.
    void BeforeEachBox(std::function<void(const std::string& text)> hook) { m_beforeBox = std::move(hook); }

    INT_PTR Run(CDialog& dialog);

    // The texts of the message boxes shown, in order.
    const std::vector<std::string>& BoxTexts() const { return m_boxTexts; }
    bool AllStepsDone() const { return m_steps.empty(); }

private:
    void Tick(CDialog& dialog);

    std::deque<QMessageBox::StandardButton> m_answers;
    std::deque<std::function<bool()>> m_steps;
    std::vector<std::string> m_boxTexts;
    std::function<void(const std::string&)> m_beforeBox;
    const QMessageBox* m_lastBox = nullptr;
};

// Text of a window or of a dialog's control.
std::string WindowText(HWND window);
std::string ItemText(const CDialog& dialog, int id);
// Presses the dialog's button `id` as a user would.
bool ClickItem(const CDialog& dialog, int id);
// Saves a picture of the dialog under <build>/screenshots/<name>.png; returns the path.
std::string SaveScreenshot(const CDialog& dialog, const std::string& name);
// The same for the message box on screen (from BeforeEachBox); empty without one.
std::string SaveBoxScreenshot(const std::string& name);

}  // namespace tarvel::test

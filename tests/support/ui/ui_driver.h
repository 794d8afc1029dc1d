// Driving the windowing layer's real windows from tests, headless
// (QT_QPA_PLATFORM=offscreen).
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

class QComboBox;
class QWidget;
class CComboBox;

namespace tarvel::test {

// A GoogleTest environment that creates the Qt application offscreen, with
// the dialog font and the Traditional Chinese translation.
class UiTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;  // destroys the application before static destruction
};
// Registers UiTestEnvironment (call from main, or use the library's test main).
void InstallUiTestEnvironment();

// Acts on the next modal window while a modal loop runs on this thread: a
// timer polls for the active modal widget and runs `act` on it until `act`
// returns true. After `timeoutMs` it gives up, records a test failure and
// rejects every modal window so the test does not hang. Destroying the
// object stops the polling.
class ModalDriver {
public:
    ModalDriver(std::function<bool(QWidget*)> act, int timeoutMs);
    ~ModalDriver();
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;
    bool done() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

[[nodiscard]] std::unique_ptr<ModalDriver> WhenModal(std::function<bool(QWidget*)> act, int timeoutMs = 30000);

// Clicks the box's standard button; false if it has none such.
bool ClickButton(QMessageBox* box, QMessageBox::StandardButton button);
// Clicks the box's button showing `text`.
bool ClickButton(QMessageBox* box, const QString& text);
// Selects `index` the way a user does, so that the control notifies its dialog.
void SelectComboIndexAsUser(QComboBox* combo, int index);
void SelectComboIndexAsUser(CComboBox& combo, int index);
// Sends a key press and release to `widget` (its focus child if it has one).
void PressKey(QWidget* widget, int key);
// Saves a picture of `widget` as <build>/screenshots/<name>.png; returns its path.
QString SaveScreenshot(QWidget* widget, const QString& name);
// Runs the event loop for a while (posted events, timers).
void ProcessEventsFor(int milliseconds);

}  // namespace tarvel::test

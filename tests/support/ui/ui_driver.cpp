/*
 * Helpers for driving the Qt-backed windows in headless tests. The global environment selects the
 * offscreen platform and creates the application once for the run. ModalDriver polls every 10 ms
 * from a timer on the test thread, so it still gets to act while a modal loop blocks that thread.
 * The other helpers imitate user input and capture screenshots.
 */
#include "tests/support/ui/ui_driver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QKeyEvent>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <cstdlib>

#include "platform/ui/application.h"
#include "platform/ui/controls.h"

namespace tarvel::test {

void UiTestEnvironment::SetUp() {
    // The last argument 0 keeps any QT_QPA_PLATFORM already set, so a run can still choose a
    // visible platform.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    tarvel::ui::EnsureApplication();
}

void UiTestEnvironment::TearDown() { tarvel::ui::ShutdownApplication(); }

// GoogleTest takes ownership of the environment object and calls SetUp and TearDown around all the
// tests.
void InstallUiTestEnvironment() { ::testing::AddGlobalTestEnvironment(new UiTestEnvironment); }

struct ModalDriver::State {
    std::function<bool(QWidget*)> act;
    QTimer timer;
    QDeadlineTimer deadline;
    bool done = false;
};

ModalDriver::ModalDriver(std::function<bool(QWidget*)> act, int timeoutMs) : m_state(std::make_shared<State>()) {
    m_state->act = std::move(act);
    m_state->deadline = QDeadlineTimer(timeoutMs);
    m_state->timer.setInterval(10);
    // The lambda holds a raw State pointer. The timer lives inside State, so the connection is
    // destroyed with it and the lambda never runs after State is gone.
    State* state = m_state.get();
    QObject::connect(&m_state->timer, &QTimer::timeout, [state] {
        if (state->done) return;
        QWidget* modal = QApplication::activeModalWidget();
        // When act returns false, for example because the window is not the one it waits for,
        // polling simply continues on the next tick.
        if (modal != nullptr && modal->isVisible() && state->act(modal)) {
            state->done = true;
            state->timer.stop();
            return;
        }
        if (state->deadline.hasExpired()) {
            state->timer.stop();
            ADD_FAILURE() << "no modal window to act on in time";
            // Closing each modal window lets its loop return. If close leaves the same widget
            // active, the loop stops rather than spinning forever.
            while (QWidget* stuck = QApplication::activeModalWidget()) {
                stuck->close();
                if (QApplication::activeModalWidget() == stuck) break;
            }
        }
    });
    m_state->timer.start();
}

ModalDriver::~ModalDriver() { m_state->timer.stop(); }

bool ModalDriver::done() const { return m_state->done; }

std::unique_ptr<ModalDriver> WhenModal(std::function<bool(QWidget*)> act, int timeoutMs) {
    return std::make_unique<ModalDriver>(std::move(act), timeoutMs);
}

bool ClickButton(QMessageBox* box, QMessageBox::StandardButton button) {
    if (box == nullptr) return false;
    QAbstractButton* target = box->button(button);
    if (target == nullptr) return false;
    target->click();
    return true;
}

bool ClickButton(QMessageBox* box, const QString& text) {
    if (box == nullptr) return false;
    for (QAbstractButton* button : box->buttons()) {
        // Mnemonic ampersands are removed first, so a button labelled "&Yes" matches "Yes".
        if (button->text().remove(QLatin1Char('&')) == text) {
            button->click();
            return true;
        }
    }
    return false;
}

void SelectComboIndexAsUser(QComboBox* combo, int index) {
    // What the list does when the user picks an entry: the selection moves,
    // then the control reports the activation.
    combo->setCurrentIndex(index);
    // setCurrentIndex by itself does not emit activated, which is the signal a user's pick sends,
    // so it is emitted by hand.
    emit combo->activated(index);
}

void SelectComboIndexAsUser(CComboBox& combo, int index) {
    SelectComboIndexAsUser(qobject_cast<QComboBox*>(combo.widget()), index);
}

void PressKey(QWidget* widget, int key) {
    // The keys go to the focused descendant when there is one, as keyboard input would.
    QWidget* target = widget->focusWidget() != nullptr ? widget->focusWidget() : widget;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

QString SaveScreenshot(QWidget* widget, const QString& name) {
    const QString directory = QStringLiteral(TARVEL_SCREENSHOT_DIR);
    QDir().mkpath(directory);
    const QString path = directory + QLatin1Char('/') + name + QStringLiteral(".png");
    widget->grab().save(path);
    return path;
}

void ProcessEventsFor(int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        // Handling events in slices of at most 10 ms keeps the deadline checked often, even while
        // events keep arriving.
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}
}  // namespace tarvel::test

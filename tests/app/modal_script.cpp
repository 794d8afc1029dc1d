/*
 * Drives Qt modal windows from a test by polling: Run starts a 10 ms timer and then a blocking
 * start call, and because the dialog's modal loop keeps processing events, each tick hands the
 * current modal widget to the front step. A step is popped only when it returns true, so steps run
 * strictly in order. Once the clock passes the bound, the remaining steps are dropped and every
 * later tick closes or cancels whatever is modal until the start call returns. The free helpers
 * defer clicks and closes to the event loop so a step can return before a nested modal loop
 * begins.
 */
#include "tests/app/modal_script.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QPixmap>
#include <QTimer>

#include <gtest/gtest.h>

namespace tarvel::test {
namespace {
constexpr int kTickMs = 10;
constexpr qint64 kBoundMs = 60000;
}  // namespace

void ModalScript::Then(std::string what, Step step) { m_steps.push_back({std::move(what), std::move(step)}); }

// Wraps the general Run so that the value DoModal returns is captured by reference inside the
// start function.
INT_PTR ModalScript::Run(CDialog& dialog) {
    INT_PTR result = -1;
    Run([&] { result = dialog.DoModal(); });
    return result;
}

// The timer lives on this stack frame and fires only while start() is inside a nested event loop
// such as DoModal.
void ModalScript::Run(const std::function<void()>& start) {
    QElapsedTimer clock;
    clock.start();
    QTimer timer;
    timer.setInterval(kTickMs);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // The clock is started once and never restarted, so the 60 s bound covers the whole run,
        // not each step separately.
        if (!m_gaveUp && clock.elapsed() > kBoundMs) {
            m_gaveUp = true;
            ADD_FAILURE() << "step not reached within " << kBoundMs
                          << " ms: " << (m_steps.empty() ? std::string("(none)") : m_steps.front().what);
            // Clearing the steps stops Tick for good; from then on every tick calls GiveUp until
            // the dialog's loop ends.
            m_steps.clear();
        }
        if (m_gaveUp) {
            GiveUp();
        } else {
            Tick();
        }
    });
    timer.start();
    start();
    timer.stop();
    // The message is built only on failure, so front() is read only while steps remain.
    EXPECT_TRUE(m_steps.empty()) << "the dialog ended before step: " << m_steps.front().what;
}

void ModalScript::Tick() {
    if (m_steps.empty()) return;
    QWidget* active = QApplication::activeModalWidget();
    // No step runs between windows, while nothing modal is visible.
    if (active == nullptr || !active->isVisible()) return;
    if (m_steps.front().step(active)) m_steps.pop_front();
}

void ModalScript::GiveUp() {
    QWidget* active = QApplication::activeModalWidget();
    if (active == nullptr) return;
    if (auto* box = qobject_cast<QMessageBox*>(active)) {
        const auto buttons = box->buttons();
        // A message box is dismissed with its escape button if it has one, otherwise with its last
        // button.
        if (QAbstractButton* escape = box->escapeButton()) {
            escape->click();
        } else if (!buttons.isEmpty()) {
            buttons.back()->click();
        }
    } else if (auto* files = qobject_cast<QFileDialog*>(active)) {
        files->reject();
    } else {
        active->close();
    }
}

// Compares against the top-level window of the dialog's widget, so a message box or other modal
// window above the dialog makes this false.
bool IsActive(const CWnd& dialog, const QWidget* active) {
    return active != nullptr && dialog.widget() != nullptr && active == dialog.widget()->window();
}

QMessageBox* ActiveBox(QWidget* active) { return qobject_cast<QMessageBox*>(active); }

void ChooseEntry(QComboBox* list, int index) {
    list->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt emits only for user choices, so the signal
    // is emitted here by hand.
    emit list->activated(index);
}

// A zero-delay single shot runs the click after the step returns, so a modal loop that the click
// opens does not block Tick.
void Press(QAbstractButton* button) { QTimer::singleShot(0, button, &QAbstractButton::click); }

void Answer(QMessageBox* box, QMessageBox::StandardButton button) {
    QAbstractButton* target = box->button(button);
    if (target == nullptr) {
        ADD_FAILURE() << "the box has no such button: " << box->text().toStdString();
        return;
    }
    Press(target);
}

void CloseWindow(QWidget* window) { QTimer::singleShot(0, window, &QWidget::close); }

std::string SaveScreenshot(QWidget* window, const std::string& name) {
    const QString folder = QStringLiteral(TARVEL_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    const QString path = folder + "/" + QString::fromStdString(name) + ".png";
    // An empty string means there was no window or the image could not be saved.
    if (window == nullptr || !window->grab().save(path)) return {};
    return path.toStdString();
}

}  // namespace tarvel::test

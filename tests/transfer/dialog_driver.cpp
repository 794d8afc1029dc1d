/*
 * Runs a dialog's DoModal on the test thread with a 10 ms timer on that same thread, so every tick
 * runs inside the modal loop. A tick answers a newly shown message box from the queued answers,
 * and otherwise runs the queued steps in order. After 60 seconds it records a failure, drops the
 * remaining steps and clicks Cancel. The other helpers read control texts, press buttons and save
 * pictures.
 */
#include "tests/transfer/dialog_driver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace tarvel::test {
namespace {
constexpr int kTickMs = 10;
constexpr qint64 kBoundMs = 60000;
}  // namespace

void DialogDriver::AnswerBoxes(std::vector<QMessageBox::StandardButton> answers) {
    m_answers.assign(answers.begin(), answers.end());
}

void DialogDriver::Then(std::function<bool()> step) { m_steps.push_back(std::move(step)); }

INT_PTR DialogDriver::Run(CDialog& dialog) {
    QElapsedTimer clock;
    clock.start();
    bool gaveUp = false;
    QTimer timer;
    timer.setInterval(kTickMs);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // gaveUp makes the failure and the Cancel click happen only once, even if the dialog keeps
        // running.
        if (!gaveUp && clock.elapsed() > kBoundMs) {
            gaveUp = true;
            ADD_FAILURE() << "the dialog did not end within " << kBoundMs << " ms";
            m_steps.clear();
            ClickItem(dialog, IDCANCEL);
        }
        Tick(dialog);
    });
    timer.start();
    const INT_PTR result = dialog.DoModal();
    timer.stop();
    return result;
}

void DialogDriver::Tick(CDialog& dialog) {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        // A box that has been answered stays active until its deferred click runs; m_lastBox keeps
        // it from being answered a second time.
        if (box == m_lastBox || !box->isVisible()) return;
        m_lastBox = box;
        m_boxTexts.push_back(box->text().toStdString());
        if (m_beforeBox) m_beforeBox(m_boxTexts.back());
        QMessageBox::StandardButton answer = QMessageBox::Ok;
        if (!m_answers.empty()) {
            answer = m_answers.front();
            m_answers.pop_front();
        }
        QAbstractButton* button = box->button(answer);
        // A missing answer button is recorded as a test failure, but the box's first button is
        // clicked anyway so that the box still closes and nothing hangs.
        if (button == nullptr) {
            ADD_FAILURE() << "the message box has no button " << answer << ": " << box->text().toStdString();
            const auto buttons = box->buttons();
            if (!buttons.isEmpty()) button = buttons.front();
        }
        // Clicked after this tick, so that the box's own loop ends it.
        if (button != nullptr) QTimer::singleShot(0, button, &QAbstractButton::click);
        return;
    }
    // Steps wait until the dialog has its window handle. Each step that returns true is dropped
    // and the next one is tried in the same tick, so a step that returns false holds back all the
    // steps after it.
    if (dialog.m_hWnd == nullptr) return;
    while (!m_steps.empty() && m_steps.front()()) m_steps.pop_front();
}

std::string WindowText(HWND window) {
    // Longer text is cut off at 1023 characters; the zeroed buffer keeps the result terminated.
    char buffer[1024] = {};
    ::GetWindowTextA(window, buffer, sizeof buffer);
    return buffer;
}

std::string ItemText(const CDialog& dialog, int id) { return WindowText(::GetDlgItem(dialog.m_hWnd, id)); }

bool ClickItem(const CDialog& dialog, int id) {
    CWnd* item = dialog.GetDlgItem(id);
    auto* button = item != nullptr ? qobject_cast<QAbstractButton*>(item->widget()) : nullptr;
    // A disabled button is not clicked, since a user could not click it; the false return lets a
    // step try again on a later tick.
    if (button == nullptr || !button->isEnabled()) return false;
    button->click();
    return true;
}

namespace {
std::string SaveWidget(QWidget* widget, const std::string& name) {
    const QString dir = QStringLiteral(TARVEL_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    const QString path = dir + "/" + QString::fromStdString(name) + ".png";
    // An empty string means there was no widget, or its picture could not be saved.
    if (widget == nullptr || !widget->grab().save(path)) return {};
    return path.toStdString();
}
}  // namespace

std::string SaveScreenshot(const CDialog& dialog, const std::string& name) { return SaveWidget(dialog.widget(), name); }

std::string SaveBoxScreenshot(const std::string& name) {
    return SaveWidget(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()), name);
}

}  // namespace tarvel::test

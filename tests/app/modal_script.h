// Drives the download tool's dialogs the way a user does. While the main
// dialog's DoModal runs on the test thread, a timer on that thread hands the
// window that is modal at the moment to the script's next step; a step is
// retried on every tick until it returns true. Every wait is bounded (60 s):
// past it the test fails, and the script cancels whatever is open so that
// the dialog ends.
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QWidget>

#include <deque>
#include <functional>
#include <string>

#include "platform/ui/afx.h"

namespace tarvel::test {

class ModalScript {
public:
    using Step = std::function<bool(QWidget* activeModal)>;

    // Adds a step; `what` names it in a failure.
    void Then(std::string what, Step step);
    // Runs `dialog` modally while the steps run; returns DoModal's result.
    INT_PTR Run(CDialog& dialog);
    // Runs `start` (which opens the main dialog itself) while the steps run.
    void Run(const std::function<void()>& start);

private:
    void Tick();
    void GiveUp();

    struct NamedStep {
        std::string what;
        Step step;
    };
    std::deque<NamedStep> m_steps;
    bool m_gaveUp = false;
};

// The control `id` of a dialog as the Qt widget of type T (nullptr if other).
template <typename T>
T* Control(const CWnd& dialog, int id) {
    CWnd* item = dialog.GetDlgItem(id);
    return item != nullptr ? qobject_cast<T*>(item->widget()) : nullptr;
}

// True when `active` is the dialog's own window, nothing modal above it.
bool IsActive(const CWnd& dialog, const QWidget* active);
// The message box that is modal now, if any.
QMessageBox* ActiveBox(QWidget* active);
// Chooses a list entry as the user does (the list reports the choice).
void ChooseEntry(QComboBox* list, int index);
// Presses a button after the current step has returned, as a click.
void Press(QAbstractButton* button);
// Presses the message box's standard button.
void Answer(QMessageBox* box, QMessageBox::StandardButton button);
// Closes a window with its close box, after the current step has returned.
void CloseWindow(QWidget* window);
// Saves a picture of a window as <build>/screenshots/<name>.png; returns the path.
std::string SaveScreenshot(QWidget* window, const std::string& name);

}  // namespace tarvel::test

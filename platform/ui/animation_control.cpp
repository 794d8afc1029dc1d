/*
 * Wraps an AnimationWidget in the AnimationControl interface, and each call is passed on to that
 * widget. Create makes the widget as a child of the given parent. The parent owns the widget, so
 * once the parent destroys it, open, play and isPlaying return false, and stop and close do
 * nothing.
 */
#include "platform/ui/animation_control.h"

#include <QPointer>
#include <cstddef>
#include <span>

#include "platform/ui/anim/animation_widget.h"

namespace tarvel::ui {
namespace {
class WidgetAnimation : public AnimationControl {
public:
    WidgetAnimation(bool transparent, bool centered, QWidget* parent)
        : m_widget(new AnimationWidget(transparent, parent)) {  // owned by `parent`
        m_widget->setCentered(centered);
    }
    QWidget* widget() const override { return m_widget; }
    bool open(const QByteArray& clip) override {
        if (!m_widget) return false;
        return m_widget->open(std::as_bytes(std::span<const char>(clip.constData(), static_cast<size_t>(clip.size()))));
    }
    bool play(int repeat, int from, int to) override { return m_widget && m_widget->play(repeat, from, to); }
    void stop() override {
        if (m_widget) m_widget->stop();
    }
    void close() override {
        if (m_widget) m_widget->close();
    }
    bool isPlaying() const override { return m_widget && m_widget->isPlaying(); }

private:
    // Becomes null by itself when the parent deletes the widget; the checks in each method rely on
    // this.
    QPointer<AnimationWidget> m_widget;
};
}  // namespace

std::unique_ptr<AnimationControl> AnimationControl::Create(bool transparent, bool centered, QWidget* parent) {
    return std::make_unique<WidgetAnimation>(transparent, centered, parent);
}
}  // namespace tarvel::ui

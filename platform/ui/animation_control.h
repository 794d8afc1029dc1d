// The animation control's widget behind a small adapter, so the window layer
// does not depend on how clips are decoded and played.
#pragma once

#include <QByteArray>
#include <QWidget>
#include <memory>

namespace tarvel::ui {
class AnimationControl {
public:
    virtual ~AnimationControl() = default;
    // Makes the control's widget as a child of `parent` (the parent owns it).
    static std::unique_ptr<AnimationControl> Create(bool transparent, bool centered, QWidget* parent);

    virtual QWidget* widget() const = 0;
    virtual bool open(const QByteArray& clip) = 0;
    virtual bool play(int repeat, int from, int to) = 0;
    virtual void stop() = 0;
    virtual void close() = 0;
    virtual bool isPlaying() const = 0;
};
}  // namespace tarvel::ui

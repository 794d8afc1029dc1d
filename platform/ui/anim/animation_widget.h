// The animation control: plays an AVI clip (see avi_clip.h) on the user-
// interface thread at the clip's frame rate. Transparent mode leaves the
// clip's background colour unpainted, so the parent shows through.
#pragma once

#include <QTimer>
#include <QVector>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>

#include "platform/ui/anim/avi_clip.h"

namespace tarvel::ui {

class AnimationWidget : public QWidget {
public:
    explicit AnimationWidget(bool transparent, QWidget* parent = nullptr);

    // Loads a clip and shows its first frame. False when the clip is refused;
    // the widget then shows nothing.
    bool open(std::span<const std::byte> aviBytes);
    // Plays frames from..to (to 0xFFFF or past the end: the last frame), `repeat`
    // times (-1: without end). from == to shows that frame without playing.
    // False when nothing is open or from > to after clamping.
    bool play(int repeat, int from, int to);
    // Stops where it is; the current frame stays on show.
    void stop();
    void close();

    int frameCount() const;
    int currentFrame() const;
    bool isPlaying() const;

    // Top-left, as the control draws by default, or centred in the widget.
    void setCentered(bool centered);
    // Called on the user-interface thread whenever another frame is shown.
    void setFrameObserver(std::function<void(int)> observer);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showFrame(int frame);
    void advance();

    const bool transparent_;
    bool centered_ = false;
    std::optional<AviClip> clip_;
    QVector<QRgb> colours_;
    QTimer timer_;
    int current_ = 0;
    int from_ = 0;
    int to_ = 0;
    int passesLeft_ = 0;  // -1: without end
    std::function<void(int)> observer_;
};

}  // namespace tarvel::ui

/*
 * Shows one decoded AviClip in a QWidget and steps through its frames with a QTimer. open parses
 * the clip, turns its palette into a Qt colour table, with the key colour fully transparent in
 * transparent mode, and sets the timer interval from the frame time. play sets the range and the
 * pass count and starts the timer. Each timeout calls advance, which moves current_ and asks for a
 * repaint, and paintEvent draws the current frame's index bytes as an 8-bit indexed QImage.
 */
#include "platform/ui/anim/animation_widget.h"

#include <QImage>
#include <QPainter>
#include <algorithm>

namespace tarvel::ui {

namespace {
constexpr int kLastFrame = 0xFFFF;
}

AnimationWidget::AnimationWidget(bool transparent, QWidget* parent) : QWidget(parent), transparent_(transparent) {
    // A precise timer keeps short intervals, such as 67 ms, near the clip's rate.
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { advance(); });
}

bool AnimationWidget::open(std::span<const std::byte> aviBytes) {
    close();
    clip_ = ParseAviClip(aviBytes);
    if (!clip_) return false;
    // The colour table gets an entry for each of the 256 possible pixel bytes.
    colours_.resize(256);
    const AviRgb key = clip_->transparentColour();
    for (int i = 0; i < 256; ++i) {
        const AviRgb c = clip_->palette[static_cast<std::size_t>(i)];
        colours_[i] = transparent_ && c == key ? qRgba(0, 0, 0, 0) : qRgb(c.r, c.g, c.b);
    }
    // Rounded to the nearest millisecond, with at least 1: 66667 µs gives 67 ms, and 400 µs gives
    // 1 ms.
    timer_.setInterval(std::max(1, static_cast<int>((clip_->microsecondsPerFrame + 500) / 1000)));
    updateGeometry();
    showFrame(0);
    return true;
}

bool AnimationWidget::play(int repeat, int from, int to) {
    if (!clip_) return false;
    const int last = frameCount() - 1;
    if (to == kLastFrame || to > last) to = last;
    if (from < 0 || to < 0 || from > to) return false;
    timer_.stop();
    from_ = from;
    to_ = to;
    showFrame(from);
    // A single frame or zero repeats only shows `from`, and the timer stays stopped.
    if (from == to || repeat == 0) return true;
    // Any negative repeat means without end.
    passesLeft_ = repeat < 0 ? -1 : repeat;
    timer_.start();
    return true;
}

void AnimationWidget::stop() { timer_.stop(); }

void AnimationWidget::close() {
    timer_.stop();
    clip_.reset();
    colours_.clear();
    current_ = 0;
    updateGeometry();
    update();
}

int AnimationWidget::frameCount() const { return clip_ ? static_cast<int>(clip_->frames.size()) : 0; }

int AnimationWidget::currentFrame() const { return current_; }

bool AnimationWidget::isPlaying() const { return timer_.isActive(); }

void AnimationWidget::setCentered(bool centered) {
    centered_ = centered;
    update();
}

void AnimationWidget::setFrameObserver(std::function<void(int)> observer) { observer_ = std::move(observer); }

QSize AnimationWidget::sizeHint() const { return clip_ ? QSize(clip_->width, clip_->height) : QSize(0, 0); }

void AnimationWidget::showFrame(int frame) {
    current_ = frame;
    update();
    if (observer_) observer_(frame);
}

void AnimationWidget::advance() {
    if (!clip_) {
        timer_.stop();
        return;
    }
    if (current_ < to_) {
        showFrame(current_ + 1);
        return;
    }
    // One pass is over.
    if (passesLeft_ > 0 && --passesLeft_ == 0) {
        timer_.stop();
        return;
    }
    showFrame(from_);
}

void AnimationWidget::paintEvent(QPaintEvent*) {
    if (!clip_) return;
    const auto& pixels = clip_->frames[static_cast<std::size_t>(current_)];
    // The QImage uses the frame's bytes in place, with the width as bytes per line because decoded
    // frames have no row padding.
    QImage frame(pixels.data(), clip_->width, clip_->height, clip_->width, QImage::Format_Indexed8);
    frame.setColorTable(colours_);
    QPoint at(0, 0);
    // When the widget is smaller than the clip the offsets go negative, which keeps the picture
    // centred and cuts its edges.
    if (centered_) at = QPoint((width() - clip_->width) / 2, (height() - clip_->height) / 2);
    QPainter painter(this);
    painter.drawImage(at, frame);
}

}  // namespace tarvel::ui

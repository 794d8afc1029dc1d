// The animation widget: opening, playing ranges, stopping, and painting with
// the clip's background left transparent.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "clip_builder.h"
#include "platform/ui/anim/animation_widget.h"

namespace tarvel::anim_test {
namespace {

constexpr int kWait = 30000;  // ms; generous, the frames come every 20 ms

// The fixture clip is RLE8, 24 by 10, with four frames at the 20 ms that TestLayout sets. The
// frame observer logs every frame number the widget shows into shown_.
class AnimationWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        clip_ = TestClip(1, 24, 10, 4);
        widget_.setFrameObserver([this](int frame) { shown_.push_back(frame); });
    }
    // Returns false if the widget is still playing after kWait.
    bool waitStopped() {
        return QTest::qWaitFor([this] { return !widget_.isPlaying(); }, kWait);
    }

    std::vector<std::uint8_t> clip_;
    // The false argument selects the opaque style, the same one the OpaqueStyleShowsTheBackground
    // test uses.
    ui::AnimationWidget widget_{false};
    std::vector<int> shown_;
};

TEST_F(AnimationWidgetTest, OpenShowsTheFirstFrameWithoutPlaying) {
    ASSERT_TRUE(widget_.open(AsBytes(clip_)));
    EXPECT_EQ(widget_.frameCount(), 4);
    EXPECT_EQ(widget_.currentFrame(), 0);
    EXPECT_FALSE(widget_.isPlaying());
    EXPECT_EQ(widget_.sizeHint(), QSize(24, 10));
}

// A refused open also drops the clip that was open before it. Afterwards frameCount is 0 and play
// fails.
TEST_F(AnimationWidgetTest, RefusedClipLeavesNothingToPlay) {
    ASSERT_TRUE(widget_.open(AsBytes(clip_)));
    auto bad = clip_;
    bad.resize(bad.size() / 2);
    EXPECT_FALSE(widget_.open(AsBytes(bad)));
    EXPECT_EQ(widget_.frameCount(), 0);
    EXPECT_FALSE(widget_.play(-1, 0, 0xFFFF));
}

TEST_F(AnimationWidgetTest, PlayWithoutClipFails) { EXPECT_FALSE(widget_.play(-1, 0, 0xFFFF)); }

// shown_ is cleared after open so that only the frames shown by play are compared. With repeat
// count 1 and the end clamped to frame 3, a single pass shows 0, 1, 2, 3 and stops on 3.
TEST_F(AnimationWidgetTest, OnePassToTheLastFrame) {
    ASSERT_TRUE(widget_.open(AsBytes(clip_)));
    shown_.clear();
    ASSERT_TRUE(widget_.play(1, 0, 0xFFFF));
    EXPECT_TRUE(widget_.isPlaying());
    ASSERT_TRUE(waitStopped());
    EXPECT_EQ(shown_, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(widget_.currentFrame(), 3);
}

// Two passes over frames 1 to 2 give 1, 2, 1, 2.
TEST_F(AnimationWidgetTest, RepeatsTheGivenRange) {
    ASSERT_TRUE(widget_.open(AsBytes(clip_)));
    shown_.clear();
    ASSERT_TRUE(widget_.play(2, 1, 2));
    ASSERT_TRUE(waitStopped());
    EXPECT_EQ(shown_, (std::vector<int>{1, 2, 1, 2}));
}

TEST_F(AnimationWidgetTest, EndlessUntilStopped) {
    ASSERT_TRUE(widget_.open(AsBytes(clip_)));
    shown_.clear();
    ASSERT_TRUE(widget_.play(-1, 0, 0xFFFF));
    // Three passes: frame 0 shows three times.
    ASSERT_TRUE(QTest::qWaitFor([this] { return std::count(shown_.begin(), shown_.end(), 0) >= 3; }, kWait));
    EXPECT_TRUE(widget_.isPlaying());
    // After stop, 100 ms (five 20 ms frame intervals) must pass with no frame change and no new
    // observer calls.
    widget_.stop();
    EXPECT_FALSE(widget_.isPlaying());
    const int at = widget_.currentFrame();
    const std::size_t seen = shown_.size();
    QTest::qWait(100);
    EXPECT_EQ(widget_.currentFrame(), at);
    EXPECT_EQ(shown_.size(), seen);
}

// A start at or past frameCount (4) is rejected, and so is a start after the end.
TEST_F(AnimationWidgetTest, RangeChecks) {
    ASSERT_TRUE(widget_.open(AsBytes(clip_)));
    EXPECT_FALSE(widget_.play(-1, 4, 0xFFFF));  // from past the last frame
    EXPECT_FALSE(widget_.play(-1, 3, 1));
    EXPECT_TRUE(widget_.play(1, 0, 100));  // to clamps to the last frame
    ASSERT_TRUE(waitStopped());
    EXPECT_EQ(widget_.currentFrame(), 3);
    EXPECT_TRUE(widget_.play(-1, 2, 2));  // a single frame only shows it
    EXPECT_FALSE(widget_.isPlaying());
    EXPECT_EQ(widget_.currentFrame(), 2);
}

// Closing during playback both stops the timer and forgets the clip.
TEST_F(AnimationWidgetTest, CloseForgetsTheClip) {
    ASSERT_TRUE(widget_.open(AsBytes(clip_)));
    ASSERT_TRUE(widget_.play(-1, 0, 0xFFFF));
    widget_.close();
    EXPECT_FALSE(widget_.isPlaying());
    EXPECT_EQ(widget_.frameCount(), 0);
    EXPECT_FALSE(widget_.play(-1, 0, 0xFFFF));
}

// A 6 x 4 clip: background index 0 (magenta), a red pixel of index 1 at
// (2, 1) and, at (4, 2), index 2 which has the background's colour too.
std::vector<std::uint8_t> KeyedClip() {
    // An uncompressed 6 by 4 clip whose palette entries 0 and 2 hold the same colour. Pixels are
    // indexed row * 6 + column in a top-down picture.
    clipgen::AviLayout layout = TestLayout(6, 4, 0);
    layout.palette = {{255, 0, 255}, {200, 0, 0}, {255, 0, 255}};
    Image picture(24, 0);
    picture[1 * 6 + 2] = 1;
    picture[2 * 6 + 4] = 2;
    return clipgen::WriteAvi(layout, Encode(layout, {picture}));
}

// Filling with transparent first keeps alpha 0 wherever the widget paints nothing. Passing only
// DrawChildren leaves out DrawWindowBackground, so the widget's own background is not painted.
QImage Render(ui::AnimationWidget& widget, QSize size) {
    widget.resize(size);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(AnimationPainting, TransparentStyleLeavesTheBackgroundColourOut) {
    ui::AnimationWidget widget(true);
    const auto clip = KeyedClip();
    ASSERT_TRUE(widget.open(AsBytes(clip)));
    const QImage image = Render(widget, QSize(6, 4));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    // Index 2 is keyed out as well, which shows that transparency follows the colour and not just
    // index 0.
    EXPECT_EQ(qAlpha(image.pixel(4, 2)), 0);
    EXPECT_EQ(image.pixel(2, 1), qRgb(200, 0, 0));
}

TEST(AnimationPainting, OpaqueStyleShowsTheBackground) {
    ui::AnimationWidget widget(false);
    const auto clip = KeyedClip();
    ASSERT_TRUE(widget.open(AsBytes(clip)));
    const QImage image = Render(widget, QSize(6, 4));
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 255));
    EXPECT_EQ(image.pixel(2, 1), qRgb(200, 0, 0));
}

// In a 16 by 10 area the 6 by 4 picture is centred at ((16 - 6) / 2, (10 - 4) / 2) = (5, 3). The
// red pixel therefore moves from (2, 1) to (7, 4).
TEST(AnimationPainting, TopLeftUnlessCentred) {
    ui::AnimationWidget widget(true);
    const auto clip = KeyedClip();
    ASSERT_TRUE(widget.open(AsBytes(clip)));
    EXPECT_EQ(Render(widget, QSize(16, 10)).pixel(2, 1), qRgb(200, 0, 0));
    widget.setCentered(true);
    const QImage centred = Render(widget, QSize(16, 10));
    EXPECT_EQ(qAlpha(centred.pixel(2, 1)), 0);
    EXPECT_EQ(centred.pixel(5 + 2, 3 + 1), qRgb(200, 0, 0));
}

// Even in the opaque style, a refused clip leaves every pixel unpainted.
TEST(AnimationPainting, NothingShowsAfterARefusal) {
    ui::AnimationWidget widget(false);
    const std::vector<std::uint8_t> junk(64, 0x41);
    EXPECT_FALSE(widget.open(AsBytes(junk)));
    const QImage image = Render(widget, QSize(6, 4));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
}

}  // namespace
}  // namespace tarvel::anim_test

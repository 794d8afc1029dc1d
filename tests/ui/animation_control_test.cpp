// The animation control's messages on the transfer dialog's template:
// ACM_OPEN of a clip by number, ACM_PLAY and ACM_STOP.
#include "platform/ui/anim/animation_widget.h"
#include "platform/ui/dialog_template.h"
#include "tests/support/ui/ui_driver.h"
#include "tests/ui/probe_dialog.h"

namespace tarvel::test {
namespace {
constexpr UINT kTransferTemplate = 139;
constexpr int kAnimation = 1066;
constexpr UINT kClip = 140;

TEST(AnimationControl, OpensPlaysAndStopsClipsByNumber) {
    if (tarvel::FindDialogTemplate(kTransferTemplate) == nullptr) GTEST_SKIP() << "template 139 not in this build";
    ProbeDialog dialog(kTransferTemplate, nullptr);
    dialog.whenRunning = [](ProbeDialog& d) {
        CAnimateCtrl animation;
        ASSERT_TRUE(animation.SubclassDlgItem(kAnimation, &d));
        auto* player = dynamic_cast<tarvel::ui::AnimationWidget*>(animation.widget());
        ASSERT_NE(player, nullptr);
        EXPECT_FALSE(animation.Play(0, 0xFFFF, static_cast<UINT>(-1)));  // nothing open yet
        EXPECT_FALSE(animation.SendMessage(ACM_OPEN, 0, 9999));          // no such clip
        EXPECT_TRUE(animation.SendMessage(ACM_OPEN, 0, kClip));
        EXPECT_GT(player->frameCount(), 1);
        EXPECT_FALSE(player->isPlaying());  // opening shows the first frame only
        EXPECT_TRUE(animation.Play(0, 0xFFFF, static_cast<UINT>(-1)));
        EXPECT_TRUE(player->isPlaying());
        EXPECT_TRUE(animation.Stop());
        EXPECT_FALSE(player->isPlaying());
        animation.Close();
        EXPECT_EQ(player->frameCount(), 0);
        animation.Detach();
        d.EndDialog(IDOK);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
}
}  // namespace
}  // namespace tarvel::test

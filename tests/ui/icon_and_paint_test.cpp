// Icons by resource number, the window icon (WM_SETICON) and painting a
// dialog through its WM_PAINT handler with CPaintDC and DrawIcon.
#include <QIcon>
#include <QImage>

#include "tests/support/ui/ui_driver.h"
#include "tests/ui/probe_dialog.h"

namespace tarvel::test {
namespace {
// Resource number of the icon these tests load. Each test that needs it skips when this build has
// none.
constexpr UINT kAppIcon = 141;

// Counts its WM_PAINT calls and draws icon centred on the client area, so a test can find it in a
// grab.
class IconPaintingDialog : public ProbeDialog {
public:
    HICON icon = nullptr;
    int paints = 0;

protected:
    void OnPaint() {
        ++paints;
        CPaintDC dc(this);
        SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
        CRect client;
        GetClientRect(&client);
        // Centring rounds up: a 300-pixel-wide client gives (300 - 32 + 1) / 2 = 134 for a
        // 32-pixel icon. The painting test below uses the same formula.
        DrawIcon(dc, (client.Width() - GetSystemMetrics(SM_CXICON) + 1) / 2,
                 (client.Height() - GetSystemMetrics(SM_CYICON) + 1) / 2, icon);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(IconPaintingDialog, ProbeDialog)
    ON_WM_PAINT()
END_MESSAGE_MAP()

TEST(Icons, LoadByNumberGivesOneHandlePerIcon) {
    if (LoadIconA(AfxGetInstanceHandle(), MAKEINTRESOURCE(kAppIcon)) == nullptr)
        GTEST_SKIP() << "no icon 141 in this build";
    // Loading the same number twice gives the same handle, not a new one.
    EXPECT_EQ(LoadIconA(AfxGetInstanceHandle(), MAKEINTRESOURCE(kAppIcon)),
              LoadIconA(AfxGetInstanceHandle(), MAKEINTRESOURCE(kAppIcon)));
    EXPECT_EQ(LoadIconA(AfxGetInstanceHandle(), MAKEINTRESOURCE(9999)), nullptr);
    // The painting test hard-codes 32 for the icon square, which these two checks pin down.
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
    EXPECT_EQ(GetSystemMetrics(SM_CYICON), 32);
}

TEST(Icons, SetIconBigAndSmallBecomesTheWindowIcon) {
    HICON icon = LoadIconA(AfxGetInstanceHandle(), MAKEINTRESOURCE(kAppIcon));
    if (icon == nullptr) GTEST_SKIP() << "no icon 141 in this build";
    ProbeDialog dialog;
    dialog.whenRunning = [icon](ProbeDialog& d) {
        // Before WM_SETICON, the window has either no Qt icon or no big icon.
        EXPECT_TRUE(d.widget()->windowIcon().isNull() || d.GetIcon(TRUE) == nullptr);
        // WM_SETICON answers the previous icon of that size; there is none yet, hence 0.
        EXPECT_EQ(d.SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon)), 0);
        EXPECT_EQ(d.SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon)), 0);
        EXPECT_EQ(d.GetIcon(TRUE), icon);
        EXPECT_EQ(d.GetIcon(FALSE), icon);
        EXPECT_FALSE(d.widget()->windowIcon().isNull());
        EXPECT_FALSE(d.widget()->windowIcon().availableSizes().isEmpty());
        // Setting it again answers the previous one.
        EXPECT_EQ(d.SetIcon(icon, TRUE), icon);
        d.EndDialog(IDOK);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
}

TEST(Painting, WmPaintHandlerDrawsTheIconCentred) {
    HICON icon = LoadIconA(AfxGetInstanceHandle(), MAKEINTRESOURCE(kAppIcon));
    if (icon == nullptr) GTEST_SKIP() << "no icon 141 in this build";
    IconPaintingDialog dialog;
    dialog.icon = icon;
    int differing = 0;
    dialog.whenRunning = [&](ProbeDialog& d) {
        QWidget* window = d.widget();
        // Only the dialog's own surface: hide the controls over the centre.
        for (QWidget* child : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) child->hide();
        const QImage image = window->grab().toImage();
        const QColor background = window->palette().window().color();
        const QPoint centre((window->width() - 32 + 1) / 2, (window->height() - 32 + 1) / 2);
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                // Counts pixels of the 32 by 32 square that differ from the window's background
                // colour. The threshold of 100 is about a tenth of its 1024 pixels.
                if (image.pixelColor(centre + QPoint(x, y)) != background) ++differing;
            }
        }
        d.EndDialog(IDOK);
    };
    // IDOK shows that whenRunning reached EndDialog after the grab.
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_GT(dialog.paints, 0);
    EXPECT_GT(differing, 100);  // the icon covers much of its square
}
}  // namespace
}  // namespace tarvel::test

// Test program of the windowing layer: real widgets, offscreen.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ui/win_app.h"
#include "tests/support/ui/ui_driver.h"

namespace {
// The program's one application object, as in every program of the layer.
CWinApp theTestApp;
}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    tarvel::test::InstallUiTestEnvironment();
    return RUN_ALL_TESTS();
}

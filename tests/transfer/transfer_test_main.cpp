// The transfer tests run dialogs on the offscreen platform; the windowing
// layer's test environment creates the application before the first test and
// destroys it before static destruction.
#include <gtest/gtest.h>

#include <cstdlib>

#ifdef TARVEL_HAVE_TRANSFER_DIALOG
#include "tests/support/ui/ui_driver.h"
#endif

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::InitGoogleTest(&argc, argv);
#ifdef TARVEL_HAVE_TRANSFER_DIALOG
    tarvel::test::InstallUiTestEnvironment();
#endif
    return RUN_ALL_TESTS();
}

// The transfer tests run dialogs on the offscreen platform; the windowing
// layer's test environment creates the application before the first test and
// destroys it before static destruction.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/ui/ui_driver.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::InitGoogleTest(&argc, argv);
    tarvel::test::InstallUiTestEnvironment();
    return RUN_ALL_TESTS();
}

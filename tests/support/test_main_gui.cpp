#include "common/widgets/window_fit.h"
#include "common/widgets/window_modality.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Test discovery runs this binary at build time, when there may be no display.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    ondara::test::IsolateProcessEnvironment();
    QApplication app(argc, argv);
    const ondara::ScreenFitRule screenFit(app);
    const ondara::WindowModality modality(app);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

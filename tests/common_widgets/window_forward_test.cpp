// Bringing a window forward on Qt's offscreen platform: shown, restored, or raised and active,
// each as the window stands.

#include "common/widgets/window_forward.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace ondara {
namespace {

TEST(BringForward, ShowsAHiddenWindowAndRestoresAMinimizedOne) {
    QWidget hidden;
    BringForward(hidden, ForwardCause::UserAction);
    EXPECT_TRUE(hidden.isVisible());

    QWidget minimized;
    minimized.showMinimized();
    ASSERT_TRUE(minimized.isMinimized());
    BringForward(minimized, ForwardCause::UserAction);
    EXPECT_TRUE(minimized.isVisible());
    EXPECT_FALSE(minimized.isMinimized());
}

TEST(BringForward, GivesAWindowOnTheScreenTheFocusFromAnother) {
    QWidget behind;
    behind.resize(200, 100);
    behind.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&behind));
    QWidget front;
    front.resize(200, 100);
    front.show();
    front.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&front));

    BringForward(behind, ForwardCause::UserAction);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&behind));
}

} // namespace
} // namespace ondara

#pragma once

// A part of a window (a page) shown on its own by a test, as a window of its own.

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace ondara::test {

// Shows it at its whole size hint, larger than the test screen as it may be: the programs' rule
// fits a window to the screen as it opens, and keeps a size asked for once it shows.
inline void ShowAtSizeHint(QWidget& widget) {
    widget.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget));
    widget.resize(widget.sizeHint());
}

} // namespace ondara::test

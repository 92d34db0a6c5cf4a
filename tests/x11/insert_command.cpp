/*
 * Steers the tool through key presses and text found in captured pictures of its frame, each step
 * waiting for what the one before it brought up.
 */
#include "tests/x11/insert_command.h"

#include "tests/support/test_net.h"

#include <gtest/gtest.h>

#include <chrono>

namespace ondara::test {

using namespace std::chrono_literals;

std::optional<WindowId> OpenInsertCommandDialog(XvfbDisplay& display, WindowId frame) {
    if (!display.Keys(frame, {"ctrl+n"})) {
        ADD_FAILURE() << "the tool took no keys";
        return std::nullopt;
    }
    std::optional<QPoint> title;
    // The result is dropped because `title` carries it: a timeout leaves it empty.
    Eventually(
        [&] {
            title = FindText(display.Capture(frame), QStringLiteral("Scenario1 - Sender Part"),
                             DefaultProgramFont());
            return title.has_value();
        },
        60s);
    // A title found at (100, 200) gives a double click at (100, 221); without a title, the test
    // below stops before clicking.
    const QPoint line = title.value_or(QPoint()) + QPoint(0, 21);
    if (!title || !display.DoubleClick(frame, line)) {
        ADD_FAILURE() << "no Sender Part to insert a line in";
        return std::nullopt;
    }
    const std::optional<WindowId> dialog = display.WaitFor(kInsertTitle, {}, 60s);
    EXPECT_TRUE(dialog.has_value()) << "no Insert Command dialog";
    return dialog;
}

} // namespace ondara::test

#include "common/widgets/window_forward_rules.h"

#include <gtest/gtest.h>

namespace ondara {
namespace {

// A window comes forward at once only where it is on the screen already; one still to be mapped
// (hidden, minimized, or shown a moment ago) is left to the window manager's map, so that nothing
// the program asks for can reach the window manager after a newer click of the user.
TEST(WindowForwardRules, OnlyAWindowOnTheScreenIsRaisedAndAsksForTheFocus) {
    struct Case {
        WindowShowing showing;
        bool show;
        bool restore;
        bool raise;
        bool activate;
    };
    const Case cases[] = {
        {WindowShowing::Hidden, true, false, false, false},
        {WindowShowing::Minimized, false, true, false, false},
        {WindowShowing::Mapping, false, false, false, false},
        {WindowShowing::OnScreen, false, false, true, true},
    };
    for (const Case& c : cases) {
        const ForwardSteps steps = StepsToBringForward(c.showing);
        SCOPED_TRACE(static_cast<int>(c.showing));
        EXPECT_EQ(steps.show, c.show);
        EXPECT_EQ(steps.restore, c.restore);
        EXPECT_EQ(steps.raise, c.raise);
        EXPECT_EQ(steps.activate, c.activate);
    }
}

} // namespace
} // namespace ondara

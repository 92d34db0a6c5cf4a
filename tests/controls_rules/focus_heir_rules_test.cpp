#include "common/widgets/focus_heir_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace ondara {
namespace {

// A view of 600 x 400 scrolled down: its content shows from 0,0 to 599,399.
const QRect kView(0, 0, 600, 400);

TEST(FocusHeirRules, AControlShowsWhenAtLeastHalfOfItLiesInTheView) {
    struct Case {
        QRect control;
        bool shown;
    };
    const Case cases[] = {
        {QRect(10, 350, 100, 50), true},  // along the bottom edge
        {QRect(10, 375, 100, 50), true},  // half of it below
        {QRect(10, 376, 100, 50), false}, // more than half below
        {QRect(550, 10, 100, 50), true},  // half past the right edge
        {QRect(551, 10, 100, 50), false}, // more than half
        {QRect(10, -26, 100, 50), false}, // more than half above the top
        {QRect(10, 400, 100, 50), false}, // wholly below
        {QRect(-20, 0, 700, 30), true},   // wider than the view, over all of its width
        {QRect(-401, 0, 700, 30), false}, // wider, and over less than half of the view
        {QRect(0, -500, 10, 2000), true}, // higher than the view, over all of its height
        {QRect(10, 10, 0, 0), false},     // nothing to see
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShownInView(c.control, kView), c.shown)
            << c.control.x() << "," << c.control.y() << " " << c.control.width() << "x" << c.control.height();
    }
}

TEST(FocusHeirRules, TheFirstCandidateThatTakesTheFocusAndShowsTakesItAndAStandInWaitsForThePair) {
    const FocusCandidate enabledShown{true, QRect(10, 300, 80, 40)};
    const FocusCandidate disabledShown{false, QRect(100, 300, 80, 40)};
    const FocusCandidate enabledAbove{true, QRect(10, -200, 80, 40)};
    const FocusCandidate outsideTheContent{true, QRect(), false};
    struct Case {
        const char* what;
        std::vector<FocusCandidate> candidates; // the lost control and its other half, then the rest
        std::optional<std::size_t> heir;
        bool standIn;
    };
    const Case cases[] = {
        {"the control itself, enabled again", {enabledShown, disabledShown, enabledShown}, 0, false},
        {"the pair's other half, enabled", {disabledShown, enabledShown, enabledShown}, 1, false},
        {"the pair stays disabled: the next control shown",
         {disabledShown, disabledShown, enabledAbove, enabledShown},
         3,
         true},
        {"the other half is out of sight", {disabledShown, enabledAbove, enabledShown}, 2, true},
        {"a control outside the scrolled content",
         {disabledShown, disabledShown, outsideTheContent},
         2,
         true},
        {"nothing shown takes it: the view holds it",
         {disabledShown, disabledShown, enabledAbove},
         std::nullopt,
         true},
    };
    for (const Case& c : cases) {
        const FocusHeirChoice choice = FocusHeir(c.candidates, 2, kView);
        EXPECT_EQ(choice.heir, c.heir) << c.what;
        EXPECT_EQ(choice.standIn, c.standIn) << c.what;
    }
}

} // namespace
} // namespace ondara

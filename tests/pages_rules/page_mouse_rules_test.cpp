#include "main_program/pages/page_mouse_rules.h"

#include <gtest/gtest.h>

namespace ondara {
namespace {

std::array<PageRect, kCnxCount> Labels() {
    std::array<PageRect, kCnxCount> labels{};
    for (int n = 0; n < kCnxCount; ++n) {
        // Labels 20 pixels high every 25 pixels; later labels narrower than the first.
        labels[static_cast<std::size_t>(n)] = {10, 40 + 25 * n, n == 0 ? 90 : 60, 59 + 25 * n};
    }
    return labels;
}

TEST(LabelRowAt, EdgesIncludedAndTheFirstLabelsWidth) {
    const auto labels = Labels();
    EXPECT_EQ(LabelRowAt(labels, 10, 40), 0);
    EXPECT_EQ(LabelRowAt(labels, 90, 59), 0);
    EXPECT_EQ(LabelRowAt(labels, 91, 50), -1);
    EXPECT_EQ(LabelRowAt(labels, 9, 50), -1);
    EXPECT_EQ(LabelRowAt(labels, 80, 65), 1);  // beyond label #02's own right edge, within #01's
    EXPECT_EQ(LabelRowAt(labels, 30, 62), -1); // between two labels
    EXPECT_EQ(LabelRowAt(labels, 30, 40 + 25 * 15 + 19), 15);
    std::array<PageRect, kCnxCount> none{};
    EXPECT_EQ(LabelRowAt(none, 0, 0), -1);
}

HeaderAreas Areas() {
    HeaderAreas a;
    a.header[0] = {100, 10, 200, 25};
    a.arrow[0] = {205, 12, 213, 24};
    a.header[1] = {400, 10, 450, 25};
    a.arrow[1] = {455, 12, 463, 24};
    a.header[2] = {300, 10, 350, 25};
    a.arrow[2] = {355, 12, 363, 24};
    return a;
}

TEST(HeaderMenus, FromTheHeaderToItsArrowWithinTheHeadersHeight) {
    const HeaderAreas a = Areas();
    EXPECT_EQ(HeaderMenuAt(a, 100, 10, true), HeaderMenu::Addresses);
    EXPECT_EQ(HeaderMenuAt(a, 213, 25, true), HeaderMenu::Addresses); // the arrow's right edge
    EXPECT_EQ(HeaderMenuAt(a, 203, 18, true), HeaderMenu::Addresses); // between header and arrow
    EXPECT_FALSE(HeaderMenuAt(a, 214, 18, true).has_value());
    EXPECT_FALSE(HeaderMenuAt(a, 150, 26, true).has_value());
    EXPECT_EQ(HeaderMenuAt(a, 460, 20, true), HeaderMenu::Port);
    EXPECT_EQ(HeaderMenuAt(a, 320, 20, true), HeaderMenu::Protocol);
    // Row #01 not usable: no Addresses menu, the others still open.
    EXPECT_FALSE(HeaderMenuAt(a, 150, 18, false).has_value());
    EXPECT_EQ(HeaderMenuAt(a, 460, 20, false), HeaderMenu::Port);
    EXPECT_EQ(HeaderMenuAt(a, 320, 20, false), HeaderMenu::Protocol);
}

TEST(HeaderHover, LightsTheHeaderUnderThePointerOnlyOnChanges) {
    const HeaderAreas a = Areas();
    HeaderHover hover;
    EXPECT_EQ(hover.Update(a, 150, 18, true), (std::array<bool, 3>{true, false, false}));
    EXPECT_TRUE(hover.IsHot(HeaderMenu::Addresses));
    EXPECT_EQ(hover.Update(a, 160, 18, true), (std::array<bool, 3>{false, false, false}));
    EXPECT_EQ(hover.Update(a, 420, 18, true), (std::array<bool, 3>{true, true, false}));
    EXPECT_FALSE(hover.IsHot(HeaderMenu::Addresses));
    EXPECT_TRUE(hover.IsHot(HeaderMenu::Port));
    // While row #01 is not usable the Addresses header does not follow the pointer.
    EXPECT_EQ(hover.Update(a, 150, 18, false), (std::array<bool, 3>{false, true, false}));
    EXPECT_FALSE(hover.IsHot(HeaderMenu::Addresses));
}

TEST(RowPick, PickCancelCopyAndBusyTarget) {
    RowPick pick;
    EXPECT_EQ(pick.Click(4, false, false).outcome, LabelClickOutcome::Ignored);
    EXPECT_EQ(pick.Picked(), -1);
    EXPECT_EQ(pick.Click(1, true, false).outcome, LabelClickOutcome::Picked);
    EXPECT_EQ(pick.Picked(), 1);
    EXPECT_EQ(pick.Click(1, true, false).outcome, LabelClickOutcome::Cancelled);
    EXPECT_EQ(pick.Picked(), -1);
    pick.Click(1, true, false);
    // A busy target keeps the pick; an unpickable target can still receive the copy.
    EXPECT_EQ(pick.Click(5, true, true).outcome, LabelClickOutcome::TargetBusy);
    EXPECT_EQ(pick.Picked(), 1);
    const LabelClickResult copy = pick.Click(8, false, false);
    EXPECT_EQ(copy.outcome, LabelClickOutcome::Copy);
    EXPECT_EQ(copy.source, 1);
    EXPECT_EQ(pick.Picked(), -1);
    EXPECT_EQ(pick.Click(16, true, false).outcome, LabelClickOutcome::Ignored);
}

} // namespace
} // namespace ondara

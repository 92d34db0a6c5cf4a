#include "common/widgets/window_forward_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace ondara {
namespace {

// The window manager's word tells a window it keeps off the screen (minimized, on a desktop not
// shown, whatever Qt has heard yet) from one whose first map is still to come (no WM_STATE yet, or
// Withdrawn after a hide); a window hidden while minimized is told from one hidden restored, which
// Qt would map as it was. What each way brings about is checked on a display:
// tests/x11_window_forward.
TEST(WindowForwardRules, AWindowTheWindowManagerKeepsOffTheScreenIsAwayNotMapping) {
    constexpr std::optional<std::uint32_t> kNone;
    struct Case {
        const char* what;
        WindowFacts facts;
        WindowShowing showing;
        std::optional<std::uint32_t> desktop;
    };
    const Case cases[] = {
        {"hidden", {false, false, false, {}}, WindowShowing::Hidden, kNone},
        {"hidden while minimized", {false, true, false, {}}, WindowShowing::HiddenMinimized, kNone},
        {"hidden, its old desktop elsewhere",
         {false, false, false, {kNormalState, 1u, 0u}},
         WindowShowing::Hidden,
         1u},
        {"shown, not yet taken on", {true, false, false, {}}, WindowShowing::Mapping, kNone},
        {"shown, withdrawn state left",
         {true, false, false, {kWithdrawnState, 1u, 0u}},
         WindowShowing::Mapping,
         1u},
        {"taken on here, map not yet handled",
         {true, false, false, {kNormalState, 0u, 0u}},
         WindowShowing::Mapping,
         kNone},
        {"on the screen", {true, false, true, {kNormalState, 0u, 0u}}, WindowShowing::OnScreen, kNone},
        {"on every desktop",
         {true, false, true, {kNormalState, kAllDesktops, 2u}},
         WindowShowing::OnScreen,
         kNone},
        {"on the screen, no window manager", {true, false, true, {}}, WindowShowing::OnScreen, kNone},
        {"minimized, no window manager", {true, true, false, {}}, WindowShowing::Minimized, kNone},
        {"minimized by the window manager",
         {true, true, false, {kIconicState, 0u, 0u}},
         WindowShowing::Away,
         kNone},
        {"iconic, not yet heard by Qt",
         {true, false, true, {kIconicState, 0u, 0u}},
         WindowShowing::Away,
         kNone},
        {"on another desktop, iconic", {true, false, false, {kIconicState, 1u, 0u}}, WindowShowing::Away, 1u},
        {"on another desktop, normal", {true, false, false, {kNormalState, 3u, 0u}}, WindowShowing::Away, 3u},
        {"moved away, unmap not yet heard",
         {true, false, true, {kNormalState, 1u, 0u}},
         WindowShowing::Away,
         1u},
        {"minimized on another desktop",
         {true, true, false, {kIconicState, 1u, 0u}},
         WindowShowing::Away,
         1u},
        {"desktops not told",
         {true, false, false, {kNormalState, kNone, kNone}},
         WindowShowing::Mapping,
         kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ShowingOf(c.facts), c.showing);
        EXPECT_EQ(DesktopToShow(c.facts.manager), c.desktop);
    }
}

// What the user gets for each cause, whoever has the active window, however the window stands:
// only the user's action brings the focus; anything else shows the window restored above the
// program's without taking the focus, and asks for attention only where another program is the
// active one. A window whose map is still to come gets no late request.
TEST(WindowForwardRules, OnlyTheUsersActionBringsTheFocusAndAnythingElseShowsTheWindowQuietly) {
    const WindowShowing showings[] = {WindowShowing::Hidden,    WindowShowing::HiddenMinimized,
                                      WindowShowing::Minimized, WindowShowing::Mapping,
                                      WindowShowing::OnScreen,  WindowShowing::Away};
    for (const ForwardCause cause : {ForwardCause::UserAction, ForwardCause::NotTheUser}) {
        for (const bool programActive : {false, true}) {
            for (const WindowShowing showing : showings) {
                for (const AwayReturn away : {AwayReturn::InPlace, AwayReturn::MappedAnew}) {
                    SCOPED_TRACE(testing::Message() << "user's action " << (cause == ForwardCause::UserAction)
                                                    << ", program active " << programActive << ", showing "
                                                    << static_cast<int>(showing) << ", mapped anew "
                                                    << (away == AwayReturn::MappedAnew));
                    const bool user = cause == ForwardCause::UserAction;
                    const ForwardSteps steps =
                        StepsToBringForward(showing, ComesWithTheFocus(cause), programActive, away);
                    const bool maps = steps.show || steps.restore || steps.restoreInPlace;
                    // A map with the program's own user time, an activation, a pager's request.
                    const bool asksForTheFocus = (maps && !steps.quietly) || steps.activate || steps.present;
                    if (showing == WindowShowing::Mapping) {
                        EXPECT_FALSE(maps || steps.raise || steps.activate || steps.present || steps.withdraw)
                            << "a late request for a window still to be mapped";
                        continue;
                    }
                    EXPECT_EQ(asksForTheFocus, user);
                    EXPECT_EQ(steps.attention, !user && !programActive);
                    // Shown and restored in the end: mapped anew, or asked for as a pager does, or left
                    // where it is on the screen.
                    EXPECT_TRUE(maps || steps.present || showing == WindowShowing::OnScreen);
                    if (showing == WindowShowing::Minimized || showing == WindowShowing::HiddenMinimized ||
                        showing == WindowShowing::Away) {
                        EXPECT_TRUE(steps.restore || steps.restoreInPlace || steps.present)
                            << "left minimized or away";
                    }
                    if (!user) {
                        EXPECT_TRUE(steps.raise) << "left under the program's windows";
                        EXPECT_TRUE(steps.quietly);
                        // A window kept away is restored where it stands, let go and mapped anew only
                        // where the window manager keeps it mapped and nothing is lost with it.
                        const bool kept = showing == WindowShowing::Away;
                        EXPECT_EQ(steps.withdraw, kept && away == AwayReturn::MappedAnew);
                        EXPECT_EQ(steps.restoreInPlace, kept && away == AwayReturn::InPlace);
                    } else {
                        EXPECT_FALSE(steps.withdraw || steps.restoreInPlace || steps.quietly ||
                                     steps.attention);
                    }
                }
            }
        }
    }
    // The user's action in the other program: asked for from the window manager wherever the window
    // stands, shown first where the program keeps it hidden; never quietly, never with attention.
    for (const WindowShowing showing : showings) {
        SCOPED_TRACE(testing::Message() << "the other program's user, showing " << static_cast<int>(showing));
        const ForwardSteps steps = StepsToBringForwardForTheOtherProgram(showing);
        EXPECT_TRUE(steps.present);
        EXPECT_FALSE(steps.quietly || steps.withdraw || steps.restoreInPlace || steps.attention);
        EXPECT_EQ(steps.show || steps.restore, showing == WindowShowing::Hidden ||
                                                   showing == WindowShowing::HiddenMinimized ||
                                                   showing == WindowShowing::Minimized);
    }
}

// A window the window manager keeps off the screen comes back without the focus where it stands:
// openbox takes a change of state, metacity and kwin a map of the window they unmapped. mutter,
// compositing, keeps a minimized window mapped, Iconic, and takes no map: there it is let go and
// mapped anew, unless that would lose what the user does in it (a modal dialog in its own loop,
// whose hide ends it as Cancel; a window a shown dialog belongs to).
TEST(WindowForwardRules, AWindowKeptAwayIsRestoredInPlaceUnlessTheWindowManagerKeepsItMapped) {
    struct Case {
        const char* what;
        WindowFacts facts;
        AwayReturn away;
    };
    const WindowManagerFacts minimized{kIconicState, 0u, 0u};
    const WindowManagerFacts elsewhere{kIconicState, 1u, 0u};
    const Case cases[] = {
        {"minimized, unmapped", {true, true, false, minimized, false, false}, AwayReturn::InPlace},
        {"minimized, unmapped, in use", {true, true, false, minimized, false, true}, AwayReturn::InPlace},
        {"minimized, kept mapped", {true, true, true, minimized, true, false}, AwayReturn::MappedAnew},
        {"minimized, kept mapped, in use", {true, true, true, minimized, true, true}, AwayReturn::InPlace},
        {"on another desktop, unmapped", {true, false, false, elsewhere, false, false}, AwayReturn::InPlace},
        {"on another desktop, kept mapped",
         {true, false, true, elsewhere, true, false},
         AwayReturn::MappedAnew},
        {"on another desktop, normal, mapped",
         {true, false, true, {kNormalState, 1u, 0u}, true, false},
         AwayReturn::InPlace},
        {"not on X11", {true, true, false, {}, std::nullopt, false}, AwayReturn::InPlace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AwayReturnOf(c.facts), c.away);
    }
}

// A window kept above the program's windows shown before it (the serving window) goes back above
// the highest of them that a window manager raised over it, but under a window shown since (a
// question); it stays where it is while none of them is above it, and before the window manager
// has taken it on.
TEST(WindowForwardRules, AWindowKeptAboveGoesOverTheWindowsShownBeforeItAndUnderAQuestion) {
    constexpr std::uint32_t kKept = 10;
    constexpr std::uint32_t kMain = 1;
    constexpr std::uint32_t kDialog = 2;
    constexpr std::uint32_t kQuestion = 3;
    constexpr std::uint32_t kOthers = 7; // another program's
    const std::vector<std::uint32_t> before{kMain, kDialog};
    struct Case {
        const char* what;
        std::vector<std::uint32_t> stack; // bottom to top
        std::optional<Restack> restack;
    };
    const Case cases[] = {
        {"not taken on yet", {kMain, kDialog}, std::nullopt},
        {"on top", {kOthers, kMain, kDialog, kKept}, std::nullopt},
        {"above them, under another program's", {kMain, kDialog, kKept, kOthers}, std::nullopt},
        {"under the dialog", {kMain, kKept, kDialog}, Restack{kDialog, true}},
        {"under both", {kKept, kMain, kDialog}, Restack{kDialog, true}},
        {"under both and another program's above", {kKept, kMain, kDialog, kOthers}, Restack{kOthers, false}},
        {"the main window raised with a question", {kKept, kMain, kQuestion}, Restack{kQuestion, false}},
        {"the main window and the dialog raised with a question",
         {kOthers, kKept, kMain, kDialog, kQuestion},
         Restack{kQuestion, false}},
        {"under a question only", {kMain, kDialog, kKept, kQuestion}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<Restack> restack = RestackAbove(c.stack, kKept, before);
        ASSERT_EQ(restack.has_value(), c.restack.has_value());
        if (restack) {
            EXPECT_EQ(restack->sibling, c.restack->sibling);
            EXPECT_EQ(restack->above, c.restack->above);
        }
    }
}

// The keeper looks at the stack each time it changes. It asks nothing for the stack the window
// manager gives in answer to its restack, nor for a stack it has looked at already: a window
// manager that does not carry a restack out as asked (openbox: Below lowers the window under all,
// Above raises it over all, whatever the sibling) is not asked the same again and again. Where the
// window manager ignores the sibling (known from its name, or seen once), the window is left where
// it is rather than sent under another program's window it was above; it still goes to the top
// where that is where it is to go. A question shown since that lies under it is raised; while the
// window manager has not taken a question on yet, the window is not restacked over it.
TEST(WindowForwardRules, TheKeeperNeverAsksTheSameAgainAndLeavesTheWindowWhereASiblingIsIgnored) {
    constexpr std::uint32_t kKept = 10;
    constexpr std::uint32_t kMain = 1;
    constexpr std::uint32_t kQuestion = 3; // shown since
    constexpr std::uint32_t kOthers = 7;   // another program's
    const std::vector<std::uint32_t> before{kMain};
    constexpr bool kAsked = true; // the question shown
    struct Step {
        std::vector<std::uint32_t> stack; // bottom to top
        bool question = false;
        std::optional<Restack> keep;
        std::vector<std::uint32_t> raise;
    };
    struct Case {
        const char* what;
        bool ignoredByName;
        std::vector<Step> steps;
        bool ignoredAfter;
    };
    const Case cases[] = {
        {"carried out: the main window raised with a question, then the question answered",
         false,
         {{{kOthers, kKept, kMain, kQuestion}, kAsked, Restack{kQuestion, false}, {}},
          {{kOthers, kMain, kKept, kQuestion}, kAsked, std::nullopt, {}},
          {{kOthers, kMain, kKept, kQuestion}, kAsked, std::nullopt, {}},
          {{kOthers, kKept, kMain}, false, Restack{kMain, true}, {}},
          {{kOthers, kMain, kKept}, false, std::nullopt, {}}},
         false},
        {"openbox by name: left above the other program's window while the question is up",
         true,
         {{{kOthers, kKept, kMain, kQuestion}, kAsked, std::nullopt, {}},
          {{kOthers, kKept, kMain, kQuestion}, kAsked, std::nullopt, {}},
          {{kKept, kMain, kQuestion, kOthers}, kAsked, std::nullopt, {}},
          {{kOthers, kKept, kMain}, false, Restack{kMain, true}, {}},
          {{kOthers, kMain, kKept}, false, std::nullopt, {}}},
         true},
        {"lowered under all for a Below: not asked again, nor anything but the top after",
         false,
         {{{kOthers, kKept, kMain, kQuestion}, kAsked, Restack{kQuestion, false}, {}},
          {{kKept, kOthers, kMain, kQuestion}, kAsked, std::nullopt, {}},
          {{kKept, kMain, kQuestion, kOthers}, kAsked, std::nullopt, {}},
          {{kKept, kOthers, kMain}, false, Restack{kMain, true}, {}}},
         true},
        {"under all already as it asked, the answer not come yet: nothing learnt",
         false,
         {{{kKept, kMain, kQuestion}, kAsked, Restack{kQuestion, false}, {}},
          {{kKept, kMain, kQuestion}, kAsked, std::nullopt, {}},
          {{kMain, kKept, kQuestion}, kAsked, std::nullopt, {}}},
         false},
        {"the answer the same stack (refused): not asked again until the stack changes",
         false,
         {{{kKept, kMain}, false, Restack{kMain, true}, {}},
          {{kKept, kMain}, false, std::nullopt, {}},
          {{kKept, kMain}, false, std::nullopt, {}},
          {{kKept, kOthers, kMain}, false, Restack{kMain, true}, {}}},
         false},
        {"asked again once the stack came back after a change",
         false,
         {{{kKept, kMain}, false, Restack{kMain, true}, {}},
          {{kMain, kKept}, false, std::nullopt, {}},
          {{kKept, kMain}, false, Restack{kMain, true}, {}}},
         false},
        {"a question not taken on yet: not restacked over it; under it once it is",
         false,
         {{{kOthers, kKept, kMain}, kAsked, std::nullopt, {}},
          {{kOthers, kKept, kMain, kQuestion}, kAsked, Restack{kQuestion, false}, {}}},
         false},
        {"a question taken on as it went to the top: the question raised, nothing learnt",
         false,
         {{{kOthers, kKept, kMain}, false, Restack{kMain, true}, {}},
          {{kOthers, kMain, kQuestion, kKept}, kAsked, std::nullopt, {kQuestion}},
          {{kOthers, kMain, kKept, kQuestion}, kAsked, std::nullopt, {}}},
         false},
        {"a question under it raised first, then placed under the question (kwin raises its owner)",
         false,
         {{{kMain, kQuestion, kKept}, kAsked, std::nullopt, {kQuestion}},
          {{kKept, kMain, kQuestion}, kAsked, Restack{kQuestion, false}, {}},
          {{kMain, kKept, kQuestion}, kAsked, std::nullopt, {}}},
         false},
        {"a question under it raised where the sibling is ignored",
         true,
         {{{kOthers, kMain, kQuestion, kKept}, kAsked, std::nullopt, {kQuestion}},
          {{kOthers, kKept, kMain, kQuestion}, kAsked, std::nullopt, {}}},
         true},
        {"not in the stack yet", false, {{{kMain}, false, std::nullopt, {}}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StackKeeping keeping;
        keeping.siblingsIgnored = c.ignoredByName;
        int step = 0;
        for (const Step& s : c.steps) {
            SCOPED_TRACE(step++);
            const std::vector<std::uint32_t> since =
                s.question ? std::vector<std::uint32_t>{kQuestion} : std::vector<std::uint32_t>{};
            const StackMoves moves = NextStackMoves(keeping, s.stack, kKept, before, since);
            EXPECT_EQ(moves.raise, s.raise);
            ASSERT_EQ(moves.keep.has_value(), s.keep.has_value());
            if (moves.keep) {
                EXPECT_EQ(moves.keep->sibling, s.keep->sibling);
                EXPECT_EQ(moves.keep->above, s.keep->above);
            }
        }
        EXPECT_EQ(keeping.siblingsIgnored, c.ignoredAfter);
    }
    EXPECT_TRUE(IgnoresRestackSibling("Openbox"));
    EXPECT_FALSE(IgnoresRestackSibling("KWin"));
    EXPECT_FALSE(IgnoresRestackSibling("Metacity"));
    EXPECT_FALSE(IgnoresRestackSibling(""));
}

// The user's last input in a program is the newest time its windows carry, across the clock's wrap
// (every 49.7 days) too; a window mapped without activation carries 0, which is no input. The time
// goes with the request to the other program, which asks the window manager as an application
// with it; without one it asks as a pager does.
TEST(WindowForwardRules, TheUsersLastInputIsTheNewestTimeAcrossTheClocksWrap) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> times;
        std::optional<std::uint32_t> newest;
    };
    const Case cases[] = {
        {"none", {}, std::nullopt},
        {"no input", {0, 0}, std::nullopt},
        {"in any order", {5000, 9000, 7000}, 9000u},
        {"0 is no time", {0, 12}, 12u},
        {"past the wrap", {0xFFFFFF00u, 0x100u, 0xFFFFFFF0u}, 0x100u},
        {"before the wrap", {0x100u, 0x80000000u}, 0x80000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(NewestTime(c.times), c.newest);
        const ActivationRequest asked = ActivationFor(c.newest);
        EXPECT_EQ(asked.source, c.newest ? 1u : 2u);
        EXPECT_EQ(asked.time, c.newest.value_or(0));
    }
}

} // namespace
} // namespace ondara

#include "common/widgets/window_owner_rules.h"

#include <gtest/gtest.h>

namespace ondara {
namespace {

// A box or dialog belongs to the program's own window it is about, whichever window the window
// manager has made active: the modal dialog up (else its parent's window where nothing blocks
// that), else the main window; never a companion (guide, serving window, information window) nor
// a hidden window. A minimized owner comes back with it.
TEST(WindowOwnerRules, ABoxBelongsToTheProgramsOwnWindowNotToTheActiveOne) {
    using R = WindowRole;
    const auto main = [](bool active = false, bool minimized = false, bool blocked = false,
                         bool parent = false) {
        return OwnerFacts{R::Main, true, minimized, false, blocked, parent, active};
    };
    const auto companion = [](bool active) {
        return OwnerFacts{R::Companion, true, false, false, false, false, active};
    };
    const auto dialog = [](bool active = false, bool minimized = false) {
        return OwnerFacts{R::Other, true, minimized, true, false, false, active};
    };
    constexpr std::optional<std::size_t> kNone;
    struct Case {
        const char* what;
        std::vector<OwnerFacts> windows;
        std::optional<std::size_t> owner;
        std::vector<std::size_t> restore;
    };
    const Case cases[] = {
        {"the main window active", {main(true)}, 0u, {}},
        {"the serving window active", {main(), companion(true)}, 0u, {}},
        {"the information window active", {companion(false), main(), companion(true)}, 1u, {}},
        {"the guide active, the serving window shown", {companion(true), companion(false), main()}, 2u, {}},
        {"a dialog up, the serving window active",
         {main(false, false, true), dialog(), companion(true)},
         1u,
         {}},
        {"a dialog up and active", {main(false, false, true), dialog(true)}, 1u, {}},
        {"a dialog up, the box's parent the main window it blocks",
         {main(false, false, true, true), dialog(), companion(true)},
         1u,
         {}},
        {"the box's parent a window nothing blocks",
         {main(), OwnerFacts{R::Other, true, false, false, false, true, false}, companion(true)},
         1u,
         {}},
        {"the box's parent a companion",
         {OwnerFacts{R::Companion, true, false, false, false, true, true}, main()},
         1u,
         {}},
        {"the box's parent hidden",
         {main(), OwnerFacts{R::Other, false, false, false, false, true, false}},
         0u,
         {}},
        {"the main window minimized, the guide active", {main(false, true), companion(true)}, 0u, {0u}},
        {"the main window and its dialog minimized",
         {main(false, true, true), dialog(false, true), companion(true)},
         1u,
         {0u, 1u}},
        {"the main window hidden, the guide shown",
         {OwnerFacts{R::Main, false, false, false, false, false, false}, companion(true)},
         kNone,
         {}},
        {"no window shown yet", {}, kNone, {}},
        {"only companions", {companion(false), companion(true)}, kNone, {}},
        {"the information window active, the box's parent",
         {OwnerFacts{R::AboveMain, true, false, false, false, true, true}, main()},
         1u,
         {}},
        {"only the information window",
         {OwnerFacts{R::AboveMain, true, false, false, false, false, true}},
         kNone,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const OwnerChoice choice = OwnerOf(c.windows);
        EXPECT_EQ(choice.owner, c.owner);
        EXPECT_EQ(choice.restore, c.restore);
    }
}

// A box or dialog is its owner's transient for the window manager and for the toolkit, which then
// blocks the owner with it; the information window is the main window's (kept above it, blocked
// with it), and while it shows a box of the main window is its transient for the window manager,
// kept above it; a window of its own (a main window, the guide) is nobody's, only placed by the
// window it was asked from.
TEST(WindowOwnerRules, AWindowIsTiedToItsOwnerAsItsKindIs) {
    using R = WindowRole;
    const OwnerFacts main{R::Main, true, false, false, false, false, false};
    const OwnerFacts minimizedMain{R::Main, true, true, false, false, false, false};
    const OwnerFacts dialog{R::Other, true, false, true, false, false, true};
    const OwnerFacts guide{R::Companion, true, false, false, false, false, true};
    const OwnerFacts info{R::AboveMain, true, false, false, false, false, true};
    const OwnerFacts minimizedInfo{R::AboveMain, true, true, false, false, false, false};
    const OwnerFacts hiddenInfo{R::AboveMain, false, false, false, false, false, false};
    constexpr std::optional<std::size_t> kNone;
    struct Case {
        const char* what;
        ShownWindow shown;
        std::vector<OwnerFacts> windows;
        std::optional<std::size_t> transientFor;
        std::optional<std::size_t> blocks;
        std::optional<std::size_t> placedBy;
        std::vector<std::size_t> restore;
    };
    const Case cases[] = {
        {"a box, the information window active", {R::Other, false}, {info, main}, 0u, 1u, 1u, {}},
        {"a box, the information window shown", {R::Other, false}, {main, guide, info}, 2u, 0u, 0u, {}},
        {"a box, the information window minimized", {R::Other, false}, {minimizedInfo, main}, 1u, 1u, 1u, {}},
        {"a box, the information window hidden", {R::Other, false}, {hiddenInfo, main}, 1u, 1u, 1u, {}},
        {"a box, a dialog up", {R::Other, false}, {main, dialog, info}, 1u, 1u, 1u, {}},
        {"a box, the main window minimized", {R::Other, false}, {minimizedMain, guide}, 0u, 0u, 0u, {0u}},
        {"a box, no window shown", {R::Other, false}, {}, kNone, kNone, kNone, {}},
        {"the information window", {R::AboveMain, true}, {main, guide}, 0u, 0u, 0u, {}},
        {"the information window, a dialog up", {R::AboveMain, true}, {main, dialog}, 0u, 0u, 1u, {}},
        {"the information window, the main window hidden",
         {R::AboveMain, true},
         {OwnerFacts{R::Main, false, false, false, false, false, false}},
         kNone,
         kNone,
         kNone,
         {}},
        {"the guide, a dialog up", {R::Companion, true}, {main, dialog}, kNone, kNone, 1u, {}},
        {"the guide, the main window minimized", {R::Companion, true}, {minimizedMain}, kNone, kNone, 0u, {}},
        {"a plain window of no role", {R::Other, true}, {main}, kNone, kNone, 0u, {}},
        {"the serving window, a dialog", {R::Companion, false}, {main, dialog}, kNone, kNone, 1u, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WindowTies ties = TiesOf(c.shown, c.windows);
        EXPECT_EQ(ties.transientFor, c.transientFor);
        EXPECT_EQ(ties.blocks, c.blocks);
        EXPECT_EQ(ties.placedBy, c.placedBy);
        EXPECT_EQ(ties.restore, c.restore);
    }
}

// The user's move into a blocked window goes on to the modal window on top, unless the window
// manager already names another program's window active (a hand-over come late).
TEST(WindowOwnerRules, AMoveIntoABlockedWindowIsHandedOnWhileNoOtherProgramIsActive) {
    struct Case {
        const char* what;
        HandOverFacts facts;
        bool due;
    };
    const Case cases[] = {
        {"blocked, the program active", {true, true, false}, true},
        {"blocked, another program active since", {true, true, true}, false},
        {"not blocked", {false, true, false}, false},
        {"blocked, the modal window hidden", {true, false, false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(HandOverDue(c.facts), c.due);
    }
}

} // namespace
} // namespace ondara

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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const OwnerChoice choice = OwnerOf(c.windows);
        EXPECT_EQ(choice.owner, c.owner);
        EXPECT_EQ(choice.restore, c.restore);
    }
}

} // namespace
} // namespace ondara

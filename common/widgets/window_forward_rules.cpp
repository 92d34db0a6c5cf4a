#include "common/widgets/window_forward_rules.h"

#include <algorithm>
#include <utility>

namespace ondara {

std::optional<std::uint32_t> DesktopToShow(const WindowManagerFacts& manager) {
    if (!manager.desktop || !manager.shownDesktop || *manager.desktop == kAllDesktops ||
        *manager.desktop == *manager.shownDesktop) {
        return std::nullopt;
    }
    return manager.desktop;
}

WindowShowing ShowingOf(const WindowFacts& facts) {
    if (!facts.visible) {
        // Minimized as the window manager let it go: Qt keeps that state for its next map.
        return facts.minimized ? WindowShowing::HiddenMinimized : WindowShowing::Hidden;
    }
    // The window manager's word before Qt's: Qt learns of an unmap only as the program gets round
    // to it. Without WM_STATE the window manager has not taken the window on: its first map is
    // still to come.
    const WindowManagerFacts& manager = facts.manager;
    const bool managed = manager.wmState == kNormalState || manager.wmState == kIconicState;
    if (managed && (manager.wmState == kIconicState || DesktopToShow(manager))) {
        return WindowShowing::Away;
    }
    if (facts.minimized) {
        return WindowShowing::Minimized;
    }
    return facts.exposed ? WindowShowing::OnScreen : WindowShowing::Mapping;
}

bool ComesWithTheFocus(ForwardCause cause) {
    return cause != ForwardCause::NotTheUser;
}

AwayReturn AwayReturnOf(const WindowFacts& facts) {
    // Kept iconic and mapped (mutter, compositing): a map of the program's reaches no window
    // manager. Letting go a window in use would end it.
    const bool mappedIconic = facts.manager.wmState == kIconicState && facts.mapped.value_or(false);
    return mappedIconic && !facts.inUse ? AwayReturn::MappedAnew : AwayReturn::InPlace;
}

bool AsksForAttention(bool programActive) {
    // The user works in another program: the window asks to be looked at. In the program, the
    // user sees it come above the window they work in.
    return !programActive;
}

ForwardSteps StepsToBringForward(WindowShowing showing, bool withFocus, bool programActive, AwayReturn away) {
    ForwardSteps steps;
    if (!withFocus) {
        steps.quietly = true;
        steps.attention = AsksForAttention(programActive);
        switch (showing) {
        case WindowShowing::Hidden:
            steps.show = true;
            break;
        case WindowShowing::HiddenMinimized:
        case WindowShowing::Minimized:
            steps.restore = true;
            break;
        case WindowShowing::Mapping:
            return steps; // its map, still to come, shows it
        case WindowShowing::OnScreen:
            break;
        case WindowShowing::Away:
            if (away == AwayReturn::MappedAnew) {
                // Mapped anew it is shown where the user is, restored.
                steps.withdraw = true;
                steps.restore = true;
            } else {
                steps.restoreInPlace = true;
            }
            break;
        }
        // Above the program's windows: a window manager may put one it maps without activating it
        // beneath the active window; a raise it grants within the active application.
        steps.raise = true;
        return steps;
    }
    switch (showing) {
    case WindowShowing::Hidden:
        steps.show = true;
        break;
    case WindowShowing::HiddenMinimized:
    case WindowShowing::Minimized:
        // Mapped restored: mapped minimized and asked for at once, it stays minimized where the
        // window manager takes the minimized state only as it places the window (mutter).
        steps.restore = true;
        break;
    case WindowShowing::Mapping:
        break; // its map, still to come, stacks and activates it
    case WindowShowing::OnScreen:
        steps.raise = true;
        steps.activate = true;
        break;
    case WindowShowing::Away:
        steps.present = true;
        break;
    }
    return steps;
}

ForwardSteps StepsToBringForwardForTheOtherProgram(WindowShowing showing) {
    ForwardSteps steps;
    // No raise of its own: one the window manager refuses to activate stays where it is, not
    // above the window the user has clicked since.
    steps.present = true;
    switch (showing) {
    case WindowShowing::Hidden:
        steps.show = true;
        break;
    case WindowShowing::HiddenMinimized:
    case WindowShowing::Minimized:
        steps.restore = true;
        break;
    case WindowShowing::Mapping:
    case WindowShowing::OnScreen:
    case WindowShowing::Away:
        break;
    }
    return steps;
}

std::optional<Restack> RestackAbove(const std::vector<std::uint32_t>& stack, std::uint32_t window,
                                    const std::vector<std::uint32_t>& others) {
    const auto among = [&](std::uint32_t w) {
        return std::find(others.begin(), others.end(), w) != others.end();
    };
    const auto at = std::find(stack.begin(), stack.end(), window);
    if (at == stack.end()) {
        return std::nullopt;
    }
    auto highest = stack.end();
    for (auto above = at + 1; above != stack.end(); ++above) {
        if (among(*above)) {
            highest = above;
        }
    }
    if (highest == stack.end()) {
        return std::nullopt;
    }
    const auto next = std::find_if(highest + 1, stack.end(), [&](std::uint32_t w) { return !among(w); });
    if (next != stack.end()) {
        return Restack{*next, false};
    }
    return Restack{*highest, true};
}

bool IgnoresRestackSibling(std::string_view windowManager) {
    return windowManager == "Openbox";
}

StackMoves NextStackMoves(StackKeeping& keeping, const std::vector<std::uint32_t>& stack,
                          std::uint32_t window, const std::vector<std::uint32_t>& before,
                          const std::vector<std::uint32_t>& since) {
    StackMoves moves;
    const auto in = [](const std::vector<std::uint32_t>& windows, std::uint32_t w) {
        return std::find(windows.begin(), windows.end(), w) != windows.end();
    };
    const auto at = std::find(stack.begin(), stack.end(), window);
    const std::optional<Restack> asked = std::exchange(keeping.asked, std::nullopt);
    if (asked) {
        // The answer to a restack below a sibling: a window manager that takes none lowered the
        // window under all. A restack to the top tells nothing: every window manager takes it.
        const bool directlyBelow = at != stack.end() && at + 1 != stack.end() && *(at + 1) == asked->sibling;
        if (!asked->above && !directlyBelow && !stack.empty() && stack.front() == window &&
            (keeping.seen.empty() || keeping.seen.front() != window)) {
            keeping.siblingsIgnored = true;
        }
    } else if (stack == keeping.seen) {
        return moves;
    }
    keeping.seen = stack;
    if (at == stack.end()) {
        return moves;
    }
    for (auto under = stack.begin(); under < at; ++under) {
        if (in(since, *under)) {
            moves.raise.push_back(*under);
        }
    }
    // The stack given in answer is not asked about again, and the window manager may raise a
    // question's owner with it: the next look places the window. A question still to be taken on
    // comes above it as it is; asked now, the window could go over it.
    if (asked || !moves.raise.empty() ||
        std::any_of(since.begin(), since.end(), [&](std::uint32_t w) { return !in(stack, w); })) {
        return moves;
    }
    std::optional<Restack> keep = RestackAbove(stack, window, before);
    // Asked to go directly above the top, it goes there whatever the window manager makes of the
    // sibling; anywhere else a window manager that takes none would send it to the bottom or the top.
    const bool siblingMatters = keep && !(keep->above && keep->sibling == stack.back());
    if (siblingMatters && keeping.siblingsIgnored) {
        return moves;
    }
    moves.keep = keep;
    keeping.asked = keep;
    return moves;
}

ActivationRequest ActivationFor(std::optional<std::uint32_t> usersTime) {
    constexpr std::uint32_t kApplication = 1;
    constexpr std::uint32_t kPager = 2;
    if (usersTime && *usersTime != 0) {
        return {kApplication, *usersTime};
    }
    return {kPager, 0};
}

std::optional<std::uint32_t> NewestTime(const std::vector<std::uint32_t>& times) {
    std::optional<std::uint32_t> newest;
    for (const std::uint32_t time : times) {
        if (time != 0 && (!newest || static_cast<std::int32_t>(time - *newest) > 0)) {
            newest = time;
        }
    }
    return newest;
}

} // namespace ondara

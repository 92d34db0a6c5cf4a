#include "common/widgets/window_forward_rules.h"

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
        return WindowShowing::Hidden;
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

ForwardSteps StepsToBringForward(WindowShowing showing) {
    ForwardSteps steps;
    switch (showing) {
    case WindowShowing::Hidden:
        steps.show = true;
        break;
    case WindowShowing::Minimized:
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

} // namespace ondara

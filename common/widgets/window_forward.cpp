#include "common/widgets/window_forward.h"

#include "common/widgets/window_forward_rules.h"
#include "common/widgets/x11_properties.h"

#include <QWidget>
#include <QWindow>

namespace ondara {

namespace {

// EWMH: the request comes from a user's action on a pager or task bar, which a window manager
// grants where it would weigh an application's own against the user's input.
constexpr std::uint32_t kSourcePager = 2;
constexpr std::uint32_t kCurrentTime = 0;

WindowFacts FactsOf(const QWidget& window) {
    WindowFacts facts;
    facts.visible = window.isVisible();
    facts.minimized = window.isMinimized();
    // Exposed once its map event has been handled, no longer once it is unmapped.
    const QWindow* handle = window.windowHandle();
    facts.exposed = handle != nullptr && handle->isExposed();
    if (facts.visible && handle != nullptr) {
        const auto words = x11::ReadWords(
            {{handle, "WM_STATE"}, {handle, "_NET_WM_DESKTOP"}, {x11::kRoot, "_NET_CURRENT_DESKTOP"}});
        facts.manager.wmState = words[0];
        facts.manager.desktop = words[1];
        facts.manager.shownDesktop = words[2];
    }
    return facts;
}

} // namespace

void BringForward(QWidget& window) {
    const WindowFacts facts = FactsOf(window);
    const ForwardSteps steps = StepsToBringForward(ShowingOf(facts));
    if (steps.restore) {
        window.showNormal();
    } else if (steps.show) {
        window.show();
    }
    if (steps.raise) {
        window.raise();
    }
    if (steps.activate) {
        window.activateWindow();
    }
    if (steps.present) {
        if (const std::optional<std::uint32_t> desktop = DesktopToShow(facts.manager)) {
            x11::SendToWindowManager(x11::kRoot, "_NET_CURRENT_DESKTOP", {*desktop, kCurrentTime, 0, 0, 0});
        }
        x11::SendToWindowManager(window.windowHandle(), "_NET_ACTIVE_WINDOW",
                                 {kSourcePager, kCurrentTime, 0, 0, 0});
    }
}

} // namespace ondara

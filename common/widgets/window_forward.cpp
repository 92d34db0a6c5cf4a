#include "common/widgets/window_forward.h"

#include "common/widgets/x11_properties.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace ondara {

namespace {

// EWMH: a user time of 0 asks the window manager not to activate the window as it maps it.
constexpr std::uint32_t kNoActivation = 0;

// The window's platform window, where it has one (made as it was first shown).
const QWindow* MadeWindow(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    return handle != nullptr && handle->handle() != nullptr ? handle : nullptr;
}

struct Facts {
    WindowFacts window;
    std::optional<std::uint32_t> active; // the root window's _NET_ACTIVE_WINDOW
};

Facts FactsOf(const QWidget& window) {
    Facts facts;
    facts.window.visible = window.isVisible();
    facts.window.minimized = window.isMinimized();
    // Exposed once its map event has been handled, no longer once it is unmapped.
    const QWindow* handle = MadeWindow(window);
    facts.window.exposed = handle != nullptr && handle->isExposed();
    std::vector<x11::WordQuery> queries{{x11::kRoot, "_NET_ACTIVE_WINDOW"}};
    if (facts.window.visible && handle != nullptr) {
        queries.insert(
            queries.end(),
            {{handle, "WM_STATE"}, {handle, "_NET_WM_DESKTOP"}, {x11::kRoot, "_NET_CURRENT_DESKTOP"}});
    }
    const auto words = x11::ReadWords(queries);
    facts.active = words[0];
    if (words.size() > 1) {
        facts.window.manager.wmState = words[1];
        facts.window.manager.desktop = words[2];
        facts.window.manager.shownDesktop = words[3];
    }
    return facts;
}

// Whether the active window is one of the program's: the window manager's word where it tells,
// else Qt's.
bool ProgramActive(const std::optional<std::uint32_t>& active) {
    if (!active) {
        return QGuiApplication::focusWindow() != nullptr;
    }
    const QList<QWindow*> windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.begin(), windows.end(),
                       [&](const QWindow* w) { return w->handle() != nullptr && w->winId() == *active; });
}

} // namespace

void BringForward(QWidget& window, ForwardCause cause, std::optional<std::uint32_t> usersTime) {
    const Facts facts = FactsOf(window);
    const WindowShowing showing = ShowingOf(facts.window);
    const ForwardSteps steps =
        cause == ForwardCause::OtherProgramUserAction
            ? StepsToBringForwardForTheOtherProgram(showing)
            : StepsToBringForward(showing, ComesWithTheFocus(cause), ProgramActive(facts.active));
    // The program's own causes ask only for a window kept off the screen, as a pager does.
    const ActivationRequest activation =
        ActivationFor(cause == ForwardCause::OtherProgramUserAction ? usersTime : std::nullopt);
    if (steps.withdraw) {
        window.hide();
    }
    // Qt maps a window it shows with a user time of 0 with this attribute, else with the time of
    // the last event it had. It hands the attribute to the window only as it makes it.
    window.setAttribute(Qt::WA_ShowWithoutActivating, steps.quietly);
    if (QWindow* handle = window.windowHandle()) {
        handle->setProperty("_q_showWithoutActivating", steps.quietly);
    }
    if (steps.restore) {
        // Qt maps a window it no longer keeps minimized before its show sets the user time.
        if (const QWindow* made = MadeWindow(window); made != nullptr && steps.quietly) {
            x11::WriteUserTime(*made, kNoActivation);
        }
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
        if (const std::optional<std::uint32_t> desktop = DesktopToShow(facts.window.manager)) {
            x11::SendToWindowManager(x11::kRoot, "_NET_CURRENT_DESKTOP",
                                     {*desktop, activation.time, 0, 0, 0});
        }
        x11::SendToWindowManager(window.windowHandle(), "_NET_ACTIVE_WINDOW",
                                 {activation.source, activation.time, 0, 0, 0});
    }
    if (steps.attention) {
        const QWindow* made = MadeWindow(window);
        if (made == nullptr || !x11::SendWindowState(*made, "_NET_WM_STATE_DEMANDS_ATTENTION", true)) {
            QApplication::alert(&window);
        }
    }
}

} // namespace ondara

#include "common/widgets/window_forward.h"

#include "common/widgets/window_forward_rules.h"

#include <QWidget>
#include <QWindow>

namespace ondara {

namespace {

WindowShowing ShowingOf(const QWidget& window) {
    if (window.isMinimized()) {
        return WindowShowing::Minimized;
    }
    if (!window.isVisible()) {
        return WindowShowing::Hidden;
    }
    // Exposed once its map event has been handled, no longer once it is unmapped.
    const QWindow* handle = window.windowHandle();
    return handle != nullptr && handle->isExposed() ? WindowShowing::OnScreen : WindowShowing::Mapping;
}

} // namespace

void BringForward(QWidget& window) {
    const ForwardSteps steps = StepsToBringForward(ShowingOf(window));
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
}

} // namespace ondara

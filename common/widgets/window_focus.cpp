#include "common/widgets/window_focus.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace ondara {

namespace {

// The focus a window is to take once it is activated; kept on the window itself.
class PendingFocus final : public QObject {
public:
    static void Set(QWidget& window, QWidget& control, Qt::FocusReason reason) {
        PendingFocus* pending = Of(window);
        if (pending == nullptr) {
            pending = new PendingFocus(window);
        }
        pending->m_control = &control;
        pending->m_reason = reason;
    }

    static void Drop(QWidget& window) { delete Of(window); }

private:
    static PendingFocus* Of(const QWidget& window) {
        for (QObject* child : window.children()) {
            if (auto* pending = dynamic_cast<PendingFocus*>(child); pending != nullptr && !pending->m_done) {
                return pending;
            }
        }
        return nullptr;
    }

    // Qt's focus window, not its active one: a window activated while a menu was up is not made
    // the active one, and a window that stayed it gets no activation when it has the keyboard again.
    explicit PendingFocus(QWidget& window) : QObject(&window) {
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this, &window](QWindow* focus) {
            if (focus == nullptr || focus != window.windowHandle()) {
                return;
            }
            // The window has the keyboard: the focus asks nothing of the window manager.
            if (m_control && m_control->isEnabled() && m_control->isVisible()) {
                m_control->setFocus(m_reason);
            }
            // Done at once: a newer call makes a pending focus of its own.
            m_done = true;
            disconnect(qGuiApp, nullptr, this, nullptr);
            deleteLater();
        });
    }

    QPointer<QWidget> m_control;
    Qt::FocusReason m_reason = Qt::OtherFocusReason;
    bool m_done = false;
};

// Qt asks the window system to activate a window whose control takes the focus where the window
// is the application's active one without the keyboard: a popup of it has the keyboard, or the
// user has gone to another of the program's windows while the popup was up. On X11 that request
// goes to the window manager, which may grant it after the user's move, whatever the window
// manager says now: on a busy machine its _NET_ACTIVE_WINDOW still names the first window after
// the keyboard has moved, and names none between the old window's focus out and the new one's
// focus in. Elsewhere the window system activates at once, without a window manager to race.
bool FocusWouldActivate(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    return window.isActiveWindow() && handle != nullptr && handle->type() != Qt::Popup &&
           handle != QGuiApplication::focusWindow() &&
           QGuiApplication::applicationState() == Qt::ApplicationActive &&
           QGuiApplication::platformName() == QLatin1String("xcb");
}

} // namespace

void FocusWithinWindow(QWidget& control, Qt::FocusReason reason) {
    QWidget& window = *control.window();
    if (FocusWouldActivate(window)) {
        PendingFocus::Set(window, control, reason);
        return;
    }
    PendingFocus::Drop(window);
    control.setFocus(reason);
}

} // namespace ondara

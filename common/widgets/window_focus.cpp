#include "common/widgets/window_focus.h"

#include "common/widgets/x11_properties.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <cstdint>
#include <optional>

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
// is the application's active one without the keyboard. That asks for nothing new while the
// window manager has this window active (a popup of it holds the keyboard); where it has another
// one active, the user has gone there.
bool FocusWouldActivate(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    if (!window.isActiveWindow() || handle == nullptr || handle == QGuiApplication::focusWindow() ||
        QGuiApplication::applicationState() != Qt::ApplicationActive) {
        return false;
    }
    const std::optional<std::uint32_t> active = x11::ReadWords({{x11::kRoot, "_NET_ACTIVE_WINDOW"}}).front();
    return active && *active != 0 && *active != handle->winId();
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

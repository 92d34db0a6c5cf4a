#include "common/widgets/window_focus.h"

#include <QEvent>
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
        PendingFocus* pending = window.findChild<PendingFocus*>(QString(), Qt::FindDirectChildrenOnly);
        if (pending == nullptr) {
            pending = new PendingFocus(window);
        }
        pending->m_control = &control;
        pending->m_reason = reason;
    }

    static void Drop(QWidget& window) {
        delete window.findChild<PendingFocus*>(QString(), Qt::FindDirectChildrenOnly);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::WindowActivate) {
            // Activated: the window has the keyboard, so the focus asks nothing of the window system.
            if (m_control && m_control->isEnabled() && m_control->isVisible()) {
                m_control->setFocus(m_reason);
            }
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    explicit PendingFocus(QWidget& window) : QObject(&window) { window.installEventFilter(this); }

    QPointer<QWidget> m_control;
    Qt::FocusReason m_reason = Qt::OtherFocusReason;
};

// Qt asks the window system to activate a window whose control takes the focus where the window
// is the application's active one without the keyboard.
bool FocusWouldActivate(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    return window.isActiveWindow() && handle != nullptr && handle != QGuiApplication::focusWindow() &&
           QGuiApplication::applicationState() == Qt::ApplicationActive;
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

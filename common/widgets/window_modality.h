#pragma once

// Which window each box, dialog and window of the program belongs to, what a modal one blocks, and
// where the user's move into a window a modal one blocks goes: the rules (window_owner_rules.h)
// applied to the program's top-level windows as they are shown and activated. One filter, installed
// on the application, so that no window can miss it; the fit (window_fit.h) places a window by the
// owner the same rules give.

#include "common/widgets/window_owner_rules.h"
#include "common/widgets/x11_properties.h"

#include <QAbstractNativeEventFilter>
#include <QObject>

class QApplication;
class QWidget;

namespace ondara {

// The filter. Each window or dialog it sees shown belongs to the window the rules give (its
// transient for the window manager and for Qt), which a minimized owner is restored for; a modal
// one blocks only that window and that one's owners, never a window of its own (a main window, a
// companion), which belong to nobody for Qt and so stay usable whatever box is up. The window kept
// above the main window is the main window's: blocked with it, and under its boxes (their
// transient for the window manager while it shows); the window manager's close still closes it
// while it is blocked, which Qt would refuse. Whether a window is blocked is Qt's word (its own
// rule follows transient parents): the filter follows it, and never decides it. A blocked window
// that is activated (the user clicked it) hands the activation to the modal window on top, unless
// the window manager names another program's window active by then. Each program's composition
// root (and each test that shows windows) makes it right after its QApplication, beside the fit,
// and keeps it for the application's life.
class WindowModality final : public QObject, public QAbstractNativeEventFilter {
public:
    explicit WindowModality(QApplication& application);
    ~WindowModality() override;
    WindowModality(const WindowModality&) = delete;
    WindowModality& operator=(const WindowModality&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const x11::CloseRequests m_closeRequests;
};

// What the window is to boxes and dialogs that name no window of their own (Other when it states
// nothing). Before the first show of any box.
void SetWindowRole(QWidget& window, WindowRole role);

// A window or dialog of its own, not a menu, tooltip or other popup: the windows the filter and
// the fit follow.
bool IsTopLevelWindow(const QWidget& widget);

// The window `window`, shown now, is placed by: the window a box or dialog belongs to; for a window
// of its own, the one it was asked from. Nullptr where no window of the program shows.
QWidget* PlacingWindow(const QWidget& window);

} // namespace ondara

#include "common/widgets/window_owner.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

namespace ondara {

namespace {

// The connection where the window is an X11 window shown now; nullptr elsewhere.
xcb_connection_t* ShownX11Window(const QWindow& window) {
    // (The offscreen platform answers as X11 too, without a connection.)
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !window.isVisible()) {
        return nullptr;
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

void SetTransientFor(xcb_connection_t* connection, const QWindow& window, xcb_window_t owner) {
    const auto id = static_cast<xcb_window_t>(window.winId());
    if (owner != XCB_WINDOW_NONE) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW,
                            32, 1, &owner);
    } else {
        xcb_delete_property(connection, id, XCB_ATOM_WM_TRANSIENT_FOR);
    }
    xcb_flush(connection);
}

} // namespace

void TellWindowOwner(QWindow& window, const QWindow* owner) {
    if (xcb_connection_t* connection = ShownX11Window(window)) {
        SetTransientFor(connection, window,
                        owner != nullptr ? static_cast<xcb_window_t>(owner->winId())
                                         : xcb_window_t{XCB_WINDOW_NONE});
    }
}

void TellWindowOwnedByGroup(QWindow& window) {
    xcb_connection_t* connection = ShownX11Window(window);
    if (connection == nullptr) {
        return;
    }
    // The root window as the owner: the convention for "transient for the group" that window
    // managers follow (the window's group is the program's, set by Qt on every window).
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (screen != nullptr) {
        SetTransientFor(connection, window, screen->root);
    }
}

} // namespace ondara

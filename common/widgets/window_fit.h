#pragma once

// Every top-level window of both programs opens inside the screen it is on together with the frame
// the window manager adds, whatever the screen's size: one rule, installed on the application,
// sizes and places each top-level window from the screen when it is first shown, so that no
// window can miss it (the rules: window_fit_rules.h). A window only states what it wishes: its
// size (the one it gives itself with resize(), or else its size hint), where it goes
// (SetWindowPlacement) and whether its content scrolls (PutContentInScrollArea).

#include "common/widgets/window_modality.h"

#include <QMargins>
#include <QObject>
#include <QSize>

#include <memory>

class QApplication;
class QWidget;

namespace ondara {

enum class WindowPlacement {
    Kept,     // where the window system or the dialog's owner puts it, moved in where it sticks out
    Centred,  // in the middle of the primary screen's available area
    Beside,   // a window of its own (the guide): at the side of the screen away from the window it
              // was asked from, so both show
    OverOwner // centred over the window it belongs to (window_modality.h), or in the middle of
              // its screen when it belongs to none
};

// The one rule: fits each top-level window (a window or dialog, not a menu, tooltip or other
// popup) of the application the first time it is shown, and follows it from then on; a window is
// placed over or beside the window the owner rules give it (PlacingWindow). Which window it
// belongs to and what it blocks is the modality's (window_modality.h). Each program's composition
// root (and each test that shows windows) makes it right after its QApplication, beside the
// modality, and keeps it for the application's life. It remembers the frames the window manager
// gave the application's windows: a window not yet framed is planned with a frame at least as
// large, so that it opens inside the screen under a window manager whose frame is larger than the
// usual one (kwin keeps a dialog that opens as high as the screen at that height).
class ScreenFitRule final : public QObject {
public:
    explicit ScreenFitRule(QApplication& application);
    ~ScreenFitRule() override;
    ScreenFitRule(const ScreenFitRule&) = delete;
    ScreenFitRule& operator=(const ScreenFitRule&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The larger, side by side, of the frames seen so far; shared with each window's fit, which
    // adds the frame it sees and may outlive the rule.
    std::shared_ptr<QMargins> m_seenFrames = std::make_shared<QMargins>();
};

// Where the window goes when it is first shown (Kept when it states nothing). Before the first show.
void SetWindowPlacement(QWidget& window, WindowPlacement placement);

// For a window whose content can be too large for a small screen: its layout moves into a scroll
// area that fills the window, and the fit keeps the window at its content's smallest size
// (growing with it) as far as the room allows; below that the content scrolls. `buttonRow`, the
// layout or widget of that layout holding the window's bottom row of buttons, stays out of it:
// below the scroll area with the layout's margins, whole and in view at every size the window
// takes. Called once the window's layout is built, before the first show.
void PutContentInScrollArea(QWidget& window, QObject* buttonRow = nullptr);

// The size at which a window whose content scrolls shows content of `content` size whole, with
// its row of buttons below it.
QSize AroundScrollingContent(const QWidget& window, QSize content);

// The client size the window may take on its screen: the available area less its frame (the
// assumed one until the window manager has framed it).
QSize ScreenRoom(const QWidget& window);

// A shown window asks for a new size: it gets `wanted` within the room and stays inside its
// screen. Before the first show, the fit then takes `wanted` as the window's own size.
void ResizeWithinScreen(QWidget& window, QSize wanted);

} // namespace ondara

#include "common/widgets/window_modality.h"

#include "common/gui_thread_call.h"
#include "common/widgets/window_forward.h"
#include "common/widgets/x11_properties.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace ondara {

namespace {

// Where a window states its role, and where the filter keeps Qt's word on whether a window is
// blocked (Qt tells it only by the events it sends as that changes).
constexpr char kRoleProperty[] = "ondaraWindowRole";
constexpr char kBlockedProperty[] = "ondaraBlockedByModal";

WindowRole StatedRole(const QWidget& window) {
    const QVariant stated = window.property(kRoleProperty);
    return stated.isValid() ? static_cast<WindowRole>(stated.toInt()) : WindowRole::Other;
}

bool IsBlocked(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    return handle != nullptr && handle->property(kBlockedProperty).toBool();
}

// The window being shown as the rules see it.
ShownWindow ShownAs(const QWidget& window) {
    return {StatedRole(window), window.windowType() == Qt::Window};
}

// The program's shown windows (not `window` itself) and what the rules give `window` among them.
struct Ties {
    QWidget* transientFor = nullptr;
    bool blocksWithIt = false;
    QWidget* placedBy = nullptr;
    std::vector<QWidget*> restore;
};

Ties TiesNow(const QWidget& window) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == &window || (modal != nullptr && !modal->isVisible())) {
        modal = nullptr;
    }
    const QWidget* parent = window.parentWidget() != nullptr ? window.parentWidget()->window() : nullptr;
    std::vector<QWidget*> windows;
    std::vector<OwnerFacts> facts;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == &window || !IsTopLevelWindow(*top) || !top->isVisible()) {
            continue;
        }
        windows.push_back(top);
        OwnerFacts f;
        f.role = StatedRole(*top);
        f.shown = true;
        f.minimized = top->isMinimized();
        f.topModal = top == modal;
        f.blocked = IsBlocked(*top);
        f.parent = top == parent;
        f.active = top == QApplication::activeWindow();
        facts.push_back(f);
    }
    const WindowTies ties = TiesOf(ShownAs(window), facts);
    const auto at = [&](const std::optional<std::size_t>& i) { return i ? windows[*i] : nullptr; };
    Ties found{at(ties.transientFor), ties.blocksWithIt, at(ties.placedBy), {}};
    for (const std::size_t i : ties.restore) {
        found.restore.push_back(windows[i]);
    }
    return found;
}

// A modal window (exec) blocks the window it belongs to and that one's owners, as a dialog that
// disables its owner does, not every window of the program: the guide beside it stays usable. Qt
// makes it modal to the whole application unless told otherwise; told as it is shown, every time
// (exec sets its modality anew). One that belongs to no window keeps blocking them all.
void BlockOnlyOwner(QWidget& window) {
    QWindow* handle = window.windowHandle();
    if (!window.testAttribute(Qt::WA_ShowModal) || window.windowModality() != Qt::ApplicationModal ||
        handle == nullptr || handle->transientParent() == nullptr) {
        return;
    }
    window.setWindowModality(Qt::WindowModal);
    handle->setModality(Qt::WindowModal);
}

// The window being shown is tied to the window the rules give, before its map: a box or dialog is
// its owner's transient, for the window manager (kept above it) and for Qt (a modal one blocks
// it), its owner restored first where minimized so that the user sees it. A window of its own has
// no transient parent for Qt: one Qt took from its parent widget would have it blocked with that
// parent. The window kept above the main window is the main window's transient for the window
// manager alone: Qt writes no WM_TRANSIENT_FOR for a plain window (it deletes one as it shows it),
// so it is written once Qt has shown the window.
void Tie(QWidget& window) {
    const Ties ties = TiesNow(window);
    for (QWidget* minimized : ties.restore) {
        BringForward(*minimized, ForwardCause::NotTheUser);
    }
    QWindow* handle = window.windowHandle();
    if (handle == nullptr) {
        return;
    }
    if (ties.blocksWithIt) {
        if (handle->transientParent() != ties.transientFor->windowHandle()) {
            handle->setTransientParent(ties.transientFor->windowHandle());
        }
    } else if (handle->transientParent() != nullptr &&
               (window.windowType() == Qt::Window || StatedRole(window) != WindowRole::Other)) {
        handle->setTransientParent(nullptr);
    }
    BlockOnlyOwner(window);
    if (ties.transientFor != nullptr && !ties.blocksWithIt) {
        PostBehind(&window, [&window, owner = QPointer<QWidget>(ties.transientFor)] {
            const QWindow* shown = window.windowHandle();
            const QWindow* above = owner ? owner->windowHandle() : nullptr;
            if (window.isVisible() && shown != nullptr && shown->handle() != nullptr && above != nullptr &&
                above->handle() != nullptr) {
                x11::WriteTransientFor(*shown, *above);
            }
        });
    }
}

// Whether the window manager names a window active now that is not one of the program's.
bool OtherProgramActive() {
    const std::optional<std::uint32_t> active = x11::ReadWords({{x11::kRoot, "_NET_ACTIVE_WINDOW"}}).front();
    if (!active || *active == 0) {
        return false;
    }
    const QList<QWindow*> windows = QGuiApplication::topLevelWindows();
    return std::none_of(windows.begin(), windows.end(),
                        [&](const QWindow* w) { return w->handle() != nullptr && w->winId() == *active; });
}

// The user went to a window a modal one blocks (a click into it, its task bar entry): the window
// manager made it active, or Qt gave it the focus itself for the click (as it does for a window
// whose transient has the focus), but it takes no input. Qt hands such a focus on to the modal
// window only where that one is modal to the whole application. Here the window manager is asked
// to activate the modal window as a pager asks, for the user: the click's own time is older than
// the focus Qt gave the blocked window after it, and a window manager that weighs an application's
// request refuses it for that (metacity, mutter), or ignores one for the window it activated for
// the click itself (kwin). Only while no other program's window is active: a hand-over handled
// late never takes the focus from another program the user went to since.
void HandToBlockingModal(QWidget& window) {
    const QWidget* modal = QApplication::activeModalWidget();
    HandOverFacts facts;
    facts.blocked = IsBlocked(window);
    const QWindow* modalHandle = modal != nullptr && modal != &window ? modal->windowHandle() : nullptr;
    facts.modalShown = modalHandle != nullptr && modal->isVisible() && modalHandle->handle() != nullptr;
    if (!facts.blocked || !facts.modalShown) {
        return;
    }
    facts.otherProgramActive = OtherProgramActive();
    if (HandOverDue(facts)) {
        const ActivationRequest pager = ActivationFor(std::nullopt);
        x11::SendToWindowManager(modalHandle, "_NET_ACTIVE_WINDOW", {pager.source, pager.time, 0, 0, 0});
    }
}

} // namespace

WindowModality::WindowModality(QApplication& application) {
    application.installEventFilter(this);
}

WindowModality::~WindowModality() {
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->removeEventFilter(this);
    }
}

bool WindowModality::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::WindowBlocked:
    case QEvent::WindowUnblocked:
        // Sent to the window, then to its widget.
        if (watched->isWindowType()) {
            watched->setProperty(kBlockedProperty, event->type() == QEvent::WindowBlocked);
        }
        break;
    case QEvent::Show:
        // Before Qt maps the window: the window manager first sees it tied.
        if (watched->isWidgetType() && IsTopLevelWindow(*static_cast<QWidget*>(watched))) {
            Tie(*static_cast<QWidget*>(watched));
        }
        break;
    case QEvent::WindowActivate:
        if (watched->isWidgetType() && IsTopLevelWindow(*static_cast<QWidget*>(watched))) {
            HandToBlockingModal(*static_cast<QWidget*>(watched));
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void SetWindowRole(QWidget& window, WindowRole role) {
    window.setProperty(kRoleProperty, static_cast<int>(role));
}

bool IsTopLevelWindow(const QWidget& widget) {
    if (!widget.isWindow() || widget.testAttribute(Qt::WA_DontShowOnScreen)) {
        return false;
    }
    switch (widget.windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Tool:
        return true;
    default:
        return false;
    }
}

QWidget* PlacingWindow(const QWidget& window) {
    return TiesNow(window).placedBy;
}

} // namespace ondara

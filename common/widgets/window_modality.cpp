#include "common/widgets/window_modality.h"

#include "common/gui_thread_call.h"
#include "common/widgets/window_forward.h"
#include "common/widgets/x11_properties.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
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

// The program's shown top-level windows (not `except`), and the facts the rules take of them.
struct ShownWindows {
    std::vector<QWidget*> windows;
    std::vector<OwnerFacts> facts;

    QWidget* At(const std::optional<std::size_t>& i) const { return i ? windows[*i] : nullptr; }
};

ShownWindows ShownNow(const QWidget* except, const QWidget* parent) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == except || (modal != nullptr && !modal->isVisible())) {
        modal = nullptr;
    }
    ShownWindows shown;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == except || !IsTopLevelWindow(*top) || !top->isVisible()) {
            continue;
        }
        shown.windows.push_back(top);
        OwnerFacts f;
        f.role = StatedRole(*top);
        f.shown = true;
        f.minimized = top->isMinimized();
        f.topModal = top == modal;
        f.blocked = IsBlocked(*top);
        f.parent = top == parent;
        f.active = top == QApplication::activeWindow();
        shown.facts.push_back(f);
    }
    return shown;
}

// What the rules give `window` among the program's shown windows.
struct Ties {
    QWidget* transientFor = nullptr; // for the window manager
    QWidget* blocks = nullptr;       // for Qt
    QWidget* placedBy = nullptr;
    std::vector<QWidget*> restore;
};

Ties TiesNow(const QWidget& window) {
    const QWidget* parent = window.parentWidget() != nullptr ? window.parentWidget()->window() : nullptr;
    const ShownWindows shown = ShownNow(&window, parent);
    const WindowTies ties = TiesOf(ShownAs(window), shown.facts);
    Ties found{shown.At(ties.transientFor), shown.At(ties.blocks), shown.At(ties.placedBy), {}};
    for (const std::size_t i : ties.restore) {
        found.restore.push_back(shown.windows[i]);
    }
    return found;
}

// The window `window` is the transient of for the window manager (`at` its place among `shown`):
// the main window for the window kept above it; for a box or dialog, the window it belongs to, or
// the window kept above that one (WindowManagerOwnerOf); none for another.
QWidget* WindowManagerOwner(const QWidget& window, const ShownWindows& shown, std::size_t at) {
    if (shown.facts[at].role == WindowRole::AboveMain) {
        return TiesNow(window).transientFor;
    }
    const QWindow* handle = window.windowHandle();
    if (window.windowType() == Qt::Window || shown.facts[at].role != WindowRole::Other || handle == nullptr ||
        handle->transientParent() == nullptr) {
        return nullptr;
    }
    std::optional<std::size_t> owner;
    for (std::size_t i = 0; i < shown.windows.size(); ++i) {
        if (shown.windows[i]->windowHandle() == handle->transientParent()) {
            owner = i;
        }
    }
    return shown.At(WindowManagerOwnerOf(owner, shown.facts));
}

// Tells the window manager again which window each of the program's windows is the transient of,
// where that is not the one Qt wrote (WindowManagerOwner): as a window is shown, and as the window
// kept above the main window is shown, hidden, minimized or restored, the boxes of the main window
// going over it or back over the main window.
void RetieForTheWindowManager() {
    const ShownWindows shown = ShownNow(nullptr, nullptr);
    for (std::size_t i = 0; i < shown.windows.size(); ++i) {
        const QWidget* over = WindowManagerOwner(*shown.windows[i], shown, i);
        const QWindow* handle = shown.windows[i]->windowHandle();
        const QWindow* overHandle = over != nullptr ? over->windowHandle() : nullptr;
        if (overHandle == nullptr || overHandle->handle() == nullptr || handle->handle() == nullptr) {
            continue;
        }
        const std::optional<std::uint32_t> written = x11::ReadWords({{handle, "WM_TRANSIENT_FOR"}}).front();
        if (written != static_cast<std::uint32_t>(overHandle->winId())) {
            x11::WriteTransientFor(*handle, *overHandle);
        }
    }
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
// parent. Qt writes its transient parent as WM_TRANSIENT_FOR as it maps a box, and none for a plain
// window (it deletes one as it shows it, so the window kept above the main window has none): where
// the window manager's differs (a box of the main window is the transient of the window kept above
// it while that one shows), it is written once Qt has shown the window.
void Tie(QWidget& window) {
    const Ties ties = TiesNow(window);
    for (QWidget* minimized : ties.restore) {
        BringForward(*minimized, ForwardCause::NotTheUser);
    }
    QWindow* handle = window.windowHandle();
    if (handle == nullptr) {
        return;
    }
    if (ties.blocks != nullptr) {
        if (handle->transientParent() != ties.blocks->windowHandle()) {
            handle->setTransientParent(ties.blocks->windowHandle());
        }
    } else if (handle->transientParent() != nullptr &&
               (window.windowType() == Qt::Window || StatedRole(window) != WindowRole::Other)) {
        handle->setTransientParent(nullptr);
    }
    BlockOnlyOwner(window);
    if (ties.transientFor != nullptr) {
        PostBehind(&window, RetieForTheWindowManager);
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
    application.installNativeEventFilter(this);
}

WindowModality::~WindowModality() {
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->removeNativeEventFilter(this);
        application->removeEventFilter(this);
    }
}

bool WindowModality::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) {
    // The window kept above the main window closes with the window manager's close while a box
    // blocks it: Qt drops a blocked window's close request, but not its own close.
    if (const std::optional<std::uint32_t> id = m_closeRequests.WindowOf(eventType, message)) {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            const QWindow* handle = top->windowHandle();
            if (handle != nullptr && handle->handle() != nullptr && handle->winId() == *id &&
                StatedRole(*top) == WindowRole::AboveMain && IsBlocked(*top)) {
                PostBehind(top, [top] { top->close(); });
            }
        }
    }
    return false;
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
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        // As it goes or comes back: the boxes over it go over the main window, or back over it.
        if (watched->isWidgetType() && IsTopLevelWindow(*static_cast<QWidget*>(watched)) &&
            StatedRole(*static_cast<QWidget*>(watched)) == WindowRole::AboveMain) {
            RetieForTheWindowManager();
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

#include "common/widgets/window_forward.h"

#include "common/gui_thread_call.h"
#include "common/widgets/x11_properties.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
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

// Whether a shown window belongs to the window (WM_TRANSIENT_FOR): a dialog or box of it.
bool OthersBelongTo(const QWindow& window) {
    const QList<QWindow*> windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.begin(), windows.end(),
                       [&](const QWindow* w) { return w->isVisible() && w->transientParent() == &window; });
}

Facts FactsOf(const QWidget& window) {
    Facts facts;
    facts.window.visible = window.isVisible();
    facts.window.minimized = window.isMinimized();
    // Exposed once its map event has been handled, no longer once it is unmapped.
    const QWindow* handle = MadeWindow(window);
    facts.window.exposed = handle != nullptr && handle->isExposed();
    // A modal window runs a loop of its own (exec), which its hide ends.
    facts.window.inUse = window.isModal() || (handle != nullptr && OthersBelongTo(*handle));
    if (handle != nullptr) {
        facts.window.mapped = x11::Mapped(*handle);
    }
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

constexpr const char* kAttention = "_NET_WM_STATE_DEMANDS_ATTENTION";

// Whether the window is one of the program's questions (a message box): it waits for the user's
// answer, so no window of the program covers it, whenever it was shown.
bool IsQuestion(const QWindow& window) {
    const QWidgetList tops = QApplication::topLevelWidgets();
    return std::any_of(tops.begin(), tops.end(), [&](const QWidget* top) {
        return top->windowHandle() == &window && qobject_cast<const QMessageBox*>(top) != nullptr;
    });
}

// Kept on a window: checks it again, after the event is handled and once for a burst of them, as
// some properties change (on the window or the root) and as Qt's focus window changes.
class PropertyWatch : public QObject, public QAbstractNativeEventFilter {
public:
    template <typename Watch> static Watch& On(QWidget& window) {
        for (QObject* child : window.children()) {
            if (auto* watch = dynamic_cast<Watch*>(child)) {
                return *watch;
            }
        }
        return *new Watch(window);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) override {
        if (m_changes.Among(eventType, message)) {
            Queue();
        }
        return false;
    }

    void Queue() {
        if (!m_queued) {
            m_queued = true;
            // PostBehind: after the event being handled, once for a burst of them; dropped with the
            // window.
            PostBehind(this, [this] {
                m_queued = false;
                if (const QWindow* made = MadeWindow(m_window); made != nullptr && m_window.isVisible()) {
                    Check(*made);
                }
            });
        }
    }

protected:
    PropertyWatch(QWidget& window, const std::vector<const char*>& properties)
        : QObject(&window), m_window(window), m_changes(properties) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &PropertyWatch::Queue);
    }

    // The shown window, made.
    virtual void Check(const QWindow& made) = 0;

private:
    QWidget& m_window;
    const x11::PropertyChanges m_changes;
    bool m_queued = false;
};

// Kept on a window the program brings forward: drops the attention it asks for once the user is in
// the program. A window manager drops it only from the window it activates, not from the window a
// question of it belongs to, and marks a window it mapped without the focus itself. Its state
// changes, and so does the active window (on the root) as the user moves.
class AttentionKeeper final : public PropertyWatch {
public:
    explicit AttentionKeeper(QWidget& window)
        : PropertyWatch(window, {"_NET_WM_STATE", "_NET_ACTIVE_WINDOW"}) {}

private:
    void Check(const QWindow& made) override {
        if (!x11::HasWindowState(made, kAttention)) {
            return;
        }
        const std::optional<std::uint32_t> active = x11::ReadWords({{x11::kRoot, "_NET_ACTIVE_WINDOW"}})[0];
        if (!AsksForAttention(ProgramActive(active))) {
            x11::SendWindowState(made, kAttention, false);
        }
    }
};

// Kept on a window shown above the program's windows: puts it back above those that were shown
// before it whenever the window manager's stack has one of them above it, and raises a question
// that lies under it: one shown since, or a box the user has still to answer, shown before it.
class StackKeeper final : public PropertyWatch {
public:
    explicit StackKeeper(QWidget& window) : PropertyWatch(window, {"_NET_CLIENT_LIST_STACKING"}) {}

    // The program's windows shown now, the window itself not among them.
    void TakeTheShown(const QWidget& window) {
        m_below.clear();
        for (const QWindow* top : QGuiApplication::topLevelWindows()) {
            if (top->isVisible() && top->handle() != nullptr && top != window.windowHandle() &&
                !IsQuestion(*top)) {
                m_below.push_back(static_cast<std::uint32_t>(top->winId()));
            }
        }
        // A new look: what was learnt of the window manager stays.
        m_keeping.seen.clear();
        m_keeping.asked.reset();
        if (!m_keeping.siblingsIgnored) {
            m_keeping.siblingsIgnored = IgnoresRestackSibling(x11::WindowManagerName());
        }
    }

private:
    void Check(const QWindow& made) override {
        // Those still shown, and the questions shown since.
        std::vector<std::uint32_t> shown;
        std::vector<std::uint32_t> since;
        std::vector<QWindow*> sinceWindows;
        for (QWindow* top : QGuiApplication::topLevelWindows()) {
            if (!top->isVisible() || top->handle() == nullptr || top == &made) {
                continue;
            }
            const auto id = static_cast<std::uint32_t>(top->winId());
            if (std::find(m_below.begin(), m_below.end(), id) != m_below.end()) {
                shown.push_back(id);
            } else if (top->modality() != Qt::NonModal || IsQuestion(*top)) {
                since.push_back(id);
                sinceWindows.push_back(top);
            }
        }
        const StackMoves moves =
            NextStackMoves(m_keeping, x11::ReadList(x11::kRoot, "_NET_CLIENT_LIST_STACKING"),
                           static_cast<std::uint32_t>(made.winId()), shown, since);
        for (const std::uint32_t id : moves.raise) {
            for (QWindow* top : sinceWindows) {
                if (top->winId() == id) {
                    top->raise();
                }
            }
        }
        if (moves.keep) {
            x11::Restack(made, moves.keep->sibling, moves.keep->above);
        }
    }

    std::vector<std::uint32_t> m_below;
    StackKeeping m_keeping;
};

// Qt takes the window out of the minimized state as it was otherwise (maximized, full screen).
// Not through its setWindowState where the window manager keeps such a state: Qt 6.4 on X11 asks
// the window manager to drop it and then to set it again, and the window manager shows the window
// unmaximized in between (openbox may leave it so: a geometry the program asks for meanwhile
// lands on the unmaximized window). `mapped`: the window manager was asked to map the window.
void TakeAsRestored(QWidget& window, const QWindow* made, bool mapped) {
    const Qt::WindowStates restored = window.windowState() & ~Qt::WindowMinimized;
    if (made == nullptr || !window.isVisible() ||
        !(restored & (Qt::WindowMaximized | Qt::WindowFullScreen)) || !(mapped || x11::Map(*made))) {
        window.setWindowState(restored);
        return;
    }
    // The widget's state alone; its window's follows as the window manager tells it.
    window.overrideWindowState(restored);
}

} // namespace

void BringForward(QWidget& window, ForwardCause cause, std::optional<std::uint32_t> usersTime) {
    PropertyWatch::On<AttentionKeeper>(window);
    const Facts facts = FactsOf(window);
    const WindowShowing showing = ShowingOf(facts.window);
    const ForwardSteps steps =
        cause == ForwardCause::OtherProgramUserAction
            ? StepsToBringForwardForTheOtherProgram(showing)
            : StepsToBringForward(showing, ComesWithTheFocus(cause), ProgramActive(facts.active),
                                  AwayReturnOf(facts.window));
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
    if (steps.restoreInPlace) {
        const QWindow* made = MadeWindow(window);
        bool asked = false;
        if (made != nullptr) {
            // Where the window manager maps it anew the map does not activate it.
            x11::WriteUserTime(*made, kNoActivation);
            const WindowManagerFacts& manager = facts.window.manager;
            asked = x11::AskToRestore(*made, DesktopToShow(manager) ? manager.shownDesktop : std::nullopt);
        }
        // Qt takes the window for restored now, not once the window manager tells it later: the
        // restore Qt hears of is a show of the window, which would come while a box asked meanwhile
        // is up.
        TakeAsRestored(window, made, asked);
    }
    if (steps.restore) {
        // Qt maps a window it no longer keeps minimized before its show sets the user time: the
        // window manager would weigh the time of the window's last show against the user's input.
        if (const QWindow* made = MadeWindow(window)) {
            if (steps.quietly) {
                x11::WriteUserTime(*made, kNoActivation);
            } else if (const std::optional<std::uint32_t> latest = x11::LastUserTime()) {
                x11::WriteUserTime(*made, *latest);
            }
        }
        // Restored as it was: a maximized window stays maximized (showNormal would drop it).
        TakeAsRestored(window, MadeWindow(window), false);
        window.show();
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

void KeepAboveTheWindowsShownBefore(QWidget& window) {
    auto& keeper = PropertyWatch::On<StackKeeper>(window);
    keeper.TakeTheShown(window);
    keeper.Queue();
}

} // namespace ondara

// BringForward on a display with a window manager (the run's: openbox, or metacity, mutter or kwin,
// which prevent focus stealing), in this process's own application, for each way a window can stand as it is
// asked for: hidden, minimized, hidden while minimized, covered, on the desktop not shown, still
// mapping. Brought forward for the user's action, in the program or in another one, it comes with
// the focus; for something else it never takes the focus: the window the user works in keeps it,
// the program's own as another program's, and where that is another program's the window asks for
// the user's attention. Each case checks what the user sees: the window mapped, Normal and on the
// desktop shown, stacked above the program's own window, and which window is active and has the
// keyboard.

#include "common/prompt.h"
#include "common/widgets/message_box_prompt.h"
#include "common/widgets/window_fit.h"
#include "common/widgets/window_focus.h"
#include "common/widgets/window_forward.h"
#include "common/widgets/window_modality.h"
#include "tests/support/test_net.h"
#include "tests/x11/display_program.h"
#include "tests/x11/display_watch.h"
#include "tests/x11/x11_session.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>

namespace ondara {
namespace {

using test::WindowId;

constexpr int kWaitMs = 30000;
constexpr char kAttention[] = "_NET_WM_STATE_DEMANDS_ATTENTION";

// How the window stands as it is asked for.
enum class Kind { Hidden, Minimized, HiddenWhileMinimized, Covered, OnAnotherDesktop, StillMapping };

const char* NameOf(Kind kind) {
    switch (kind) {
    case Kind::Hidden:
        return "hidden";
    case Kind::Minimized:
        return "minimized";
    case Kind::HiddenWhileMinimized:
        return "hidden while minimized";
    case Kind::Covered:
        return "covered";
    case Kind::OnAnotherDesktop:
        return "on another desktop";
    case Kind::StillMapping:
        return "still mapping";
    }
    return "";
}

constexpr Kind kKinds[] = {Kind::Hidden,  Kind::Minimized,        Kind::HiddenWhileMinimized,
                           Kind::Covered, Kind::OnAnotherDesktop, Kind::StillMapping};

// Counts the button presses the program's widgets get.
class PressCount : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A press soon after another at the same place comes as a double click.
        const QEvent::Type type = event->type();
        count += type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ? 1 : 0;
        return QObject::eventFilter(watched, event);
    }
};

// Whose window is active as the window is asked for.
enum class Holder { AnotherProgram, TheProgram };

class BringForwardOnDisplay : public testing::Test {
protected:
    void SetUp() override {
        display =
            std::make_unique<test::XvfbDisplay>(test::DisplaySetup{1024, 768, test::WindowManager::OfTheRun});
        if (display->Name().empty()) {
            GTEST_SKIP() << display->Error();
        }
        ASSERT_EQ(display->Run({"xdotool", "set_num_desktops", "2"}).status, 0);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("DISPLAY", display->Name().c_str(), 1);
        app = std::make_unique<QApplication>(argc, argv);
        app->installEventFilter(&presses);
        watch = std::make_unique<test::DisplayWatch>(display->Name());
        ASSERT_TRUE(watch->Connected());
        ASSERT_TRUE(QTest::qWaitFor([&] { return Shown() == 0 && DesktopCount() == 2; }, kWaitMs));

        program = std::make_unique<QWidget>();
        program->setWindowTitle(QStringLiteral("The program's window"));
        program->setGeometry(100, 100, 500, 400);
        program->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(program.get(), kWaitMs));
        other = watch->MakeWindow("Another program's window");
        ASSERT_TRUE(QTest::qWaitFor([&] { return watch->Word(other, "WM_STATE") == 1u; }, kWaitMs));
    }

    void TearDown() override {
        if (display && HasFailure()) {
            display->ReportPictures(testing::UnitTest::GetInstance()->current_test_info()->name());
        }
    }

    std::optional<std::uint32_t> Shown() { return watch->Word(watch->Root(), "_NET_CURRENT_DESKTOP"); }
    std::optional<std::uint32_t> DesktopCount() {
        return watch->Word(watch->Root(), "_NET_NUMBER_OF_DESKTOPS");
    }
    WindowId Active() { return watch->Word(watch->Root(), "_NET_ACTIVE_WINDOW").value_or(0); }
    bool HasState(WindowId window, const std::string& state) {
        const std::vector<std::string> states = watch->States(window);
        return std::find(states.begin(), states.end(), state) != states.end();
    }
    // The position of the window in the window manager's stacking order, from the bottom; -1 where
    // it is not there.
    long StackPosition(WindowId window) {
        const std::vector<WindowId> order = display->StackingOrder();
        const auto at = std::find(order.begin(), order.end(), window);
        return at == order.end() ? -1 : static_cast<long>(at - order.begin());
    }
    // Mapped, Normal and on the desktop shown, as the window manager says, and shown, restored and
    // exposed as Qt heard it.
    bool ShownRestored(QWidget& window) {
        const WindowId id = window.winId();
        return watch->Viewable(id) && watch->Word(id, "WM_STATE") == 1u &&
               !HasState(id, "_NET_WM_STATE_HIDDEN") && watch->Word(id, "_NET_WM_DESKTOP") == Shown() &&
               window.isVisible() && !window.isMinimized() && window.windowHandle() != nullptr &&
               window.windowHandle()->isExposed();
    }
    // Gives a window the focus and clicks it, as a user does (the program's input is the newest);
    // waits until the window manager made it active and Qt has heard of it.
    void Activate(WindowId window) {
        ASSERT_TRUE(display->Focus(window));
        // xdotool waits for the window to be the active one, which it may be already: the window
        // manager has dealt with its request (granted at the time it reads it, with mutter and
        // metacity a user time of its own) before the click, whose time must be the newest.
        ASSERT_TRUE(display->WindowManagerCaughtUp());
        if (window == other) {
            UserClicksTheOtherProgram();
        } else {
            const int before = presses.count;
            // Clear of its controls, and of the window brought forward.
            ASSERT_TRUE(display->Click(window, QPoint(20, 380)));
            // Handled: the program's last input is the click.
            ASSERT_TRUE(QTest::qWaitFor([&] { return presses.count > before; }, kWaitMs));
        }
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return Active() == window && watch->InputFocus() == window; }, kWaitMs));
        const QWindow* focus = window == program->winId() ? program->windowHandle() : nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == focus; }, kWaitMs));
    }
    // Waits until this program has dealt with every event the server sent it so far: a ping goes
    // to it behind them, and its event loop answers it.
    void HeardAll() {
        const std::uint32_t ping = watch->SendPing(program->winId());
        ASSERT_TRUE(QTest::qWaitFor([&] { return watch->Answered(ping); }, kWaitMs)) << "no answer to a ping";
        QApplication::processEvents();
    }
    // Waits until the window manager and this program have dealt with all that was sent before.
    void CatchUp() {
        ASSERT_TRUE(display->WindowManagerCaughtUp());
        ASSERT_NO_FATAL_FAILURE(HeardAll());
        ASSERT_TRUE(display->WindowManagerCaughtUp());
        ASSERT_NO_FATAL_FAILURE(HeardAll());
    }
    std::string Describe(QWidget& window) {
        const WindowId id = window.winId();
        std::ostringstream out;
        out << "WM_STATE " << watch->Word(id, "WM_STATE").value_or(0) << ", viewable " << watch->Viewable(id)
            << ", desktop " << watch->Word(id, "_NET_WM_DESKTOP").value_or(99) << " (shown "
            << Shown().value_or(99) << "), states";
        for (const std::string& state : watch->States(id)) {
            out << " " << state;
        }
        out << "; active " << Active() << ", input focus " << watch->InputFocus() << " (ours " << id
            << ", the program's " << program->winId() << ", the other's " << other << ")"
            << "; stacking " << StackPosition(id) << " over the program's " << StackPosition(program->winId())
            << " and the other's " << StackPosition(other) << "; Qt: visible " << window.isVisible()
            << ", minimized " << window.isMinimized();
        return out.str();
    }

    // Makes `dialog` a row's parameters dialog of the program's window, placed over it, with one
    // entry: the entry.
    QLineEdit* MakeParametersDialog(QDialog& dialog) {
        dialog.setWindowTitle(QStringLiteral("Row parameters"));
        auto* entry = new QLineEdit(&dialog);
        entry->setGeometry(20, 20, 200, 30);
        dialog.resize(300, 200);
        SetWindowPlacement(dialog, WindowPlacement::OverOwner);
        return entry;
    }
    // Types "1234" into the entry of the dialog shown, as the user does; true once it holds them.
    bool TypeInto(QDialog& dialog, const QLineEdit& entry) {
        const WindowId id = dialog.winId();
        return QTest::qWaitFor([&] { return watch->Word(id, "WM_STATE") == 1u; }, kWaitMs) &&
               display->Type(id, "1234") && QTest::qWaitFor([&] { return entry.text() == "1234"; }, kWaitMs);
    }

    // Puts the window in the way it is to stand, shown first as the programs show one.
    void Prepare(QWidget& window, Kind kind) {
        if (kind == Kind::StillMapping) {
            return; // shown by the first of two calls in a row
        }
        window.show();
        const WindowId id = window.winId();
        ASSERT_TRUE(QTest::qWaitFor([&] { return ShownRestored(window); }, kWaitMs)) << Describe(window);
        switch (kind) {
        case Kind::Hidden:
            window.hide();
            ASSERT_TRUE(QTest::qWaitFor([&] { return watch->Withdrawn(id); }, kWaitMs));
            break;
        case Kind::Minimized:
        case Kind::HiddenWhileMinimized:
            ASSERT_EQ(display->Run({"xdotool", "windowminimize", std::to_string(id)}).status, 0);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return watch->Word(id, "WM_STATE") == 3u && window.isMinimized(); }, kWaitMs));
            if (kind == Kind::HiddenWhileMinimized) {
                window.hide();
                ASSERT_TRUE(QTest::qWaitFor([&] { return watch->Withdrawn(id); }, kWaitMs));
            }
            break;
        case Kind::OnAnotherDesktop:
            ASSERT_EQ(display->Run({"xdotool", "set_desktop_for_window", std::to_string(id), "1"}).status, 0);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return watch->Word(id, "_NET_WM_DESKTOP") == 1u && !watch->Viewable(id); }, kWaitMs));
            break;
        case Kind::Covered:
            // Under the program's own window, and the active one's once that is given the focus.
            ASSERT_NO_FATAL_FAILURE(Activate(program->winId()));
            break;
        case Kind::StillMapping:
            break;
        }
    }

    // Brings a window standing each way forward for `cause` while `active`'s window is active, and
    // checks what the user then sees.
    void CheckEachKind(ForwardCause cause, Holder active) {
        const WindowId activeWindow = active == Holder::TheProgram ? program->winId() : other;
        const Outcome outcome = cause != ForwardCause::NotTheUser ? Outcome::WithTheFocus
                                : active == Holder::TheProgram    ? Outcome::Quietly
                                                                  : Outcome::Attention;
        for (const Kind kind : kKinds) {
            SCOPED_TRACE(NameOf(kind));
            CheckKind(kind, cause, activeWindow, outcome);
        }
    }

    enum class Outcome {
        WithTheFocus,
        Attention,
        // Shown above the program's windows, the program's window the user works in keeping the
        // focus; no attention asked, the user is looking.
        Quietly,
        // Left minimized, asking for attention: a window manager that refuses the activation
        // leaves a window it keeps minimized so.
        AttentionMinimized,
    };

    // The user clicks the other program's window: the time the other program sends with its
    // request.
    std::uint32_t UserClicksTheOtherProgram() {
        const std::uint32_t before = watch->LastInputTime();
        EXPECT_TRUE(display->Click(other, QPoint(200, 150)));
        std::uint32_t time = before;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                time = watch->LastInputTime();
                return time != before;
            },
            kWaitMs));
        // Not caught up with the window manager here: the desktop counts it is asked for would
        // hand this program a server time newer than the click (a property change on the root),
        // which a program asked to come forward never has. The user time's change reaches the
        // window manager before anything this program sends from now on.
        return time;
    }

    // `newerClick`: the user clicks the other program's window again after the time its request
    // carries.
    void CheckKind(Kind kind, ForwardCause cause, WindowId activeWindow, Outcome outcome,
                   bool newerClick = false) {
        ASSERT_EQ(display->Run({"xdotool", "set_desktop", "0"}).status, 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Shown() == 0u; }, kWaitMs));
        const test::WindowManager manager = display->Manager();
        const bool gnomes =
            manager == test::WindowManager::Metacity || manager == test::WindowManager::Mutter;
        // Without a parent, as the serving window. mutter lets no dialog be minimized: the
        // minimized kinds bring a plain window of the program's there, as the main window.
        const bool minimizes = kind == Kind::Minimized || kind == Kind::HiddenWhileMinimized;
        const std::unique_ptr<QWidget> made = manager == test::WindowManager::Mutter && minimizes
                                                  ? std::make_unique<QWidget>(nullptr, Qt::Window)
                                                  : std::make_unique<QDialog>();
        QWidget& window = *made;
        window.setWindowTitle(QStringLiteral("Brought forward"));
        window.setGeometry(300, 250, 400, 300);
        ASSERT_NO_FATAL_FAILURE(Prepare(window, kind));
        ASSERT_NO_FATAL_FAILURE(Activate(activeWindow));
        // metacity and mutter keep a dialog of the program's group (Qt makes one without a parent
        // transient for the group) above the program's other windows: only another program's
        // covers it.
        const bool groupAbove = gnomes && dynamic_cast<QDialog*>(&window) != nullptr;
        if (kind == Kind::Covered && !(groupAbove && activeWindow == program->winId())) {
            ASSERT_LT(StackPosition(window.winId()), StackPosition(activeWindow)) << Describe(window);
            if (!groupAbove) {
                ASSERT_LT(StackPosition(window.winId()), StackPosition(program->winId())) << Describe(window);
            }
        }
        std::optional<std::uint32_t> usersTime;
        if (cause == ForwardCause::OtherProgramUserAction) {
            usersTime = watch->LastInputTime(); // the click that activated it
            if (newerClick) {
                UserClicksTheOtherProgram();
            }
        }

        watch->WatchFocus(window.winId());
        BringForward(window, cause, usersTime);
        if (kind == Kind::StillMapping) {
            BringForward(window, cause, usersTime);
        }
        const WindowId id = window.winId();
        const bool withFocus = outcome == Outcome::WithTheFocus;
        const bool minimized = outcome == Outcome::AttentionMinimized;
        const auto shown = [&] {
            return minimized ? watch->Word(id, "WM_STATE") == 3u && !watch->Viewable(id)
                             : ShownRestored(window);
        };
        const auto onTop = [&] {
            const std::vector<WindowId> order = display->ShownStackingOrder();
            return !order.empty() && order.back() == id;
        };
        // Asks for attention; metacity and mutter mark none for a window nothing covers, which the
        // user sees.
        const auto asks = [&] { return HasState(id, kAttention) || (gnomes && !minimized && onTop()); };
        // Refused for the user's newer click: left under the window clicked. Else above the
        // program's window; mutter stacks a plain window it maps without the focus under the
        // focused one, the program's too, as it places it: before the program's raise or after it.
        const bool placedByMutter =
            manager == test::WindowManager::Mutter && !groupAbove && outcome == Outcome::Quietly;
        const auto placed = [&] {
            return newerClick
                       ? StackPosition(id) < StackPosition(other)
                       : minimized || placedByMutter || StackPosition(id) > StackPosition(program->winId());
        };
        const bool brought = QTest::qWaitFor(
            [&] {
                return shown() &&
                       (withFocus ? Active() == id && watch->InputFocus() == id
                                  : outcome == Outcome::Quietly || asks()) &&
                       placed();
            },
            kWaitMs);
        ASSERT_TRUE(brought) << Describe(window);
        // Nothing late changes it: no activation held back, no focus handed on.
        ASSERT_NO_FATAL_FAILURE(CatchUp());
        EXPECT_TRUE(shown()) << Describe(window);
        EXPECT_TRUE(placed()) << Describe(window);
        if (withFocus) {
            EXPECT_EQ(Active(), id) << Describe(window);
            EXPECT_EQ(watch->InputFocus(), id) << Describe(window);
            EXPECT_TRUE(onTop()) << "not on top: " << Describe(window);
            EXPECT_TRUE(QTest::qWaitFor([&] { return window.isActiveWindow(); }, kWaitMs));
            EXPECT_GE(watch->FocusesTaken(), 1u);
        } else {
            EXPECT_EQ(Active(), activeWindow) << Describe(window);
            EXPECT_EQ(watch->InputFocus(), activeWindow) << Describe(window);
            if (outcome != Outcome::Quietly) {
                EXPECT_TRUE(asks()) << Describe(window);
            } else {
                // The user is in the program: no attention, not even one the window manager marked
                // itself on a window it mapped without the focus over the focused one.
                EXPECT_TRUE(QTest::qWaitFor([&] { return !HasState(id, kAttention); }, kWaitMs))
                    << Describe(window);
            }
            EXPECT_EQ(Shown(), 0u) << "the desktop shown changed: " << Describe(window);
            // Not even for a moment (Qt's own word follows the focus leaving late).
            EXPECT_EQ(watch->FocusesTaken(), 0u) << "it took the focus on the way";
        }
    }

    int argc = 1;
    char name[16] = "window_forward";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<test::XvfbDisplay> display;
    std::unique_ptr<QApplication> app;
    std::unique_ptr<test::DisplayWatch> watch;
    PressCount presses;
    std::unique_ptr<QWidget> program;
    WindowId other = 0;
};

// The other program's menu asks this one to bring its window to the top: the request carries the
// time of the user's click there, and the window comes with the focus wherever it stands, on a
// window manager that prevents focus stealing too (this program had no input).
TEST_F(BringForwardOnDisplay, TheUsersActionInAnotherProgramBringsTheWindowWithTheFocus) {
    CheckEachKind(ForwardCause::OtherProgramUserAction, Holder::AnotherProgram);
}

// The user clicked the other program again after the click that asked for the window, before the
// request reached the window manager: where the window manager weighs an activation against the
// user's input (metacity, as mutter and kwin), the newer click keeps the focus, and the window is
// shown asking for attention (one it keeps minimized stays so). The window on another desktop is
// left out: its desktop is shown before the window manager weighs the activation.
TEST_F(BringForwardOnDisplay, ANewerClickInTheOtherProgramKeepsTheFocusThere) {
    if (display->Manager() == test::WindowManager::Openbox) {
        GTEST_SKIP() << "openbox grants an application's activation whatever the user did since";
    }
    for (const Kind kind :
         {Kind::Hidden, Kind::Minimized, Kind::HiddenWhileMinimized, Kind::Covered, Kind::StillMapping}) {
        SCOPED_TRACE(NameOf(kind));
        CheckKind(kind, ForwardCause::OtherProgramUserAction, other,
                  kind == Kind::Minimized ? Outcome::AttentionMinimized : Outcome::Attention, true);
    }
}

// The user's own action in the program (its menu, the click before it): the program's input is
// the newest, and the window comes with the focus.
TEST_F(BringForwardOnDisplay, TheUsersActionInTheProgramBringsTheWindowWithTheFocus) {
    CheckEachKind(ForwardCause::UserAction, Holder::TheProgram);
}

TEST_F(BringForwardOnDisplay, SomethingElseShowsTheWindowWithoutTheFocusOfAnotherProgramAndAsksForAttention) {
    CheckEachKind(ForwardCause::NotTheUser, Holder::AnotherProgram);
}

TEST_F(BringForwardOnDisplay, SomethingElseShowsTheWindowAboveTheProgramsWithoutTakingItsFocus) {
    CheckEachKind(ForwardCause::NotTheUser, Holder::TheProgram);
}

// A box asked (by a request, a timer) while the main window is minimized and the user works in
// another program: the main window comes back without the focus, the box belongs to it and shows
// on the screen, and the guide beside it stays usable.
TEST_F(BringForwardOnDisplay, ABoxAskedWhileTheMainWindowIsMinimizedBringsItBackAndBlocksItNotTheGuide) {
    const ScreenFitRule fit(*app);
    const WindowModality modality(*app);
    SetWindowRole(*program, WindowRole::Main);
    QWidget guide(nullptr, Qt::Window);
    guide.setWindowTitle(QStringLiteral("The guide"));
    SetWindowRole(guide, WindowRole::Companion);
    guide.setGeometry(600, 100, 300, 300);
    guide.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&guide, kWaitMs));
    const WindowId main = program->winId();
    ASSERT_EQ(display->Run({"xdotool", "windowminimize", std::to_string(main)}).status, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch->Word(main, "WM_STATE") == 3u && program->isMinimized(); },
                                kWaitMs));
    ASSERT_NO_FATAL_FAILURE(Activate(other));

    const std::unique_ptr<QMessageBox> box =
        MakeMessageBox({"Ondara V2", "A question", PromptIcon::Question, PromptButtons::YesNo});
    bool seen = false;
    std::optional<std::uint32_t> owner;
    std::string described;
    QTimer::singleShot(0, box.get(), [&] {
        seen = QTest::qWaitFor(
            [&] {
                return box->isVisible() && watch->Viewable(box->winId()) && watch->Viewable(main) &&
                       watch->Word(main, "WM_STATE") == 1u;
            },
            kWaitMs);
        owner = watch->Word(box->winId(), "WM_TRANSIENT_FOR");
        described = Describe(*program);
        box->done(0);
    });
    box->exec();
    EXPECT_TRUE(seen) << "the box or the main window did not show: " << described;
    EXPECT_EQ(owner, static_cast<std::uint32_t>(main)) << "the box is not the main window's";
    EXPECT_EQ(box->windowModality(), Qt::WindowModal) << "the box blocked the guide too";
    EXPECT_FALSE(program->isMinimized());
}

// The minimized main window is asked forward by the other program's menu, but the user clicked
// there again since: the window manager refuses the activation and marks the main window as asking
// for attention (metacity, mutter, kwin; openbox grants it). A question (from a timer) then brings
// the main window back; the user goes to the question and answers it. Once the user is in the
// program none of its windows asks for attention any more, the main window the question belongs to
// neither: a window manager drops the attention only from the window it activates.
TEST_F(BringForwardOnDisplay, AQuestionThatBroughtTheMainWindowBackLeavesNoAttentionOnceTheUserIsThere) {
    const ScreenFitRule fit(*app);
    const WindowModality modality(*app);
    SetWindowRole(*program, WindowRole::Main);
    const WindowId main = program->winId();
    ASSERT_TRUE(display->Minimize(main));
    ASSERT_TRUE(QTest::qWaitFor([&] { return program->isMinimized(); }, kWaitMs));
    ASSERT_NO_FATAL_FAILURE(Activate(other));
    const std::uint32_t usersTime = watch->LastInputTime();
    UserClicksTheOtherProgram();
    BringForward(*program, ForwardCause::OtherProgramUserAction, usersTime);
    if (display->Manager() != test::WindowManager::Openbox) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return HasState(main, kAttention); }, kWaitMs))
            << "the window manager did not refuse the activation: " << Describe(*program);
    }

    const std::unique_ptr<QMessageBox> box =
        MakeMessageBox({"Ondara V2", "A question", PromptIcon::Question, PromptButtons::YesNo});
    bool seen = false;
    bool answered = false;
    bool mainQuiet = false;
    std::string described;
    QTimer::singleShot(0, box.get(), [&] {
        const WindowId question = box->winId();
        seen = QTest::qWaitFor(
            [&] { return watch->Viewable(question) && watch->Word(main, "WM_STATE") == 1u; }, kWaitMs);
        described = Describe(*program);
        // The user goes to the question (its task bar entry, a click): the main window it belongs
        // to no longer asks for attention either, while the question is up.
        answered = seen && display->Focus(question) &&
                   QTest::qWaitFor([&] { return Active() == question && box->isActiveWindow(); }, kWaitMs);
        mainQuiet = answered && QTest::qWaitFor([&] { return !HasState(main, kAttention); }, kWaitMs);
        described = Describe(*program);
        box->done(0);
    });
    box->exec();
    ASSERT_TRUE(seen) << "the question or the main window did not show: " << described;
    ASSERT_TRUE(answered) << "the question did not come active";
    EXPECT_TRUE(mainQuiet) << "the main window asks for attention while its question is active: "
                           << described;
    ASSERT_TRUE(QTest::qWaitFor([&] { return Active() == main; }, kWaitMs)) << Describe(*program);
    ASSERT_NO_FATAL_FAILURE(CatchUp());
    for (const QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && window->handle() != nullptr) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !HasState(window->winId(), kAttention); }, kWaitMs))
                << "still asking for attention: " << window->title().toStdString() << "; "
                << Describe(*program);
        }
    }
}

// The user types into a modal dialog of the main window (a row's parameters dialog, in its own
// loop), minimizes the main window (the dialog goes with it) and works in another program; a box
// from a timer then belongs to the dialog. The dialog and the main window come back without the
// focus, the box shows over the dialog, and after the box the dialog is still open, on the screen,
// with what the user typed: restoring it never let it go, which would have ended its loop as
// Cancel.
TEST_F(BringForwardOnDisplay, ABoxOverAMinimizedDialogLeavesTheDialogOpenWithItsEntries) {
    const ScreenFitRule fit(*app);
    const WindowModality modality(*app);
    SetWindowRole(*program, WindowRole::Main);
    const WindowId main = program->winId();
    QDialog dialog(program.get());
    QLineEdit* entry = MakeParametersDialog(dialog);

    bool typed = false;
    bool minimized = false;
    bool seen = false;
    bool openAfter = false;
    bool shownAfter = false;
    QString entriesAfter;
    std::string described;
    QTimer::singleShot(0, &dialog, [&] {
        const WindowId id = dialog.winId();
        typed = TypeInto(dialog, *entry);
        // kwin leaves a modal dialog on the screen as its main window is minimized, and lets the
        // dialog itself be minimized by nobody while the main window is shown: there the box comes
        // over the dialog on the screen.
        const bool dialogStays = display->Manager() == test::WindowManager::Kwin;
        minimized =
            typed && display->Minimize(main) &&
            QTest::qWaitFor([&] { return program->isMinimized() && dialog.isMinimized() != dialogStays; },
                            kWaitMs);
        if (!minimized) {
            described = Describe(dialog);
            dialog.reject();
            return;
        }
        Activate(other);
        const std::unique_ptr<QMessageBox> box =
            MakeMessageBox({"Ondara V2", "A question", PromptIcon::Question, PromptButtons::YesNo});
        QTimer::singleShot(0, box.get(), [&] {
            seen = QTest::qWaitFor(
                [&] {
                    return box->isVisible() && watch->Viewable(box->winId()) && watch->Viewable(id) &&
                           watch->Word(id, "WM_STATE") == 1u;
                },
                kWaitMs);
            described = Describe(dialog);
            box->done(0);
        });
        box->exec();
        openAfter = dialog.isVisible();
        entriesAfter = entry->text();
        shownAfter = QTest::qWaitFor(
            [&] { return watch->Viewable(id) && watch->Word(id, "WM_STATE") == 1u && !dialog.isMinimized(); },
            kWaitMs);
        // The user answers the dialog from its loop, if the loop still runs: one its hide ended
        // returns first, as Cancel.
        QTimer::singleShot(0, &dialog, [&] { dialog.accept(); });
    });
    const int result = dialog.exec();
    ASSERT_TRUE(typed) << "the entry did not take the keys";
    ASSERT_TRUE(minimized) << "the main window and its dialog were not minimized: " << described;
    EXPECT_TRUE(seen) << "the box or the dialog did not show: " << described;
    EXPECT_TRUE(openAfter) << "the box ended the dialog";
    EXPECT_EQ(entriesAfter, QStringLiteral("1234")) << "the entries were lost";
    EXPECT_TRUE(shownAfter) << "the dialog is off the screen after the box: " << Describe(dialog);
    EXPECT_EQ(result, QDialog::Accepted) << "the dialog's loop ended as Cancel before the user answered";
}

// The main window maximized, the user types into a row's parameters dialog and minimizes the
// program (kwin minimizes the main window with a modal dialog, and leaves the dialog up as its main
// window is minimized), and works in another program; the other program's Close then brings the
// main window forward and asks its question. Both come back, the main window still maximized, the
// dialog open with what the user typed.
TEST_F(BringForwardOnDisplay, AQuestionFromTheOtherProgramBringsAMaximizedMainWindowBackMaximized) {
    const ScreenFitRule fit(*app);
    const WindowModality modality(*app);
    SetWindowRole(*program, WindowRole::Main);
    const WindowId main = program->winId();
    const Qt::Orientations both = Qt::Horizontal | Qt::Vertical;
    program->showMaximized();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return display->Maximized(main) == both && program->isMaximized(); }, kWaitMs))
        << Describe(*program);
    QDialog dialog(program.get());
    QLineEdit* entry = MakeParametersDialog(dialog);

    bool minimized = false;
    bool seen = false;
    Qt::Orientations maximizedWithTheBox;
    bool maximizedInQt = false;
    QString entriesAfter;
    std::string described;
    QTimer::singleShot(0, &dialog, [&] {
        const WindowId id = dialog.winId();
        minimized = TypeInto(dialog, *entry) && display->Minimize(main) &&
                    QTest::qWaitFor([&] { return program->isMinimized(); }, kWaitMs);
        if (!minimized) {
            described = Describe(*program);
            dialog.reject();
            return;
        }
        Activate(other);
        watch->WatchSizes(main);
        // The other program's Close: the main window asked forward with the user's action, then
        // the question.
        BringForward(*program, ForwardCause::OtherProgramUserAction);
        const std::unique_ptr<QMessageBox> box =
            MakeMessageBox({"Ondara V2", "A question", PromptIcon::Question, PromptButtons::YesNo});
        QTimer::singleShot(0, box.get(), [&] {
            seen = QTest::qWaitFor(
                [&] {
                    return box->isVisible() && watch->Viewable(box->winId()) && watch->Viewable(main) &&
                           watch->Word(main, "WM_STATE") == 1u && watch->Word(id, "WM_STATE") == 1u &&
                           !program->isMinimized();
                },
                kWaitMs);
            CatchUp();
            maximizedWithTheBox = display->Maximized(main);
            maximizedInQt = program->isMaximized();
            described = Describe(*program);
            box->done(0);
        });
        box->exec();
        entriesAfter = entry->text();
        QTimer::singleShot(0, &dialog, [&] { dialog.accept(); });
    });
    const int result = dialog.exec();
    ASSERT_TRUE(minimized) << "the main window was not minimized: " << described;
    EXPECT_TRUE(seen) << "the box or the windows it belongs to did not show: " << described;
    EXPECT_EQ(maximizedWithTheBox, both) << "the main window came back unmaximized: " << described;
    EXPECT_TRUE(maximizedInQt) << "Qt holds the main window unmaximized: " << described;
    EXPECT_EQ(entriesAfter, QStringLiteral("1234")) << "the entries were lost";
    EXPECT_EQ(result, QDialog::Accepted) << "the dialog's loop ended as Cancel before the user answered";
    // And after the question too.
    ASSERT_NO_FATAL_FAILURE(CatchUp());
    EXPECT_EQ(display->Maximized(main), both) << Describe(*program);
    // Not even for a moment unmaximized on its way back: a geometry asked for meanwhile would keep
    // it so.
    const std::pair<int, int> maximizedSize(program->width(), program->height());
    for (const std::pair<int, int>& size : watch->SizesGiven()) {
        EXPECT_EQ(size, maximizedSize) << "the main window was shown unmaximized on its way back";
    }
}

// Where the window manager has got to with the user's move to the guide as the program gives the
// focus, and whether Qt has heard of it; or the user stays and the menu closes.
enum class Move { Done, NotReadYet, BetweenOutAndIn, None };

struct FocusCase {
    const char* what;
    Move move;
    bool qtHeard;
};

// Focus the program gives a control by itself (its start-up still going on) with a menu of its
// window up, after the user went to another of its windows, the guide: Qt keeps the first window
// as its active one while the menu is up, and a plain focus there would ask the window manager to
// activate that window. However far the window manager has got with the user's move (done; the
// guide given the keyboard but not read yet, so still naming the first window active; between
// the first window's focus out and the guide's focus in, naming none) and whether Qt has heard of
// it, the keyboard stays in the guide, and the control has the focus once the user comes back.
// Where the user stays, the control has it as the menu closes.
TEST_F(BringForwardOnDisplay, FocusTheProgramGivesAControlLeavesTheKeyboardWhereTheUserWent) {
    auto* first = new QLineEdit(program.get());
    auto* second = new QLineEdit(program.get());
    second->move(0, 40);
    first->show();
    second->show();
    const FocusCase cases[] = {
        {"the window manager done, Qt heard", Move::Done, true},
        {"the window manager done, Qt not yet", Move::Done, false},
        {"the window manager yet to read the move, Qt heard", Move::NotReadYet, true},
        {"the window manager yet to read the move, Qt not yet", Move::NotReadYet, false},
        {"the window manager between focus out and in, Qt heard", Move::BetweenOutAndIn, true},
        {"the window manager between focus out and in, Qt not yet", Move::BetweenOutAndIn, false},
        {"the user stays", Move::None, true},
    };
    for (const FocusCase& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget guide;
        guide.setWindowTitle(QStringLiteral("The program's other window"));
        guide.setGeometry(600, 100, 300, 300);
        guide.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&guide, kWaitMs));
        ASSERT_NO_FATAL_FAILURE(Activate(program->winId()));
        // Qt's focus window may be an old word that still holds (its focus events not read yet on
        // a busy machine); read late, a focus out of long ago makes Qt take the application for
        // left, which closes the menu.
        ASSERT_NO_FATAL_FAILURE(HeardAll());
        first->setFocus();
        QMenu menu(program.get());
        menu.addAction(QStringLiteral("An item"));
        menu.popup(program->mapToGlobal(QPoint(20, 20)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu, kWaitMs));
        const WindowId to = guide.winId();
        // Held as a busy machine holds it: it has given the guide the keyboard (the test does
        // that for it) and not yet read what that brought.
        std::unique_ptr<test::HeldProcess> windowManager;
        if (c.move == Move::Done) {
            ASSERT_TRUE(display->Focus(to));
            ASSERT_TRUE(test::Eventually([&] { return Active() == to; }, std::chrono::milliseconds(kWaitMs)));
        } else if (c.move != Move::None) {
            windowManager =
                std::make_unique<test::HeldProcess>(display->WindowManagerPid(), test::HoldAt::ItsEventLoop);
            ASSERT_TRUE(windowManager->Holds());
            ASSERT_EQ(display->Run({"xdotool", "windowfocus", "--sync", std::to_string(to)}).status, 0);
            if (c.move == Move::BetweenOutAndIn) {
                ASSERT_TRUE(watch->SetWord(watch->Root(), "_NET_ACTIVE_WINDOW", "WINDOW", 0));
            }
        }
        if (c.move != Move::None && c.qtHeard) {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return QGuiApplication::focusWindow() == guide.windowHandle(); }, kWaitMs));
        }
        FocusWithinWindow(*second);
        // What the program asked for reaches the window manager after what the move brought.
        ASSERT_NO_FATAL_FAILURE(HeardAll());
        if (windowManager) {
            windowManager->LetGo();
        }
        ASSERT_NO_FATAL_FAILURE(CatchUp());
        ASSERT_NO_FATAL_FAILURE(CatchUp());
        if (c.move == Move::None) {
            EXPECT_EQ(Active(), program->winId());
            menu.hide();
            EXPECT_TRUE(QTest::qWaitFor([&] { return second->hasFocus(); }, kWaitMs)) << "the focus was lost";
            continue;
        }
        EXPECT_EQ(Active(), to) << "the first window took the keyboard back";
        EXPECT_EQ(watch->InputFocus(), to);
        menu.hide();

        ASSERT_NO_FATAL_FAILURE(Activate(program->winId()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return second->hasFocus(); }, kWaitMs)) << "the focus was lost";
    }
}

} // namespace
} // namespace ondara

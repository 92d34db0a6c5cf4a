// The programs' windows on laptop-sized screens with a window manager that frames them: every
// window opens with its frame inside the screen, the main window's content scrolls to what lies
// below and stays there when Start and Stop are clicked, the question at the close opens over the
// main window, and the guide is a window of its own beside the main window and a modal dialog.

#include "main_program/core/context_file.h"
#include "tests/support/quiet_context.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"
#include "tests/x11/display_program.h"
#include "tests/x11/display_watch.h"
#include "tests/x11/insert_command.h"
#include "tests/x11/program_home.h"
#include "tests/x11/x11_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <unistd.h>
#include <vector>

namespace ondara {
namespace {

using namespace std::chrono_literals;
using test::DisplayProgram;
using test::kMainTitle;
using test::kToolTitle;
using test::WindowId;

constexpr char kGuideTitle[] = "Ondara V2 Vareveze - Help";
constexpr char kForewarningsTitle[] = "Ondara V2 Vareveze - Forewarnings";

struct Screen {
    int width;
    int height;
};

// What a window manager has framed: the frame's rectangle on the screen.
QRect FrameOf(const test::XvfbDisplay& display, WindowId id) {
    const QMargins frame = display.FrameExtents(id);
    const QRect client = display.ClientGeometry(id);
    return frame.isNull() || client.isEmpty() ? QRect() : client.marginsAdded(frame);
}

class WindowFit : public testing::Test {
protected:
    void Open(Screen screen) {
        // The main program binds fixed ports in its default context: as root, a network of its own.
        test::EnterPrivateNetwork();
        display = std::make_unique<test::XvfbDisplay>(
            test::DisplaySetup{screen.width, screen.height, test::WindowManager::OfTheRun});
        if (display->Name().empty()) {
            GTEST_SKIP() << display->Error();
        }
        screenRect = QRect(0, 0, screen.width, screen.height);
        test::AdoptOrphans();
        // Straight to the main window, without the wizard.
        home.Write(home.Profile(), "[Settings]\nRPCPort=" + std::to_string(test::FreePort()) +
                                       "\nStartingMode=1\nDebugLevel=1\nDebugFileName=" + home.Trace() +
                                       "\nODV2Path=" ONDARA_MAIN_PROGRAM_PATH "\n");
    }

    void TearDown() override {
        if (display && HasFailure()) {
            display->ReportPictures(testing::UnitTest::GetInstance()->current_test_info()->name());
        }
        watch.reset();
        programs.clear();
        if (display) {
            test::EndChildren(display->OwnPids());
        }
        display.reset();
    }

    // Starts the program and waits for its window; 0 when it did not show.
    WindowId StartAndWait(const std::string& path, const std::string& title,
                          const std::vector<std::string>& arguments = {}) {
        test::ProgramOptions options;
        options.environment = home.Environment("/usr/bin:/bin");
        programs.push_back(std::make_unique<DisplayProgram>(path, arguments, display->Name(), options));
        return display->WaitFor(title, {}, 120s).value_or(0);
    }

    // Where the screen shows the caption in the window, in window coordinates, looked for until the
    // bound; nullopt when it never showed whole inside the screen. What the screen shows, not the
    // window's own picture: a part of the window outside the screen is not seen.
    std::optional<QPoint> OnScreen(WindowId id, const QString& caption) {
        std::optional<QPoint> at;
        test::Eventually(
            [&] {
                const QImage image = display->CaptureShown(id);
                at = image.isNull() ? std::nullopt
                                    : test::FindText(image, caption, test::DefaultProgramFont());
                return at.has_value() && screenRect.contains(display->ClientGeometry(id).topLeft() + *at);
            },
            30s);
        return at;
    }

    // Pictures of the whole screen (windows drawn with an alpha channel show black there) and of
    // a window, for review, passed or not.
    void KeepScreen(const std::string& name, WindowId window = 0) const {
        const std::string folder = std::string(ONDARA_X11_PICTURES) + "/window-fit";
        std::filesystem::create_directories(folder);
        display->CaptureScreen().save(QString::fromStdString(folder + "/" + name + ".png"));
        if (window != 0) {
            display->Capture(window).save(QString::fromStdString(folder + "/" + name + "-window.png"));
        }
    }

    // Waits until the window manager has framed the window and the frame lies inside the screen.
    void ExpectFramedInside(WindowId id, const std::string& what) {
        QRect frame;
        const bool inside = test::Eventually(
            [&] {
                frame = FrameOf(*display, id);
                return !frame.isEmpty() && screenRect.contains(frame);
            },
            30s);
        EXPECT_TRUE(inside) << what << "'s frame " << frame.x() << "," << frame.y() << " " << frame.width()
                            << "x" << frame.height() << " is not inside the screen " << screenRect.width()
                            << "x" << screenRect.height();
    }

    // Where the caption shows in dark ink in the window, in window coordinates, after turning the
    // wheel over the window's bottom scroll bar (and the right one when `down`) until it does. The
    // bottom bar is turned right of the middle: the guide may cover the left half.
    std::optional<QPoint> ScrollUntilShown(WindowId id, const QString& caption, bool down = true) {
        std::optional<QPoint> at;
        test::Eventually(
            [&] {
                const QImage image = display->Capture(id);
                if (image.isNull()) {
                    return false;
                }
                at = test::FindText(image, caption, test::DefaultProgramFont());
                if (at) {
                    return true;
                }
                const QRect client = display->ClientGeometry(id);
                if (down) {
                    display->Wheel(id, QPoint(client.width() - 5, client.height() / 2), 5);
                }
                display->Wheel(id, QPoint(client.width() * 3 / 4, client.height() - 5), 5);
                return false;
            },
            60s);
        return at;
    }

    // Where the caption shows once the window is scrolled down to the end of its range: the caption
    // stays where it is while the wheel turns on. Each turn is behind the program (a ping answered)
    // before the window is looked at.
    std::optional<QPoint> ScrollToEnd(WindowId id, const QString& caption) {
        std::optional<QPoint> at = ScrollUntilShown(id, caption);
        if (!at) {
            return at;
        }
        test::DisplayWatch program(display->Name());
        int still = 0;
        test::Eventually(
            [&] {
                const QRect client = display->ClientGeometry(id);
                display->Wheel(id, QPoint(client.width() - 5, client.height() / 2), 5);
                if (!program.Ping(id, 60s)) {
                    return false;
                }
                const QImage image = display->Capture(id);
                const std::optional<QPoint> now =
                    image.isNull() ? std::nullopt
                                   : test::FindText(image, caption, test::DefaultProgramFont());
                still = now && now == at ? still + 1 : 0;
                at = now;
                return still >= 2;
            },
            60s);
        return still >= 2 ? at : std::nullopt;
    }

    // File Downloading, a modal dialog with a Help button, opened from the main window; the guide
    // opened first from the main window's menu where asked.
    void OpenDownloadDialog(bool guideFirst = false) {
        ASSERT_NO_FATAL_FAILURE(StartMainWindow());
        if (guideFirst) {
            ASSERT_TRUE(display->OpenMenu(mainWindow, "alt+h"));
            ASSERT_TRUE(display->KeysHere({"Return"}));
            openGuide = display->WaitFor(kGuideTitle).value_or(0);
            ASSERT_NE(openGuide, 0u);
            // Activated as the window manager maps it: the chord for the main window comes after.
            ASSERT_TRUE(test::Eventually([&] { return display->ActiveWindow() == openGuide; }, 30s));
        }
        const std::set<WindowId> before = display->TitledWindows();
        ASSERT_TRUE(display->Keys(mainWindow, {"alt+d"}));
        downloading = display->WaitNewWindow(before).value_or(0);
        ASSERT_NE(downloading, 0u) << "no File Downloading dialog";
        std::optional<QPoint> found;
        test::Eventually(
            [&] {
                // The window's own picture; under the guide, what the screen shows.
                for (const QImage& image :
                     {display->Capture(downloading), display->CaptureShown(downloading)}) {
                    found =
                        test::FindText(image, QStringLiteral("Help"), test::DialogFont(),
                                       QRect(0, image.height() * 3 / 4, image.width(), image.height() / 4));
                    if (found) {
                        return true;
                    }
                }
                return false;
            },
            60s);
        ASSERT_TRUE(found.has_value()) << "no Help button";
        helpButton = *found;
        // It sees the windows made from now on.
        watch = std::make_unique<test::DisplayWatch>(display->Name());
        ASSERT_TRUE(watch->Connected()) << "no connection of the test's own to the display";
    }

    void StartMainWindow() {
        Open({1366, 768});
        mainWindow = StartAndWait(ONDARA_MAIN_PROGRAM_PATH, kMainTitle);
        ASSERT_NE(mainWindow, 0u);
    }

    // Asks for the guide and holds, as a busy machine would: the window manager from the moment
    // the guide's window is made until the program has answered a ping (back in its event loop, it
    // has asked for the map), then the program from then on; the window manager then maps the
    // guide. (Another window made first lets the window manager go on, and the next one holds it
    // again.) Returns the guide, mapped by the window manager, its program held in `program`.
    WindowId AskForTheGuideHoldingItsProgram(const std::function<bool()>& ask,
                                             std::unique_ptr<test::HeldProcess>& program) {
        watch->HoldAtNextWindow(display->WindowManagerPid(), 120s);
        if (!ask()) {
            ADD_FAILURE() << "the guide could not be asked for";
            return 0;
        }
        while (true) {
            const std::optional<WindowId> made = watch->NextWindow(120s);
            if (!made) {
                ADD_FAILURE() << "no guide";
                return 0;
            }
            test::HeldProcess windowManager(display->WindowManagerPid(), test::HoldAt::ItsEventLoop);
            if (!windowManager.Holds() || !watch->Ping(*made, 60s)) {
                ADD_FAILURE() << "the window manager could not be held or the program did not answer";
                return 0;
            }
            if (watch->TitleOf(*made) == kGuideTitle) {
                const auto pid = static_cast<pid_t>(watch->ProcessOf(*made));
                program = std::make_unique<test::HeldProcess>(pid);
                windowManager.LetGo();
                // A ping answered between the window's making and its map request (a busy machine)
                // holds the program before it asked: it goes on a moment and is held again.
                for (int tries = 0; program->Holds() && tries < 10; ++tries) {
                    if (test::Eventually([&] { return display->WmState(*made).has_value(); }, 5s)) {
                        return *made;
                    }
                    program->LetGo();
                    if (!watch->Ping(*made, 60s)) {
                        break;
                    }
                    program = std::make_unique<test::HeldProcess>(pid);
                }
                ADD_FAILURE() << "the program could not be held with the guide's map asked for";
                return 0;
            }
            windowManager.LetGo();
            watch->HoldAtNextWindow(display->WindowManagerPid(), 120s);
        }
    }

    bool Above(WindowId upper, WindowId lower) const { return display->Above(upper, lower); }

    // A point of the window, in its coordinates, that `cover`'s frame leaves free, clear of the
    // band around it where mutter and kwin take a click for a resize of `cover`.
    std::optional<QPoint> Uncovered(WindowId window, WindowId cover) const {
        constexpr int kResizeBand = 20;
        const QRect area = display->ClientGeometry(window);
        const QRect covered =
            FrameOf(*display, cover).adjusted(-kResizeBand, -kResizeBand, kResizeBand, kResizeBand);
        for (int y = 5; y < area.height(); y += 10) {
            for (int x = 5; x < area.width(); x += 10) {
                if (!covered.contains(area.topLeft() + QPoint(x, y))) {
                    return QPoint(x, y);
                }
            }
        }
        return std::nullopt;
    }

    // What the guide's program and then the window manager had to deal with is behind them: the
    // program has answered a ping sent after it, and the window manager what came from it.
    bool Settled(WindowId guide) { return watch->Ping(guide, 60s) && display->WindowManagerCaughtUp(); }

    std::unique_ptr<test::XvfbDisplay> display;
    QRect screenRect;
    test::ProgramHome home;
    std::vector<std::unique_ptr<DisplayProgram>> programs;
    // The main window, File Downloading and its Help button; the test's own connection.
    WindowId mainWindow = 0;
    WindowId downloading = 0;
    QPoint helpButton;
    // The guide opened before the dialog; 0 when it was not.
    WindowId openGuide = 0;
    std::unique_ptr<test::DisplayWatch> watch;
};

class MainWindowFit : public WindowFit, public testing::WithParamInterface<Screen> {
protected:
    // A context whose first receiver row absorbs what its first two sender rows send it on loopback.
    std::string TwoRowsContext() {
        auto image = test::QuietContext();
        const int port = test::FreePort();
        test::LoopbackUdpTraffic(*image, port);
        test::LoopbackUdpRow(image->SenderCnx[1], false, port);
        test::PacketsGenerator(image->SenderCnx[1], 200, 10);
        const std::string path = home.File("two-rows.ctx");
        EXPECT_TRUE(SaveContextFile(path, *image));
        home.Own(path);
        return path;
    }

    // The next tab, as the keyboard reaches it: Ctrl+Tab from wherever the focus is (the main Start
    // button takes it at each change of tab); `shows` says the page is there. A key lost before the
    // window had the keyboard is sent again, only once the program has dealt with the last one (a
    // ping answered) and drawn what it did: a key repeated sooner passes the page by on a busy
    // machine.
    void NextTab(WindowId id, const QString& shows) {
        if (!watch) {
            watch = std::make_unique<test::DisplayWatch>(display->Name());
            ASSERT_TRUE(watch->Connected()) << "no connection of the test's own to the display";
        }
        const auto showing = [&] {
            const QImage image = display->CaptureShown(id);
            return !image.isNull() && test::FindText(image, shows, test::DefaultProgramFont()).has_value();
        };
        ASSERT_TRUE(test::Eventually(
            [&] {
                return display->Keys(id, {"ctrl+Tab"}) && watch->Ping(id, 60s) &&
                       test::Eventually(showing, 30s);
            },
            180s))
            << "no page showing \"" << shows.toStdString() << "\"";
    }

    // On the sender statistics of the smaller screen, turning the wheel over the rows.
    void ExpectRowsScrollBesideTheirButtons(WindowId main);
};

struct TabCheck {
    const char* shows; // a caption only this tab's page shows
    // What must show without any scrolling: the page's Start/Stop buttons and, where the screen
    // has room for the whole window, the page's last row and right edge.
    std::vector<const char*> buttons;
    std::vector<const char*> whole;
};

// In the order Ctrl+Tab reaches them from the sender statistics, which a start with rows shows.
const TabCheck kTabs[] = {
    {"Tx Throughput",
     {"Stop #01", "Stop #02", "Stop All"},
     {"Connection #16", "Jitter", "Export is disabled"}},
    {"Remote IP Address or Host Name", {"Stop Receiving"}, {"Connection #16", "Export is disabled"}},
    {"User-defined scale:", {}, {"10 Gb/s", "Help"}},
    {"Traffic Generator", {}, {"Connection #16", "Parameters #16"}},
};

// Started with two sender rows and the receiver running: on a 1366x768 laptop every tab shows whole
// with the status band, its Start/Stop buttons and the main Stop button, nothing to scroll; on a
// 1024x600 netbook every tab shows its Stop buttons and the main one without any scrolling, and
// only the rows scroll.
TEST_P(MainWindowFit, EveryTabShowsItsStartAndStopButtonsAndTheBandWithoutScrolling) {
    Open(GetParam());
    const bool laptop = GetParam().height >= 768;
    const std::string context = TwoRowsContext();
    const WindowId main = StartAndWait(ONDARA_MAIN_PROGRAM_PATH, std::string(kMainTitle) + " - " + context,
                                       {"-CONTEXT:" + context, "-R", "-S01", "-S02"});
    ASSERT_NE(main, 0u);
    ExpectFramedInside(main, "the main window");
    const std::string size = std::to_string(GetParam().width);

    for (std::size_t tab = 0; tab < std::size(kTabs); ++tab) {
        const TabCheck& check = kTabs[tab];
        SCOPED_TRACE(check.shows);
        if (tab > 0) {
            ASSERT_NO_FATAL_FAILURE(NextTab(main, QString::fromUtf8(check.shows)));
        }
        std::vector<const char*> shown = check.buttons;
        // The main Stop button ("Stop Sender\nand Receiver") and the band's totals.
        shown.push_back("Stop Sender");
        shown.push_back("Total Receiving Throughput");
        if (laptop) {
            shown.insert(shown.end(), check.whole.begin(), check.whole.end());
        }
        for (const char* caption : shown) {
            EXPECT_TRUE(OnScreen(main, QString::fromUtf8(caption)).has_value())
                << "\"" << caption << "\" does not show without scrolling";
        }
        KeepScreen("main-window-" + size + "-tab" + std::to_string(tab), main);
    }
    if (!laptop) {
        ASSERT_NO_FATAL_FAILURE(ExpectRowsScrollBesideTheirButtons(main));
    }

    // A click that stops everything leaves every view where it is: the Start button it enables
    // shows without scrolling (dark ink: enabled).
    const std::optional<QPoint> stop = OnScreen(main, QStringLiteral("Stop Sender"));
    ASSERT_TRUE(stop.has_value());
    ASSERT_TRUE(display->Click(main, *stop));
    EXPECT_TRUE(OnScreen(main, QStringLiteral("Start Sender")).has_value())
        << "\"Start Sender\" left the view";
    KeepScreen("main-window-" + size + "-stopped", main);
    ExpectFramedInside(main, "the main window after the click");

    // A smaller size, as a user dragging the frame asks for it, is taken down to the smallest size,
    // which keeps the main buttons in view (the band is greyed while nothing runs).
    const QSize before = display->ClientGeometry(main).size();
    const QSize smaller(GetParam().width * 2 / 3, GetParam().height * 2 / 3);
    ASSERT_TRUE(display->ResizeWindow(main, smaller));
    EXPECT_TRUE(test::Eventually(
        [&] {
            const QSize now = display->ClientGeometry(main).size();
            return now.width() < before.width() && now.height() < before.height() &&
                   now.height() <= std::max(smaller.height(), before.height() * 3 / 4);
        },
        30s))
        << display->ClientGeometry(main).width() << "x" << display->ClientGeometry(main).height();
    EXPECT_TRUE(OnScreen(main, QStringLiteral("Start Sender")).has_value()) << "at the smaller size";
    KeepScreen("main-window-" + size + "-smaller", main);
}

void MainWindowFit::ExpectRowsScrollBesideTheirButtons(WindowId main) {
    // Back on the sender statistics: the rows scroll down to the last one under the wheel, and the
    // Stop buttons beside and below them stay where they were.
    ASSERT_NO_FATAL_FAILURE(NextTab(main, QString::fromUtf8(kTabs[0].shows)));
    const std::optional<QPoint> first = OnScreen(main, QStringLiteral("Connection #01"));
    ASSERT_TRUE(first.has_value());
    // The pointer goes over the rows first, as the user's does to turn the wheel there: the buttons
    // are seen as it leaves them, not with its picture over a caption (mutter puts the pointer
    // at the screen's bottom right as it starts, over the main Stop button of a netbook's screen).
    ASSERT_TRUE(display->MoveMouse(main, *first + QPoint(0, 40)));
    const std::optional<QPoint> stopAll = OnScreen(main, QStringLiteral("Stop All"));
    const std::optional<QPoint> mainStop = OnScreen(main, QStringLiteral("Stop Sender"));
    ASSERT_TRUE(stopAll && mainStop);
    std::optional<QPoint> last;
    const bool scrolled = test::Eventually(
        [&] {
            display->Wheel(main, *first + QPoint(0, 40), 3);
            const QImage image = display->CaptureShown(main);
            last = test::FindText(image, QStringLiteral("Connection #16"), test::DefaultProgramFont());
            return last.has_value() && screenRect.contains(display->ClientGeometry(main).topLeft() + *last);
        },
        60s);
    EXPECT_TRUE(scrolled) << "the rows did not scroll to the last one";
    EXPECT_EQ(OnScreen(main, QStringLiteral("Stop All")), stopAll);
    EXPECT_EQ(OnScreen(main, QStringLiteral("Stop Sender")), mainStop);
    const std::string size = std::to_string(GetParam().width);
    KeepScreen("main-window-" + size + "-rows-scrolled", main);
}

INSTANTIATE_TEST_SUITE_P(LaptopScreens, MainWindowFit, testing::Values(Screen{1366, 768}, Screen{1024, 600}),
                         [](const testing::TestParamInfo<Screen>& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

// The other windows that size themselves from the screen, on the smallest screen.
TEST_F(WindowFit, TheToolTheGuideTheFileDialogTheForewarningsAndTheRowParametersFitASmallScreen) {
    Open({1024, 600});
    const WindowId tool = StartAndWait(ONDARA_AUTOMATION_PATH, kToolTitle);
    ASSERT_NE(tool, 0u);
    ExpectFramedInside(tool, "the Automation Tool");

    const WindowId main = StartAndWait(ONDARA_MAIN_PROGRAM_PATH, kMainTitle);
    ASSERT_NE(main, 0u);
    // Help > Help: the guide.
    ASSERT_TRUE(display->OpenMenu(main, "alt+h"));
    ASSERT_TRUE(display->KeysHere({"Return"}));
    const WindowId guide = display->WaitFor(kGuideTitle).value_or(0);
    ASSERT_NE(guide, 0u);
    ExpectFramedInside(guide, "the guide");
    // The window manager activates the guide as it maps it, which may come after it shows: a
    // chord for the main window waits until that has happened, or the guide takes it.
    ASSERT_TRUE(test::Eventually([&] { return display->ActiveWindow() == guide; }, 30s))
        << "the guide opened from the menu did not come with the focus";

    // File > Open: the file dialog.
    std::set<WindowId> before = display->TitledWindows();
    ASSERT_TRUE(display->OpenMenu(main, "alt+f"));
    ASSERT_TRUE(display->KeysHere({"o"}));
    const std::optional<WindowId> files = display->WaitNewWindow(before);
    ASSERT_TRUE(files.has_value()) << "no file dialog";
    ExpectFramedInside(*files, "the file dialog");
    KeepScreen("tool-guide-files-1024");
    ASSERT_TRUE(display->Keys(*files, {"Escape"}));
    ASSERT_TRUE(display->WaitUnmapped(*files));

    // Help > Forewarnings: its paragraphs are higher than this screen and scroll.
    ASSERT_TRUE(display->OpenMenu(main, "alt+h"));
    ASSERT_TRUE(display->KeysHere({"Down", "Return"}));
    const WindowId forewarnings = display->WaitFor(kForewarningsTitle).value_or(0);
    ASSERT_NE(forewarnings, 0u);
    ExpectFramedInside(forewarnings, "the forewarnings");
    KeepScreen("forewarnings-1024", forewarnings);
    ASSERT_TRUE(display->Keys(forewarnings, {"Escape"}));
    ASSERT_TRUE(display->WaitUnmapped(forewarnings));

    // The guide would cover the row's button scrolled into view at the right: closed, as a user
    // would.
    ASSERT_TRUE(display->Keys(guide, {"alt+F4"}));
    ASSERT_TRUE(display->WaitUnmapped(guide));

    // The first row's parameters, a dialog larger than this screen: it scrolls instead.
    const std::optional<QPoint> parameters = ScrollUntilShown(main, QStringLiteral("Parameters #01"), false);
    ASSERT_TRUE(parameters.has_value()) << "no row Parameters button";
    before = display->TitledWindows();
    ASSERT_TRUE(display->Click(main, *parameters));
    const std::optional<WindowId> row = display->WaitNewWindow(before);
    ASSERT_TRUE(row.has_value()) << "no row parameters dialog";
    ExpectFramedInside(*row, "the row parameters dialog");
    KeepScreen("row-parameters-1024", *row);
}

// How the connections that run when the main window is closed were started.
enum class StartedBy {
    GettingStarted, // Help > Getting Started, one PC, Generate Traffic
    SwitchS01,      // the command line's -R -S01
};

struct CloseCase {
    StartedBy startedBy;
    Screen screen;
};

class CloseQuestion : public WindowFit, public testing::WithParamInterface<CloseCase> {
protected:
    // A context whose first receiver and sender rows exchange UDP on loopback.
    std::string LoopbackContext() {
        auto image = test::QuietContext();
        test::LoopbackUdpTraffic(*image, test::FreePort());
        const std::string path = home.File("loopback.ctx");
        EXPECT_TRUE(SaveContextFile(path, *image));
        home.Own(path);
        return path;
    }

    // Help > Getting Started, Yes, one PC, Generate Traffic: the steps start a TCP and a UDP row.
    void GenerateTrafficThroughGettingStarted(WindowId main) {
        ASSERT_TRUE(display->OpenMenu(main, "alt+h"));
        ASSERT_TRUE(display->KeysHere({"Down", "Down", "Return"}));
        const WindowId opening = display->WaitFor(test::kQuestionTitle).value_or(0);
        ASSERT_NE(opening, 0u) << "no Getting Started question";
        ASSERT_TRUE(display->Keys(opening, {"Return"}));
        const WindowId step1 =
            display->WaitFor(std::string(test::kQuestionTitle) + " - Step 1/3").value_or(0);
        ASSERT_NE(step1, 0u);
        ASSERT_TRUE(display->Keys(step1, {"Return"}));
        const WindowId step3 =
            display->WaitFor(std::string(test::kQuestionTitle) + " - Step 3/3").value_or(0);
        ASSERT_NE(step3, 0u);
        const std::optional<QPoint> generate = display->WaitForText(
            step3, QStringLiteral("Generate Traffic"), test::DialogFont(), QRectF(0.0, 0.75, 1.0, 0.25), 60s);
        ASSERT_TRUE(generate.has_value()) << "no \"Generate Traffic\" button";
        ASSERT_TRUE(display->Click(step3, *generate));
        ASSERT_TRUE(display->WaitUnmapped(step3));
    }

    // Escape, then Alt+F4 (the window manager's close), leave the question open, its program
    // running: each is behind the program (pinged through its main window, twice: the first answer
    // may go out before the key it follows reached the box) before the question is looked for.
    void ExpectOpenAfterEscapeAndClose(WindowId question, WindowId main) {
        test::DisplayWatch program(display->Name());
        for (const char* chord : {"Escape", "alt+F4"}) {
            ASSERT_TRUE(display->Keys(question, {chord}));
            ASSERT_TRUE(display->WindowManagerCaughtUp());
            ASSERT_TRUE(program.Ping(main, 60s) && program.Ping(main, 60s))
                << "the program did not answer after " << chord;
            ASSERT_EQ(display->MappedWindows().count(question), 1u) << chord << " closed the question";
            EXPECT_TRUE(programs.back()->Running()) << chord;
        }
    }
};

// The question asked when the main window's close button is clicked while connections run opens
// centred over the main window, inside the screen, however the connections were started; only its
// buttons answer it, and so the question to save the changed parameters that comes after Yes.
TEST_P(CloseQuestion, OpensCentredOverTheMainWindowInsideTheScreen) {
    Open(GetParam().screen);
    const bool wizard = GetParam().startedBy == StartedBy::GettingStarted;
    const std::vector<std::string> arguments =
        wizard ? std::vector<std::string>{}
               : std::vector<std::string>{"-CONTEXT:" + LoopbackContext(), "-R", "-S01"};
    const std::string title =
        wizard ? std::string(kMainTitle) : std::string(kMainTitle) + " - " + home.File("loopback.ctx");
    const WindowId main = StartAndWait(ONDARA_MAIN_PROGRAM_PATH, title, arguments);
    ASSERT_NE(main, 0u);
    ExpectFramedInside(main, "the main window");
    if (wizard) {
        ASSERT_NO_FATAL_FAILURE(GenerateTrafficThroughGettingStarted(main));
    }
    if (GetParam().screen.width > 1024) {
        // On the larger screen the user made the window smaller, down to a size that still shows
        // its tabs, Start/Stop buttons and status band whole: its middle is not the screen's.
        const QSize smaller(1100, 560);
        ASSERT_TRUE(display->ResizeWindow(main, smaller));
        ASSERT_TRUE(test::Eventually([&] { return display->ClientGeometry(main).size() == smaller; }, 30s));
    }
    // The sender's row runs: its Stop shows enabled on the main window.
    ASSERT_TRUE(ScrollUntilShown(main, QStringLiteral("Stop Sender")).has_value()) << "no sender runs";

    const std::set<WindowId> before = display->TitledWindows();
    ASSERT_TRUE(display->ClickCloseButton(main));
    const std::optional<WindowId> question = display->WaitNewWindow(before, 60s);
    ASSERT_TRUE(question.has_value()) << "no question at the close";
    EXPECT_TRUE(display
                    ->WaitForText(*question, QStringLiteral("At least one connection is running."),
                                  test::DefaultProgramFont(), QRectF(0, 0, 1, 1), 30s)
                    .has_value())
        << "not the running-connection question";

    ExpectFramedInside(*question, "the question");
    QRect asked;
    QRect owner;
    const bool centred = test::Eventually(
        [&] {
            asked = FrameOf(*display, *question);
            owner = FrameOf(*display, main);
            const QPoint off = asked.center() - owner.center();
            return !asked.isEmpty() && std::abs(off.x()) <= 1 && std::abs(off.y()) <= 1;
        },
        30s);
    KeepScreen(std::string("close-question-") + (wizard ? "getting-started-" : "s01-") +
               std::to_string(GetParam().screen.width));
    EXPECT_TRUE(centred) << "the question's frame " << asked.x() << "," << asked.y() << " " << asked.width()
                         << "x" << asked.height() << " is not centred over the main window's " << owner.x()
                         << "," << owner.y() << " " << owner.width() << "x" << owner.height();

    // Neither Escape nor the window manager's close answers it.
    ASSERT_NO_FATAL_FAILURE(ExpectOpenAfterEscapeAndClose(*question, main));

    // No: the program goes on.
    ASSERT_TRUE(display->Keys(*question, {"alt+n"}));
    EXPECT_TRUE(display->WaitUnmapped(*question));
    EXPECT_TRUE(programs.back()->Running());
    if (!wizard) {
        return;
    }

    // Closed again, Yes: the connections stop, and the rows the steps set up are not saved yet.
    std::set<WindowId> shown = display->TitledWindows();
    ASSERT_TRUE(display->ClickCloseButton(main));
    const std::optional<WindowId> again = display->WaitNewWindow(shown, 60s);
    ASSERT_TRUE(again.has_value()) << "no question at the second close";
    shown = display->TitledWindows();
    ASSERT_TRUE(display->Keys(*again, {"alt+y"}));
    const std::optional<WindowId> save = display->WaitNewWindow(shown, 60s);
    ASSERT_TRUE(save.has_value()) << "no save question";
    ASSERT_TRUE(display
                    ->WaitForText(*save, QStringLiteral("Would you like to save the parameters changes?"),
                                  test::DefaultProgramFont(), QRectF(0, 0, 1, 1), 30s)
                    .has_value())
        << "not the save question";
    // Escape or a close would have answered No, and the changes would be lost.
    ASSERT_NO_FATAL_FAILURE(ExpectOpenAfterEscapeAndClose(*save, main));
    ASSERT_TRUE(display->Keys(*save, {"alt+n"}));
    EXPECT_EQ(programs.back()->WaitExit(60s), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(Started, CloseQuestion,
                         testing::Values(CloseCase{StartedBy::GettingStarted, {1024, 600}},
                                         CloseCase{StartedBy::SwitchS01, {1024, 600}},
                                         CloseCase{StartedBy::SwitchS01, {1366, 768}}),
                         [](const testing::TestParamInfo<CloseCase>& info) {
                             return std::string(info.param.startedBy == StartedBy::GettingStarted
                                                    ? "GettingStarted"
                                                    : "SwitchS01") +
                                    "On" + std::to_string(info.param.screen.width) + "x" +
                                    std::to_string(info.param.screen.height);
                         });

// Automation's Insert Command dialog on the smallest screen: framed inside it, its buttons reached
// (scrolled to where the dialog is higher than the room) and answering a click.
TEST_F(WindowFit, TheInsertCommandDialogFitsASmallScreenAndItsButtonsAnswer) {
    Open({1024, 600});
    const WindowId tool = StartAndWait(ONDARA_AUTOMATION_PATH, kToolTitle);
    ASSERT_NE(tool, 0u);
    const WindowId dialog = test::OpenInsertCommandDialog(*display, tool).value_or(0);
    ASSERT_NE(dialog, 0u);
    ExpectFramedInside(dialog, "the Insert Command dialog");
    // The wheel over the right scroll bar, to the end; the buttons then show in the lowest strip.
    const QRect client = display->ClientGeometry(dialog);
    ASSERT_TRUE(display->Wheel(dialog, QPoint(client.width() - 5, client.height() / 2), 15));
    const std::optional<QPoint> cancel = display->WaitForText(
        dialog, QStringLiteral("Cancel"), test::DefaultProgramFont(), QRectF(0.4, 0.85, 0.6, 0.15), 60s);
    KeepScreen("insert-command-1024", dialog);
    ASSERT_TRUE(cancel.has_value()) << "no Cancel button";
    ASSERT_TRUE(display->Click(dialog, *cancel));
    EXPECT_TRUE(display->WaitUnmapped(dialog));
}

// How the guide came beside the modal dialog: opened from its Help button, or open before the
// dialog and brought forward by its Help button.
enum class GuideOpened { FromTheDialog, BeforeTheDialog };

class GuideBesideModalDialog : public WindowFit, public testing::WithParamInterface<GuideOpened> {};

// The guide is a window of its own, as a separate reader's: the dialog's Help brings it above with
// the focus, it takes input beside the dialog, and after that it is stacked as the user clicks;
// minimized, it goes alone.
TEST_P(GuideBesideModalDialog, ComesWithTheFocusWhenAskedAndIsStackedAsTheUserClicks) {
    const bool openBefore = GetParam() == GuideOpened::BeforeTheDialog;
    ASSERT_NO_FATAL_FAILURE(OpenDownloadDialog(openBefore));
    ASSERT_TRUE(display->Click(downloading, helpButton));
    const WindowId guide = display->WaitFor(kGuideTitle).value_or(0);
    ASSERT_NE(guide, 0u);
    if (openBefore) {
        ASSERT_EQ(guide, openGuide) << "a second guide";
    }
    EXPECT_TRUE(test::Eventually([&] { return display->ActiveWindow() == guide; }, 30s))
        << "the guide asked for did not come with the focus";
    ASSERT_TRUE(Settled(guide));
    EXPECT_EQ(display->ActiveWindow(), guide) << "the guide lost the focus it came with";
    EXPECT_TRUE(Above(guide, downloading) && Above(guide, mainWindow)) << "the guide asked for is not on top";
    KeepScreen(std::string("guide-beside-modal-dialog") + (openBefore ? "-open-before" : ""));

    // The dialog blocks its owner, not the guide: the guide's page scrolls under the wheel.
    const QRect guideClient = display->ClientGeometry(guide);
    const QPoint middle(guideClient.width() / 2, guideClient.height() * 2 / 3);
    const QImage before = display->Capture(guide);
    ASSERT_TRUE(display->Wheel(guide, middle, 5));
    ASSERT_TRUE(Settled(guide));
    EXPECT_TRUE(test::Eventually([&] { return display->Capture(guide) != before; }, 30s))
        << "the guide did not scroll beside the dialog";

    // A click into the dialog where the guide does not cover it: the dialog comes above the
    // guide, with the keys.
    const std::optional<QPoint> spot = Uncovered(downloading, guide);
    ASSERT_TRUE(spot.has_value()) << "the guide covers the whole dialog";
    ASSERT_TRUE(display->Click(downloading, *spot));
    ASSERT_TRUE(Settled(guide));
    EXPECT_EQ(display->ActiveWindow(), downloading) << "the dialog did not keep the focus of its click";
    EXPECT_TRUE(Above(downloading, guide)) << "the dialog clicked stayed under the guide";

    // The dialog closed, a click into the main window brings it above the guide.
    ASSERT_TRUE(display->Keys(downloading, {"Escape"}));
    ASSERT_TRUE(display->WaitUnmapped(downloading));
    const QRect guideArea = FrameOf(*display, guide);
    const QRect mainArea = display->ClientGeometry(mainWindow);
    const QPoint free = guideArea.center().x() < mainArea.center().x()
                            ? QPoint(mainArea.width() - 40, mainArea.height() / 2)
                            : QPoint(40, mainArea.height() / 2);
    ASSERT_TRUE(display->Click(mainWindow, free));
    ASSERT_TRUE(Settled(guide));
    EXPECT_EQ(display->ActiveWindow(), mainWindow);
    EXPECT_TRUE(Above(mainWindow, guide)) << "the main window clicked stayed under the guide";

    // Minimized, the guide goes alone: the main window stays on the screen.
    ASSERT_TRUE(display->Minimize(guide));
    EXPECT_TRUE(test::Eventually([&] { return display->WmState(guide) == 3u; }, 30s)) << "not minimized";
    ASSERT_TRUE(Settled(guide));
    EXPECT_EQ(display->WmState(mainWindow), 1u) << "the main window went with the guide";
}

INSTANTIATE_TEST_SUITE_P(Opened, GuideBesideModalDialog,
                         testing::Values(GuideOpened::FromTheDialog, GuideOpened::BeforeTheDialog),
                         [](const testing::TestParamInfo<GuideOpened>& info) {
                             return info.param == GuideOpened::FromTheDialog ? "FromTheDialog"
                                                                             : "BeforeTheDialog";
                         });

// A click into the main window that the download dialog blocks: the dialog comes with the keys,
// as where the window system disables a window that a dialog blocks; nothing typed then is lost.
TEST_F(WindowFit, AClickIntoTheWindowADialogBlocksBringsTheDialogWithTheKeys) {
    ASSERT_NO_FATAL_FAILURE(OpenDownloadDialog());
    ASSERT_TRUE(test::Eventually([&] { return display->ActiveWindow() == downloading; }, 30s));
    const std::optional<QPoint> spot = Uncovered(mainWindow, downloading);
    ASSERT_TRUE(spot.has_value()) << "the dialog covers the whole main window";
    ASSERT_TRUE(display->Click(mainWindow, *spot));
    ASSERT_TRUE(Settled(downloading));
    EXPECT_EQ(display->ActiveWindow(), downloading) << "the keys went to the blocked main window";
    EXPECT_EQ(watch->InputFocus(), downloading);
    EXPECT_TRUE(Above(downloading, mainWindow)) << "the dialog went under the window it blocks";
}

// A click into the main window that the download dialog blocks, handled late: Qt gives the clicked
// window the focus itself, and the program is held, as a busy machine holds it, before it has
// handled that focus; meanwhile the user clicks another program's window. Once the program catches
// up, the dialog does not take the focus from that window, whatever the window manager would grant.
TEST_F(WindowFit, AHandOverThatComesLateLeavesTheFocusToAnotherProgramClickedSince) {
    ASSERT_NO_FATAL_FAILURE(OpenDownloadDialog());
    // The main window and its dialog at the left, another program's window at the right, where the
    // user can click it whichever lies on top.
    ASSERT_TRUE(display->ResizeWindow(mainWindow, QSize(600, 400)));
    for (const WindowId window : {mainWindow, downloading}) {
        ASSERT_EQ(display->Run({"xdotool", "windowmove", std::to_string(window), "0", "0"}).status, 0);
    }
    const WindowId other = watch->MakeWindow("Another program's window");
    ASSERT_NE(other, 0u);
    ASSERT_TRUE(test::Eventually(
        [&] { return watch->Viewable(other) && watch->Word(other, "WM_STATE") == 1u; }, 30s));
    ASSERT_EQ(display
                  ->Run({"xdotool", "windowmove", std::to_string(other),
                         std::to_string(screenRect.width() - 420), "0"})
                  .status,
              0);
    const QPoint spot(200, 150);
    ASSERT_TRUE(test::Eventually(
        [&] {
            const QPoint at = display->ClientGeometry(other).topLeft() + spot;
            return !FrameOf(*display, mainWindow).contains(at) &&
                   !FrameOf(*display, downloading).contains(at);
        },
        30s))
        << "the program's windows cover the other program's";
    // The user works in the dialog.
    ASSERT_TRUE(display->Focus(downloading));
    ASSERT_TRUE(test::Eventually([&] { return display->ActiveWindow() == downloading; }, 30s));
    ASSERT_TRUE(Settled(downloading));

    const auto pid = static_cast<pid_t>(watch->ProcessOf(mainWindow));
    ASSERT_GT(pid, 0);
    test::HeldProcess program(pid);
    ASSERT_TRUE(program.Holds());
    // The focus Qt gives the main window for the click, asked for before the program was held.
    ASSERT_EQ(display->Run({"xdotool", "windowfocus", "--sync", std::to_string(mainWindow)}).status, 0);
    ASSERT_TRUE(test::Eventually([&] { return display->ActiveWindow() == mainWindow; }, 30s))
        << "the window manager did not take the main window as the active one";
    ASSERT_TRUE(display->Click(other, spot));
    ASSERT_TRUE(test::Eventually(
        [&] { return display->ActiveWindow() == other && watch->InputFocus() == other; }, 30s))
        << "the window manager did not give the other program's window the focus of its click";

    program.LetGo();
    ASSERT_TRUE(Settled(downloading));
    KeepScreen("late-hand-over");
    EXPECT_EQ(display->ActiveWindow(), other) << "the hand-over took the other program's window's focus";
    EXPECT_EQ(watch->InputFocus(), other);
    EXPECT_TRUE(Above(other, downloading)) << "the dialog came above the other program's window";
}

// The program held, as a busy machine holds it, from the moment it has asked for the guide's map
// until after the user's click into the dialog: it deals with the map after the click, and the
// guide must not take the focus back then, nor come back above the dialog clicked.
TEST_F(WindowFit, TheGuideLeavesTheFocusToAClickMadeBeforeTheProgramSawItsMap) {
    ASSERT_NO_FATAL_FAILURE(OpenDownloadDialog());
    std::unique_ptr<test::HeldProcess> program;
    const WindowId guide =
        AskForTheGuideHoldingItsProgram([&] { return display->Click(downloading, helpButton); }, program);
    ASSERT_NE(guide, 0u);
    ASSERT_TRUE(test::Eventually([&] { return display->ActiveWindow() == guide; }, 30s))
        << "the window manager did not activate the guide it mapped";
    const std::optional<QPoint> spot = Uncovered(downloading, guide);
    ASSERT_TRUE(spot.has_value()) << "the guide covers the whole dialog";
    ASSERT_TRUE(display->Click(downloading, *spot));
    ASSERT_TRUE(test::Eventually([&] { return display->ActiveWindow() == downloading; }, 30s))
        << "the window manager did not give the dialog the focus of its click";

    program->LetGo();
    ASSERT_TRUE(Settled(guide));
    KeepScreen("guide-after-held-program");
    EXPECT_EQ(display->ActiveWindow(), downloading) << "the guide took the focus back";
    EXPECT_TRUE(Above(downloading, guide)) << "the guide came back above the dialog clicked";
}

// On a busy machine the window manager may take the main window's map request late, together with
// the size the program asks for once its pages are built: the window takes that size all the same,
// the one it takes on an idle machine (mutter kept a size it had been asked for before and
// maximized the window, or left it at the size of the window's start, the program unaware).
TEST_F(WindowFit, TheMainWindowTakesItsSizeWhenTheWindowManagerTakesItOnLate) {
    Open({1366, 768});
    // Its general lines to the trace file, which tells when the start-up has asked for the size.
    home.Write(home.Profile(), "[Settings]\nRPCPort=" + std::to_string(test::FreePort()) +
                                   "\nStartingMode=1\nDebugLevel=65537\nDebugFileName=" + home.Trace() +
                                   "\n");
    const auto shownWhole = [&](WindowId main) {
        for (const char* caption : {"Connection #16", "Parameters #16", "Start Receiver"}) {
            if (!OnScreen(main, QString::fromUtf8(caption))) {
                ADD_FAILURE() << "\"" << caption << "\" does not show";
                return false;
            }
        }
        return true;
    };
    // The size it takes on an idle machine.
    QSize idle;
    {
        const WindowId main = StartAndWait(ONDARA_MAIN_PROGRAM_PATH, kMainTitle);
        ASSERT_NE(main, 0u);
        ExpectFramedInside(main, "the main window");
        ASSERT_TRUE(shownWhole(main));
        idle = display->ClientGeometry(main).size();
        KeepScreen("main-window-taken-on-in-time", main);
        ASSERT_EQ(::kill(programs.back()->Pid(), SIGTERM), 0);
        ASSERT_TRUE(programs.back()->WaitExit(60s).has_value());
        programs.clear();
    }
    // The next start's lines alone.
    std::filesystem::remove(home.Trace());

    watch = std::make_unique<test::DisplayWatch>(display->Name());
    ASSERT_TRUE(watch->Connected());
    watch->HoldAtNextWindow(display->WindowManagerPid(), 120s);
    test::ProgramOptions options;
    options.environment = home.Environment("/usr/bin:/bin");
    programs.push_back(std::make_unique<DisplayProgram>(ONDARA_MAIN_PROGRAM_PATH, std::vector<std::string>{},
                                                        display->Name(), options));
    // Held from the program's first window on (Qt's selection owner, made as it connects), the
    // window manager takes nothing from it until the start-up has asked for the size: a program
    // makes its windows without its window manager. Qt makes a window with the program's name for
    // its title and gives it the window's own title after: the main window is the one that has
    // that title, whenever it comes.
    const std::optional<WindowId> first = watch->NextWindow(120s);
    ASSERT_TRUE(first.has_value()) << "the program made no window";
    test::HeldProcess windowManager(display->WindowManagerPid(), test::HoldAt::ItsEventLoop);
    ASSERT_TRUE(windowManager.Holds());
    std::vector<WindowId> made{*first};
    std::optional<WindowId> main;
    test::Eventually(
        [&] {
            while (const std::optional<WindowId> next = watch->NextWindow(0s)) {
                made.push_back(*next);
            }
            const auto titled = std::find_if(made.begin(), made.end(),
                                             [&](WindowId id) { return watch->TitleOf(id) == kMainTitle; });
            main = titled != made.end() ? std::optional<WindowId>(*titled) : std::nullopt;
            return main.has_value();
        },
        120s);
    ASSERT_TRUE(main.has_value()) << "no main window: with the window manager held, the program made none";
    // The start-up has asked for the window's size; the ping's answer says the request has gone out.
    ASSERT_TRUE(test::Eventually(
        [&] { return test::ReadFile(home.Trace()).find("Ondr:Main window ready") != std::string::npos; },
        120s))
        << "the start-up did not end";
    ASSERT_TRUE(watch->Ping(*main, 60s));
    windowManager.LetGo();
    ExpectFramedInside(*main, "the main window");
    QSize late;
    EXPECT_TRUE(test::Eventually(
        [&] {
            late = display->ClientGeometry(*main).size();
            return late == idle;
        },
        30s))
        << late.width() << "x" << late.height() << ", on an idle machine " << idle.width() << "x"
        << idle.height();
    EXPECT_TRUE(shownWhole(*main));
    KeepScreen("main-window-taken-on-late", *main);
}

// The guide asked for from the main window's menu, mapped and activated while the program is held,
// as a busy machine holds it: once the program catches up with its map and all that came before
// (its start-up may still be going on), the guide keeps the focus and stays on top.
TEST_F(WindowFit, TheGuideFromTheMenuKeepsTheFocusTheWindowManagerGaveItOnceTheProgramCatchesUp) {
    ASSERT_NO_FATAL_FAILURE(StartMainWindow());
    watch = std::make_unique<test::DisplayWatch>(display->Name());
    ASSERT_TRUE(watch->Connected());
    std::unique_ptr<test::HeldProcess> program;
    const WindowId guide = AskForTheGuideHoldingItsProgram(
        [&] { return display->OpenMenu(mainWindow, "alt+h") && display->KeysHere({"Return"}); }, program);
    ASSERT_NE(guide, 0u);
    // The window manager activates the guide it maps; on a busy machine it may weigh that against
    // the user's keys and leave it to the user, who then clicks it.
    if (!test::Eventually([&] { return display->ActiveWindow() == guide; }, 10s)) {
        ASSERT_TRUE(display->Focus(guide));
    }
    program->LetGo();
    ASSERT_TRUE(Settled(guide));
    KeepScreen("guide-from-menu-after-held-program");
    EXPECT_EQ(display->ActiveWindow(), guide) << "the guide lost the focus once its program caught up";
    EXPECT_TRUE(Above(guide, mainWindow)) << "the main window came back above the guide";
}

} // namespace
} // namespace ondara

// The main program's close on a display that openbox manages. A close that will be refused is
// refused before it asks or stops anything: while a peer downloads a file, each way of closing (the
// other program's Close, the main window's close button and Alt+F4, File > Exit) says so first,
// asks nothing, and the traffic goes on. While a close asks its question or shows its refusal,
// another close opens no second box and ends nothing; the first box's answer decides, Yes ends the
// program once, and a close after a refused one asks again.

#include "common/program_names.h"
#include "main_program/core/context_file.h"
#include "platform/instance_socket.h"
#include "tests/support/loopback_sinks.h"
#include "tests/support/quiet_context.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"
#include "tests/x11/display_program.h"
#include "tests/x11/display_watch.h"
#include "tests/x11/program_home.h"
#include "tests/x11/slow_download.h"
#include "tests/x11/x11_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace ondara {
namespace {

using namespace std::chrono_literals;
using test::kMainTitle;
using test::WindowId;

constexpr char kServingTitle[] = "Ondara V2 Vareveze - File downloading in Progress from a Remote";
// The main window's status strip, with the main Start and Stop buttons; its menu bar; a whole window.
const QRectF kBottomRight(0.75, 0.85, 0.25, 0.15);
const QRectF kMenuBar(0.0, 0.0, 0.3, 0.1);
const QRectF kWhole(0, 0, 1, 1);
const QString kRefusal = QStringLiteral("File downloading is in progress.");
const QString kRunningQuestion = QStringLiteral("At least one connection is running.");

// The first sender row sends 200-byte datagrams every 10 ms to the test's socket on loopback: the
// test sees the traffic go on, or stop.
void SendTrafficTo(ContextImage& image, int port) {
    test::LoopbackUdpRow(image.SenderCnx[0], false, port);
    test::PacketsGenerator(image.SenderCnx[0], 200, 10);
}

// The ways a user closes the main window.
enum class CloseWay { OtherProgramsClose, CloseButton, AltF4, FileExit };

std::string NameOf(CloseWay way) {
    switch (way) {
    case CloseWay::OtherProgramsClose:
        return "the other program's Close";
    case CloseWay::CloseButton:
        return "the main window's close button";
    case CloseWay::AltF4:
        return "Alt+F4";
    case CloseWay::FileExit:
        return "File > Exit";
    }
    return {};
}

void PrintTo(CloseWay way, std::ostream* out) {
    *out << NameOf(way);
}

class OneCloseOnDisplay : public testing::Test {
protected:
    void SetUp() override {
        if (const std::string error = test::OpenProgramDisplay(1600, 1200, home, display, watch);
            !error.empty()) {
            GTEST_SKIP() << error;
        }
        ASSERT_TRUE(watch->Connected());
    }

    void TearDown() override {
        test::EndProgramOnDisplay(HasFailure(), home.Trace(), watch, program, display);
    }

    // Starts the program on the context and waits for its main window.
    void Start(const ContextImage& image, std::vector<std::string> switches) {
        const std::string context = home.File("close.ctx");
        ASSERT_TRUE(SaveContextFile(context, image));
        home.Own(context);
        switches.insert(switches.begin(), "-CONTEXT:" + context);
        test::ProgramOptions options;
        options.environment = home.Environment("/usr/bin:/bin");
        program = std::make_unique<test::DisplayProgram>(ONDARA_MAIN_PROGRAM_PATH, switches, display->Name(),
                                                         options);
        mainWindow = display->WaitFor(std::string(kMainTitle) + " - " + context, {}, 120s).value_or(0);
        ASSERT_NE(mainWindow, 0u) << "the main window did not show";
    }

    // The other program's Close, through the program's instance marker.
    void SendClose() {
        const test::ScopedEnv space("XDG_RUNTIME_DIR", home.Runtime());
        ASSERT_TRUE(platform::InstanceSocket::SendRequest(kMainProgramInstanceName, "CLOSE"))
            << "the program did not take the close request";
    }

    // The program's boxes: titled with the product's name alone.
    std::set<WindowId> Boxes() const {
        std::set<WindowId> boxes;
        for (const test::XWindow& window : display->Windows()) {
            if (window.title == kMainTitle) {
                boxes.insert(window.id);
            }
        }
        return boxes;
    }

    // The one box that comes, showing `text`. Texts are read where the screen shows them: xwd's
    // picture of a box over windows that overlap each other came out black while the screen
    // showed it.
    WindowId WaitBox(const QString& text) {
        WindowId box = 0;
        EXPECT_TRUE(test::Eventually(
            [&] {
                const std::set<WindowId> boxes = Boxes();
                box = boxes.size() == 1 ? *boxes.begin() : 0;
                return box != 0;
            },
            60s))
            << "no box showed";
        if (box != 0) {
            EXPECT_TRUE(
                display->WaitForShownText(box, text, test::DefaultProgramFont(), kWhole, 60s).has_value())
                << "the screen does not show \"" << text.toStdString() << "\" in the box";
        }
        return box;
    }

    // A file of the folder the program serves, larger than the test reads of it.
    std::string ServedFile() {
        const std::string folder = home.Home() + "/Public/Corvane/Ondara V2/Ondara V2 Files";
        std::filesystem::create_directories(folder);
        const std::string served = folder + "/large.bin";
        home.Write(served, "");
        std::filesystem::resize_file(served, 256u << 20);
        return served;
    }

    // Closes the main window the way a user does.
    void CloseBy(CloseWay way) {
        switch (way) {
        case CloseWay::OtherProgramsClose:
            ASSERT_NO_FATAL_FAILURE(SendClose());
            break;
        case CloseWay::CloseButton:
            ASSERT_TRUE(display->ClickCloseButton(mainWindow));
            break;
        case CloseWay::AltF4:
            ASSERT_TRUE(display->Keys(mainWindow, {"alt+F4"}));
            break;
        case CloseWay::FileExit:
            ASSERT_TRUE(display->OpenMenu(mainWindow, "alt+f")) << "the File menu did not open";
            ASSERT_TRUE(display->KeysHere({"x"}));
            break;
        }
    }

    // The traffic goes on: a datagram sent from now on comes.
    static bool TrafficGoesOn(test::UdpSink& sink) {
        sink.Drain();
        return sink.WaitForDatagram(60000);
    }

    // Yes to the close question shown in `box`: the program ends once, with nothing asked after but
    // the question to save the changed parameters, answered No.
    void ExpectYesEndsTheProgramOnce(WindowId box) {
        ASSERT_TRUE(display->Keys(box, {"alt+y"}));
        ASSERT_TRUE(display->WaitUnmapped(box, 60s)) << "Yes did not answer the question";
        std::set<WindowId> later;
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (program->Running() && std::chrono::steady_clock::now() < end) {
            for (WindowId next : Boxes()) {
                if (later.insert(next).second) {
                    ASSERT_EQ(later.size(), 1u) << "more than one box came after Yes";
                    ASSERT_TRUE(display->WaitForShownText(
                        next, QStringLiteral("Would you like to save the parameters changes?"),
                        test::DefaultProgramFont(), kWhole, 60s))
                        << "a box came after Yes that is not the save question";
                    ASSERT_TRUE(display->Keys(next, {"alt+n"}));
                }
            }
            std::this_thread::sleep_for(50ms);
        }
        EXPECT_EQ(program->WaitExit(10s), std::optional<int>(0)) << "the program did not end well";
    }

    // The window manager and the program have dealt with everything sent before: the program is
    // pinged twice, as its first answer may go out before what it follows reached it.
    void CatchUp() {
        ASSERT_TRUE(display->WindowManagerCaughtUp());
        ASSERT_TRUE(watch->Ping(mainWindow, 60s) && watch->Ping(mainWindow, 60s))
            << "the program did not answer";
        ASSERT_TRUE(display->WindowManagerCaughtUp());
    }

    // The box belongs to the main window, stays above it, and a click into the main window (on its
    // File menu) does not reach it. A menu the click opened all the same is closed again.
    void ExpectTheBoxHoldsTheMainWindow(WindowId box) {
        EXPECT_EQ(watch->Word(box, "WM_TRANSIENT_FOR"), std::optional<std::uint32_t>(mainWindow))
            << "the box is not transient for the main window";
        const std::optional<QPoint> file = display->WaitForShownText(
            mainWindow, QStringLiteral("File"), test::DefaultProgramFont(), kMenuBar, 60s);
        ASSERT_TRUE(file.has_value()) << "no File menu on the main window";
        const std::set<WindowId> before = display->MappedWindows();
        ASSERT_TRUE(display->Click(mainWindow, *file));
        ASSERT_NO_FATAL_FAILURE(CatchUp());
        const std::set<WindowId> after = display->MappedWindows();
        const bool menuOpened = !std::includes(before.begin(), before.end(), after.begin(), after.end());
        EXPECT_FALSE(menuOpened) << "the click opened the main window's menu beside the box";
        const std::vector<WindowId> order = display->StackingOrder();
        EXPECT_GT(std::find(order.begin(), order.end(), box),
                  std::find(order.begin(), order.end(), mainWindow))
            << "the click brought the main window above its box";
        if (menuOpened) {
            ASSERT_TRUE(display->KeysHere({"Escape"}));
            ASSERT_NO_FATAL_FAILURE(CatchUp());
        }
        ASSERT_EQ(Boxes(), std::set<WindowId>{box});
    }

    // Alt+F4 on the main window and the other program's Close again: still the one box, the
    // program running. The window manager gives the focus asked for a window that a box holds to
    // the box: no key then reaches the main window, and Alt+F4 would be the box's. The main
    // window's close button is not tried: Qt drops a close sent to a window a modal box blocks, so
    // it could not tell whether the program lets one close start inside another; the other
    // program's Close reaches the program whatever its boxes, and only the program's own rule
    // keeps it from asking again.
    void ExpectNoSecondClose(WindowId box) {
        ASSERT_EQ(display->Run({"xdotool", "windowactivate", std::to_string(mainWindow)}).status, 0);
        ASSERT_NO_FATAL_FAILURE(CatchUp());
        if (watch->InputFocus() == mainWindow) {
            ASSERT_TRUE(display->KeysHere({"alt+F4"}));
            ASSERT_NO_FATAL_FAILURE(CatchUp());
            EXPECT_EQ(Boxes(), std::set<WindowId>{box}) << "after Alt+F4 on the main window";
        }
        ASSERT_NO_FATAL_FAILURE(SendClose());
        ASSERT_NO_FATAL_FAILURE(CatchUp());
        EXPECT_EQ(Boxes(), std::set<WindowId>{box}) << "after another close request";
        EXPECT_TRUE(program->Running());
        EXPECT_TRUE(watch->Viewable(mainWindow)) << "the main window went";
    }

    test::ProgramHome home;
    std::unique_ptr<test::XvfbDisplay> display;
    std::unique_ptr<test::DisplayWatch> watch;
    std::unique_ptr<test::DisplayProgram> program;
    WindowId mainWindow = 0;
};

TEST_F(OneCloseOnDisplay, WhileAFileIsServedTheRefusalShowsOnceAndTheProgramGoesOn) {
    auto image = test::QuietContext();
    test::UdpSink sink;
    SendTrafficTo(*image, sink.Port());
    const int port = image->fileTransferPort;
    const std::string served = ServedFile();
    ASSERT_NO_FATAL_FAILURE(Start(*image, {"-S01"}));
    ASSERT_TRUE(TrafficGoesOn(sink)) << "the sender row does not send";

    test::SlowDownload download(port, served);
    ASSERT_TRUE(download.Answered()) << "the program did not serve the file";
    const WindowId serving = display->WaitFor(kServingTitle, {}, 60s).value_or(0);
    ASSERT_NE(serving, 0u) << "the serving window did not show";

    // Each way of closing is refused first: no question, and the traffic goes on while the
    // refusal is shown and after it.
    bool first = true;
    for (const CloseWay way :
         {CloseWay::OtherProgramsClose, CloseWay::CloseButton, CloseWay::AltF4, CloseWay::FileExit}) {
        SCOPED_TRACE(NameOf(way));
        ASSERT_NO_FATAL_FAILURE(CloseBy(way));
        const WindowId box = WaitBox(kRefusal);
        ASSERT_NE(box, 0u);
        EXPECT_TRUE(TrafficGoesOn(sink)) << "the traffic stopped while the refusal is shown";
        if (first) {
            ASSERT_NO_FATAL_FAILURE(ExpectNoSecondClose(box));
            ASSERT_NO_FATAL_FAILURE(ExpectTheBoxHoldsTheMainWindow(box));
            first = false;
        }
        ASSERT_TRUE(display->Keys(box, {"Return"}));
        ASSERT_TRUE(display->WaitUnmapped(box, 60s)) << "the box stayed";
        ASSERT_NO_FATAL_FAILURE(CatchUp());
        EXPECT_TRUE(Boxes().empty()) << "a box came after the refusal";
        EXPECT_TRUE(TrafficGoesOn(sink)) << "the traffic stopped after the refusal";
        ASSERT_TRUE(program->Running());
        EXPECT_TRUE(watch->Viewable(mainWindow));
        EXPECT_TRUE(watch->Viewable(serving)) << "the download's window went";
    }
}

TEST_F(OneCloseOnDisplay, WithTrafficRunningTheQuestionShowsOnceAndItsAnswerDecides) {
    auto image = test::QuietContext();
    test::LoopbackUdpTraffic(*image, test::FreePort());
    ASSERT_NO_FATAL_FAILURE(Start(*image, {"-R", "-S01"}));
    // The sender's row runs: the main Stop shows enabled.
    ASSERT_TRUE(display->WaitForShownText(mainWindow, QStringLiteral("Stop Sender"),
                                          test::DefaultProgramFont(), kBottomRight, 120s))
        << "no connection runs";

    // No: the program goes on, its connections running.
    ASSERT_NO_FATAL_FAILURE(SendClose());
    const WindowId first = WaitBox(kRunningQuestion);
    ASSERT_NE(first, 0u);
    ASSERT_NO_FATAL_FAILURE(ExpectNoSecondClose(first));
    ASSERT_NO_FATAL_FAILURE(ExpectTheBoxHoldsTheMainWindow(first));
    ASSERT_TRUE(display->Keys(first, {"alt+n"}));
    ASSERT_TRUE(display->WaitUnmapped(first, 60s)) << "No did not answer the question";
    ASSERT_NO_FATAL_FAILURE(CatchUp());
    EXPECT_TRUE(Boxes().empty());
    ASSERT_TRUE(program->Running());
    EXPECT_TRUE(display->WaitForShownText(mainWindow, QStringLiteral("Stop Sender"),
                                          test::DefaultProgramFont(), kBottomRight, 60s))
        << "the connections stopped";

    // Asked again, Yes: the program ends once, and well.
    ASSERT_NO_FATAL_FAILURE(SendClose());
    const WindowId second = WaitBox(kRunningQuestion);
    ASSERT_NE(second, 0u);
    ASSERT_NO_FATAL_FAILURE(ExpectNoSecondClose(second));
    ASSERT_NO_FATAL_FAILURE(ExpectYesEndsTheProgramOnce(second));
}

// The main window's own close and File > Exit with the traffic running and no file served: the
// question, once (the other program's Close meanwhile opens no second one); Yes ends the program.
class OneCloseOfTheWindow : public OneCloseOnDisplay, public testing::WithParamInterface<CloseWay> {};

TEST_P(OneCloseOfTheWindow, WithTrafficRunningYesToTheQuestionEndsTheProgramOnce) {
    auto image = test::QuietContext();
    test::UdpSink sink;
    SendTrafficTo(*image, sink.Port());
    ASSERT_NO_FATAL_FAILURE(Start(*image, {"-S01"}));
    ASSERT_TRUE(TrafficGoesOn(sink)) << "the sender row does not send";
    // The window at the size and place it settles at, as a user waits to see it before aiming at
    // its title bar: the start switch starts the row as the start-up ends, just before the window
    // asks for its size; once the program and the window manager caught up, the window has it.
    ASSERT_NO_FATAL_FAILURE(CatchUp());

    ASSERT_NO_FATAL_FAILURE(CloseBy(GetParam()));
    const WindowId box = WaitBox(kRunningQuestion);
    ASSERT_NE(box, 0u);
    EXPECT_TRUE(TrafficGoesOn(sink)) << "the traffic stopped before the answer";
    ASSERT_NO_FATAL_FAILURE(ExpectNoSecondClose(box));
    ASSERT_NO_FATAL_FAILURE(ExpectYesEndsTheProgramOnce(box));
}

INSTANTIATE_TEST_SUITE_P(Ways, OneCloseOfTheWindow,
                         testing::Values(CloseWay::CloseButton, CloseWay::FileExit),
                         [](const testing::TestParamInfo<CloseWay>& info) {
                             return info.param == CloseWay::CloseButton ? std::string("CloseButton")
                                                                        : std::string("FileExit");
                         });

} // namespace
} // namespace ondara

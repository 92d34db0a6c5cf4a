// The main window's menu bar on a display follows the traffic on the tab shown: Edit greys while
// the part its rows belong to runs, and is back the moment that part stops, without a tab change.

#include "main_program/core/context_file.h"
#include "tests/support/quiet_context.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"
#include "tests/x11/display_program.h"
#include "tests/x11/display_watch.h"
#include "tests/x11/program_home.h"
#include "tests/x11/x11_session.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ondara {
namespace {

using namespace std::chrono_literals;
using test::kMainTitle;
using test::WindowId;

const QRectF kMenuBar(0.0, 0.0, 0.3, 0.1);
const QRectF kBottomRight(0.75, 0.85, 0.25, 0.15);

class MenusOnDisplay : public testing::Test {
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

    std::unique_ptr<test::XvfbDisplay> display;
    test::ProgramHome home;
    std::unique_ptr<test::DisplayWatch> watch;
    std::unique_ptr<test::DisplayProgram> program;
};

// Whether the menu bar's Edit shows in dark ink (enabled) now: its place lies between File and
// Configuration, found in the same picture; a greyed caption leaves no dark ink there.
std::optional<bool> EditEnabled(const QImage& shown) {
    const QFont font = test::DefaultProgramFont();
    const QRect top(0, 0, int(kMenuBar.width() * shown.width()), int(kMenuBar.height() * shown.height()));
    const std::optional<QPoint> file = test::FindText(shown, QStringLiteral("File"), font, top);
    const std::optional<QPoint> configuration =
        test::FindText(shown, QStringLiteral("Configuration"), font, top);
    if (!file || !configuration) {
        return std::nullopt;
    }
    const QFontMetrics metrics(font);
    const int left = file->x() + metrics.horizontalAdvance(QStringLiteral("File")) / 2 + 2;
    const int right = configuration->x() - metrics.horizontalAdvance(QStringLiteral("Configuration")) / 2 - 2;
    int ink = 0;
    for (int y = file->y() - metrics.height() / 2; y <= file->y() + metrics.height() / 2; ++y) {
        for (int x = left; x < right; ++x) {
            ink += shown.rect().contains(x, y) && qGray(shown.pixel(x, y)) < 110 ? 1 : 0;
        }
    }
    return ink >= 10;
}

TEST_F(MenusOnDisplay, EditGreysWhileTheReceiverRunsAndComesBackAtItsStopOnTheReceiverTab) {
    auto image = test::QuietContext();
    test::LoopbackUdpRow(image->ReceiverCnx[0], true, test::FreePort());
    image->ReceiverCnx[0].receiverMode = kReceiverAbsorber;
    const std::string context = home.File("menus.ctx");
    ASSERT_TRUE(SaveContextFile(context, *image));
    home.Own(context);
    test::ProgramOptions options;
    options.environment = home.Environment("/usr/bin:/bin");
    // The receiver starts with the program, on the receiver's tab.
    program = std::make_unique<test::DisplayProgram>(ONDARA_MAIN_PROGRAM_PATH,
                                                     std::vector<std::string>{"-CONTEXT:" + context, "-R"},
                                                     display->Name(), options);
    const WindowId main = display->WaitFor(std::string(kMainTitle) + " - " + context, {}, 120s).value_or(0);
    ASSERT_NE(main, 0u) << "the main window did not show";

    const std::optional<QPoint> stop = display->WaitForText(main, QStringLiteral("Stop Receiver"),
                                                            test::DefaultProgramFont(), kBottomRight, 60s);
    ASSERT_TRUE(stop.has_value()) << "the receiver did not start";
    // The program has drawn all it had to once it answered a ping.
    ASSERT_TRUE(watch->Ping(main, 60s) && watch->Ping(main, 60s)) << "the program did not answer";
    EXPECT_EQ(EditEnabled(display->Capture(main)), std::optional<bool>(false))
        << "Edit stays enabled while receiving";

    ASSERT_TRUE(display->Click(main, *stop));
    ASSERT_TRUE(display->WaitForText(main, QStringLiteral("Start Receiver"), test::DefaultProgramFont(),
                                     kBottomRight, 30s))
        << "the receiver did not stop";
    EXPECT_TRUE(test::Eventually(
        [&] { return EditEnabled(display->Capture(main)) == std::optional<bool>(true); }, 30s))
        << "Edit stays greyed after the stop";
}

} // namespace
} // namespace ondara

// The drop-down lists of Automation's Insert Command dialog on a display with a window manager:
// each list, opened with a click as a user opens it, shows its items in the popup it maps.

#include "tests/support/test_env.h"
#include "tests/support/test_net.h"
#include "tests/x11/display_program.h"
#include "tests/x11/insert_command.h"
#include "tests/x11/program_home.h"
#include "tests/x11/x11_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>

namespace ondara {
namespace {

using namespace std::chrono_literals;
using test::kToolTitle;
using test::WindowId;

// One list of the SET AND START CONNECTION(S) page: the caption left of it on its row, the text it
// shows closed, the check box that enables it (empty: always enabled) and items its popup shows.
struct DropDownCase {
    const char* name;
    const char* rowCaption;
    const char* shown;
    const char* enabledBy;
    std::vector<const char*> items;
};

class InsertCommandDialogOnDisplay : public testing::Test {
protected:
    void SetUp() override {
        display =
            std::make_unique<test::XvfbDisplay>(test::DisplaySetup{1366, 768, test::WindowManager::OfTheRun});
        if (display->Name().empty()) {
            GTEST_SKIP() << display->Error();
        }
        if (display->Run({"xdotool", "getmouselocation"}).status != 0) {
            GTEST_SKIP() << "xdotool cannot run on the display (scripts/deps.sh installs it)";
        }
        test::AdoptOrphans();
        // No main program to find: the tool only edits here.
        home.Write(home.Profile(), "[Settings]\nRPCPort=" + std::to_string(test::FreePort()) + "\n");
    }

    void TearDown() override {
        if (display && HasFailure()) {
            display->ReportPictures(testing::UnitTest::GetInstance()->current_test_info()->name());
        }
        tool.reset();
        if (display) {
            test::EndChildren(display->OwnPids());
        }
        display.reset();
    }

    // The tool with a new scenario and the Insert Command dialog of its Sender Part open.
    WindowId OpenInsertDialog() {
        test::ProgramOptions options;
        options.environment = home.Environment("/usr/bin:/bin");
        tool = std::make_unique<test::DisplayProgram>(ONDARA_AUTOMATION_PATH, std::vector<std::string>{},
                                                      display->Name(), options);
        const std::optional<WindowId> frame = display->WaitFor(kToolTitle, {}, 120s);
        if (!frame) {
            ADD_FAILURE() << "the tool showed no frame";
            return 0;
        }
        return test::OpenInsertCommandDialog(*display, *frame).value_or(0);
    }

    // Where the dialog shows `text` (dark ink) right of `rowCaption`, on the caption's row.
    std::optional<QPoint> RightOf(WindowId dialog, const char* rowCaption, const char* text) {
        std::optional<QPoint> found;
        test::Eventually(
            [&] {
                const QImage image = display->Capture(dialog);
                const std::optional<QPoint> caption =
                    test::FindText(image, QLatin1String(rowCaption), test::DefaultProgramFont());
                if (!caption) {
                    return false;
                }
                const QRect row(caption->x(), caption->y() - 12, image.width() - caption->x(), 24);
                found = test::FindText(image, QLatin1String(text), test::DefaultProgramFont(), row);
                return found.has_value();
            },
            30s);
        return found;
    }

    std::unique_ptr<test::XvfbDisplay> display;
    std::unique_ptr<test::DisplayProgram> tool;
    test::ProgramHome home;
};

// The popups are judged by the server's frame buffer, what the screen shows: xwd's image of a
// popup lying over the tool's frame window comes out black on Xvfb, though the screen shows it
// drawn. The item the list holds now is drawn highlighted (light on dark) and is not looked for.
TEST_F(InsertCommandDialogOnDisplay, EachListOfTheSetAndStartConnectionsPageShowsItsItems) {
    const DropDownCase cases[] = {
        {"command list", "List of commands:", "Set and Start Connection(s)", "", {"Repeat", "Wait"}},
        {"protocol", "Port:", "None", "", {"TCP", "UDP", "ICMP", "SCTP"}},
        {"volume unit", "Volume per connection", "B", "Volume per connection", {"KB", "MB", "GB", "Pkt"}},
    };
    const WindowId dialog = OpenInsertDialog();
    ASSERT_NE(dialog, 0u);
    for (const DropDownCase& list : cases) {
        SCOPED_TRACE(list.name);
        if (*list.enabledBy != '\0') {
            std::optional<QPoint> box;
            test::Eventually(
                [&] {
                    box = test::FindText(display->Capture(dialog), QLatin1String(list.enabledBy),
                                         test::DefaultProgramFont());
                    return box.has_value();
                },
                30s);
            ASSERT_TRUE(box.has_value()) << list.enabledBy;
            ASSERT_TRUE(display->Click(dialog, *box));
        }
        // A disabled list draws its text grey: this waits until it is enabled.
        const std::optional<QPoint> closed = RightOf(dialog, list.rowCaption, list.shown);
        ASSERT_TRUE(closed.has_value()) << "the list is not shown enabled";
        const std::set<WindowId> before = display->MappedWindows();
        ASSERT_TRUE(display->Click(dialog, *closed));
        std::optional<WindowId> popup;
        ASSERT_TRUE(test::Eventually(
            [&] {
                for (const WindowId id : display->MappedWindows()) {
                    if (before.count(id) == 0) {
                        popup = id;
                        return true;
                    }
                }
                return false;
            },
            30s))
            << "no popup was mapped";
        // The items are drawn on the screen, not only handed to the list.
        for (const char* item : list.items) {
            EXPECT_TRUE(test::Eventually(
                [&] {
                    return test::FindText(display->CaptureShown(*popup), QLatin1String(item),
                                          test::DefaultProgramFont())
                        .has_value();
                },
                10s))
                << "\"" << item << "\" is not drawn in the popup";
        }
        if (HasFailure()) {
            display->CaptureShown(*popup).save(
                QString::fromStdString(std::string(ONDARA_X11_PICTURES) + "/" + list.name + " popup.png"));
        }
        ASSERT_TRUE(display->KeysHere({"Escape"}));
        ASSERT_TRUE(display->WaitUnmapped(*popup));
    }
}

// A termination signal while the dialog's own loop runs ends the tool in order: the dialog, which
// belongs to a window the close deletes, is dismissed first.
TEST_F(InsertCommandDialogOnDisplay, ATerminationSignalWithTheDialogOpenEndsTheToolInOrder) {
    const WindowId dialog = OpenInsertDialog();
    ASSERT_NE(dialog, 0u);
    ASSERT_EQ(::kill(tool->Pid(), SIGTERM), 0);
    EXPECT_EQ(tool->WaitExit(60s), std::optional<int>(0));
}

} // namespace
} // namespace ondara

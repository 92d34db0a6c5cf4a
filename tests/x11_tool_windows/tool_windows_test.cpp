// Every window the Automation tool opens, on a 1024x600 screen that the run's window manager frames:
// each inside the screen, its bottom button reached and clicked. The tool's main window itself is
// the real program's, in tests/x11/window_fit_test.cpp.

#include "automation/editor/options_dialogs.h"
#include "automation/editor/shift_date_time_dialog.h"
#include "automation/engine/automation_strings.h"
#include "tests/automation_editor_rules/editor_fakes.h"
#include "tests/automation_engine/record_builders.h"
#include "tests/command_dialog/command_cases.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_gallery_states.h"
#include "tests/support/window_table.h"

#include <gtest/gtest.h>

namespace ondara {
namespace {

using test::Open;
using test::WindowRow;

// The window is declared last, so it is destroyed first, while the files and the folder it was
// built from still exist. The setups below that hold more than a window keep the same order.
struct ResultsOptionsSetup {
    ResultsOptionsSetup() {
        window = std::make_unique<ResultsOptionsDialog>(test::NightResultsInTwoFiles(), files, folder.path());
    }
    test::TempDir folder;
    test::ScriptedFiles files;
    std::unique_ptr<ResultsOptionsDialog> window;
};

struct EditionOptionsSetup {
    std::unique_ptr<EditionOptionsDialog> window = std::make_unique<EditionOptionsDialog>(false);
};

struct AboutSetup {
    std::unique_ptr<AboutDialog> window = std::make_unique<AboutDialog>();
};

struct ShiftDateTimeSetup {
    ShiftDateTimeSetup() {
        // Set before the dialog is built, since the constructor is handed this environment.
        environment.utcNow = test::TestUtcNow;
        // The dialog and the search for the first absolute wait get pointers to the same two
        // elements, so the vector must not grow or be replaced while the window lives.
        window = std::make_unique<ShiftDateTimeDialog>(std::vector<CommandRecord*>{&records[0], &records[1]},
                                                       FindFirstAbsoluteWait({&records[0], &records[1]}),
                                                       environment);
    }
    std::vector<CommandRecord> records = {test::WaitLine(kSenderPart, 28, 6, 2024, 14, 10, 0, 0),
                                          test::WaitLine(kSenderPart, 28, 6, 2024, 14, 10, 5, 0)};
    ShiftDateTimeEnvironment environment;
    std::unique_ptr<ShiftDateTimeDialog> window;
};

// The Insert Command dialog with a command's page filled in.
struct CommandSetup {
    // Members initialize in declaration order: the time zone is set first, then the environment is
    // made, and only then is the dialog filled from it. Moving the window above them would hand it
    // an environment not yet constructed.
    explicit CommandSetup(const test::CommandCase& row) : window(test::FilledDialog(row, environment)) {}
    test::ScopedEnv utc{"TZ", std::string("UTC")};
    test::RecordingPrompt prompt;
    CommandPageEnvironment environment = test::TestEnvironment();
    std::unique_ptr<EditCommandDialog> window;
};

// Makes a name part from a command's text: letters and digits in lower case, every other character
// one underscore, with runs kept. "Go to (A1)" gives "go_to__a1_". Two texts that differ only in
// punctuation give the same slug.
std::string Slug(const std::string& text) {
    std::string slug;
    for (char c : text) {
        slug += std::isalnum(static_cast<unsigned char>(c)) != 0 ? static_cast<char>(std::tolower(c)) : '_';
    }
    return slug;
}

std::vector<WindowRow> ToolWindows() {
    std::vector<WindowRow> rows = {
        {"results_options", Open<ResultsOptionsSetup>},
        {"edition_options", Open<EditionOptionsSetup>},
        {"about", Open<AboutSetup>, "OK"},
        {"shift_date_time", Open<ShiftDateTimeSetup>},
    };
    // Static because the rows keep pointers to these cases and their lambdas run after this
    // function has returned.
    static const std::vector<test::CommandCase> cases = test::Cases();
    for (const bool sender : {true, false}) {
        for (const test::CommandCase* row : test::FirstCaseOfEachCommand(cases, sender)) {
            rows.push_back(
                {std::string("edit_command_") + (sender ? "sender_" : "receiver_") + Slug(row->what), [row] {
                     auto setup = std::make_shared<CommandSetup>(*row);
                     // Read before the return moves the setup away; by then the shared pointer
                     // would be empty. The moved setup goes along with the window to keep it
                     // alive.
                     QWidget* window = setup->window.get();
                     return test::OpenWindow{std::move(setup), window};
                 }});
        }
    }
    return rows;
}

TEST(ToolWindows, EachFitsA1024x600ScreenWithItsFrameAndClosesFromItsBottomButton) {
    test::CheckEveryWindow(
        ToolWindows(), QSize(1024, 600), [] {}, ONDARA_X11_PICTURES "/tool-windows");
}

// The command dialog, whose content scrolls on the small screen, on a screen where all of it shows.
TEST(ToolWindows, TheCommandDialogFitsALargeScreenWithItsButtonsInView) {
    std::vector<WindowRow> rows;
    for (WindowRow& row : ToolWindows()) {
        // True only where the name starts with the prefix given to the command rows in
        // ToolWindows; the two must change together.
        if (row.name.rfind("edit_command_", 0) == 0) {
            rows.push_back(std::move(row));
        }
    }
    // Without a row the check below would have nothing to fail on, so a changed prefix would go
    // unnoticed.
    ASSERT_FALSE(rows.empty());
    test::CheckEveryWindow(
        rows, QSize(1920, 1080), [] {}, ONDARA_X11_PICTURES "/tool-windows-1920");
}

} // namespace
} // namespace ondara

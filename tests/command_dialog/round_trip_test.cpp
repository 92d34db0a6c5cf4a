// Every command of both parts goes through the dialog: its page is filled with key and mouse
// events, OK yields the line, the scenario is saved and opened again, and Modify on each line
// shows the same values and stores the same bytes.

#include "tests/command_dialog/dialog_scenario.h"
#include "tests/support/test_env.h"

namespace ondara {
namespace {

TEST(CommandDialogRoundTrip, EveryCommandOfBothPartsThroughAScenarioFile) {
    test::ScopedEnv utc("TZ", std::string("UTC"));
    test::TempDir dir;
    const CommandPageEnvironment environment = test::TestEnvironment();
    const std::vector<test::CommandCase> cases = test::Cases();
    test::DialogLines lines;
    test::MakeLines(cases, environment, lines);
    ASSERT_EQ(lines.records.size(), cases.size());
    const std::string path = dir.file("built by the dialog.scn");
    test::SaveLines(lines, path);
    test::ExpectModifyShowsTheSame(cases, lines, path, environment);
}

} // namespace
} // namespace ondara

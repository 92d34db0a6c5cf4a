// The scenario that runs against a real OndaraV2, written only through the dialog: saved, opened
// again, and every line shows in Modify what was typed.

#include "tests/command_dialog/loopback_scenario.h"
#include "tests/support/test_env.h"

namespace ondara {
namespace {

TEST(LoopbackScenario, WrittenOnlyThroughTheDialog) {
    test::TempDir dir;
    const std::string path = dir.file("loopback.scn");
    const std::string senderExport = dir.file("sender export.txt");
    const std::string receiverExport = dir.file("receiver export.txt");
    test::DialogLines lines;
    test::BuildLoopbackScenario(path, 40123, senderExport, receiverExport, &lines);
    ASSERT_EQ(lines.Part(true).size(), 7u);
    ASSERT_EQ(lines.Part(false).size(), 8u);
    const CommandRecord& start = *lines.Part(true)[3];
    EXPECT_EQ(start.message.params.startCnx.port, 40123);
    EXPECT_EQ(start.message.params.startCnx.interPacketDelay, 10);
    EXPECT_EQ(start.message.params.startCnx.dscp, -1);
    const CommandRecord& disable = *lines.Part(false)[1];
    EXPECT_EQ(disable.message.params.setCnx.mode, 5);
    EXPECT_EQ(disable.message.params.setCnx.cnxFlags[0], 0);
    EXPECT_EQ(disable.message.params.setCnx.interPacketDelay, 0) << "no generator values outside Generator";
    test::ExpectModifyShowsTheSame(test::LoopbackCases(40123, senderExport, receiverExport), lines, path,
                                   test::TestEnvironment());
}

} // namespace
} // namespace ondara

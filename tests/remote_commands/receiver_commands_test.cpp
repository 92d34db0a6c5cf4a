/*
 * Sends receiver commands as a remote caller would and compares the code, severity and text of
 * each answer. The tests then look at what the command changed: the live context, the rows of the
 * receiver page, the states of the traffic or the export. The order of commands matters, because a
 * running receiver refuses new connection settings, a context load, and registering or disabling
 * its export until it is stopped.
 */
#include "common/text_field.h"
#include "main_program/core/default_context.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/receiver_control.h"
#include "tests/remote_commands/remote_commands_support.h"
#include "tests/support/small_file_system.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <filesystem>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ondara {
namespace {

using test::Answer;
using test::SetCnxMessage;

class ReceiverCommands : public test::CommandsTest {
protected:
    // Receiver row n: UDP on 127.0.0.1, a free port, in the mode given.
    void UdpRow(int n, std::int32_t mode = kReceiverAbsorber) {
        // n counts from 0, while commands and answers number connections from 1: row 0 is
        // connection 1 and is written #01.
        CnxParameters& r = live.ReceiverCnx[n];
        CopyText(r.address, "127.0.0.1");
        r.ipVersion = kIpVersion4;
        r.protocol = kProtocolUdp;
        r.port = test::FreePort();
        r.receiverMode = mode;
    }

    Answer Start() { return Receiver(test::Message(kReceiverStart)); }
    Answer Stop() { return Receiver(test::Message(kReceiverStop)); }
};

void SetProtocol(SetCnxParams& p, const char* name) {
    // The name is written with its ending zero at the field's offset within the whole record, and
    // its length is not checked: UDP takes 4 bytes, SCTP takes 5.
    std::memcpy(reinterpret_cast<char*>(&p) + offsetof(SetCnxParams, protocol), name, std::strlen(name) + 1);
}

TEST_F(ReceiverCommands, SetConnectionsWritesTheRecordsAndTheRows) {
    // Copied before the command runs, to prove afterwards that the fixed delay was left alone.
    const TrafficGeneratorParameters before = live.ReceiverCnx[0].generator;
    CommandMessage m = SetCnxMessage({1});
    auto& p = m.params.setCnx;
    CopyText(p.peer, "127.0.0.1");
    p.port = 6100;
    SetProtocol(p, "UDP");
    p.mode = kReceiverGenerator;
    p.dataSize = 1000;
    p.meanThroughput = 500;
    p.dataSizeAdjustable = 1;
    // Sent but not stored: with a throughput of 500 to reach, the delay is what gets adjusted, so
    // delayFixed keeps its earlier value.
    p.interPacketDelay = 5;
    EXPECT_EQ(Receiver(m).code, 0);
    const CnxParameters& r = live.ReceiverCnx[0];
    EXPECT_EQ(TextOf(r.address), "127.0.0.1");
    EXPECT_EQ(r.port, 6100);
    EXPECT_EQ(r.protocol, kProtocolUdp);
    EXPECT_EQ(r.receiverMode, kReceiverGenerator);
    EXPECT_EQ(r.generator.sizeFixed, 1000);
    EXPECT_EQ(r.generator.sizeMode, 0);
    EXPECT_EQ(r.generator.delayFixed, before.delayFixed); // the delay adapts to the target
    EXPECT_EQ(r.generator.useBitRate, 1);
    EXPECT_EQ(r.generator.bitRate, 500);
    EXPECT_EQ(r.generator.adjustDelay, 1);
    // The same command also has to bring the row up to date, which holds the address and port as
    // text and the protocol as a selection with constants of its own.
    const ReceiverRow row = rows.Receiver(0);
    EXPECT_EQ(row.addressText, "127.0.0.1");
    EXPECT_EQ(row.portText, "6100");
    EXPECT_EQ(row.protocolSelection, kRowUdp);
    EXPECT_EQ(row.modeSelection, kReceiverGenerator);
    EXPECT_GE(program.receiverPageFills.load(), 1);

    // The file goes with a file mode, and only when the command names the mode.
    m = SetCnxMessage({2});
    m.params.setCnx.mode = kReceiverEchoerFile;
    CopyText(m.params.setCnx.destinationFile, "/tmp/rx2.bin");
    EXPECT_EQ(Receiver(m).code, 0);
    EXPECT_EQ(TextOf(live.ReceiverCnx[1].destinationFile), "/tmp/rx2.bin");
    m.params.setCnx.mode = -1;
    CopyText(m.params.setCnx.destinationFile, "/tmp/other.bin");
    EXPECT_EQ(Receiver(m).code, 0);
    EXPECT_EQ(TextOf(live.ReceiverCnx[1].destinationFile), "/tmp/rx2.bin");

    // Any protocol name but TCP and UDP is SCTP; a mode outside the six is not applied.
    m = SetCnxMessage({3});
    SetProtocol(m.params.setCnx, "SCTP");
    m.params.setCnx.mode = 9;
    // Has to be ignored together with the mode: 9 is not applied, so the row stays an absorber and
    // 777 must not reach its generator settings.
    m.params.setCnx.dataSize = 777;
    EXPECT_EQ(Receiver(m).code, 0);
    EXPECT_EQ(live.ReceiverCnx[2].protocol, kProtocolSctp);
    EXPECT_EQ(rows.Receiver(2).protocolSelection, kRowSctp);
    EXPECT_EQ(live.ReceiverCnx[2].receiverMode, kReceiverAbsorber);
    EXPECT_NE(live.ReceiverCnx[2].generator.sizeFixed, 777);
}

TEST_F(ReceiverCommands, SetConnectionsListsOnlyTheInvalidAddresses) {
    CommandMessage m = SetCnxMessage({2, 4, 7});
    // An IPv6 address may contain the double colon only once, so this is not a valid one.
    CopyText(m.params.setCnx.peer, "1::2::3");
    Answer a = Receiver(m);
    EXPECT_EQ(a.code, 23);
    EXPECT_EQ(a.severity, "1");
    EXPECT_EQ(a.text, "Warning: Connection(s) #02 #04 #07: invalid IP Address");
    // Applied all the same.
    EXPECT_EQ(TextOf(live.ReceiverCnx[3].address), "1::2::3");

    m = SetCnxMessage({5});
    // Too long to be stored, unlike the malformed address above, which is kept in spite of the
    // warning. Here the row still holds ANY_ADDRESS afterwards.
    CopyText(m.params.setCnx.peer, std::string(95, 'h'));
    a = Receiver(m);
    EXPECT_EQ(a.text, "Warning: Connection(s) #05: invalid IP Address");
    EXPECT_EQ(TextOf(live.ReceiverCnx[4].address), "ANY_ADDRESS"); // refused, not cut
}

TEST_F(ReceiverCommands, StartReceiverCountsTheRowsThatDidNotStart) {
    DisableReceivers();
    EXPECT_EQ(Start().code, 0); // every row disabled: nothing to report
    // Code 0 and not 34: a start that found only disabled rows still counts as a start, so there
    // is something to stop.
    EXPECT_EQ(Stop().code, 0);

    UdpRow(0);
    UdpRow(6, kReceiverEchoer);
    // These rows are not disabled but have no address to listen on, so they count as failed.
    // Indexes 1 and 4 appear in the answer as #02 and #05, while the disabled rows are not
    // mentioned.
    for (int n : {1, 4}) {
        CopyText(live.ReceiverCnx[n].address, "NO_ADDRESS");
        live.ReceiverCnx[n].receiverMode = kReceiverAbsorber;
    }
    Answer a = Start();
    // A warning only, because rows 0 and 6 did start; when no row starts the answer is error 25,
    // as at the end of this test.
    EXPECT_EQ(a.code, 24);
    EXPECT_EQ(a.severity, "1");
    EXPECT_EQ(a.text, "Warning: Connection(s) #02 #05: not started. For more information, please see the "
                      "Receiver Tab of The OndaraV2 Vareveze software.");
    EXPECT_EQ(traffic.ReceiverStatus[0].started.Load(), 1);
    EXPECT_EQ(traffic.ReceiverStatus[6].started.Load(), 1);
    EXPECT_GE(program.receiverPageFills.load(), 1);

    // The receiver counts as running although two rows failed. A second start is then refused with
    // a warning, but new settings and a context load with an error.
    a = Start();
    EXPECT_EQ(a.code, 22);
    EXPECT_EQ(a.text, "Warning: Can't execute this command. The Receiver part is still running");
    a = Receiver(SetCnxMessage({3}));
    EXPECT_EQ(a.code, 21);
    EXPECT_EQ(a.severity, "2");
    EXPECT_EQ(a.text, "Error: Can't execute this command. The Receiver part is still running");
    CommandMessage load = test::Message(kReceiverLoadContext);
    load.params.loadContext.newContext = 1;
    EXPECT_EQ(Receiver(load).code, 21);

    EXPECT_EQ(Stop().code, 0);
    EXPECT_EQ(program.receiverRowRefreshes.load(), 2);
    a = Stop();
    EXPECT_EQ(a.code, 34);
    EXPECT_EQ(a.text, "Warning: The receiver is already stopped.");

    // No row can start at all.
    for (CnxParameters& r : live.ReceiverCnx) {
        CopyText(r.address, "NO_ADDRESS");
        r.receiverMode = kReceiverAbsorber;
    }
    a = Start();
    EXPECT_EQ(a.code, 25);
    EXPECT_EQ(a.severity, "2");
    EXPECT_EQ(a.text, "Error: no connection can be launched.");
    // Covers all the commands above: none of them may have had its work run off the program's
    // thread.
    EXPECT_FALSE(program.workOffProgramThread.load());
}

TEST_F(ReceiverCommands, ExportCommandsFollowTheReceiverAndTheExport) {
    test::TempDir dir;
    DisableReceivers();
    UdpRow(0);
    CommandMessage reg = test::Message(kReceiverRegisterStatistics);
    auto& r = reg.params.registerStatistics;
    // Connection 1 is row 0, the one row that was set up above.
    test::SetFlags(r.cnxFlags, {1});
    r.statisticFlags[4] = 1;
    CopyText(r.file, dir.file("receiver.txt"));
    r.maxSizeMB = 5;
    EXPECT_EQ(Receiver(reg).code, 0);
    const ExportParameters& e = live.ReceiverExportParameters;
    EXPECT_EQ(e.part, 1);
    EXPECT_EQ(e.defined, 1);
    // Registering alone creates the file, before the export is enabled.
    EXPECT_TRUE(std::filesystem::exists(dir.file("receiver.txt")));

    // Registered is not yet enabled, so there is nothing to disable and the answer is 15, the same
    // as for a second disable further down.
    EXPECT_EQ(Receiver(test::Message(kReceiverDisableExport)).code, 15);
    Answer a = Receiver(test::Message(kReceiverEnableExport));
    EXPECT_EQ(a.code, 0);
    // The export runs as soon as it is enabled, with the receiver not yet started.
    EXPECT_TRUE(program.receiverExport.ExportRunning());
    EXPECT_EQ(program.receiverExport.ExportStatus(), kExportEnabled);
    EXPECT_EQ(Receiver(test::Message(kReceiverEnableExport)).code, 8);

    ASSERT_EQ(Start().code, 0);
    // While the receiver runs, the export can be neither disabled, code 35, nor registered anew,
    // code 7. Both are possible again after Stop.
    a = Receiver(test::Message(kReceiverDisableExport));
    EXPECT_EQ(a.code, 35);
    EXPECT_EQ(a.text, "Error: Receiver must be stopped to disable the statistics export.");
    a = Receiver(reg);
    EXPECT_EQ(a.code, 7);
    EXPECT_EQ(
        a.text,
        "Error: can't set the export statistics parameters for the Receiver part (the Receiver is running).");
    ASSERT_EQ(Stop().code, 0);

    a = Receiver(test::Message(kReceiverDisableExport));
    EXPECT_EQ(a.code, 0);
    EXPECT_FALSE(program.receiverExport.ExportRunning());
    EXPECT_EQ(program.receiverExport.ExportStatus(), kExportDisabled);
    EXPECT_EQ(Receiver(test::Message(kReceiverDisableExport)).code, 15);

    // The folder does not exist, so the file cannot be created.
    CopyText(r.file, dir.file("no/such/folder.txt"));
    a = Receiver(reg);
    EXPECT_EQ(a.code, 17);
    EXPECT_EQ(a.text, "Error: can't create/open the Receiver statistics file.");
    // e refers to the live parameters, so it shows the change: the failed registration has cleared
    // the 5 set by the first one, and enabling the export now fails with 17 as well.
    EXPECT_EQ(e.maxSizeMB, 0);
    EXPECT_EQ(Receiver(test::Message(kReceiverEnableExport)).code, 17);
}

// A small file system, made before the program's thread, which then sees it too.
struct SmallDisk {
    // Declared before small, whose path is made from it; members are built in this order and
    // destroyed in reverse.
    test::TempDir dir;
    test::SmallFileSystem small{dir.file("small"), 16 * test::SmallFileSystem::PageSize()};
};

// Bases are built in the order listed, so SmallDisk has to come first for the file system to be
// there before the fixture and to outlast it.
class ReceiverExportOnSmallDisk : public SmallDisk, public ReceiverCommands {};

// A write of the receiver export that failed is told to the next remote caller, also after Stop
// Receiving and Start Receiving closed and opened the export meanwhile, and told once.
TEST_F(ReceiverExportOnSmallDisk, AFailedWriteIsToldOnceAcrossStopAndStartReceiving) {
    // Refusal gives the reason why the small file system could not be made; the test is then
    // skipped and not failed.
    if (!small.Refusal().empty()) {
        GTEST_SKIP() << small.Refusal();
    }
    DisableReceivers();
    UdpRow(0);
    const std::string path = small.File("receiver.txt");
    CommandMessage reg = test::Message(kReceiverRegisterStatistics);
    auto& r = reg.params.registerStatistics;
    test::SetFlags(r.cnxFlags, {1});
    r.statisticFlags[4] = 1;
    CopyText(r.file, path);
    r.maxSizeMB = 5;
    ASSERT_EQ(Receiver(reg).code, 0);
    ASSERT_EQ(Receiver(test::Message(kReceiverEnableExport)).code, 0);

    // The disk fills during the run: a refresh's rows no longer fit.
    ReceiverExportState& exportState = program.receiverExport;
    ASSERT_TRUE(small.Fill());
    // Two pages of text are more than the unused rest of a page the file may already own, so the
    // write has to fail on the full disk.
    EXPECT_FALSE(
        exportState.Writer().Write(std::string(2 * test::SmallFileSystem::PageSize(), 'x') + "\r\n"));
    // Stop, Start and Stop Receiving: the export closes, opens and closes as the receiver's do.
    ASSERT_TRUE(program.RunOnProgramThread([&] {
        exportState.StopExport();
        exportState.OnStartExport();
        exportState.StopExport();
    }));
    // Room is made again before the next command, so the failure it reports can only be the
    // earlier write.
    small.Free();

    // The export is already closed, yet the held failure is told first, with code 40. The next
    // call finds nothing more to tell and gets the usual 15.
    const Answer a = Receiver(test::Message(kReceiverDisableExport));
    EXPECT_EQ(a.code, 40);
    EXPECT_NE(a.text.find("'" + path + "' (No space left on device)"), std::string::npos) << a.text;
    EXPECT_EQ(Receiver(test::Message(kReceiverDisableExport)).code, 15);
}

TEST_F(ReceiverCommands, ColumnsTakeTheFirstFiveAndRefuseOthers) {
    CommandMessage m = test::Message(kReceiverSelectColumns);
    // Only the first five entries count: the two 99s must neither be stored nor make the command
    // fail.
    const std::int32_t columns[7] = {1, 2, 3, 4, 5, 99, 99}; // the last two are not the receiver's
    std::memcpy(m.params.selectColumns.columns, columns, sizeof columns);
    // Kept to show that the sixth live column is not touched.
    const std::int32_t sixth = live.ReceiverStatsColumns[5];
    EXPECT_EQ(Receiver(m).code, 0);
    EXPECT_EQ(live.ReceiverStatsColumns[4], 5);
    EXPECT_EQ(live.ReceiverStatsColumns[5], sixth);
    // Within the first five a number that is not a receiver column is refused. The third live
    // column then still holds the 3 from the command before.
    m.params.selectColumns.columns[2] = 13;
    const Answer a = Receiver(m);
    EXPECT_EQ(a.code, 13);
    EXPECT_EQ(a.text, "Error: The statistics parameters are not defined.");
    EXPECT_EQ(live.ReceiverStatsColumns[2], 3);
}

TEST_F(ReceiverCommands, LoadContextFailureReportsTheLoadersText) {
    CommandMessage m = test::Message(kReceiverLoadContext);
    CopyText(m.params.loadContext.path, "/nonexistent/folder/file.ctx");
    const Answer a = Receiver(m);
    EXPECT_EQ(a.code, 5);
    EXPECT_EQ(a.severity, "2");
    // Only the path is looked for, since the rest of the text is the loader's own wording.
    EXPECT_NE(a.text.find("/nonexistent/folder/file.ctx"), std::string::npos) << a.text;
}

} // namespace
} // namespace ondara

// A scenario written only through the Insert/Modify Command dialog, saved, opened in the tool's
// frame and run in Exec Mode against a real OndaraV2 on loopback: every line ends with the result
// the main program's handlers give it, the results panes colour them by severity, and both
// statistics export files carry the traffic of the sender's row and of the receiver's echoes.

#include "automation_interface/automation_proxy.h"
#include "main_program/core/context_file.h"
#include "main_program/core/default_context.h"
#include "tests/app_e2e/main_program_process.h"
#include "tests/automation_editor/frame_fixture.h"
#include "tests/command_dialog/loopback_scenario.h"

#include <QListView>

#include <cstdlib>
#include <sys/socket.h>

namespace ondara {
namespace {

using namespace std::chrono_literals;

struct Expected {
    std::string text;
    bool error = false;
    bool warning = false;
};

bool MainProgramReady(int port) {
    platform::rpc::RpcBindingOptions options;
    options.timeout = 3s;
    AutomationProxy proxy("127.0.0.1", static_cast<std::uint16_t>(port), options);
    const AutomationCall ready = proxy.IsODV2ReadyToExecuteScenario();
    return ready.Ok() && ready.value == 0;
}

std::vector<std::string> Split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, from)) {
        parts.push_back(text.substr(from, at - from));
        from = at + separator.size();
    }
    parts.push_back(text.substr(from));
    return parts;
}

// What an export file of one part holds for connection #01: its sessions' title lines and the
// largest figure of each exported statistic over its rows.
struct ExportFigures {
    std::vector<std::string> titles;
    int rows = 0;
    std::vector<double> largest;
};

ExportFigures ReadExport(const std::string& path, const char* part) {
    ExportFigures figures;
    const std::vector<std::string> lines = Split(test::ReadFile(path), "\r\n");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == std::string("Ondara V2 Vareveze ") + part && i + 1 < lines.size()) {
            figures.titles.push_back(lines[i + 1]);
        }
        if (lines[i].rfind("Connection #01 (UDP)", 0) != 0) {
            continue;
        }
        ++figures.rows;
        const std::vector<std::string> fields = Split(lines[i], "\t");
        // Connection, date and time come first.
        for (std::size_t k = 3; k < fields.size(); ++k) {
            figures.largest.resize(std::max(figures.largest.size(), k - 2), 0.0);
            figures.largest[k - 3] =
                std::max(figures.largest[k - 3], std::strtod(fields[k].c_str(), nullptr));
        }
    }
    return figures;
}

class DialogScenarioE2e : public test::FrameTest {
protected:
    void SetUp() override {
        rpcPort = test::FreePort();
        ASSERT_GT(rpcPort, 0);
        test::WriteMainSettings(rpcPort, 0x10003, std::string("ODV2Path=") + ONDARA_MAIN_PROGRAM_PATH + "\n");
        test::FrameTest::SetUp();
    }

    void ExpectResults(const Scenario& scenario, bool sender, const std::vector<Expected>& expected) {
        SCOPED_TRACE(sender ? "sender part" : "receiver part");
        const std::vector<ResultLine>& lines = scenario.Part(sender).results;
        ASSERT_EQ(lines.size(), expected.size());
        QListView* list = Window(&scenario, sender)->Results()->List();
        ASSERT_EQ(list->model()->rowCount(), static_cast<int>(expected.size()));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].text, expected[i].text) << "line " << i;
            EXPECT_EQ(lines[i].error, expected[i].error) << lines[i].text;
            EXPECT_EQ(lines[i].warning, expected[i].warning) << lines[i].text;
            // As the pane draws it: red for an error, orange for a warning, black otherwise.
            const QModelIndex index = list->model()->index(static_cast<int>(i), 0);
            list->scrollTo(index);
            const QImage image = list->viewport()->grab().toImage();
            const QColor colour = expected[i].error     ? QColor(255, 0, 0)
                                  : expected[i].warning ? QColor(255, 128, 64)
                                                        : QColor(0, 0, 0);
            EXPECT_TRUE(test::Near(test::DarkestIn(image, list->visualRect(index)), colour, 60))
                << lines[i].text;
        }
    }

    int rpcPort = 0;
};

TEST_F(DialogScenarioE2e, ScenarioMadeThroughTheDialogRunsOnLoopbackWithEveryExpectedResult) {
    const int udpPort = test::FreePort();
    ASSERT_GT(udpPort, 0);
    const std::string path = folder.file("loopback.scn");
    const std::string senderExport = folder.file("sender export.txt");
    const std::string receiverExport = folder.file("receiver export.txt");
    test::BuildLoopbackScenario(path, udpPort, senderExport, receiverExport);
    ASSERT_FALSE(HasFatalFailure());
    // The dialog's message boxes were recorded by the builder; the frame's go to its own prompt
    // again now that the builder's is gone.
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));

    // The program starts from the defaults, its file serving on a free port; the scenario itself
    // turns off the receiver rows it does not use.
    auto image = std::make_unique<ContextImage>();
    FillDefaultContext(*image, 0);
    image->fileTransferPort = test::FreePort();
    ASSERT_GT(image->fileTransferPort, 0);
    ASSERT_TRUE(SaveContextFile(folder.file("start.ctx"), *image));
    test::MainProgramProcess program({"-CONTEXT:" + folder.file("start.ctx")});
    ASSERT_GT(program.Pid(), 0);
    ASSERT_TRUE(test::Eventually([&] { return MainProgramReady(rpcPort); }, 30s));

    Scenario* scenario = frame->OpenScenarioFile(path, OpenSource::kDialog);
    ASSERT_NE(scenario, nullptr);
    ASSERT_EQ(scenario->sender.lines.Commands().size(), 7u);
    ASSERT_EQ(scenario->receiver.lines.Commands().size(), 8u);
    frame->ActivatePartWindow(Window(scenario, true));
    frame->RunCommand(kCmdExecMode);
    ASSERT_EQ(frame->ModePane()->text(), "  Exec Mode");
    Key(Qt::Key_F5);
    ASSERT_TRUE(test::PumpUntil([&] { return app->State().State() == kRunRunning; }));
    // The receiver part waits 6 s; both parts end on their own.
    ASSERT_TRUE(
        test::PumpUntil([&] { return app->State().State() == kRunIdle && !frame->Run().Busy(); }, 90s));
    ASSERT_TRUE(test::PumpUntil([&] { return !frame->Run().ThreadsAlive(); }));
    QCoreApplication::processEvents();

    ExpectResults(*scenario, true,
                  {{"-- Starting scenario execution"},
                   {"REGISTER STATISTICS: Command successful"},
                   {"ENABLE STATISTICS EXPORT: Command successful"},
                   {"WAIT: Instruction executed"},
                   {"SET AND START CONNECTION(S): Command successful"},
                   {"WAIT: Instruction executed"},
                   {"STOP CONNECTION(S): Command successful"},
                   {"DISABLE STATISTICS EXPORT: Command successful"},
                   {"-- The scenario for the Sender Part is stopped", false, true}});
    // Stop Receiving ends the receiver's export itself, so the last DISABLE finds it stopped.
    ExpectResults(
        *scenario, false,
        {{"-- Starting scenario execution"},
         {"REGISTER STATISTICS: Command successful"},
         {"SET CONNECTION(S): Command successful"},
         {"SET CONNECTION(S): Command successful"},
         {"ENABLE STATISTICS EXPORT: Command successful"},
         {"START RECEIVER: Command successful"},
         {"WAIT: Instruction executed"},
         {"STOP RECEIVER: Command successful"},
         {"DISABLE STATISTICS EXPORT: Warning: The export process for statistics is already stopped.", false,
          true},
         {"-- The scenario for the Receiver Part is stopped", false, true}});
    // Both marks went past the last line: no line failed.
    EXPECT_EQ(scenario->sender.lines.MarkedLine(), 7);
    EXPECT_EQ(scenario->receiver.lines.MarkedLine(), 8);
    EXPECT_EQ(Window(scenario, true)->windowTitle(), "loopback.scn - Sender Part [Finished]");
    EXPECT_EQ(Window(scenario, false)->windowTitle(), "loopback.scn - Receiver Part [Finished]");
    EXPECT_TRUE(prompt.Texts().empty());

    // Both export files: the statistics the lines chose, and traffic both ways.
    const std::string title = "Connection #i (Protocol)\tDate\tTime\tTx Volume (kB)\tTx Packets (Pkts)\t"
                              "Rx Volume (kB)\tRx Packets (Pkts)";
    const ExportFigures sent = ReadExport(senderExport, "Sender");
    EXPECT_EQ(sent.titles, std::vector<std::string>{title}) << test::ReadFile(senderExport);
    EXPECT_GT(sent.rows, 0) << test::ReadFile(senderExport);
    ASSERT_EQ(sent.largest.size(), 4u) << test::ReadFile(senderExport);
    EXPECT_GT(sent.largest[0], 0.0) << "Tx Volume\n" << test::ReadFile(senderExport);
    EXPECT_GT(sent.largest[1], 0.0) << "Tx Packets\n" << test::ReadFile(senderExport);
    EXPECT_GT(sent.largest[2], 0.0) << "Rx Volume (the echoes)\n" << test::ReadFile(senderExport);
    EXPECT_GT(sent.largest[3], 0.0) << "Rx Packets (the echoes)\n" << test::ReadFile(senderExport);
    const ExportFigures received = ReadExport(receiverExport, "Receiver");
    // START RECEIVER loads the rows again, which closes the export ENABLE opened; Start Receiving
    // opens it anew: two sessions, the second one with the rows.
    EXPECT_EQ(received.titles, (std::vector<std::string>{title, title})) << test::ReadFile(receiverExport);
    EXPECT_GT(received.rows, 0) << test::ReadFile(receiverExport);
    ASSERT_EQ(received.largest.size(), 4u) << test::ReadFile(receiverExport);
    EXPECT_GT(received.largest[0], 0.0) << "Tx Volume (echoed)\n" << test::ReadFile(receiverExport);
    EXPECT_GT(received.largest[1], 0.0) << "Tx Packets (echoed)\n" << test::ReadFile(receiverExport);
    EXPECT_GT(received.largest[2], 0.0) << "Rx Volume\n" << test::ReadFile(receiverExport);
    EXPECT_GT(received.largest[3], 0.0) << "Rx Packets\n" << test::ReadFile(receiverExport);

    EXPECT_TRUE(MainProgramReady(rpcPort)) << "the main program is idle and ready again";
    ASSERT_TRUE(test::SendMainRequest("CLOSE"));
    EXPECT_EQ(program.WaitExit(20s), std::optional<int>(0));
}

} // namespace
} // namespace ondara

/*
 * Runs the whole main program inside the test process and builds the context rows that tests feed
 * it. A test may call WriteProfile first, which picks the RPC port and writes the settings file;
 * Start writes a default profile if none was written, then runs the early start, creates the
 * program and by default waits for its pages. The accessors dereference `program`, so they may be
 * called only between Start and Stop. Stop destroys the program but keeps `rpcPort` and the
 * profile, so a later Start reuses both unless WriteProfile is called again.
 */
#include "tests/main_window/program_fixture.h"
#include "tests/support/test_net.h"

#include "common/text_field.h"
#include "main_program/app/early_start.h"
#include "main_program/controls/en_tab_widget.h"
#include "main_program/core/context_file.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/main_window/box_prompt.h"
#include "main_program/main_window/main_job.h"
#include "main_program/main_window/ondara_dlg.h"
#include "main_program/main_window/program_services.h"
#include "main_program/remote/rpc_server_thread.h"
#include "main_program/resources/strings.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QTabBar>
#include <QTest>

#include <arpa/inet.h>
#include <cstdlib>
#include <filesystem>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ondara::mwtest {

bool Eventually(const std::function<bool()>& condition, int timeoutMs) {
    return QTest::qWaitFor(condition, timeoutMs);
}

void UdpReceiverRow(ContextImage& image, int n, int port) {
    CnxParameters& rx = image.ReceiverCnx[n];
    CopyText(rx.address, "ANY_ADDRESS");
    CopyText(rx.interfaceText, "Undefined");
    rx.ipVersion = kIpVersionEither; // as the rows of a new context
    rx.protocol = kProtocolUdp;
    rx.port = port;
    rx.receiverMode = kReceiverAbsorber;
}

void UdpSenderRow(ContextImage& image, int n, int port, int size, int delayMs) {
    CnxParameters& tx = image.SenderCnx[n];
    CopyText(tx.address, "127.0.0.1");
    CopyText(tx.interfaceText, "Undefined");
    tx.ipVersion = kIpVersionEither;
    tx.protocol = kProtocolUdp;
    tx.port = port;
    tx.generator.generatorType = 1;
    tx.generator.packetCount = 0; // until stopped
    tx.generator.sizeMode = 0;
    tx.generator.sizeFixed = size;
    tx.generator.delayMode = 0;
    tx.generator.delayFixed = delayMs;
}

void ExportSenderRows(ContextImage& image, const std::string& path) {
    ExportParameters& e = image.SenderExportParameters;
    e.defined = 1;
    e.enabled = 1;
    e.anyConnection = 1;
    e.anyStatistic = 1;
    e.part = 0;
    CopyText(e.fileName, path);
    for (std::uint8_t& c : e.connections) {
        c = 1;
    }
    for (std::uint8_t& s : e.statistics) {
        s = 1;
    }
    e.maxSizeMB = 100;
}

ProgramTest::~ProgramTest() = default;

// Runs even after a failed ASSERT in the test body, so Stop must cope with a program that was
// never created.
void ProgramTest::TearDown() {
    Stop();
}

void ProgramTest::Stop() {
    if (program != nullptr) {
        // The session ends: nothing is asked, everything stops in order.
        program->Services().SetSessionEnding();
        // Shut down while the object still exists; the reset then makes a second Stop, such as
        // TearDown's after a test's own, do nothing.
        program->ShutDown();
        program.reset();
    }
}

void ProgramTest::WriteProfile(const Profile& profile) {
    const std::string folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Corvane";
    std::filesystem::create_directories(folder);
    // A port other than 0 also tells Start that a profile has been written.
    rpcPort = test::FreePort();
    // `extra` follows straight after the [Settings] keys, so it can add keys there or open a
    // section of its own. It must end with a newline when `lastContext` is set, or the
    // [LastSession] header would run onto its last line. The debug level is written in decimal:
    // 0x11003 becomes 69635.
    std::string text =
        "[Settings]\nRPCPort=" + std::to_string(rpcPort) + "\nDebugLevel=" + std::to_string(0x11003) +
        "\nDebugFileName=" + test::ProcessTempDir() +
        "/trace.log\nStartingMode=" + std::to_string(profile.startingMode) + "\n" + profile.extra;
    if (!profile.lastContext.empty()) {
        text += "[LastSession]\nContext=" + profile.lastContext + "\n";
    }
    test::WriteFile(folder + "/OndaraV2Darivovi.ini", text);
}

void ProgramTest::Start(const std::vector<std::string>& arguments, std::optional<bool> interactive,
                        bool waitForPages) {
    if (rpcPort == 0) {
        WriteProfile({});
    }
    EarlyStart early = RunEarlyStart(CurrentSystemVersion(), arguments, SystemInstanceOperations());
    ASSERT_EQ(early.outcome, EarlyOutcome::Continue);
    COndaraAppOptions options;
    options.prompt = recordBoxes ? &prompt : nullptr;
    options.interactive = interactive;
    program = std::make_unique<COndaraApp>(std::move(early), test::OwnRights(), options);
    ASSERT_EQ(program->Start(), std::nullopt);
    // A request for a path is answered at once with none, so no file dialog waits for a user.
    program->Services().SetPathChooser([](bool, const std::string&) { return std::nullopt; });
    if (waitForPages) {
        ASSERT_TRUE(Eventually([this] { return Window().StartUpDone(); }));
    }
}

COndaraDlg& ProgramTest::Window() {
    return *program->Window();
}

void ProgramTest::ClickTab(int tab) {
    QTabBar* bar = Window().Tabs()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
    QApplication::processEvents();
}

ContextState& ProgramTest::State() {
    return program->State();
}

ContextImage& ProgramTest::Live() {
    return program->State().LiveContextImage;
}

TrafficState& ProgramTest::Traffic() {
    return program->Job().Traffic();
}

bool ProgramTest::SenderSending(int n) {
    const SenderCnxStatus& s = Traffic().SenderStatus[static_cast<std::size_t>(n)];
    // Both are needed: the state says that it is sending now, the count that something has already
    // left.
    return s.state.Load() == kSenderSending && s.bytesSent.Load() > 0;
}

std::string ProgramTest::SaveContext(const ContextImage& image, const std::string& name) {
    // The same name gives the same path, so a second context in one test needs a name of its own.
    const std::string path = dir.file(name);
    EXPECT_TRUE(SaveContextFile(path, image));
    return path;
}

bool ProgramTest::Showed(int stringId) const {
    return prompt.Showed(LoadString(stringId));
}

std::string ProgramTest::Trace() {
    return test::ReadFile(test::ProcessTempDir() + "/trace.log");
}

} // namespace ondara::mwtest

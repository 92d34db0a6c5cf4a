// Two OndaraV2 programs on one machine, each serving on the file-transfer port of its start
// context, and the download dialog of this process fetching from each.

#include "common/text_field.h"
#include "main_program/core/context_file.h"
#include "main_program/core/default_context.h"
#include "main_program/remote/file_receiving_thread.h"
#include "main_program/remote/file_transfer_texts.h"
#include "main_program/remote/widgets/file_transfer_dialog.h"
#include "main_program/resources/strings.h"
#include "tests/app_e2e/main_program_process.h"
#include "tests/file_transfer/file_transfer_test_support.h"
#include "tests/remote_e2e/listening_ports.h"
#include "tests/support/fake_automation_services.h"
#include "tests/support/recording_help.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <arpa/inet.h>
#include <csignal>
#include <filesystem>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ondara {
namespace {

using namespace std::chrono_literals;

bool Listening(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return connected;
}

// One OndaraV2 with its own instance marker, settings and file-transfer port.
class Program final {
public:
    // The two environment variables are set for the length of this constructor only, and a child
    // takes its environment when it starts, so the process has to be started here, after them and
    // after the context file is saved.
    Program(const test::TempDir& dir, const std::string& name, int servingPort) : servingPort(servingPort) {
        const std::string runtime = dir.file(name + "-run");
        const std::string config = dir.file(name + "-config");
        std::filesystem::create_directories(runtime);
        std::filesystem::create_directories(config);
        // The XDG base directory rules want the runtime directory open to its owner alone, mode
        // 0700.
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        auto image = std::make_unique<ContextImage>();
        FillDefaultContext(*image, 0);
        image->fileTransferPort = servingPort;
        // Both contexts come from the same defaults, so with every receiver row disabled the two
        // programs have no receiver port to compete for.
        for (CnxParameters& r : image->ReceiverCnx) {
            r.receiverMode = kReceiverDisable;
        }
        const std::string context = dir.file(name + ".ctx");
        EXPECT_TRUE(SaveContextFile(context, *image));
        test::ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime);
        test::ScopedEnv configEnv("XDG_CONFIG_HOME", config);
        test::WriteMainSettings(test::FreePort());
        process = std::make_unique<test::MainProgramProcess>(std::vector<std::string>{"-CONTEXT:" + context});
    }
    // A program still running is asked to end and must exit with 0 within 30 seconds. One that has
    // already gone is passed over silently, so only the test's own Running() checks report it.
    ~Program() {
        if (process->Running()) {
            ::kill(process->Pid(), SIGTERM); // the session ends: an orderly shut-down
            EXPECT_EQ(process->WaitExit(30s), std::optional<int>(0));
        }
    }

    int servingPort;
    std::unique_ptr<test::MainProgramProcess> process;
};

class TwoPrograms : public ::testing::Test {
protected:
    void SetUp() override {
        // The programs differ in their XDG variables but share HOME, so one file in this folder
        // can be fetched from both.
        ownFolder = std::string(std::getenv("HOME")) + "/Public/Corvane/Ondara V2/Ondara V2 Files";
        std::filesystem::create_directories(ownFolder);
        a = std::make_unique<Program>(dir, "a", test::FreePort());
        b = std::make_unique<Program>(dir, "b", test::FreePort());
        ASSERT_TRUE(
            test::Eventually([&] { return Listening(a->servingPort) && Listening(b->servingPort); }, 30s));

        local.fileTransferPort = test::FreePort();
        local.receiveBufferSize = 65535;
        local.sendBufferSize = 65535;
        // Download never types a host, so the dialog has to get it from this image.
        CopyText(local.remoteHost, "127.0.0.1");
        FileReceivingOptions options;
        options.timings = test::FastTimings();
        localServing =
            std::make_unique<FileReceivingThread>(localState, settings, window, test::OwnRights(), options);
        localServing->SetQuietStartup(true);
        localServing->Start();
    }

    // Downloads with the dialog, as a user would: port, files, Start; waits for its end.
    void Download(int port, const std::string& remoteFile, const std::string& localFile) {
        // Everything the dialog is given is declared before it, so the dialog is destroyed first
        // and its pointers stay valid. A failed ASSERT leaves this function only; the test then
        // goes on to its own checks.
        FileTransferDialogOptions options;
        options.image = &local;
        options.receiver = localServing.get();
        options.globalHistory = &history;
        const std::atomic<bool> autoComplete{true};
        options.autoCompleteActive = &autoComplete;
        const std::atomic<bool> guiReady{false};
        test::RecordingHelp help;
        FileTransferDialog dialog(guiReady, help, nullptr, options);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        ASSERT_TRUE(dialog.Open());
        for (auto [field, text] : {std::pair{dialog.PortField(), std::to_string(port)},
                                   std::pair{dialog.RemoteFileField(), remoteFile},
                                   std::pair{dialog.LocalFileField(), localFile}}) {
            // Typing adds to what a field holds: 40001 typed after an old 1234 would read
            // 123440001, so the old text goes first.
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Delete);
            QTest::keyClicks(field, QString::fromStdString(text));
        }
        // A click on a disabled button does nothing, and the wait below could then pass on a
        // download that never started.
        ASSERT_TRUE(dialog.StartButton()->isEnabled());
        QTest::mouseClick(dialog.StartButton(), Qt::LeftButton);
        // Ends on either outcome: the dialog closed itself, or it stays open with no download
        // running and OK usable.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !dialog.isVisible() ||
                       (!dialog.State().DownloadRunning() && dialog.OkButton()->isEnabled());
            },
            30000));
    }

    // Members are destroyed in reverse order, so this folder outlives both programs, whose
    // context, runtime and config files are in it.
    test::TempDir dir;
    test::RecordingPrompt prompt;
    std::string ownFolder;
    std::unique_ptr<Program> a;
    std::unique_ptr<Program> b;
    ContextState localState;
    ContextImage& local = localState.LiveContextImage;
    MainSettings settings;
    test::FakeMainWindow window;
    std::vector<std::string> history;
    // Declared last, so it is destroyed before the state, settings and window it was built on.
    std::unique_ptr<FileReceivingThread> localServing;
};

TEST_F(TwoPrograms, EachServesOnItsOwnPortAndTheDialogFetchesFromBoth) {
    // Each serves on its own port and neither stayed on the default one.
    for (const Program* p : {a.get(), b.get()}) {
        EXPECT_TRUE(test::ProcessListensOn(p->process->Pid(), p->servingPort));
        EXPECT_FALSE(test::ProcessListensOn(p->process->Pid(), kDefaultFileTransferPort));
    }
    // More than four times the 65535-byte buffers set in SetUp (4 * 65535 = 262140), so no single
    // buffer can hold the content.
    const std::string content = test::Pattern(300000);
    test::WriteFile(ownFolder + "/results.bin", content);

    Download(a->servingPort, ownFolder + "/results.bin", dir.file("from-a.bin"));
    EXPECT_EQ(test::ReadFile(dir.file("from-a.bin")), content);
    Download(b->servingPort, ownFolder + "/results.bin", dir.file("from-b.bin"));
    EXPECT_EQ(test::ReadFile(dir.file("from-b.bin")), content);
    EXPECT_EQ(prompt.Texts(), (std::vector<std::string>{LoadString(143), LoadString(143)}));

    // A file the program does not serve, and a port nobody listens on: on this PC only this
    // program could have served it, and its dialog stopped that.
    Download(a->servingPort, ownFolder + "/no-such-file.bin", dir.file("none.bin"));
    EXPECT_EQ(prompt.Texts().back(), LoadString(141));
    // The next download reuses this local name, so its own check relies on nothing being left
    // here.
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.bin")));
    Download(test::FreePort(), ownFolder + "/results.bin", dir.file("none.bin"));
    EXPECT_EQ(prompt.Texts().back(), kTextThisPcServesNoFiles);
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.bin")));
    EXPECT_TRUE(a->process->Running());
    EXPECT_TRUE(b->process->Running());
}

} // namespace
} // namespace ondara

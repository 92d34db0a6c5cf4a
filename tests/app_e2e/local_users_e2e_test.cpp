// The running program obeys only its own user (or the user an elevated start was made for), and
// starts and ends whatever its settings file is.

#include "automation_interface/automation_interface.h"
#include "automation_interface/automation_proxy.h"
#include "platform/rpc/pdu.h"
#include "tests/app_e2e/main_program_process.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace ondara {
namespace {

using namespace std::chrono_literals;
using test::MainProgramProcess;

constexpr uid_t kOtherUser = 65534;
constexpr uid_t kInvokingUser = 65533;
constexpr std::int32_t kVersion = 0x20700000;

std::string ReadIfExists(const std::string& path) {
    return std::filesystem::exists(path) ? test::ReadFile(path) : std::string();
}

std::int32_t VersionSeenBy(int rpcPort) {
    platform::rpc::RpcBindingOptions options;
    options.timeout = 5s;
    AutomationProxy proxy("127.0.0.1", static_cast<std::uint16_t>(rpcPort), options);
    const AutomationCall call = proxy.VersionOfODV2();
    return call.Ok() ? call.value : -1;
}

// The resident memory of a process in kB, from /proc.
long ResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

class LocalUsersE2e : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "another local user needs root to be played";
        }
        privateNetwork = test::EnterPrivateNetwork().empty();
        rpcPort = test::FreePort();
        ASSERT_GT(rpcPort, 0);
        startContext = test::WriteFreePortsContext();
        ASSERT_FALSE(startContext.path.empty());
        test::WriteMainSettings(rpcPort, 0x10003);
    }

    std::unique_ptr<MainProgramProcess> Start() {
        auto p =
            std::make_unique<MainProgramProcess>(std::vector<std::string>{"-CONTEXT:" + startContext.path});
        EXPECT_TRUE(test::Eventually([&] { return test::MainInstanceRunning() || !p->Running(); }));
        EXPECT_TRUE(test::Eventually([&] { return VersionSeenBy(rpcPort) == kVersion || !p->Running(); }));
        EXPECT_TRUE(p->Running());
        return p;
    }

    // What a process of `user` gets: the size of the first answer to a bind of the automation
    // interface (0: closed unanswered), and whether the project's own client gets the version.
    struct Seen {
        int firstAnswer = -1;
        bool versionAnswered = false;
    };
    Seen SeenBy(uid_t user) {
        platform::rpc::BindBody bind;
        bind.contexts.push_back({0, AutomationInterfaceSyntax(), {platform::rpc::NdrTransferSyntax()}});
        const std::vector<std::uint8_t> bindPdu =
            platform::rpc::EncodeBind(platform::rpc::PduType::kBind, 1, bind);
        const int port = rpcPort;
        Seen seen;
        const std::optional<int> first = test::RunAsUser(user, [&] {
            const std::optional<std::size_t> size = test::FirstAnswerSize("127.0.0.1", port, bindPdu);
            return size ? static_cast<int>(std::min<std::size_t>(*size, 200)) : 255;
        });
        seen.firstAnswer = first.value_or(-1);
        // The test process runs no other thread: its child may use the client.
        const std::optional<int> version =
            test::RunAsUser(user, [&] { return VersionSeenBy(port) == kVersion ? 0 : 1; });
        seen.versionAnswered = version == std::optional<int>(0);
        return seen;
    }

    void EndWithSigterm(MainProgramProcess& p) {
        ASSERT_EQ(::kill(p.Pid(), SIGTERM), 0);
        EXPECT_EQ(p.WaitExit(20s), std::optional<int>(0));
    }

    int rpcPort = 0;
    test::FreePortsContext startContext;
    bool privateNetwork = false;
};

TEST_F(LocalUsersE2e, AnotherUserGetsNoAnswerWhileTheOwnerIsServed) {
    auto p = Start();
    const Seen other = SeenBy(kOtherUser);
    EXPECT_EQ(other.firstAnswer, 0); // closed before a byte was answered
    EXPECT_FALSE(other.versionAnswered);
    EXPECT_EQ(VersionSeenBy(rpcPort), kVersion);
    const std::string trace = test::ProcessTempDir() + "/trace.log";
    EXPECT_TRUE(test::Eventually([&] {
        return ReadIfExists(trace).find("refused: it belongs to user " + std::to_string(kOtherUser)) !=
               std::string::npos;
    }));
    EndWithSigterm(*p);
}

TEST_F(LocalUsersE2e, AnElevatedProgramServesTheUserItWasStartedFor) {
    test::ScopedEnv launcher("PKEXEC_UID", std::to_string(kInvokingUser));
    auto p = Start();
    const Seen invoking = SeenBy(kInvokingUser);
    EXPECT_GE(invoking.firstAnswer, static_cast<int>(platform::rpc::kHeaderSize)); // the bind_ack
    EXPECT_TRUE(invoking.versionAnswered);
    const Seen other = SeenBy(kOtherUser);
    EXPECT_EQ(other.firstAnswer, 0);
    EXPECT_FALSE(other.versionAnswered);
    EndWithSigterm(*p);
}

// What the elevated program makes in the home of the user it was started for is theirs (the
// product folders), and the settings it writes at start stay theirs: owner, group and mode.
TEST_F(LocalUsersE2e, AnElevatedProgramLeavesWhatItMakesInItsUsersHomeTheirs) {
    const test::TempDir dir;
    const std::string home = dir.file("home");
    const std::string config = home + "/.config";
    ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
    const test::ScopedEnv homeEnv("HOME", home);
    const test::ScopedEnv configHome("XDG_CONFIG_HOME", config);
    const test::ScopedEnv launcher("PKEXEC_UID", std::to_string(kInvokingUser));
    test::WriteMainSettings(rpcPort, 0x10003);
    const std::string settings = config + "/Corvane/OndaraV2Darivovi.ini";
    constexpr gid_t kTheirGroup = 4321;
    for (const std::string& folder : {home, config, config + "/Corvane"}) {
        ASSERT_EQ(::chown(folder.c_str(), kInvokingUser, kTheirGroup), 0);
    }
    ASSERT_EQ(::chown(settings.c_str(), kInvokingUser, kTheirGroup), 0);
    ASSERT_EQ(::chmod(settings.c_str(), 0640), 0);
    struct stat before {};
    ASSERT_EQ(::stat(settings.c_str(), &before), 0);

    auto p = Start();
    // The defaults it writes at start replace the file.
    struct stat after {};
    EXPECT_TRUE(test::Eventually(
        [&] { return ::stat(settings.c_str(), &after) == 0 && after.st_ino != before.st_ino; }));
    EndWithSigterm(*p);

    EXPECT_EQ(after.st_uid, kInvokingUser);
    EXPECT_EQ(after.st_gid, kTheirGroup);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    const std::string product = home + "/Public/Corvane/Ondara V2";
    for (const std::string& folder :
         {home + "/Public", home + "/Public/Corvane", product, product + "/Ondara V2 Files"}) {
        struct stat made {};
        ASSERT_EQ(::stat(folder.c_str(), &made), 0) << folder;
        EXPECT_EQ(made.st_uid, kInvokingUser) << folder;
    }
}

// A FIFO held the start in its open for ever, /dev/zero filled the memory: now each is left
// alone, the program runs with its defaults and a termination signal ends it.
TEST_F(LocalUsersE2e, StartsAndEndsWhateverItsSettingsFileIs) {
    const std::string settings =
        std::string(std::getenv("XDG_CONFIG_HOME")) + "/Corvane/OndaraV2Darivovi.ini";
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"fifo", [&] { ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0); }},
        {"link to /dev/zero", [&] { ASSERT_EQ(::symlink("/dev/zero", settings.c_str()), 0); }},
        {"2 GB sparse file",
         [&] {
             test::WriteFile(settings, "[Settings]\nRPCPort=" + std::to_string(rpcPort) + "\n");
             ASSERT_EQ(::truncate(settings.c_str(), 2LL * 1024 * 1024 * 1024), 0);
         }},
    };
    for (const auto& [what, make] : cases) {
        std::filesystem::remove(settings);
        make();
        struct stat before {};
        ASSERT_EQ(::lstat(settings.c_str(), &before), 0) << what;
        MainProgramProcess p({"-CONTEXT:" + startContext.path});
        ASSERT_GT(p.Pid(), 0);
        EXPECT_TRUE(test::Eventually([&] { return test::MainInstanceRunning() || !p.Running(); }, 30s))
            << what;
        EXPECT_TRUE(p.Running()) << what;
        const long resident = ResidentKb(p.Pid());
        EXPECT_GT(resident, 0) << what;
        EXPECT_LT(resident, 400 * 1024) << what;
        EndWithSigterm(p);
        struct stat after {};
        ASSERT_EQ(::lstat(settings.c_str(), &after), 0) << what;
        EXPECT_EQ(after.st_mode, before.st_mode) << what;
        EXPECT_EQ(after.st_size, before.st_size) << what;
        EXPECT_EQ(after.st_ino, before.st_ino) << what;
    }
}

} // namespace
} // namespace ondara

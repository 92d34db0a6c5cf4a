// The running program obeys only its own user (or the user an elevated start was made for), and
// starts and ends whatever its settings file is.

#include "automation/engine/local_commands.h"
#include "automation/engine/scenario_file.h"
#include "automation_interface/automation_interface.h"
#include "common/program_names.h"
#include "common/text_field.h"
#include "main_program/core/context_file.h"
#include "platform/instance_socket.h"
#include "platform/rpc/pdu.h"
#include "platform/user_identity.h"
#include "tests/app_e2e/main_program_process.h"
#include "tests/automation_engine/record_builders.h"
#include "tests/support/quiet_context.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"
#include "tests/support/user_programs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <linux/capability.h>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ondara {
namespace {

using namespace std::chrono_literals;
using test::MainProgramProcess;

constexpr uid_t kOtherUser = 65534;
constexpr uid_t kInvokingUser = 65533;

std::string ReadIfExists(const std::string& path) {
    return std::filesystem::exists(path) ? test::ReadFile(path) : std::string();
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

    // Started, and answering `user`'s requests (a program started elevated for a user is that user
    // and serves them alone).
    std::unique_ptr<MainProgramProcess> Start(uid_t user = ::geteuid()) {
        auto p =
            std::make_unique<MainProgramProcess>(std::vector<std::string>{"-CONTEXT:" + startContext.path});
        EXPECT_TRUE(test::Eventually([&] { return test::MainInstanceRunning() || !p->Running(); }));
        EXPECT_TRUE(test::Eventually([&] { return Answers(user) || !p->Running(); }));
        EXPECT_TRUE(p->Running());
        return p;
    }

    // Whether the program answers `user`'s version request.
    bool Answers(uid_t user) const {
        const int port = rpcPort;
        if (user == ::geteuid()) {
            return test::VersionSeenBy(port) == test::kMainProgramVersion;
        }
        // The test process runs no other thread: its child may use the client.
        return test::RunAsUser(user, [&] {
                   return test::VersionSeenBy(port) == test::kMainProgramVersion ? 0 : 1;
               }) == std::optional<int>(0);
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
        seen.versionAnswered = Answers(user);
        return seen;
    }

    void EndWithSigterm(MainProgramProcess& p) {
        ASSERT_EQ(::kill(p.Pid(), SIGTERM), 0);
        EXPECT_EQ(p.WaitExit(20s), std::optional<int>(0));
    }

    // The private folder of kInvokingUser's markers below `tmp` (a folder as /tmp is), made by
    // kOtherUser first: its path.
    static std::string SquattedPrivateFolder(const test::TempDir& tmp, uid_t user) {
        EXPECT_EQ(::chmod(tmp.path().c_str(), 01777), 0);
        const std::string fallback = tmp.path() + "/OndaraV2-" + std::to_string(user);
        EXPECT_EQ(::mkdir(fallback.c_str(), 0700), 0);
        EXPECT_EQ(::chown(fallback.c_str(), kOtherUser, kOtherUser), 0);
        return fallback;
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
    EXPECT_EQ(test::VersionSeenBy(rpcPort), test::kMainProgramVersion);
    const std::string trace = test::ProcessTempDir() + "/trace.log";
    EXPECT_TRUE(test::Eventually([&] {
        return ReadIfExists(trace).find("refused: it belongs to user " + std::to_string(kOtherUser)) !=
               std::string::npos;
    }));
    EndWithSigterm(*p);
}

TEST_F(LocalUsersE2e, AnElevatedProgramServesTheUserItWasStartedFor) {
    const test::ElevatedStartFor elevated(kInvokingUser, rpcPort, 0x10003);
    auto p = Start(kInvokingUser);
    const Seen invoking = SeenBy(kInvokingUser);
    EXPECT_GE(invoking.firstAnswer, static_cast<int>(platform::rpc::kHeaderSize)); // the bind_ack
    EXPECT_TRUE(invoking.versionAnswered);
    const Seen other = SeenBy(kOtherUser);
    EXPECT_EQ(other.firstAnswer, 0);
    EXPECT_FALSE(other.versionAnswered);
    // It is its user now, not root.
    EXPECT_FALSE(Answers(::geteuid()));
    EndWithSigterm(*p);
}

// Every thread of the elevated program is its user in every uid and gid field, with no capability
// and the system's bounding set (its rights are its helper's): "", or what is wrong.
std::string ThreadsFaults(pid_t pid, uid_t user, gid_t group) {
    const std::uint64_t systemBounding = test::ReadThreadIdentity("/proc/self/status")->capBnd;
    const std::vector<test::ThreadIdentity> threads = test::ThreadIdentities(pid);
    std::string faults = threads.size() < 4 ? "only " + std::to_string(threads.size()) + " threads; " : "";
    for (const test::ThreadIdentity& t : threads) {
        if (t.uid != std::vector<long>(4, user) || t.gid != std::vector<long>(4, group) || t.capEff != 0 ||
            t.capPrm != 0 || t.capBnd != systemBounding || t.capInh != 0 || t.capAmb != 0) {
            faults += "thread " + std::to_string(t.tid) + " uid " + std::to_string(t.uid[0]) + " fs " +
                      std::to_string(t.uid[3]) + ":" + std::to_string(t.gid[3]) + " caps " +
                      std::to_string(t.capEff) + "/" + std::to_string(t.capBnd) + "; ";
        }
    }
    return faults;
}

// The elevated program is its user, on every thread while it runs traffic, exports and the RPC: its settings,
// the product folders, the exports (in the user's set-group-id folder: its group) and its instance marker are
// theirs, nothing there is root's, and the user's own next run takes the instance lock.
TEST_F(LocalUsersE2e, AnElevatedProgramReachesItsUsersPlacesAsThatUser) {
    const test::ElevatedStartFor elevated(kInvokingUser, rpcPort, 0x10003);
    const std::string home = elevated.Home();
    const std::string settings = home + "/.config/Corvane/OndaraV2Darivovi.ini";
    constexpr gid_t kTheirGroup = 4321;
    ASSERT_EQ(::chmod(settings.c_str(), 0640), 0);
    const std::string exports = elevated.MakeFolder("exports", 02775, kTheirGroup);
    auto image = test::QuietContext();
    for (int n = 0; n < 2; ++n) {
        test::SetLoopbackPair(*image, n, n == 0 ? kProtocolTcp : kProtocolUdp, test::FreePort(), 200, 20, 0);
    }
    test::ExportAll(image->SenderExportParameters, 0, exports + "/sender.txt");
    test::ExportAll(image->ReceiverExportParameters, 1, exports + "/receiver.txt");
    const std::string context = startContext.path + ".run.ctx";
    ASSERT_TRUE(SaveContextFile(context, *image));
    struct stat before {};
    ASSERT_EQ(::stat(settings.c_str(), &before), 0);

    MainProgramProcess p({"-CONTEXT:" + context, "-R", "-SALL"});
    ASSERT_TRUE(test::Eventually([&] { return Answers(kInvokingUser) || !p.Running(); }, 30s));
    ASSERT_TRUE(test::Eventually(
        [&] {
            return ReadIfExists(exports + "/sender.txt").find("START") != std::string::npos &&
                   ReadIfExists(exports + "/receiver.txt").find("START") != std::string::npos;
        },
        60s));
    EXPECT_EQ(ThreadsFaults(p.Pid(), kInvokingUser, platform::kOverflowGid), "");
    EXPECT_TRUE(SeenBy(kInvokingUser).versionAnswered);
    EXPECT_EQ(ThreadsFaults(p.Pid(), kInvokingUser, platform::kOverflowGid), "");
    EndWithSigterm(p);

    EXPECT_EQ(elevated.RootsEntries(), std::vector<std::string>{});
    for (const char* name : {"/sender.txt", "/receiver.txt"}) {
        struct stat st {};
        ASSERT_EQ(::stat((exports + name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_uid, kInvokingUser) << name;
        EXPECT_EQ(st.st_gid, kTheirGroup) << name;
    }
    struct stat after {};
    ASSERT_EQ(::stat(settings.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino); // the defaults written at start replaced it
    EXPECT_EQ(after.st_uid, kInvokingUser);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    const std::string product = home + "/Public/Corvane/Ondara V2";
    for (const std::string& folder :
         {home + "/Public", home + "/Public/Corvane", product, product + "/Ondara V2 Files"}) {
        struct stat made {};
        ASSERT_EQ(::stat(folder.c_str(), &made), 0) << folder;
        EXPECT_EQ(made.st_uid, kInvokingUser) << folder;
    }
    const std::string lock = elevated.Runtime() + "/" + kMainProgramInstanceName + ".lock";
    EXPECT_EQ(test::RunAsUser(kInvokingUser,
                              [&] {
                                  const int fd = ::open(lock.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
                                  const bool locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
                                  ::close(fd); // the claim takes it again
                                  platform::InstanceSocket marker;
                                  const bool claimed =
                                      marker.ClaimMarker(kMainProgramInstanceName, {}, {}, kInvokingUser) ==
                                      platform::InstanceSocket::Claim::kClaimed;
                                  return locked && claimed ? 0 : 1;
                              }),
              std::optional<int>(0));
}

// A program run as this test's user: `user` (or root when none) starts `program`.
using Runner = std::function<std::unique_ptr<MainProgramProcess>(const std::vector<std::string>& arguments)>;

Runner RunOf(const std::string& program, std::optional<uid_t> user) {
    return [program, user](const std::vector<std::string>& arguments) {
        return std::make_unique<MainProgramProcess>(arguments, program, user);
    };
}

// The one rights helper of the user's instance `pid` when `holdsRights`, which then keeps its
// descriptors and itself from the user's other processes; 0 without one.
pid_t ExpectInstanceHelper(pid_t pid, bool holdsRights) {
    const std::vector<pid_t> helpers = test::RightsHelpersOf(pid);
    EXPECT_EQ(helpers.size(), holdsRights ? 1u : 0u);
    if (holdsRights) {
        EXPECT_EQ(test::ReachOf(kInvokingUser, pid), test::kReachRefused);
    }
    return helpers.size() == 1 ? helpers[0] : 0;
}

// The helper `helper` (0: none) ended with the instance `pid`.
void ExpectHelperEnded(pid_t pid, pid_t helper) {
    if (helper != 0) {
        EXPECT_TRUE(
            test::Eventually([&] { return test::RightsHelpersOf(pid).empty() && ::kill(helper, 0) != 0; }));
    }
}

// The user's instance started by `instance` sends UDP with an export (through a rights helper when
// `holdsRights`); a second start by `caller` ends at once and leaves it running, -STOP of a run by
// `caller` ends its traffic, and -UNLOAD kills it and so its helper.
void ExpectStopAndUnloadReach(const test::ElevatedStartFor& places, const std::string& contextBase,
                              const std::string& tag, const Runner& instance, const Runner& caller,
                              bool holdsRights) {
    const std::string exports = places.MakeFolder("exports-" + tag);
    auto image = test::QuietContext();
    test::SetLoopbackPair(*image, 0, kProtocolUdp, test::FreePort(), 200, 20, 0);
    test::ExportAll(image->SenderExportParameters, 0, exports + "/sender.txt");
    const std::string context = contextBase + "." + tag + ".ctx";
    ASSERT_TRUE(SaveContextFile(context, *image));
    const auto sender = [&] { return ReadIfExists(exports + "/sender.txt"); };

    auto first = instance({"-CONTEXT:" + context, "-R", "-S01"});
    ASSERT_TRUE(test::Eventually(
        [&] { return sender().find("START") != std::string::npos || !first->Running(); }, 30s));
    ASSERT_TRUE(first->Running());
    const pid_t helper = ExpectInstanceHelper(first->Pid(), holdsRights);
    EXPECT_EQ(caller({})->WaitExit(20s), std::optional<int>(1));
    EXPECT_TRUE(first->Running());
    EXPECT_EQ(caller({"-STOP"})->WaitExit(20s), std::optional<int>(0));
    EXPECT_TRUE(test::Eventually([&] {
        return sender().find("Connection #01 (UDP) END") != std::string::npos;
    })) << sender();
    EXPECT_TRUE(first->Running());
    EXPECT_EQ(caller({"-UNLOAD"})->WaitExit(20s), std::optional<int>(0));
    EXPECT_EQ(first->WaitExit(20s), std::optional<int>(128 + SIGKILL));
    ExpectHelperEnded(first->Pid(), helper);
}

// The elevated program works in the folder the launcher passes (PWD): a relative export name is
// written there, as the user. Without one, from a folder the user may not enter, it works in the home.
TEST_F(LocalUsersE2e, AnElevatedProgramWorksInTheFolderItWasStartedFrom) {
    const test::ElevatedStartFor elevated(kInvokingUser, rpcPort, 0x10003);
    const std::string work = elevated.MakeFolder("work");
    // A trace of the user's own: the run is the user when it opens it.
    const std::string trace = elevated.Home() + "/trace.log";
    const std::string settings = elevated.Home() + "/.config/Corvane/OndaraV2Darivovi.ini";
    test::WriteFile(settings, "[Settings]\nRPCPort=" + std::to_string(rpcPort) +
                                  "\nDebugLevel=65539\nDebugFileName=" + trace + "\n");
    ASSERT_EQ(::chown(settings.c_str(), kInvokingUser, kInvokingUser), 0);
    auto image = test::QuietContext();
    test::SetLoopbackPair(*image, 0, kProtocolUdp, test::FreePort(), 200, 20, 0);
    test::ExportAll(image->SenderExportParameters, 0, "rel-export.txt");
    const std::string context = startContext.path + ".relative.ctx";
    ASSERT_TRUE(SaveContextFile(context, *image));
    struct Case {
        std::optional<std::string> pwd;
        std::string folder; // where the export lands
    };
    const Case cases[] = {{work, work}, {test::ProcessTempDir() + "/closed", elevated.Home()}};
    std::filesystem::create_directory(test::ProcessTempDir() + "/closed");
    ::chmod((test::ProcessTempDir() + "/closed").c_str(), 0700);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pwd.value_or("no PWD"));
        const test::ScopedEnv pwd("PWD", c.pwd);
        const std::string exported = c.folder + "/rel-export.txt";
        MainProgramProcess p({"-CONTEXT:" + context, "-R", "-S01"});
        ASSERT_TRUE(test::Eventually(
            [&] { return ReadIfExists(exported).find("START") != std::string::npos || !p.Running(); }, 30s));
        struct stat st {};
        ASSERT_EQ(::stat(exported.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kInvokingUser);
        EndWithSigterm(p);
    }
    EXPECT_NE(ReadIfExists(trace).find(
                  "Ondr:the working folder '" + test::ProcessTempDir() +
                  "/closed' cannot be entered (Permission denied): working in the home folder '" +
                  elevated.Home() + "'"),
              std::string::npos);
}

// -STOP and -UNLOAD reach the user's other instance: between runs started elevated for the user,
// and between the user's own runs (of a copy the user can reach wherever the checkout lies).
TEST_F(LocalUsersE2e, StopAndUnloadReachTheUsersOtherInstance) {
    test::ProgramsForUsers copies;
    const std::string plain = copies.Copy(ONDARA_MAIN_PROGRAM_PATH);
    if (plain.empty() || !copies.CheckRunnableBy(kInvokingUser, plain).empty()) {
        GTEST_SKIP() << copies.Why();
    }
    for (const bool elevated : {true, false}) {
        SCOPED_TRACE(elevated ? "runs started elevated for the user" : "the user's own runs");
        const test::ElevatedStartFor places(kInvokingUser, rpcPort, 0x10003);
        const Runner run =
            elevated ? RunOf(ONDARA_MAIN_PROGRAM_PATH, std::nullopt) : RunOf(plain, kInvokingUser);
        ExpectStopAndUnloadReach(places, startContext.path, elevated ? "elevated" : "own", run, run,
                                 elevated);
    }
}

// -STOP and -UNLOAD reach the user's instance that holds the two network rights (started elevated
// for the user, or the user's run of a copy with file capabilities), from the user's runs of a copy
// without capabilities and of one with them. Such an instance is undumpable, its /proc environment
// and executable root's: the marker's connection names it.
TEST_F(LocalUsersE2e, StopAndUnloadReachTheUsersInstanceHoldingRights) {
    test::ProgramsForUsers copies;
    const std::string plain = copies.Copy(ONDARA_MAIN_PROGRAM_PATH, "plain");
    const std::string granted = copies.Copy(ONDARA_MAIN_PROGRAM_PATH, "granted", true);
    if (plain.empty() || granted.empty() || !copies.CheckRunnableBy(kInvokingUser, granted).empty()) {
        GTEST_SKIP() << copies.Why();
    }
    const std::pair<const char*, Runner> instances[] = {
        {"elevated", RunOf(plain, std::nullopt)},
        {"capability", RunOf(granted, kInvokingUser)},
    };
    const std::pair<const char*, Runner> callers[] = {
        {"plain", RunOf(plain, kInvokingUser)},
        {"granted", RunOf(granted, kInvokingUser)},
    };
    for (const auto& [instanceName, instance] : instances) {
        for (const auto& [callerName, caller] : callers) {
            const std::string tag = std::string(instanceName) + "-from-" + callerName;
            SCOPED_TRACE(tag);
            const test::ElevatedStartFor places(kInvokingUser, rpcPort, 0x10003);
            ExpectStopAndUnloadReach(places, startContext.path, tag, instance, caller, true);
        }
    }
}

// The user's instances that hold the two rights (started elevated for the user, or the user's run
// of a copy with file capabilities): undumpable, found through their marker alone.
struct RightsInstances {
    test::ProgramsForUsers copies;
    std::string plain = copies.Copy(ONDARA_MAIN_PROGRAM_PATH, "plain");
    std::string granted = copies.Copy(ONDARA_MAIN_PROGRAM_PATH, "granted", true);
    std::string tool = copies.Copy(ONDARA_AUTOMATION_PATH, "tool");
    std::pair<const char*, Runner> runs[2] = {
        {"elevated", RunOf(plain, std::nullopt)},
        {"capability", RunOf(granted, kInvokingUser)},
    };

    // Empty when the copies are there for the user; else why not.
    std::string Why() {
        return plain.empty() || granted.empty() || tool.empty() ? copies.Why()
                                                                : copies.CheckRunnableBy(kInvokingUser, tool);
    }
};

// The Automation Tool the user starts finds the user's main program holding the two rights and
// drives it: a scenario's receiver part starts and stops its receiver, as its results say. The
// tool's -STOP ends it, and so its helper: the tool has none, and finds it through its marker.
TEST_F(LocalUsersE2e, TheUsersToolDrivesAndStopsTheUsersMainProgramHoldingRights) {
    RightsInstances instances;
    if (!instances.Why().empty()) {
        GTEST_SKIP() << instances.Why();
    }
    for (const auto& [what, instance] : instances.runs) {
        SCOPED_TRACE(what);
        const test::ElevatedStartFor places(kInvokingUser, rpcPort, 0x10003);
        const std::string folder = places.MakeFolder("scenario");
        const std::string scenario = folder + "/loopback.scn";
        const std::string results = folder + "/results.txt";
        AutoSaveSettings autoSave;
        autoSave.on = true;
        autoSave.period = 60;
        autoSave.oneFile = true;
        autoSave.resultsFile = results;
        const CommandRecord start = test::Record(kReceiverPart, kReceiverStart);
        const CommandRecord wait = test::WaitLine(kReceiverPart, kWaitDuration, 0, 0, 0, 0, 0, 1);
        const CommandRecord stop = test::Record(kReceiverPart, kReceiverStop);
        ScenarioFileError error;
        ASSERT_TRUE(WriteScenarioFile(scenario, autoSave, {}, {&start, &wait, &stop}, error)) << error.text;
        ASSERT_EQ(::chown(scenario.c_str(), kInvokingUser, kInvokingUser), 0);

        const std::unique_ptr<MainProgramProcess> main = instance({"-CONTEXT:" + startContext.path});
        ASSERT_TRUE(test::Eventually(
            [&] { return (test::MainInstanceRunning() && Answers(kInvokingUser)) || !main->Running(); },
            30s));
        ASSERT_TRUE(main->Running());
        const pid_t helper = ExpectInstanceHelper(main->Pid(), true);
        MainProgramProcess tool({"-START:" + scenario}, instances.tool, kInvokingUser);
        std::string text;
        EXPECT_TRUE(test::Eventually(
            [&] {
                text = ReadIfExists(results);
                return text.find("STOP RECEIVER") != std::string::npos || !tool.Running();
            },
            60s));
        for (const char* line : {"START RECEIVER: Command successful", "STOP RECEIVER: Command successful"}) {
            EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
        }
        ASSERT_TRUE(main->Running());

        EXPECT_TRUE(MainProgramProcess({"-STOP"}, instances.tool, kInvokingUser).WaitExit(20s).has_value());
        EXPECT_EQ(main->WaitExit(20s), std::optional<int>(128 + SIGKILL));
        ExpectHelperEnded(main->Pid(), helper);
    }
}

// What a run of `program` by `user` with `argument` ends with and writes on stderr (the tool's
// trace is echoed there).
struct Said {
    std::optional<int> status;
    std::string errors;
};
Said RunAndRead(const std::string& program, const char* argument, uid_t user) {
    const std::string errors = test::ProcessTempDir() + "/errors";
    Said said;
    {
        const test::StderrInto into(errors);
        MainProgramProcess run({argument}, program, user);
        said.status = run.WaitExit(20s);
    }
    said.errors = ReadIfExists(errors);
    return said;
}

// Another user's instance holding rights is never reached, even where both users' markers share a
// folder: its marker is closed to the user, whose -STOP and -UNLOAD say so and end with 1, and
// whose tool's -STOP says so in its trace. It runs on.
TEST_F(LocalUsersE2e, StopAndUnloadNeverReachAnotherUsersInstance) {
    test::ProgramsForUsers copies;
    const std::string plain = copies.Copy(ONDARA_MAIN_PROGRAM_PATH, "plain");
    const std::string granted = copies.Copy(ONDARA_MAIN_PROGRAM_PATH, "granted", true);
    const std::string tool = copies.Copy(ONDARA_AUTOMATION_PATH, "tool");
    if (plain.empty() || granted.empty() || tool.empty() ||
        !copies.CheckRunnableBy(kOtherUser, granted).empty() ||
        !copies.CheckRunnableBy(kInvokingUser, granted).empty()) {
        GTEST_SKIP() << copies.Why();
    }
    const test::ElevatedStartFor theirs(kOtherUser, rpcPort, 0x10003);
    const test::TempDir shared;
    ASSERT_EQ(::chmod(shared.path().c_str(), 01777), 0);
    const test::ScopedEnv runtime("XDG_RUNTIME_DIR", shared.path());
    const test::ScopedEnv noLauncher("PKEXEC_UID", std::nullopt);
    MainProgramProcess other({"-CONTEXT:" + startContext.path}, granted, kOtherUser);
    ASSERT_TRUE(test::Eventually([&] { return test::MainInstanceRunning() || !other.Running(); }, 30s));
    ASSERT_TRUE(other.Running());
    const std::string refusal = "The instance marker '" + shared.path() + "/" + kMainProgramInstanceName +
                                "' cannot be reached: Permission denied.";
    for (const std::string& program : {plain, granted}) {
        for (const char* argument : {"-STOP", "-UNLOAD"}) {
            SCOPED_TRACE(program + " " + argument);
            const Said said = RunAndRead(program, argument, kInvokingUser);
            EXPECT_EQ(said.status, std::optional<int>(1));
            EXPECT_NE(said.errors.find("OndaraV2: " + refusal + "\n"), std::string::npos) << said.errors;
            EXPECT_TRUE(other.Running());
        }
    }
    const Said said = RunAndRead(tool, "-STOP", kInvokingUser);
    EXPECT_TRUE(said.status.has_value());
    EXPECT_NE(said.errors.find(":" + refusal + "\n"), std::string::npos) << said.errors;
    EXPECT_TRUE(other.Running());
    EXPECT_TRUE(test::MainInstanceRunning());
}

// With the private folder below TMPDIR made by another user (and no login runtime folder), the
// user's -STOP and -UNLOAD say which folder they cannot use and end with 1, as a start does; the
// tool's -STOP says it in its trace.
TEST_F(LocalUsersE2e, StopAndUnloadSayWhichFolderTheyCannotUse) {
    // A user of its own: another test makes the invoking user's login runtime folder meanwhile,
    // which would serve instead of the private folder.
    constexpr uid_t kSquattedUser = 65532;
    test::ProgramsForUsers copies;
    const std::string plain = copies.Copy(ONDARA_MAIN_PROGRAM_PATH, "plain");
    const std::string tool = copies.Copy(ONDARA_AUTOMATION_PATH, "tool");
    if (plain.empty() || tool.empty() || !copies.CheckRunnableBy(kSquattedUser, plain).empty() ||
        !copies.CheckRunnableBy(kSquattedUser, tool).empty()) {
        GTEST_SKIP() << copies.Why();
    }
    const test::ElevatedStartFor places(kSquattedUser, rpcPort, 0x10003);
    const test::TempDir tmp;
    const std::string fallback = SquattedPrivateFolder(tmp, kSquattedUser);
    const test::ScopedEnv noLauncher("PKEXEC_UID", std::nullopt);
    const test::ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    const test::ScopedEnv tmpDir("TMPDIR", tmp.path());
    if (test::RunAsUser(kSquattedUser, [&] {
            return platform::InstanceSocket::PathFor(kMainProgramInstanceName).rfind(fallback + "/", 0) == 0
                       ? 0
                       : 1;
        }) != std::optional<int>(0)) {
        GTEST_SKIP() << "the user's login runtime folder serves instead of the private folder";
    }
    const std::string refusal = "The folder '" + fallback + "' cannot be used: it belongs to user " +
                                std::to_string(kOtherUser) + ".";
    for (const char* argument : {"-STOP", "-UNLOAD"}) {
        SCOPED_TRACE(argument);
        const Said said = RunAndRead(plain, argument, kSquattedUser);
        EXPECT_EQ(said.status, std::optional<int>(1));
        EXPECT_NE(said.errors.find("OndaraV2: " + refusal + "\n"), std::string::npos) << said.errors;
    }
    const Said said = RunAndRead(tool, "-STOP", kSquattedUser);
    EXPECT_TRUE(said.status.has_value());
    EXPECT_NE(said.errors.find(":" + refusal + "\n"), std::string::npos) << said.errors;
}

// Started as sudo starts it (no XDG_RUNTIME_DIR, root's HOME) while another user holds the
// fallback folder below TMPDIR: with the user's login runtime folder there it runs with its marker
// in it, in the session's instance space; without it, it ends and names the folder it could not use
// and why.
TEST_F(LocalUsersE2e, ASudoStartTakesTheUsersLoginFolderOrSaysWhichFolderItCannotUse) {
    test::LoginRuntimeFolder login(kInvokingUser);
    test::ProgramsForUsers copies;
    const std::string plain = copies.Copy(ONDARA_MAIN_PROGRAM_PATH);
    if (!login.Why().empty() || plain.empty() || !copies.CheckRunnableBy(kInvokingUser, plain).empty()) {
        GTEST_SKIP() << login.Why() << copies.Why();
    }
    const test::ElevatedStartFor places(kInvokingUser, rpcPort, 0x10003);
    const test::TempDir tmp;
    const std::string fallback = SquattedPrivateFolder(tmp, kInvokingUser);
    const test::ScopedEnv noLauncher("PKEXEC_UID", std::nullopt);
    const test::ScopedEnv sudoUid("SUDO_UID", std::to_string(kInvokingUser));
    const test::ScopedEnv sudoGid("SUDO_GID", std::to_string(kInvokingUser));
    const test::ScopedEnv sudoUser("SUDO_USER", "someone");
    const test::ScopedEnv rootsHome("HOME", "/root");
    const test::ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    const test::ScopedEnv tmpDir("TMPDIR", tmp.path());
    {
        SCOPED_TRACE("with the login runtime folder");
        const std::string marker = login.Path() + "/" + kMainProgramInstanceName;
        MainProgramProcess p({"-CONTEXT:" + startContext.path});
        EXPECT_TRUE(test::Eventually(
            [&] {
                struct stat st {};
                return (::lstat(marker.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) || !p.Running();
            },
            30s));
        ASSERT_TRUE(p.Running());
        // The session's own -UNLOAD (its runtime folder named) reaches it.
        const test::ScopedEnv session("XDG_RUNTIME_DIR", login.Path());
        EXPECT_EQ(MainProgramProcess({"-UNLOAD"}, plain, kInvokingUser).WaitExit(20s), std::optional<int>(0));
        EXPECT_EQ(p.WaitExit(20s), std::optional<int>(128 + SIGKILL));
    }
    login.Remove();
    {
        SCOPED_TRACE("without it");
        const std::string errors = tmp.file("stderr");
        std::unique_ptr<MainProgramProcess> p;
        {
            const test::StderrInto into(errors);
            p = std::make_unique<MainProgramProcess>(
                std::vector<std::string>{"-CONTEXT:" + startContext.path});
        }
        EXPECT_EQ(p->WaitExit(30s), std::optional<int>(1));
        EXPECT_NE(ReadIfExists(errors).find("The folder '" + fallback +
                                            "' cannot be used: it belongs to user " +
                                            std::to_string(kOtherUser)),
                  std::string::npos)
            << ReadIfExists(errors);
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

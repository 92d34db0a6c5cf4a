// Where the two network rights of the program live: in its helper, never in the process that loads
// what its user's environment and files name.

#include "common/program_names.h"
#include "main_program/core/context_file.h"
#include "main_program/core/default_context.h"
#include "tests/app_e2e/main_program_process.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"
#include "tests/support/user_programs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <linux/capability.h>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace ondara {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 65534;

std::string SetcapProgram() {
    for (const char* path : {"/usr/sbin/setcap", "/sbin/setcap"}) {
        if (::access(path, X_OK) == 0) {
            return path;
        }
    }
    return {};
}

// A folder below `parent` that `user` may enter, owned by them when `theirs`.
std::string MakeFolder(const std::string& parent, const std::string& name, bool theirs) {
    const std::string folder = parent + "/" + name;
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms(0755));
    if (theirs) {
        [[maybe_unused]] const int rc = ::chown(folder.c_str(), kOtherUser, kOtherUser);
    }
    return folder;
}

// The program and its rights helper, copied into `folder`.
std::string CopyProgram(const std::string& folder) {
    const fs::path programs = fs::path(ONDARA_MAIN_PROGRAM_PATH).parent_path();
    for (const char* name : {kMainProgramExecutable, kRightsHelperExecutable}) {
        fs::copy_file(programs / name, fs::path(folder) / name); // no extended attribute: no capability
        fs::permissions(fs::path(folder) / name, fs::perms(0755));
    }
    return folder + "/" + kMainProgramExecutable;
}

constexpr std::uint64_t kNetworkRights = (1ull << CAP_NET_RAW) | (1ull << CAP_NET_BIND_SERVICE);

// "" when every thread of `pid` holds no capability and the bounding set `bounding`; else what is
// wrong.
std::string CapabilityFaults(pid_t pid, std::uint64_t bounding) {
    const std::vector<test::ThreadIdentity> threads = test::ThreadIdentities(pid);
    std::string faults = threads.empty() ? "no thread" : "";
    for (const test::ThreadIdentity& t : threads) {
        if (t.capEff != 0 || t.capPrm != 0 || t.capInh != 0 || t.capAmb != 0 || t.capBnd != bounding) {
            faults += "thread " + std::to_string(t.tid) + " effective " + std::to_string(t.capEff) +
                      " bounding " + std::to_string(t.capBnd) + "; ";
        }
    }
    return faults;
}

// Whether a socket of this network holds local `port` (IPv4 or IPv6, TCP or UDP).
bool PortHeld(int port) {
    char hex[8];
    std::snprintf(hex, sizeof hex, ":%04X ", port);
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6", "/proc/net/udp", "/proc/net/udp6"}) {
        std::istringstream lines(test::ReadFile(table));
        std::string line;
        std::getline(lines, line); // the heading
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string slot;
            std::string local;
            if (fields >> slot >> local && (local + " ").find(hex) != std::string::npos) {
                return true;
            }
        }
    }
    return false;
}

// A run of the program that starts with its two network rights (a copy with file capabilities run
// by the user, or root started for the user) keeps them in its one helper and holds none itself:
// code that the user's environment names into it (a Qt plugin, as a GTK module named in the user's
// settings would be) runs with no right, and may open neither a packet socket nor a raw one. The
// program still has its rights: its RPC port, its file serving and its receiver rows take ports
// below 1024. No other process of the user may take its descriptors (the helper's pair among them)
// or trace it, nor the helper. A run without them has no helper and is its user's as any program; a
// copy's other capabilities are not kept by any run.
TEST(RightsHelperE2e, TheProgramHoldsNoRightAndItsHelperHoldsTheTwo) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "granting capabilities and playing another local user need root";
    }
    const std::string setcap = SetcapProgram();
    if (setcap.empty()) {
        GTEST_SKIP() << "setcap (libcap2-bin) is not installed";
    }
    const bool privateNetwork = test::EnterPrivateNetwork().empty();
    const test::TempDir dir;
    for (const std::string& folder : {test::ProcessTempDir(), dir.path()}) {
        fs::permissions(folder, fs::perms::others_exec, fs::perm_options::add);
    }
    const std::string plain = CopyProgram(MakeFolder(dir.path(), "plain", false));
    const std::string granted = CopyProgram(MakeFolder(dir.path(), "granted", false));
    // The same, but with a helper that its user could replace: the rights are not handed to it.
    const std::string theirs = CopyProgram(MakeFolder(dir.path(), "theirs", false));
    ASSERT_EQ(
        ::chown((fs::path(theirs).parent_path() / kRightsHelperExecutable).c_str(), kOtherUser, kOtherUser),
        0);
    // Copies given another capability than the two, with them and without them.
    const std::string adminAlone = CopyProgram(MakeFolder(dir.path(), "admin-alone", false));
    const std::string adminBeside = CopyProgram(MakeFolder(dir.path(), "admin-beside", false));
    const std::pair<const std::string&, const char*> grants[] = {
        {granted, "cap_net_bind_service,cap_net_raw,cap_setpcap+ep"},
        {theirs, "cap_net_bind_service,cap_net_raw,cap_setpcap+ep"},
        {adminAlone, "cap_net_admin,cap_setpcap+ep"},
        {adminBeside, "cap_net_admin,cap_net_bind_service,cap_net_raw+ep"},
    };
    for (const auto& [copy, capabilities] : grants) {
        ASSERT_EQ(std::system((setcap + " " + capabilities + " " + copy).c_str()), 0) << copy;
    }
    const test::FreePortsContext context = test::WriteFreePortsContext();
    ASSERT_FALSE(context.path.empty());
    // Where the test has a network of its own: file serving and the receiver rows below 1024.
    const std::string lowPorts = dir.file("low-ports.ctx");
    constexpr int kServingPort = 1001;
    constexpr int kReceiverPort = 1002;
    {
        auto image = std::make_unique<ContextImage>();
        FillDefaultContext(*image, 0);
        image->fileTransferPort = kServingPort;
        for (CnxParameters& row : image->ReceiverCnx) {
            row.port = kReceiverPort;
        }
        ASSERT_TRUE(SaveContextFile(lowPorts, *image));
        fs::permissions(lowPorts, fs::perms(0644));
    }
    const std::optional<test::ThreadIdentity> self = test::ReadThreadIdentity("/proc/self/status");
    ASSERT_TRUE(self.has_value());

    struct Run {
        const char* what;
        const std::string& program;
        bool elevated; // root started for the user, else the user's own run
        bool rights;
        std::uint64_t helperBounding; // cut to the two where the start may cut it
    };
    const Run runs[] = {
        {"the user's run of a copy without capabilities", plain, false, false, 0},
        {"the user's run of the copy with capabilities", granted, false, true, kNetworkRights},
        {"the user's run of a copy with capabilities and a helper of the user's", theirs, false, false, 0},
        {"a run started elevated for the user", plain, true, true, kNetworkRights},
        {"the user's run of a copy with cap_net_admin and cap_setpcap", adminAlone, false, false, 0},
        {"the user's run of a copy with cap_net_admin beside the two", adminBeside, false, true,
         self->capBnd},
    };
    int n = 0;
    for (const Run& run : runs) {
        SCOPED_TRACE(run.what);
        const std::string named = MakeFolder(dir.path(), "plugins" + std::to_string(n++), true);
        const std::string plugin = MakeFolder(named, "generic", true) + "/" +
                                   fs::path(ONDARA_PROBE_GENERIC_PLUGIN_PATH).filename().string();
        fs::copy_file(ONDARA_PROBE_GENERIC_PLUGIN_PATH, plugin);
        // The default port below 1024 where the test has a network of its own to take it in.
        const int rpcPort = run.rights && privateNetwork ? 1003 : test::FreePort();
        ASSERT_GT(rpcPort, 0);
        // The user's home and runtime folder; PKEXEC_UID names the user, which counts only for
        // a process whose real uid is root.
        const test::ElevatedStartFor places(kOtherUser, rpcPort, 0);
        const test::ScopedEnv generic("QT_QPA_GENERIC_PLUGINS", "ondaraprobe");
        const test::ScopedEnv pluginFolder("QT_PLUGIN_PATH", named);

        const bool low = run.rights && privateNetwork;
        test::MainProgramProcess p({"-CONTEXT:" + (low ? lowPorts : context.path), "-R"}, run.program,
                                   run.elevated ? std::nullopt : std::optional<uid_t>(kOtherUser));
        ASSERT_GT(p.Pid(), 0);
        // The RPC port opens after Qt's start, which loads the generic plugins.
        ASSERT_TRUE(test::Eventually(
            [&] {
                return test::RunAsUser(kOtherUser,
                                       [&] {
                                           return test::VersionSeenBy(rpcPort) == test::kMainProgramVersion
                                                      ? 0
                                                      : 1;
                                       }) == std::optional<int>(0) ||
                       !p.Running();
            },
            60s));
        ASSERT_TRUE(p.Running());
        if (low) {
            EXPECT_TRUE(test::Eventually([] { return PortHeld(kServingPort) && PortHeld(kReceiverPort); }))
                << "file serving or the receiver rows did not take their ports";
        }
        EXPECT_EQ(CapabilityFaults(p.Pid(), self->capBnd), "");
        ASSERT_TRUE(fs::exists(plugin + ".loaded"));
        EXPECT_EQ(test::ReadFile(plugin + ".loaded"), "packet=1 raw=1\n"); // EPERM for both

        // A process of the user reaches the program only while it holds nothing the user lacks.
        const int reachable = test::kReachTook | test::kReachTraced;
        EXPECT_EQ(test::ReachOf(kOtherUser, p.Pid()), run.rights ? test::kReachRefused : reachable);

        const std::vector<pid_t> helpers = test::RightsHelpersOf(p.Pid());
        ASSERT_EQ(helpers.size(), run.rights ? 1u : 0u);
        pid_t helper = 0;
        if (run.rights) {
            helper = helpers[0];
            const std::optional<test::ThreadIdentity> who =
                test::ReadThreadIdentity("/proc/" + std::to_string(helper) + "/status");
            ASSERT_TRUE(who.has_value());
            EXPECT_EQ(who->uid, std::vector<long>(4, kOtherUser));
            EXPECT_EQ(who->capEff, kNetworkRights);
            EXPECT_EQ(who->capPrm, kNetworkRights);
            EXPECT_EQ(who->capBnd, run.helperBounding);
            EXPECT_EQ(who->capInh | who->capAmb, 0u);
            const std::string proc = "/proc/" + std::to_string(helper);
            EXPECT_EQ(test::FolderNames(proc + "/fd"), (std::vector<std::string>{"0", "1", "2", "3"}));
            EXPECT_EQ(test::ReadFile(proc + "/maps").find("libQt"), std::string::npos);
            EXPECT_EQ(test::ReachOf(kOtherUser, helper), test::kReachRefused);
        }
        ASSERT_EQ(::kill(p.Pid(), SIGTERM), 0);
        EXPECT_EQ(p.WaitExit(20s), std::optional<int>(0));
        if (helper != 0) {
            EXPECT_TRUE(test::Eventually(
                [&] { return test::RightsHelpersOf(p.Pid()).empty() && ::kill(helper, 0) != 0; }));
        }
    }
}

// A run with the two rights started with a standard stream closed (root for the user, or the user's
// run of a copy with file capabilities, as any start may be) has a null device on it from the start:
// the helper's channel never takes its number, so nothing written to stdout or stderr reaches the
// helper, and the run keeps it.
TEST(RightsHelperE2e, ARunStartedWithAClosedStandardStreamKeepsItsHelper) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "granting capabilities and playing another local user need root";
    }
    const std::string setcap = SetcapProgram();
    if (setcap.empty()) {
        GTEST_SKIP() << "setcap (libcap2-bin) is not installed";
    }
    const test::TempDir dir;
    for (const std::string& folder : {test::ProcessTempDir(), dir.path()}) {
        fs::permissions(folder, fs::perms::others_exec, fs::perm_options::add);
    }
    const std::string plain = CopyProgram(MakeFolder(dir.path(), "plain", false));
    const std::string granted = CopyProgram(MakeFolder(dir.path(), "granted", false));
    ASSERT_EQ(std::system((setcap + " cap_net_bind_service,cap_net_raw,cap_setpcap+ep " + granted).c_str()),
              0);
    const test::FreePortsContext context = test::WriteFreePortsContext();
    ASSERT_FALSE(context.path.empty());
    ASSERT_EQ(::chmod(context.path.c_str(), 0644), 0);

    // An exec that gave file capabilities has the C library fill a closed stream before the program
    // runs (stdin with /dev/full); the program leaves that as it is.
    struct Run {
        const char* what;
        bool elevated; // root started for the user, else the user's run of the copy with the rights
        std::vector<int> closed;
        std::vector<std::string> streams; // what the closed ones name
    };
    // clang-format off
    const Run runs[] = {
        {"the copy without stdin", false, {0}, {"/dev/full"}},
        {"the copy without stdout", false, {1}, {"/dev/null"}},
        {"the copy without stderr", false, {2}, {"/dev/null"}},
        {"elevated without stdin", true, {0}, {"/dev/null"}},
        {"elevated without stderr", true, {2}, {"/dev/null"}},
        {"elevated without any", true, {0, 1, 2}, {"/dev/null", "/dev/null", "/dev/null"}},
    };
    // clang-format on
    for (const Run& run : runs) {
        SCOPED_TRACE(run.what);
        const int rpcPort = test::FreePort();
        ASSERT_GT(rpcPort, 0);
        const test::ElevatedStartFor places(kOtherUser, rpcPort, 0);
        test::MainProgramProcess p({"-CONTEXT:" + context.path, "-R"}, run.elevated ? plain : granted,
                                   run.elevated ? std::nullopt : std::optional<uid_t>(kOtherUser),
                                   run.closed);
        ASSERT_GT(p.Pid(), 0);
        ASSERT_TRUE(test::Eventually(
            [&] {
                return test::RunAsUser(kOtherUser,
                                       [&] {
                                           return test::VersionSeenBy(rpcPort) == test::kMainProgramVersion
                                                      ? 0
                                                      : 1;
                                       }) == std::optional<int>(0) ||
                       !p.Running();
            },
            60s));
        ASSERT_TRUE(p.Running());
        const std::vector<std::string> streams = test::StandardStreamsOf(p.Pid());
        std::vector<std::string> closedStreams;
        for (const int fd : run.closed) {
            closedStreams.push_back(streams[static_cast<std::size_t>(fd)]);
        }
        EXPECT_EQ(closedStreams, run.streams);
        const std::vector<pid_t> helpers = test::RightsHelpersOf(p.Pid());
        ASSERT_EQ(helpers.size(), 1u);
        EXPECT_EQ(test::FolderNames("/proc/" + std::to_string(helpers[0]) + "/fd"),
                  (std::vector<std::string>{"0", "1", "2", "3"}));
        EXPECT_EQ(test::StandardStreamsOf(helpers[0]), streams);
        ASSERT_EQ(::kill(p.Pid(), SIGTERM), 0);
        EXPECT_EQ(p.WaitExit(20s), std::optional<int>(0));
    }
}

// The program's stderr while it stands: the test process's own, sent to a file for the programs
// started meanwhile.
class StderrToFile final {
public:
    explicit StderrToFile(const std::string& path) : m_saved(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3)) {
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        std::fflush(stderr);
        m_redirected = m_saved >= 0 && file >= 0 && ::dup2(file, STDERR_FILENO) == STDERR_FILENO;
        if (file >= 0) {
            ::close(file);
        }
    }
    ~StderrToFile() {
        if (m_saved >= 0) {
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
        }
    }
    StderrToFile(const StderrToFile&) = delete;
    StderrToFile& operator=(const StderrToFile&) = delete;
    bool Redirected() const { return m_redirected; }

private:
    int m_saved;
    bool m_redirected = false;
};

bool SaidOnce(const std::string& text, const std::string& line) {
    const std::size_t first = text.find(line);
    return first != std::string::npos && first == text.rfind(line);
}

// A helper killed while its program runs, with nobody asking it anything: the program says it
// once, in its trace and on stderr, reaps it and goes on, now without the rights.
TEST(RightsHelperE2e, AKilledHelperIsSaidOnceAndReapedAndTheProgramGoesOn) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "starting the program elevated for another user needs root";
    }
    const int rpcPort = test::FreePort();
    ASSERT_GT(rpcPort, 0);
    const test::ElevatedStartFor places(kOtherUser, rpcPort, 0);
    // A trace of the user's own: the run is the user when it opens it.
    const std::string trace = places.Home() + "/trace.log";
    const std::string settings = places.Home() + "/.config/Corvane/OndaraV2Darivovi.ini";
    test::WriteFile(settings, "[Settings]\nRPCPort=" + std::to_string(rpcPort) +
                                  "\nDebugLevel=65539\nDebugFileName=" + trace + "\n");
    ASSERT_EQ(::chown(settings.c_str(), kOtherUser, kOtherUser), 0);
    const test::FreePortsContext context = test::WriteFreePortsContext();
    ASSERT_FALSE(context.path.empty());
    ASSERT_EQ(::chmod(context.path.c_str(), 0644), 0);
    const std::string stderrFile = places.Home() + "/stderr.txt";
    std::optional<test::MainProgramProcess> p;
    {
        const StderrToFile redirect(stderrFile);
        ASSERT_TRUE(redirect.Redirected());
        p.emplace(std::vector<std::string>{"-CONTEXT:" + context.path, "-R"});
    }
    ASSERT_GT(p->Pid(), 0);
    ASSERT_TRUE(test::Eventually(
        [&] {
            return test::RunAsUser(kOtherUser,
                                   [&] {
                                       return test::VersionSeenBy(rpcPort) == test::kMainProgramVersion ? 0
                                                                                                        : 1;
                                   }) == std::optional<int>(0) ||
                   !p->Running();
        },
        60s));
    ASSERT_TRUE(p->Running());
    const std::vector<pid_t> helpers = test::RightsHelpersOf(p->Pid());
    ASSERT_EQ(helpers.size(), 1u);
    const pid_t helper = helpers[0];

    ASSERT_EQ(::kill(helper, SIGKILL), 0);
    const std::string said = "the rights helper has gone (it was ended by SIGKILL)";
    EXPECT_TRUE(test::Eventually([&] {
        return test::ReadFile(trace).find(said) != std::string::npos &&
               test::ReadFile(stderrFile).find(said) != std::string::npos;
    }));
    // Reaped: not even a zombie is left among its children.
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(helper)));
    EXPECT_EQ(test::ChildProcesses(p->Pid()), std::vector<pid_t>{});
    EXPECT_TRUE(p->Running());
    ASSERT_EQ(::kill(p->Pid(), SIGTERM), 0);
    EXPECT_EQ(p->WaitExit(20s), std::optional<int>(0));
    EXPECT_TRUE(SaidOnce(test::ReadFile(trace), said)) << test::ReadFile(trace);
    EXPECT_TRUE(SaidOnce(test::ReadFile(stderrFile), said)) << test::ReadFile(stderrFile);
}

} // namespace
} // namespace ondara

// A program started elevated for a user becomes that user in every field, on every thread, with no
// capability: its two network rights are its helper's. Whatever it starts, by itself or through a
// library, is the user with no right at all.

#include "platform/program_start.h"
#include "platform/unique_fd.h"
#include "platform/user_identity.h"

#include "tests/support/held_signals.h"
#include "tests/support/refused_calls.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"
#include "tests/support/user_programs.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <linux/close_range.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <netinet/in.h>
#include <optional>
#include <pwd.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace ondara::platform {
namespace {

using test::ThreadIdentity;

constexpr uid_t kUser = 65534;
constexpr std::uint64_t kNetworkRights = (1ull << CAP_NET_RAW) | (1ull << CAP_NET_BIND_SERVICE);

bool RootAndSecondUser() {
    return ::geteuid() == 0 && ::getpwuid(kUser) != nullptr &&
           test::RunAsUser(kUser, [] { return 0; }) == std::optional<int>(0);
}

gid_t LoginGroupOf(uid_t uid) {
    const passwd* entry = ::getpwuid(uid);
    return entry != nullptr ? entry->pw_gid : kOverflowGid;
}

// A folder of the user's at path inside dir, with the folders above it passable for the user.
bool MakeUsersFolder(const test::TempDir& dir, const std::string& path, mode_t mode) {
    return ::chmod(test::ProcessTempDir().c_str(), 0711) == 0 && ::chmod(dir.path().c_str(), 0711) == 0 &&
           ::mkdir(path.c_str(), mode) == 0 && ::chown(path.c_str(), kUser, LoginGroupOf(kUser)) == 0;
}

// A name service that fails, or says in one of its ways that there is no such account.
template <int kError> int LookupAnswering(uid_t, passwd*, char*, std::size_t, passwd** found) {
    *found = nullptr;
    return kError;
}

TEST(UserIdentity, IdentityOfAUserOfAUidWithoutAnAccountAndOfAFailingNameService) {
    const passwd* nobody = ::getpwuid(kUser);
    ASSERT_NE(nobody, nullptr);
    const std::optional<UserIdentity> user = IdentityOf(kUser);
    ASSERT_TRUE(user.has_value());
    EXPECT_EQ(user->uid, kUser);
    EXPECT_EQ(user->gid, nobody->pw_gid);
    EXPECT_EQ(user->name, nobody->pw_name);
    EXPECT_EQ(user->home, nobody->pw_dir);
    EXPECT_NE(std::find(user->groups.begin(), user->groups.end(), nobody->pw_gid), user->groups.end());

    const struct {
        const char* what;
        AccountLookup lookup;
        bool known;
    } cases[] = {
        {"no account", ::getpwuid_r, true},
        {"no account (ENOENT)", LookupAnswering<ENOENT>, true},
        {"no account (ESRCH)", LookupAnswering<ESRCH>, true},
        {"the name service failed (EIO)", LookupAnswering<EIO>, false},
        {"the name service failed (EMFILE)", LookupAnswering<EMFILE>, false},
        {"the name service failed (EAGAIN)", LookupAnswering<EAGAIN>, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<UserIdentity> unknown = IdentityOf(4242424, c.lookup);
        ASSERT_EQ(unknown.has_value(), c.known);
        if (c.known) {
            EXPECT_EQ(unknown->uid, 4242424u);
            EXPECT_EQ(unknown->gid, kOverflowGid);
            EXPECT_TRUE(unknown->groups.empty());
            EXPECT_TRUE(unknown->name.empty());
        }
    }
}

// The bounding set of a process that cut nothing: this test process's.
std::uint64_t SystemBoundingSet() {
    const std::optional<ThreadIdentity> self = test::ReadThreadIdentity("/proc/self/status");
    return self ? self->capBnd : 0;
}

// 0 when `who` is the user in every uid and gid field, with exactly the capabilities given as
// permitted and effective, `bounding` as bounding set, nothing inheritable or ambient; else the
// first fault's number.
int CheckIsTheUser(const ThreadIdentity& who, std::uint64_t capabilities, std::uint64_t bounding) {
    if (who.uid != std::vector<long>(4, kUser)) {
        return 11;
    }
    if (who.gid != std::vector<long>(4, LoginGroupOf(kUser)) ||
        who.groups != std::vector<long>{LoginGroupOf(kUser)}) {
        return 12;
    }
    if (who.capEff != capabilities || who.capPrm != capabilities) {
        return 13;
    }
    if (who.capInh != 0 || who.capAmb != 0 || who.capBnd != bounding) {
        return 14;
    }
    return 0;
}

// 0 when every thread of this process (at least `least`) is the user with no capability and the
// system's bounding set.
int CheckEveryThread(std::size_t least, std::uint64_t bounding) {
    const std::vector<ThreadIdentity> threads = test::ThreadIdentities();
    if (threads.size() < least) {
        return 10;
    }
    for (const ThreadIdentity& thread : threads) {
        if (const int fault = CheckIsTheUser(thread, 0, bounding); fault != 0) {
            return fault;
        }
    }
    return 0;
}

// A port below 1024 that nothing else holds, bound by `bind`; 0 when none could be had.
int BindLowPort(int socketType, const std::function<int(int fd, const sockaddr*, socklen_t)>& bind) {
    for (int port = 1020; port > 900; --port) {
        const UniqueFd fd(::socket(AF_INET, socketType | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int error = bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
        if (error == 0) {
            return port;
        }
        if (error != EADDRINUSE) {
            return 0;
        }
    }
    return 0;
}

// The process itself may not use the rights: a raw ICMP socket and a bind below 1024 are refused.
bool HoldsNoNetworkRight() {
    const UniqueFd raw(::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP));
    const bool rawRefused = !raw.Valid() && errno == EPERM;
    return rawRefused && BindLowPort(SOCK_STREAM, [](int fd, const sockaddr* address, socklen_t length) {
                             return ::bind(fd, address, length) == 0 ? 0 : errno;
                         }) == 0;
}

// Through its helper, the program has both rights, for every socket type it binds.
bool HasTheRightsThrough(NetworkRights& rights) {
    int error = 0;
    const UniqueFd raw = rights.OpenRawIcmp(AF_INET, error);
    const UniqueFd raw6 = rights.OpenRawIcmp(AF_INET6, error);
    const auto bind = [&rights](int fd, const sockaddr* address, socklen_t length) {
        return rights.Bind(fd, address, length);
    };
    return raw.Valid() && (raw6.Valid() || error == EAFNOSUPPORT) && rights.Held() &&
           BindLowPort(SOCK_STREAM, bind) != 0 && BindLowPort(SOCK_DGRAM, bind) != 0;
}

// The one helper of this process: the helper program, the user in every field with the two rights
// alone (bounding set too), its socket pair and the standard streams, and no Qt library mapped.
// 0 and its pid in `helper`, else the first fault's number.
int CheckTheHelper(pid_t& helper) {
    const std::vector<pid_t> children = test::ChildProcesses(::getpid());
    if (children.size() != 1) {
        return 30;
    }
    helper = children[0];
    const std::string proc = "/proc/" + std::to_string(helper);
    const std::optional<ThreadIdentity> who = test::ReadThreadIdentity(proc + "/status");
    if (!who) {
        return 31;
    }
    if (const int fault = CheckIsTheUser(*who, kNetworkRights, kNetworkRights); fault != 0) {
        return 20 + fault;
    }
    return 0;
}

// What only root may read of the helper: which program it runs, where, its descriptors and its
// mappings.
void ExpectHelperProgram(pid_t helper, const std::vector<std::string>& fds) {
    const std::string proc = "/proc/" + std::to_string(helper);
    EXPECT_EQ(std::filesystem::read_symlink(proc + "/exe").filename(), "OndaraV2Rights");
    EXPECT_EQ(std::filesystem::read_symlink(proc + "/cwd"), "/");
    EXPECT_EQ(test::FolderNames(proc + "/fd"), fds);
    EXPECT_EQ(test::ReadFile(proc + "/maps").find("libQt"), std::string::npos);
    EXPECT_EQ(test::ReadFile(proc + "/environ"), "");
}

// Every thread, the first one's and those started later (one by a thread started later), is the
// user with no capability; its /proc entries are the user's and the environment names the user.
// The two rights are its helper's, a process of the user's that ends with it.
TEST(UserIdentity, AnElevatedStartBecomesItsUserWithItsRightsInItsHelper) {
    if (!RootAndSecondUser()) {
        GTEST_SKIP() << "needs root and a second user (" << kUser << ")";
    }
    const test::TempDir dir;
    const std::string usersHome = dir.file("home");
    ASSERT_TRUE(MakeUsersFolder(dir, usersHome, 0700));
    const std::string out = dir.file("out");
    ASSERT_TRUE(MakeUsersFolder(dir, out, 0755));
    const passwd* account = ::getpwuid(kUser);
    ASSERT_NE(account, nullptr);
    const std::string accountHome = account->pw_dir;
    const std::string accountName = account->pw_name;
    const std::uint64_t bounding = SystemBoundingSet();
    const struct {
        const char* what;
        std::optional<std::string> home;
        std::string expected;
    } homes[] = {
        {"the launcher's HOME, the user's", usersHome, usersHome},
        {"root's HOME, as sudo leaves it", dir.path(), accountHome},
        {"no HOME", std::nullopt, accountHome},
    };
    for (const auto& home : homes) {
        SCOPED_TRACE(home.what);
        const test::ScopedEnv launcherHome("HOME", home.home);
        const test::ScopedEnv user("USER", "root");
        const std::string helperPid = out + "/helper";
        std::filesystem::remove(helperPid);
        const std::optional<int> result = test::RunElevatedFor(kUser, [&](NetworkRights& rights) {
            pid_t helper = 0;
            if (const int fault = CheckTheHelper(helper); fault != 0) {
                return fault;
            }
            test::WriteFile(helperPid, std::to_string(helper));
            int checked = -1;
            std::thread outer([&] {
                std::thread inner([&] { checked = CheckEveryThread(3, bounding); });
                inner.join();
            });
            outer.join();
            if (checked != 0) {
                return checked;
            }
            if (!HoldsNoNetworkRight()) {
                return 40;
            }
            if (!HasTheRightsThrough(rights)) {
                return 41;
            }
            // Reaching a helper, it is nobody's to trace: its /proc entries stay root's.
            struct stat proc {};
            if (::prctl(PR_GET_DUMPABLE) != 0 || ::stat("/proc/self/environ", &proc) != 0 ||
                proc.st_uid != 0) {
                return 42;
            }
            const char* now = std::getenv("HOME");
            if (now == nullptr || home.expected != now) {
                return 43;
            }
            if (std::getenv("PKEXEC_UID") != nullptr) {
                return 44;
            }
            const char* name = std::getenv("USER");
            const char* logName = std::getenv("LOGNAME");
            return name != nullptr && logName != nullptr && accountName == name && accountName == logName
                       ? 0
                       : 45;
        });
        EXPECT_EQ(result, std::optional<int>(0));
        ASSERT_TRUE(std::filesystem::exists(helperPid));
        const pid_t helper = std::stoi(test::ReadFile(helperPid));
        // It ended with its program; a zombie of it, reparented, would still show a status.
        EXPECT_TRUE(test::Eventually([&] {
            const std::string state = "/proc/" + std::to_string(helper) + "/exe";
            std::error_code error;
            return std::filesystem::read_symlink(state, error).filename() != "OndaraV2Rights";
        }));
    }
}

// A program started elevated for the user, held running until the object goes: a plain copy of
// this process, as the kernel makes it (ThreadSanitizer's fork would give the child a thread of its
// own, which the start refuses).
class HeldElevatedStart final {
public:
    // `inputClosed`: started with its standard input closed.
    HeldElevatedStart(const char* helperName, bool inputClosed) {
        int ready[2] = {-1, -1};
        int hold[2] = {-1, -1};
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(hold, O_CLOEXEC) != 0) {
            return;
        }
        const UniqueFd readyEnd(ready[0]);
        m_hold = UniqueFd(hold[1]);
        m_pid = static_cast<pid_t>(::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0));
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(hold[1]);
            // The pipes move off descriptor 0 so that closing it leaves it free.
            const int said = ::fcntl(ready[1], F_DUPFD_CLOEXEC, 10);
            const int held = ::fcntl(hold[0], F_DUPFD_CLOEXEC, 10);
            if (inputClosed) {
                ::close(STDIN_FILENO);
            }
            ::setenv("PKEXEC_UID", std::to_string(kUser).c_str(), 1);
            const StartIdentity start = BecomeServedUser(helperName);
            const char outcome = !start.ok ? 'f' : start.rightsHelper.channel.Valid() ? 'h' : 'n';
            [[maybe_unused]] const ssize_t written = ::write(said, &outcome, 1);
            char ended = 0;
            [[maybe_unused]] const ssize_t read = ::read(held, &ended, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        if (m_pid < 0 || ::read(readyEnd.Get(), &m_outcome, 1) != 1) {
            m_outcome = 0;
        }
    }
    // Lets it end and reaps it.
    ~HeldElevatedStart() {
        m_hold.Reset();
        int status = 0;
        while (m_pid > 0 && ::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    HeldElevatedStart(const HeldElevatedStart&) = delete;
    HeldElevatedStart& operator=(const HeldElevatedStart&) = delete;

    pid_t Pid() const { return m_pid; }
    // 'h' started with a helper, 'n' started without one, 'f' refused, 0 no answer.
    char Outcome() const { return m_outcome; }

private:
    pid_t m_pid = -1;
    UniqueFd m_hold;
    char m_outcome = 0;
};

// The helper's own checks, read while it runs: a process that stays to be looked at from outside.
// A program started with its standard input closed hands the helper its pair all the same, and the
// helper opens /dev/null there itself.
TEST(UserIdentity, TheHelperRunsItsProgramAloneWithNoEnvironment) {
    if (!RootAndSecondUser()) {
        GTEST_SKIP() << "needs root and a second user (" << kUser << ")";
    }
    const test::ScopedEnv noise("LD_PRELOAD", "/nonexistent/preload.so");
    for (const bool inputClosed : {false, true}) {
        SCOPED_TRACE(inputClosed ? "standard input closed" : "standard streams open");
        std::vector<pid_t> helpers;
        {
            const HeldElevatedStart program("OndaraV2Rights", inputClosed);
            ASSERT_EQ(program.Outcome(), 'h');
            helpers = test::ChildProcesses(program.Pid());
            ASSERT_EQ(helpers.size(), 1u);
            ExpectHelperProgram(helpers[0], {"0", "1", "2", "3"});
            if (inputClosed) {
                EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(helpers[0]) + "/fd/0"),
                          "/dev/null");
            }
        }
        EXPECT_TRUE(test::Eventually([&] { return ::kill(helpers[0], 0) != 0; }));
    }
}

// The user's other processes may neither take a descriptor of a program that reached its helper
// (its pair is the rights) nor trace it, nor may they once the helper has ended: the raw sockets it
// was handed stay in it. A program whose helper could not start holds nothing of the kind and is
// its user's as any program of theirs.
TEST(UserIdentity, OnlyAProgramWithoutAHelperIsOpenToItsUsersOtherProcesses) {
    if (!RootAndSecondUser()) {
        GTEST_SKIP() << "needs root and a second user (" << kUser << ")";
    }
    const struct {
        const char* what;
        const char* helper;
        char outcome;
        int reach;
    } cases[] = {
        {"its helper runs", "OndaraV2Rights", 'h', test::kReachRefused},
        {"no helper could start", "no-such-helper-of-ondara", 'n', test::kReachTook | test::kReachTraced},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const HeldElevatedStart program(c.helper, false);
        ASSERT_EQ(program.Outcome(), c.outcome);
        EXPECT_EQ(test::ReachOf(kUser, program.Pid()), c.reach);
        for (const pid_t helper : test::RightsHelpersOf(program.Pid())) {
            ASSERT_EQ(::kill(helper, SIGKILL), 0);
        }
        ASSERT_TRUE(test::Eventually([&] { return test::RightsHelpersOf(program.Pid()).empty(); }));
        EXPECT_EQ(test::ReachOf(kUser, program.Pid()), c.reach);
    }
}

// A thread already running would keep root and every capability: the switch is refused.
TEST(UserIdentity, NoSwitchOnceAThreadRuns) {
    if (!RootAndSecondUser()) {
        GTEST_SKIP() << "needs root and a second user (" << kUser << ")";
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::promise<void> done;
        std::thread running([ended = done.get_future()] { ended.wait(); });
        ::setenv("PKEXEC_UID", std::to_string(kUser).c_str(), 1);
        const bool taken = BecomeServedUser("OndaraV2Rights").ok;
        const bool unchanged = ::getuid() == 0 && ::geteuid() == 0;
        done.set_value();
        running.join();
        ::_exit(!taken && unchanged ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A start that is not elevated for another user changes nothing.
TEST(UserIdentity, AnyOtherStartKeepsItsIdentity) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root";
    }
    const std::optional<ThreadIdentity> before = test::ReadThreadIdentity("/proc/self/status");
    ASSERT_TRUE(before.has_value());
    for (const std::optional<std::string>& pkexec :
         {std::optional<std::string>(), std::optional<std::string>("0")}) {
        SCOPED_TRACE(pkexec ? "elevated for root" : "root's own start");
        const test::ScopedEnv launcher("PKEXEC_UID", pkexec);
        const test::ScopedEnv sudo("SUDO_UID", std::nullopt);
        std::optional<ThreadIdentity> after;
        std::thread other([&] {
            ASSERT_TRUE(BecomeServedUser("OndaraV2Rights").ok);
            after = test::ReadThreadIdentity("/proc/thread-self/status");
        });
        other.join();
        ASSERT_TRUE(after.has_value());
        EXPECT_EQ(after->uid, before->uid);
        EXPECT_EQ(after->capEff, before->capEff);
        EXPECT_EQ(after->capBnd, before->capBnd);
    }
}

// A started program reports who it is into `out`: its status, its session, its descriptors and its
// environment. The descriptors are listed first, by a command without a redirection: the shell
// keeps a copy of what it redirects on a descriptor of its own. Its status is read by the shell
// itself: a command it forks would read it while the shell blocks every signal around the fork.
const char kReport[] = "find /proc/$$/fd -mindepth 1 -maxdepth 1 -fprintf \"$0.fds\" '%f\\n'; "
                       "while IFS= read -r l; do printf '%s\\n' \"$l\"; done < /proc/$$/status > \"$0.tmp\"; "
                       "echo \"Sid: $(cut -d' ' -f6 /proc/$$/stat)\" >> \"$0.tmp\"; env >> \"$0.tmp\"; "
                       "mv \"$0.tmp\" \"$0\"";

// The same list of descriptors without listing a folder: those of 0-12, 251 and 5000 that are open.
// The standard output is moved to the list for good, so the shell keeps no copy of it.
const char kReportByName[] =
    "exec > \"$0.tmp\"; for f in 0 1 2 3 4 5 6 7 8 9 10 11 12 251 5000; do [ -e /proc/$$/fd/$f ] && echo $f; "
    "done; mv \"$0.tmp\" \"$0.fds\" && : > \"$0\"";

// The descriptors a report lists.
std::set<int> FdsOf(const std::string& report) {
    std::istringstream listed(test::ReadFile(report + ".fds"));
    std::set<int> fds;
    for (int fd = 0; listed >> fd;) {
        fds.insert(fd);
    }
    return fds;
}

// Descriptors this process was handed without close-on-exec, as a starter may leave them.
bool HoldInheritedDescriptors() {
    return ::dup2(STDERR_FILENO, 10) == 10 && ::dup2(STDERR_FILENO, 251) == 251;
}

// A program started by an elevated run, through the program's own starter or by a plain fork and
// exec as a library does (libdbus starting dbus-launch), is the user alone: every id the user's, no
// capability, and nothing more can be had through an exec. The starter's also runs away from the
// starter's session, is nobody's child and gets the standard streams only.
TEST(ProgramStart, WhatAnElevatedRunStartsIsItsUserWithNoRight) {
    if (!RootAndSecondUser()) {
        GTEST_SKIP() << "needs root and a second user (" << kUser << ")";
    }
    const test::TempDir dir;
    const std::string out = dir.file("out");
    ASSERT_TRUE(MakeUsersFolder(dir, out, 0755));
    const std::string started = out + "/started";
    const std::string library = out + "/library";
    const std::optional<int> result = test::RunElevatedFor(kUser, [&] {
        const pid_t pid =
            HoldInheritedDescriptors() ? StartDetachedProgram("sh", {"-c", kReport, started}) : -1;
        if (pid <= 0) {
            return 1;
        }
        // Not a child: nothing to wait for, no zombie left.
        if (::waitpid(pid, nullptr, WNOHANG) >= 0 || errno != ECHILD) {
            return 2;
        }
        const pid_t child = ::fork();
        if (child == 0) {
            const char* argv[] = {"/bin/sh", "-c", kReport, library.c_str(), nullptr};
            ::execve(argv[0], const_cast<char**>(argv), environ);
            ::_exit(127);
        }
        int status = 0;
        return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                       WEXITSTATUS(status) == 0
                   ? 0
                   : 3;
    });
    ASSERT_EQ(result, std::optional<int>(0));
    for (const std::string& report : {started, library}) {
        SCOPED_TRACE(report);
        ASSERT_TRUE(test::Eventually([&] { return std::filesystem::exists(report); }));
        const std::optional<ThreadIdentity> who = test::ReadThreadIdentity(report);
        ASSERT_TRUE(who.has_value());
        EXPECT_EQ(CheckIsTheUser(*who, 0, SystemBoundingSet()), 0);
    }
    const std::string text = test::ReadFile(started);
    EXPECT_EQ(text.find("\nSid: " + std::to_string(::getsid(0)) + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nSid: "), std::string::npos) << text;
    EXPECT_EQ(FdsOf(started), (std::set<int>{0, 1, 2}));
    // The library's own start keeps what it was handed: not ours to close.
    EXPECT_TRUE(FdsOf(library).count(251));
}

// A program started by a run of the user's own is the user's as the run is, with the standard
// streams only.
TEST(ProgramStart, AStartedProgramGetsTheStandardStreamsOnly) {
    const test::TempDir dir;
    const std::string report = dir.file("own");
    ASSERT_TRUE(HoldInheritedDescriptors());
    const pid_t pid = StartDetachedProgram("sh", {"-c", kReport, report});
    ::close(10);
    ::close(251);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(test::Eventually([&] { return std::filesystem::exists(report); }));
    const std::optional<ThreadIdentity> who = test::ReadThreadIdentity(report);
    ASSERT_TRUE(who.has_value());
    EXPECT_EQ(who->uid, std::vector<long>(4, static_cast<long>(::geteuid())));
    EXPECT_EQ(FdsOf(report), (std::set<int>{0, 1, 2}));
}

// Where the kernel cannot mark every descriptor close-on-exec at once (close_range missing before
// 5.9, without CLOSE_RANGE_CLOEXEC before 5.11, or refused by a filter), a start from a process with
// a huge descriptor limit still returns soon, and one whose limit was lowered below a descriptor it
// holds passes that one on neither: the program gets the standard streams only.
TEST(ProgramStart, AnyDescriptorLimitLeavesTheStandardStreamsOnly) {
    const struct {
        const char* name;
        std::vector<test::RefusedCall> refused;
        const char* report;
    } kernels[] = {
        {"no close_range", {{SYS_close_range, ENOSYS}}, kReport},
        {"close_range without CLOSE_RANGE_CLOEXEC",
         {{SYS_close_range, EINVAL, 2, CLOSE_RANGE_CLOEXEC}},
         kReport},
        // No folder can be listed then, not even by the report.
        {"no close_range, no listing of /proc",
         {{SYS_close_range, ENOSYS}, {SYS_getdents64, ENOSYS}},
         kReportByName},
    };
    const struct {
        const char* name;
        bool lowered; // the soft limit lowered below a descriptor held
    } limits[] = {
        {"a soft limit of 1048576", false},
        {"a descriptor above the soft limit", true},
    };
    const struct {
        const char* name;
        pid_t (*start)(const std::string&, const std::vector<std::string>&);
        bool child;
    } starters[] = {
        {"detached", StartDetachedProgram, false},
        {"child", StartChildProgram, true},
    };
    for (const auto& kernel : kernels) {
        for (const auto& limit : limits) {
            for (const auto& starter : starters) {
                SCOPED_TRACE(std::string(kernel.name) + ", " + limit.name + ", " + starter.name);
                const test::TempDir dir;
                const std::string report = dir.file("fds");
                const pid_t starting = ::fork();
                ASSERT_GE(starting, 0);
                if (starting == 0) {
                    // As high as the kernel lets a limit be by default; where this user may not
                    // raise its hard limit, as high as that.
                    rlimit huge{1 << 20, 1 << 20};
                    if (::setrlimit(RLIMIT_NOFILE, &huge) != 0) {
                        ::getrlimit(RLIMIT_NOFILE, &huge);
                        huge.rlim_cur = huge.rlim_max;
                        ::setrlimit(RLIMIT_NOFILE, &huge);
                    }
                    if (!HoldInheritedDescriptors()) {
                        ::_exit(3);
                    }
                    if (limit.lowered) {
                        rlimit lowered = huge;
                        lowered.rlim_cur = 64;
                        if (::dup2(STDERR_FILENO, 5000) != 5000 ||
                            ::setrlimit(RLIMIT_NOFILE, &lowered) != 0) {
                            ::_exit(3);
                        }
                    }
                    if (!test::RefuseCalls(kernel.refused)) {
                        ::_exit(2);
                    }
                    const pid_t pid = starter.start("sh", {"-c", kernel.report, report});
                    if (pid <= 0) {
                        ::_exit(4);
                    }
                    int status = 0;
                    ::_exit(!starter.child || ::waitpid(pid, &status, 0) == pid ? 0 : 5);
                }
                int status = 0;
                ASSERT_EQ(::waitpid(starting, &status, 0), starting);
                ASSERT_TRUE(WIFEXITED(status));
                if (WEXITSTATUS(status) == 2) {
                    GTEST_SKIP() << "no seccomp filter can be set here";
                }
                ASSERT_EQ(WEXITSTATUS(status), 0);
                ASSERT_TRUE(test::Eventually([&] { return std::filesystem::exists(report); }));
                EXPECT_EQ(FdsOf(report), (std::set<int>{0, 1, 2}));
            }
        }
    }
}

// The signal set a /proc status line shows (SigIgn, SigBlk ...) in a report.
std::uint64_t SignalSetOf(const std::string& report, const std::string& field) {
    std::istringstream lines(test::ReadFile(report));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stoull(line.substr(field.size() + 1), nullptr, 16);
        }
    }
    ADD_FAILURE() << field << " not in " << report;
    return ~std::uint64_t{0};
}

// What the starter ignores or blocks stays the starter's: the program starts with every signal
// at its default and none blocked, detached or as the starter's child.
TEST(ProgramStart, AStartedProgramHasNoneOfTheStartersIgnoredOrBlockedSignals) {
    struct Starter {
        const char* name;
        pid_t (*start)(const std::string&, const std::vector<std::string>&);
        bool child;
    };
    const Starter starters[] = {
        {"detached", StartDetachedProgram, false},
        {"child", StartChildProgram, true},
    };
    for (const Starter& starter : starters) {
        SCOPED_TRACE(starter.name);
        const test::TempDir dir;
        const std::string report = dir.file("signals");
        test::HeldSignals held({SIGQUIT, SIGUSR1, SIGPIPE}, {SIGUSR2});
        ASSERT_TRUE(held.Ok());
        const pid_t pid = starter.start("sh", {"-c", kReport, report});
        sigset_t after;
        held.Release(&after);
        const sigset_t mask = held.MaskBefore();
        ASSERT_GT(pid, 0);
        // The starter's own mask is as it was, the fork's blocking undone.
        EXPECT_EQ(::sigismember(&after, SIGUSR2), 1);
        EXPECT_EQ(::sigismember(&after, SIGTERM), ::sigismember(&mask, SIGTERM));
        if (starter.child) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        }
        ASSERT_TRUE(test::Eventually([&] { return std::filesystem::exists(report); }));
        const auto bit = [](int signal) { return std::uint64_t{1} << (signal - 1); };
        EXPECT_EQ(SignalSetOf(report, "SigIgn") & (bit(SIGQUIT) | bit(SIGUSR1) | bit(SIGPIPE)), 0u)
            << test::ReadFile(report);
        EXPECT_EQ(SignalSetOf(report, "SigBlk"), 0u) << test::ReadFile(report);
    }
}

TEST(ProgramStart, AProgramThatCannotStartIsReported) {
    const test::TempDir dir;
    test::WriteFile(dir.file("not-a-program"), "neither a script nor a binary\n");
    ASSERT_EQ(::chmod(dir.file("not-a-program").c_str(), 0755), 0);
    struct Case {
        std::string program;
        int error;
    };
    const Case cases[] = {
        {"no-such-program-of-ondara", ENOENT},
        {dir.file("missing"), ENOENT},
        {dir.file("not-a-program"), ENOEXEC},
    };
    for (const Case& c : cases) {
        for (const auto start : {StartDetachedProgram, StartChildProgram}) {
            errno = 0;
            EXPECT_EQ(start(c.program, {}), -1) << c.program;
            EXPECT_EQ(errno, c.error) << c.program;
        }
    }
}

} // namespace
} // namespace ondara::platform

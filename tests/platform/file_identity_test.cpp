// A program started elevated for a user reaches files as that user on every thread, keeps its
// network rights, is root only inside a SystemFileAccess, and starts programs as the user alone.

#include "platform/atomic_file.h"
#include "platform/file_identity.h"
#include "platform/program_start.h"

#include "tests/support/test_env.h"
#include "tests/support/test_net.h"

#include <gtest/gtest.h>

#include <linux/capability.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <future>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace ondara::platform {
namespace {

using test::ThreadIdentity;

constexpr uid_t kUser = 65534;

// What the kernel keeps out of the effective set while the file-system uid is not 0.
constexpr int kFileCapabilities[] = {CAP_CHOWN, CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER, CAP_FSETID};

bool RootAndSecondUser() {
    return ::geteuid() == 0 && ::getpwuid(kUser) != nullptr &&
           test::RunAsUser(kUser, [] { return 0; }) == std::optional<int>(0);
}

gid_t LoginGroupOf(uid_t uid) {
    const passwd* entry = ::getpwuid(uid);
    return entry != nullptr ? entry->pw_gid : kOverflowGid;
}

TEST(FileIdentity, IdentityOfAUserAndOfAUidWithoutAnAccount) {
    const passwd* nobody = ::getpwuid(kUser);
    ASSERT_NE(nobody, nullptr);
    const UserIdentity user = IdentityOf(kUser);
    EXPECT_EQ(user.uid, kUser);
    EXPECT_EQ(user.gid, nobody->pw_gid);
    EXPECT_EQ(user.name, nobody->pw_name);
    EXPECT_NE(std::find(user.groups.begin(), user.groups.end(), nobody->pw_gid), user.groups.end());

    const UserIdentity unknown = IdentityOf(4242424);
    EXPECT_EQ(unknown.uid, 4242424u);
    EXPECT_EQ(unknown.gid, kOverflowGid);
    EXPECT_TRUE(unknown.groups.empty());
    EXPECT_TRUE(unknown.name.empty());
}

// 0 when every thread of this process (at least `least`) has the file-system uid and gid given,
// and file capabilities exactly when that uid is root; the network rights are kept either way. Else
// the first fault's number.
int CheckEveryThread(uid_t fsUid, gid_t fsGid, std::size_t least = 3) {
    const std::vector<ThreadIdentity> threads = test::ThreadIdentities();
    if (threads.size() < least) {
        return 10;
    }
    for (const ThreadIdentity& thread : threads) {
        if (thread.uid[1] != 0 || thread.uid[3] != static_cast<long>(fsUid)) {
            return 11;
        }
        if (thread.gid[3] != static_cast<long>(fsGid)) {
            return 12;
        }
        for (const int capability : kFileCapabilities) {
            if (test::HasCapability(thread.capEff, capability) != (fsUid == 0)) {
                return 13;
            }
        }
        if (!test::HasCapability(thread.capEff, CAP_NET_RAW) ||
            !test::HasCapability(thread.capEff, CAP_NET_BIND_SERVICE)) {
            return 14;
        }
    }
    return 0;
}

// The identity is taken before any thread, so every thread started after has it: one started by
// the first thread and one started by that one, checked while all run.
TEST(FileIdentity, AnElevatedStartReachesFilesAsItsUserOnEveryThread) {
    if (!RootAndSecondUser()) {
        GTEST_SKIP() << "needs root and a second user (" << kUser << ")";
    }
    const std::optional<int> result = test::RunElevatedFor(kUser, [] {
        if (::getgroups(0, nullptr) != 1) {
            return 1;
        }
        gid_t group = 0;
        if (::getgroups(1, &group) != 1 || group != LoginGroupOf(kUser) || FileSystemGid() != group) {
            return 2;
        }
        int checked = -1;
        std::thread outer([&] {
            std::thread inner([&] { checked = CheckEveryThread(kUser, LoginGroupOf(kUser)); });
            inner.join();
        });
        outer.join();
        return checked;
    });
    EXPECT_EQ(result, std::optional<int>(0));
}

// A thread already running would keep root's identity: the switch is refused, nothing changes.
TEST(FileIdentity, NoSwitchOnceAThreadRuns) {
    if (!RootAndSecondUser()) {
        GTEST_SKIP() << "needs root and a second user (" << kUser << ")";
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::promise<void> done;
        std::thread running([ended = done.get_future()] { ended.wait(); });
        const auto groups = [] {
            std::vector<gid_t> list(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
            list.resize(static_cast<std::size_t>(std::max(::getgroups(static_cast<int>(list.size()), list.data()), 0)));
            return list;
        };
        const std::vector<gid_t> before = groups();
        ::setenv("PKEXEC_UID", std::to_string(kUser).c_str(), 1);
        const bool taken = TakeServedUserFileIdentity();
        const bool unchanged = FileSystemUid() == 0 && groups() == before;
        done.set_value();
        running.join();
        ::_exit(!taken && unchanged ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A start that is not elevated for another user changes nothing.
TEST(FileIdentity, AnyOtherStartKeepsItsIdentity) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root";
    }
    for (const std::optional<std::string>& pkexec : {std::optional<std::string>(), std::optional<std::string>("0")}) {
        SCOPED_TRACE(pkexec ? "elevated for root" : "root's own start");
        const test::ScopedEnv launcher("PKEXEC_UID", pkexec);
        const test::ScopedEnv sudo("SUDO_UID", std::nullopt);
        int checked = -1;
        std::thread outer([&] {
            ASSERT_TRUE(TakeServedUserFileIdentity());
            std::thread inner([&] { checked = CheckEveryThread(0, ::getegid()); });
            inner.join();
        });
        outer.join();
        EXPECT_EQ(checked, 0);
    }
}

// The system's own files: root inside the scope on its thread alone, the user again after it,
// also when the write within failed.
TEST(FileIdentity, SystemFileAccessIsRootForItsScopeOnItsThreadOnly) {
    if (!RootAndSecondUser()) {
        GTEST_SKIP() << "needs root and a second user (" << kUser << ")";
    }
    const test::TempDir dir;
    ASSERT_EQ(::chmod(test::ProcessTempDir().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string file = dir.file("system.conf");
    const std::optional<int> result = test::RunElevatedFor(kUser, [&] {
        if (WriteFileAtomically(file, "as the user\n").error != EACCES) {
            return 1;
        }
        // A thread that runs meanwhile keeps the user's identity.
        std::promise<void> opened;
        std::promise<uid_t> seen;
        std::thread other([scope = opened.get_future(), &seen]() mutable {
            scope.wait();
            seen.set_value(FileSystemUid());
        });
        int otherThread = -1;
        {
            const SystemFileAccess asRoot;
            opened.set_value();
            otherThread = static_cast<int>(seen.get_future().get());
            if (FileSystemUid() != 0 || FileSystemGid() != 0 || !WriteFileAtomically(file, "as root\n").ok) {
                other.join();
                return 2;
            }
            const SystemFileAccess nested;
            if (WriteFileAtomically(dir.file("missing/x"), "x").ok) {
                other.join();
                return 3;
            }
        }
        other.join();
        if (otherThread != static_cast<int>(kUser)) {
            return 4;
        }
        if (FileSystemUid() != kUser || FileSystemGid() != LoginGroupOf(kUser) ||
            WriteFileAtomically(file, "as the user\n").error != EACCES) {
            return 5;
        }
        return CheckEveryThread(kUser, LoginGroupOf(kUser), 1) == 0 ? 0 : 6;
    });
    EXPECT_EQ(result, std::optional<int>(0));
    EXPECT_EQ(test::ReadFile(file), "as root\n");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 0u);

    // An ordinary user's scope gives nothing.
    const std::optional<int> ordinary = test::RunAsUser(kUser, [&] {
        const SystemFileAccess asRoot;
        return FileSystemUid() == kUser && WriteFileAtomically(file, "x").error == EACCES ? 0 : 1;
    });
    EXPECT_EQ(ordinary, std::optional<int>(0));
}

// A started program reports who it is into `out`: its status, its session and its environment.
const char kReport[] = "cat /proc/$$/status > \"$0.tmp\"; echo \"Sid: $(cut -d' ' -f6 /proc/$$/stat)\" >> \"$0.tmp\"; "
                       "env >> \"$0.tmp\"; mv \"$0.tmp\" \"$0\"";

// Started as the user an elevated program serves, with the whole of the user's identity and no
// capability; away from the starter's session, no child of the starter; as itself otherwise.
TEST(ProgramStart, AStartedProgramIsTheServedUserAlone) {
    if (!RootAndSecondUser()) {
        GTEST_SKIP() << "needs root and a second user (" << kUser << ")";
    }
    const test::TempDir dir;
    ASSERT_EQ(::chmod(test::ProcessTempDir().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);
    const std::string out = dir.file("out");
    ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
    ASSERT_EQ(::chown(out.c_str(), kUser, LoginGroupOf(kUser)), 0);
    for (const bool elevated : {true, false}) {
        SCOPED_TRACE(elevated ? "elevated for a user" : "root's own start");
        const std::string report = out + (elevated ? "/elevated" : "/own");
        const auto start = [&] {
            const pid_t pid = StartDetachedProgram("sh", {"-c", kReport, report});
            if (pid <= 0) {
                return 1;
            }
            // Not a child: nothing to wait for, no zombie left.
            return ::waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD ? 0 : 2;
        };
        const test::ScopedEnv launcher("PKEXEC_UID", std::nullopt);
        EXPECT_EQ(elevated ? test::RunElevatedFor(kUser, start) : std::optional<int>(start()),
                  std::optional<int>(0));
        ASSERT_TRUE(test::Eventually([&] { return std::filesystem::exists(report); }));
        const std::optional<ThreadIdentity> who = test::ReadThreadIdentity(report);
        ASSERT_TRUE(who.has_value());
        const long uid = elevated ? kUser : 0;
        const long gid = elevated ? LoginGroupOf(kUser) : ::getegid();
        EXPECT_EQ(who->uid, std::vector<long>(4, uid));
        EXPECT_EQ(who->gid, std::vector<long>(4, gid));
        if (elevated) {
            EXPECT_EQ(who->groups, std::vector<long>{gid});
            EXPECT_EQ(who->capEff, 0u);
            EXPECT_EQ(who->capPrm, 0u);
        }
        const std::string text = test::ReadFile(report);
        EXPECT_EQ(text.find("\nSid: " + std::to_string(::getsid(0)) + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\nSid: "), std::string::npos) << text;
        EXPECT_EQ(text.find("\nPKEXEC_UID="), std::string::npos) << text;
        if (elevated) {
            EXPECT_NE(text.find("\nUSER=" + std::string(::getpwuid(kUser)->pw_name) + "\n"), std::string::npos)
                << text;
        }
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
        errno = 0;
        EXPECT_EQ(StartDetachedProgram(c.program, {}), -1) << c.program;
        EXPECT_EQ(errno, c.error) << c.program;
    }
}

} // namespace
} // namespace ondara::platform

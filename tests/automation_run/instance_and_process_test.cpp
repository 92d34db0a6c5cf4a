#include "common/process_find.h"
#include "common/program_names.h"
#include "platform/instance_socket.h"

#include "tests/support/test_env.h"
#include "tests/support/test_net.h"
#include "tests/support/user_programs.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ondara {
namespace {

#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
constexpr bool kThreadSanitizer = __has_feature(thread_sanitizer);
#else
constexpr bool kThreadSanitizer = false;
#endif

using platform::InstanceSocket;
using namespace std::chrono_literals;

constexpr char kName[] = "TestInstanceMarker";
// The other local user the tests play.
constexpr uid_t kUser = 1234;

// Whether this process may play kUser: it needs root.
bool CanPlayAnotherUser() {
    return test::RunAsUser(kUser, [] { return 0; }) == std::optional<int>(0);
}

// Lets kUser pass through the test's own folder into `dir`, given `mode`.
void OpenToAnotherUser(const test::TempDir& dir, mode_t mode) {
    ASSERT_EQ(::chmod(test::ProcessTempDir().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), mode), 0);
}

// The requests a marker carried out (`seen`) and those it dropped.
struct Requests {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::string, pid_t>> seen;
    std::vector<std::pair<std::string, pid_t>> dropped;

    InstanceSocket::RequestHandler Handler() { return Into(seen); }
    InstanceSocket::RequestHandler Dropped() { return Into(dropped); }
    bool WaitCount(std::size_t count) { return WaitFor(seen, count); }
    bool WaitDropped(std::size_t count) { return WaitFor(dropped, count); }

private:
    InstanceSocket::RequestHandler Into(std::vector<std::pair<std::string, pid_t>>& list) {
        return [this, &list](const std::string& request, pid_t sender) {
            std::lock_guard lock(mutex);
            list.emplace_back(request, sender);
            changed.notify_all();
        };
    }
    bool WaitFor(const std::vector<std::pair<std::string, pid_t>>& list, std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return list.size() >= count; });
    }
};

TEST(InstanceSocket, BindIsTheInstanceCheck) {
    EXPECT_FALSE(InstanceSocket::IsRunning(kName));
    {
        InstanceSocket first;
        ASSERT_EQ(first.ClaimMarker(kName, nullptr, nullptr, ::getuid()), InstanceSocket::Claim::kClaimed);
        EXPECT_TRUE(InstanceSocket::IsRunning(kName));
        InstanceSocket second;
        EXPECT_EQ(second.ClaimMarker(kName, nullptr, nullptr, ::getuid()),
                  InstanceSocket::Claim::kAlreadyRunning);
    }
    EXPECT_FALSE(InstanceSocket::IsRunning(kName));
    EXPECT_FALSE(std::filesystem::exists(InstanceSocket::PathFor(kName)));
}

TEST(InstanceSocket, AStaleSocketFileIsReplaced) {
    const std::string path = InstanceSocket::PathFor(kName);
    // A socket bound and closed without removing its file: it refuses connections.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(stale);
    EXPECT_EQ(InstanceSocket::ProbeMarker(kName).state, InstanceSocket::Probe::State::kNone);
    InstanceSocket marker;
    EXPECT_EQ(marker.ClaimMarker(kName, nullptr, nullptr, ::getuid()), InstanceSocket::Claim::kClaimed);
}

// Whether this user's login runtime folder takes the place of the private folder without
// XDG_RUNTIME_DIR (a desktop session's user runs the tests).
bool LoginFolderServes() {
    return InstanceSocket::FolderFor(nullptr, "/nowhere") !=
           "/nowhere/OndaraV2-" + std::to_string(::geteuid());
}

// Without XDG_RUNTIME_DIR: the marker lives in a private folder below TMPDIR (a folder of this
// test here, so nothing touches the machine's /tmp).
class InstanceSocketFallback : public ::testing::Test {
protected:
    void SetUp() override {
        if (LoginFolderServes()) {
            GTEST_SKIP() << "this user's /run/user folder serves instead of the private folder";
        }
    }

    std::string Folder() const { return InstanceSocket::PrivateFolder(); }
    std::string OldPath(const char* suffix = "") const {
        return tmp.path() + "/" + kName + "-" + std::to_string(::getuid()) + suffix;
    }

    test::TempDir tmp;
    test::ScopedEnv runtime{"XDG_RUNTIME_DIR", std::nullopt};
    test::ScopedEnv tmpdir{"TMPDIR", tmp.path()};
};

TEST_F(InstanceSocketFallback, UsesAPrivateFolderItCreates) {
    EXPECT_EQ(InstanceSocket::PathFor(kName),
              tmp.path() + "/OndaraV2-" + std::to_string(::getuid()) + "/" + kName);
    // A folder not made yet holds no marker, which is no refusal; asking creates nothing.
    EXPECT_EQ(InstanceSocket::ProbeMarker(kName).state, InstanceSocket::Probe::State::kNone);
    EXPECT_FALSE(std::filesystem::exists(Folder()));
    Requests requests;
    {
        InstanceSocket marker;
        ASSERT_EQ(marker.ClaimMarker(kName, requests.Handler(), nullptr, ::getuid()),
                  InstanceSocket::Claim::kClaimed);
        struct stat info {};
        ASSERT_EQ(::lstat(Folder().c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(info.st_uid, ::geteuid());
        EXPECT_TRUE(InstanceSocket::IsRunning(kName));
        EXPECT_TRUE(InstanceSocket::SendRequest(kName, "RAISE"));
        ASSERT_TRUE(requests.WaitCount(1));
    }
    EXPECT_FALSE(InstanceSocket::IsRunning(kName));
    EXPECT_FALSE(std::filesystem::exists(InstanceSocket::PathFor(kName)));
}

TEST_F(InstanceSocketFallback, WhatOthersPlantAtTheOldPathsChangesNothing) {
    // A socket nobody answers on, a dangling link at the old marker path, and its lock file a link
    // to a file another user wants written.
    const int planted = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    OldPath().copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(planted, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(planted, 1), 0);
    const std::string victim = tmp.file("victim");
    std::filesystem::create_symlink(victim, OldPath(".lock"));
    InstanceSocket marker;
    EXPECT_EQ(marker.ClaimMarker(kName, nullptr, nullptr, ::getuid()), InstanceSocket::Claim::kClaimed);
    EXPECT_FALSE(std::filesystem::exists(victim));
    ::close(planted);
}

TEST_F(InstanceSocketFallback, LinksInItsOwnFolderAreNeverFollowed) {
    ASSERT_EQ(::mkdir(Folder().c_str(), 0700), 0);
    const std::string path = InstanceSocket::PathFor(kName);
    const std::string victim = tmp.file("victim");
    std::filesystem::create_symlink(victim, path);           // a dangling link as the marker
    std::filesystem::create_symlink(victim, path + ".lock"); // and as its lock file
    EXPECT_EQ(InstanceSocket::ProbeMarker(kName).state, InstanceSocket::Probe::State::kNone);
    InstanceSocket marker;
    ASSERT_EQ(marker.ClaimMarker(kName, nullptr, nullptr, ::getuid()), InstanceSocket::Claim::kClaimed);
    EXPECT_FALSE(std::filesystem::exists(victim));
    EXPECT_TRUE(InstanceSocket::IsRunning(kName));
}

TEST_F(InstanceSocketFallback, AFolderThatIsNotPrivateIsRefused) {
    struct Case {
        const char* name;
        std::function<void(const std::string& folder)> make;
        bool needsRoot;
        const char* reason;
    };
    const std::string elsewhere = tmp.file("elsewhere");
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    const Case cases[] = {
        {"open to others", [](const std::string& f) { ::mkdir(f.c_str(), 0700), ::chmod(f.c_str(), 0777); },
         false, "other users may use it (mode 0777)"},
        {"open to the group",
         [](const std::string& f) { ::mkdir(f.c_str(), 0700), ::chmod(f.c_str(), 0750); }, false,
         "other users may use it (mode 0750)"},
        {"a link to a private folder",
         [&elsewhere](const std::string& f) { std::filesystem::create_directory_symlink(elsewhere, f); },
         false, "it is a link"},
        {"a file", [](const std::string& f) { test::WriteFile(f, "x"); }, false, "it is not a folder"},
        {"another user's",
         [](const std::string& f) { ::mkdir(f.c_str(), 0700), (void)!::chown(f.c_str(), 1234, 1234); }, true,
         "it belongs to user 1234"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0) {
            continue;
        }
        c.make(Folder());
        InstanceSocket marker;
        EXPECT_EQ(marker.ClaimMarker(kName, nullptr, nullptr, ::getuid()), InstanceSocket::Claim::kFailed);
        EXPECT_EQ(marker.Refusal().rfind("The folder '" + Folder() + "' cannot be used: " + c.reason, 0), 0u)
            << marker.Refusal();
        // Whoever asks is told the same, never that no instance runs.
        const InstanceSocket::Probe probe = InstanceSocket::ProbeMarker(kName);
        EXPECT_EQ(probe.state, InstanceSocket::Probe::State::kRefused);
        EXPECT_EQ(probe.why, marker.Refusal());
        std::string why;
        EXPECT_FALSE(InstanceSocket::SendRequest(kName, "STOP", &why));
        EXPECT_EQ(why, marker.Refusal());
        EXPECT_FALSE(InstanceSocket::FindHolder(kName, why).has_value());
        EXPECT_EQ(why, marker.Refusal());
        EXPECT_FALSE(std::filesystem::exists(elsewhere + "/" + kName));
        std::filesystem::remove_all(Folder());
    }
}

// Connects to the marker and sends nothing.
int SilentCaller() {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    InstanceSocket::PathFor(kName).copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
}

TEST(InstanceSocket, SilentCallersHoldUpNoRequest) {
    Requests requests;
    InstanceSocket marker;
    ASSERT_EQ(marker.ClaimMarker(kName, requests.Handler(), nullptr, ::getuid()),
              InstanceSocket::Claim::kClaimed);
    // More silent callers than the marker reads at once: each used to hold it 2 s in turn.
    std::vector<int> silent;
    for (int i = 0; i < 40; ++i) {
        silent.push_back(SilentCaller());
    }
    EXPECT_TRUE(InstanceSocket::SendRequest(kName, "STOP"));
    ASSERT_TRUE(requests.WaitCount(1)); // well before 40 x 2 s
    // The silent ones are let go once their time is up.
    for (const int fd : silent) {
        timeval bound{20, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
        char byte = 0;
        EXPECT_EQ(::recv(fd, &byte, 1, 0), 0);
        ::close(fd);
    }
    EXPECT_TRUE(InstanceSocket::SendRequest(kName, "CLOSE"));
    ASSERT_TRUE(requests.WaitCount(2));
}

// A caller told "taken" may have confirmed already: a crowd of silent callers arriving before its
// confirmation is read never pushes it out, so what it was told holds.
TEST(InstanceSocket, ACrowdPushesOutNoAnsweredCaller) {
    Requests requests;
    InstanceSocket marker;
    ASSERT_EQ(marker.ClaimMarker(kName, requests.Handler(), requests.Dropped(), ::getuid()),
              InstanceSocket::Claim::kClaimed);
    platform::UniqueFd answered(SilentCaller());
    ASSERT_EQ(::send(answered.Get(), "STOP\n", 5, MSG_NOSIGNAL), 5);
    timeval bound{10, 0};
    ::setsockopt(answered.Get(), SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    char answer[3] = {};
    ASSERT_EQ(::recv(answered.Get(), answer, sizeof answer, MSG_WAITALL), 3);
    std::vector<platform::UniqueFd> silent;
    for (int i = 0; i < 40; ++i) {
        silent.emplace_back(SilentCaller());
    }
    // The answered caller and 31 silent ones fill the slots; each of the last nine pushes out the
    // oldest silent one: the ninth is let go at once, long before any caller's time is up.
    ::setsockopt(silent[8].Get(), SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    char byte = 0;
    ASSERT_EQ(::recv(silent[8].Get(), &byte, 1, 0), 0);
    ASSERT_EQ(::send(answered.Get(), "GO\n", 3, MSG_NOSIGNAL), 3);
    ASSERT_TRUE(requests.WaitCount(1));
    std::lock_guard lock(requests.mutex);
    EXPECT_EQ(requests.seen[0].first, "STOP");
    EXPECT_TRUE(requests.dropped.empty());
}

TEST(InstanceSocket, TakesTheKnownRequestsOfItsUserOnly) {
    Requests requests;
    InstanceSocket marker;
    ASSERT_EQ(marker.ClaimMarker(kName, requests.Handler(), nullptr, ::getuid()),
              InstanceSocket::Claim::kClaimed);
    std::string why;
    for (const char* unknown : {"DELETE", "RAISE now"}) {
        EXPECT_FALSE(InstanceSocket::SendRequest(kName, unknown, &why)) << unknown;
        EXPECT_EQ(why, "its holder ended the connection without taking the request");
    }
    EXPECT_TRUE(InstanceSocket::SendRequest(kName, "STOP"));
    ASSERT_TRUE(requests.WaitCount(1));
    EXPECT_TRUE(InstanceSocket::SendRequest(kName, "RAISE 52761234"));
    ASSERT_TRUE(requests.WaitCount(2));
    std::lock_guard lock(requests.mutex);
    EXPECT_EQ(requests.seen[0].first, "STOP");
    EXPECT_EQ(requests.seen[0].second, ::getpid());
    EXPECT_EQ(requests.seen[1].first, "RAISE 52761234");
}

TEST(InstanceSocket, RefusesAnotherUser) {
    Requests requests;
    InstanceSocket marker;
    ASSERT_EQ(marker.ClaimMarker(kName, requests.Handler(), nullptr, ::getuid() + 1),
              InstanceSocket::Claim::kClaimed);
    // The holder closes the connection of another user at once, without reading its line.
    const int fd = SilentCaller();
    (void)::send(fd, "CLOSE\n", 6, MSG_NOSIGNAL);
    timeval bound{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    char byte = 0;
    EXPECT_LE(::recv(fd, &byte, 1, 0), 0);
    ::close(fd);
    // A request through the marker's own client is not taken either, and says so.
    std::string why;
    EXPECT_FALSE(InstanceSocket::SendRequest(kName, "CLOSE", &why));
    EXPECT_EQ(why, "its holder ended the connection without taking the request");
    // The marker still answers afterwards, and has acted on nothing.
    EXPECT_TRUE(InstanceSocket::IsRunning(kName));
    std::lock_guard lock(requests.mutex);
    EXPECT_TRUE(requests.seen.empty());
}

// A socket bound at the marker's path that listens and never accepts: what a holder stopped with
// SIGSTOP (or hung) is to the kernel. Connections and their lines wait in its backlog.
class UnreadMarker final {
public:
    UnreadMarker() : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        InstanceSocket::PathFor(kName).copy(address.sun_path, sizeof address.sun_path - 1);
        m_listening = ::bind(m_fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                      ::listen(m_fd.Get(), 16) == 0;
    }
    ~UnreadMarker() { ::unlink(InstanceSocket::PathFor(kName).c_str()); }
    UnreadMarker(const UnreadMarker&) = delete;
    UnreadMarker& operator=(const UnreadMarker&) = delete;
    bool Listening() const { return m_listening; }

private:
    platform::UniqueFd m_fd;
    bool m_listening = false;
};

// A request counts as sent only once the holder says it took it: a holder that never reads (a
// stopped one), nobody at all, and a holder that drops the request are each told apart, within
// the request's bound.
TEST(InstanceSocket, ARequestIsTakenOnlyWhenItsHolderAnswers) {
    std::string why;
    EXPECT_FALSE(InstanceSocket::SendRequest(kName, "STOP", &why));
    EXPECT_EQ(why, "nobody holds the instance marker");
    {
        UnreadMarker unread;
        ASSERT_TRUE(unread.Listening());
        EXPECT_EQ(InstanceSocket::ProbeMarker(kName).state, InstanceSocket::Probe::State::kAnswers);
        EXPECT_FALSE(InstanceSocket::SendRequest(kName, "STOP", &why));
        EXPECT_EQ(why, "its holder did not answer within 2 s");
    }
    Requests requests;
    InstanceSocket marker;
    ASSERT_EQ(marker.ClaimMarker(kName, requests.Handler(), nullptr, ::getuid()),
              InstanceSocket::Claim::kClaimed);
    why = "unset";
    EXPECT_TRUE(InstanceSocket::SendRequest(kName, "STOP", &why));
    EXPECT_EQ(why, "unset");
    ASSERT_TRUE(requests.WaitCount(1));
}

// After its request line, what a caller does with the holder's answer: only a confirmation of it
// has the request carried out; every other end of the exchange has it dropped, and said, with the
// caller's process, and the holder waits on a silent caller no longer than the caller's bound.
TEST(InstanceSocket, ARequestIsCarriedOutOnlyOnItsCallersConfirmation) {
    struct Case {
        const char* name;
        bool readsAnswer; // waits for "OK" before it goes on
        std::string then; // sent next
        bool closes;      // then ends the connection; else stays until it is let go
        bool carriedOut;
    };
    const Case cases[] = {
        {"confirms the answer", true, "GO\n", false, true},
        {"ends the connection at once", false, "", true, false},
        {"ends it after the answer", true, "", true, false},
        {"stays silent after the answer", true, "", false, false},
        {"answers something else", true, "NO\n", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Requests requests;
        InstanceSocket marker;
        ASSERT_EQ(marker.ClaimMarker(kName, requests.Handler(), requests.Dropped(), ::getuid()),
                  InstanceSocket::Claim::kClaimed);
        platform::UniqueFd caller(SilentCaller());
        ASSERT_EQ(::send(caller.Get(), "STOP\n", 5, MSG_NOSIGNAL), 5);
        if (c.readsAnswer) {
            timeval bound{10, 0};
            ::setsockopt(caller.Get(), SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
            char answer[3] = {};
            ASSERT_EQ(::recv(caller.Get(), answer, sizeof answer, MSG_WAITALL), 3);
            EXPECT_EQ(std::string(answer, 3), "OK\n");
        }
        if (!c.then.empty()) {
            ASSERT_EQ(::send(caller.Get(), c.then.data(), c.then.size(), MSG_NOSIGNAL),
                      static_cast<ssize_t>(c.then.size()));
        }
        if (c.closes) {
            caller.Reset();
        }
        using Seen = std::vector<std::pair<std::string, pid_t>>;
        const Seen stop = {{"STOP", ::getpid()}};
        ASSERT_TRUE(c.carriedOut ? requests.WaitCount(1) : requests.WaitDropped(1));
        if (caller.Valid()) {
            // The holder lets it go either way.
            timeval bound{10, 0};
            ::setsockopt(caller.Get(), SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
            char byte = 0;
            EXPECT_EQ(::recv(caller.Get(), &byte, 1, 0), 0);
        }
        std::lock_guard lock(requests.mutex);
        EXPECT_EQ(requests.seen, c.carriedOut ? stop : Seen{});
        EXPECT_EQ(requests.dropped, c.carriedOut ? Seen{} : stop);
    }
}

// A holder that reads nothing for a while (stopped, or busy as here in a request it acts on) finds
// the request of a caller that gave up meanwhile: that caller said it was not taken, and the holder
// drops it and says so, and carries out the next request as before.
TEST(InstanceSocket, ARequestWhoseCallerGaveUpIsNeverCarriedOut) {
    Requests requests;
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    const InstanceSocket::RequestHandler record = requests.Handler();
    InstanceSocket marker;
    ASSERT_EQ(marker.ClaimMarker(
                  kName,
                  [&](const std::string& request, pid_t sender) {
                      record(request, sender);
                      // Bounded: a failed test still ends.
                      std::unique_lock lock(mutex);
                      released.wait_for(lock, 20s, [&] { return release; });
                  },
                  requests.Dropped(), ::getuid()),
              InstanceSocket::Claim::kClaimed);
    EXPECT_TRUE(InstanceSocket::SendRequest(kName, "RAISE"));
    ASSERT_TRUE(requests.WaitCount(1)); // the holder is held in it from here
    std::string why;
    EXPECT_FALSE(InstanceSocket::SendRequest(kName, "STOP", &why));
    EXPECT_EQ(why, "its holder did not answer within 2 s");
    {
        std::lock_guard lock(mutex);
        release = true;
        released.notify_all();
    }
    ASSERT_TRUE(requests.WaitDropped(1));
    EXPECT_TRUE(InstanceSocket::SendRequest(kName, "CLOSE"));
    ASSERT_TRUE(requests.WaitCount(2));
    std::lock_guard lock(requests.mutex);
    using Seen = std::vector<std::pair<std::string, pid_t>>;
    EXPECT_EQ(requests.seen, (Seen{{"RAISE", ::getpid()}, {"CLOSE", ::getpid()}}));
    EXPECT_EQ(requests.dropped, (Seen{{"STOP", ::getpid()}}));
}

// A marker another user holds in a folder both may use, closed to the caller by its mode: the
// caller is told it cannot reach it, never that nothing runs.
TEST(InstanceSocket, AMarkerClosedToTheCallerIsRefusedNotAbsent) {
    if (!CanPlayAnotherUser()) {
        GTEST_SKIP() << "playing another user needs root";
    }
    const test::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(OpenToAnotherUser(dir, 0777));
    const test::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path());
    InstanceSocket marker;
    ASSERT_EQ(marker.ClaimMarker(kName, nullptr, nullptr, ::getuid()), InstanceSocket::Claim::kClaimed);
    const std::string refusal =
        "The instance marker '" + InstanceSocket::PathFor(kName) + "' cannot be reached: Permission denied.";
    // The child only makes system calls (no thread): a bit for each answer that was not as expected.
    EXPECT_EQ(test::RunAsUser(kUser,
                              [&] {
                                  const InstanceSocket::Probe probe = InstanceSocket::ProbeMarker(kName);
                                  std::string sent;
                                  std::string held;
                                  const bool taken = InstanceSocket::SendRequest(kName, "STOP", &sent);
                                  const bool found = InstanceSocket::FindHolder(kName, held).has_value();
                                  return (probe.state != InstanceSocket::Probe::State::kRefused ? 1 : 0) |
                                         (probe.why != refusal ? 2 : 0) | (taken || sent != refusal ? 4 : 0) |
                                         (found || held != refusal ? 8 : 0);
                              }),
              std::optional<int>(0));
}

// The marker's holder is known from a connection to it, held by a pidfd, without its /proc entries.
TEST(InstanceSocket, NamesItsHolderThroughTheConnection) {
    std::string why = "unset";
    EXPECT_FALSE(InstanceSocket::FindHolder(kName, why).has_value());
    EXPECT_EQ(why, "");
    InstanceSocket marker;
    ASSERT_EQ(marker.ClaimMarker(kName, nullptr, nullptr, ::getuid()), InstanceSocket::Claim::kClaimed);
    const std::optional<InstanceSocket::Holder> holder = InstanceSocket::FindHolder(kName, why);
    ASSERT_TRUE(holder.has_value()) << why;
    EXPECT_EQ(holder->pid, ::getpid());
    EXPECT_EQ(holder->uid, ::geteuid());
    // The descriptor names this process: a signal 0 through it reaches it.
    EXPECT_EQ(::syscall(SYS_pidfd_send_signal, holder->process.Get(), 0, nullptr, 0), 0);
}

// A program started elevated for a user claims its marker as that user: the socket and the claim's
// lock are theirs as the kernel makes them, so the user's own later runs take the lock and the
// marker; nothing is handed over afterwards.
TEST(InstanceSocket, AnElevatedClaimIsItsUsersByConstruction) {
    if (!CanPlayAnotherUser()) {
        GTEST_SKIP() << "playing another user needs root";
    }
    const test::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(OpenToAnotherUser(dir, 0711));
    const std::string runtime = dir.file("run");
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    ASSERT_EQ(::chown(runtime.c_str(), kUser, kUser), 0);
    const test::ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime);
    const std::string path = InstanceSocket::PathFor(kName);
    const auto theirs = [](const std::string& file, mode_t mode) {
        struct stat info {};
        return ::lstat(file.c_str(), &info) == 0 && info.st_uid == kUser && info.st_gid != 0 &&
               (info.st_mode & 07777) == mode;
    };
    EXPECT_EQ(test::RunElevatedFor(kUser,
                                   [&] {
                                       InstanceSocket marker;
                                       if (marker.ClaimMarker(kName, nullptr, nullptr, kUser) !=
                                           InstanceSocket::Claim::kClaimed) {
                                           return 1;
                                       }
                                       return theirs(path, 0700) && theirs(path + ".lock", 0600) ? 0 : 2;
                                   }),
              std::optional<int>(0));
    EXPECT_EQ(test::RunAsUser(kUser,
                              [&] {
                                  const int lock =
                                      ::open((path + ".lock").c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
                                  const bool locked = lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0;
                                  ::close(lock); // the claim takes it again
                                  InstanceSocket marker;
                                  return locked && marker.ClaimMarker(kName, nullptr, nullptr, kUser) ==
                                                       InstanceSocket::Claim::kClaimed
                                             ? 0
                                             : 1;
                              }),
              std::optional<int>(0));
}

// A marker answered by another user's process (root reaches any socket) gives no process to act
// on, and says whose it is.
TEST(ProcessFind, AnotherUsersMarkerHolderIsNeverGiven) {
    if (kThreadSanitizer) {
        GTEST_SKIP() << "the holder's marker starts a thread in a child of this threaded process, which "
                        "ThreadSanitizer's fork does not support";
    }
    if (!CanPlayAnotherUser()) {
        GTEST_SKIP() << "playing another user needs root";
    }
    const test::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(OpenToAnotherUser(dir, 0777));
    const test::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path());
    int ready[2] = {-1, -1};
    int release[2] = {-1, -1};
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(release, O_CLOEXEC), 0);
    std::thread holder([&] {
        test::RunAsUser(kUser, [&] {
            ::close(release[1]); // the test's close of its own copy lets this one go
            InstanceSocket marker;
            const char claimed =
                marker.ClaimMarker(kName, nullptr, nullptr, kUser) == InstanceSocket::Claim::kClaimed;
            char byte = 0;
            return ::write(ready[1], &claimed, 1) == 1 && ::read(release[0], &byte, 1) >= 0 ? 0 : 1;
        });
    });
    char claimed = 0;
    ASSERT_EQ(::read(ready[0], &claimed, 1), 1);
    EXPECT_EQ(claimed, 1);
    const InstanceProcesses found = FindInstanceProcesses("OndaraV2NoSuchName", kName);
    EXPECT_TRUE(found.tasks.empty());
    EXPECT_NE(found.holderMissed.find("belongs to user 1234"), std::string::npos) << found.holderMissed;
    ::close(release[1]);
    holder.join();
    for (const int fd : {ready[0], ready[1], release[0]}) {
        ::close(fd);
    }
}

// sleep under another name, in dir: a name of its own, as other tests of this user may run the real
// executables meanwhile.
std::string SleepNamed(const test::TempDir& dir, const char* name) {
    const std::string program = dir.file(name);
    std::filesystem::copy_file("/bin/sleep", program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    return program;
}

TEST(ProcessFind, FindsAndKillsByExactExecutableName) {
    test::TempDir dir;
    constexpr char kProgramName[] = "OndaraV2FindTest";
    const std::string program = SleepNamed(dir, kProgramName);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("30"), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);

    std::vector<FoundTask> found;
    test::Eventually([&] {
        found = FindTasks(kProgramName);
        return !found.empty();
    });
    EXPECT_EQ(PidsOf(found), std::vector<pid_t>{pid});
    EXPECT_TRUE(FindTasks("OndaraV2FindTes").empty());
    if (PidsOf(found) != std::vector<pid_t>{pid}) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return;
    }
    EXPECT_EQ(KillTask(found.front()), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(FindTasks(kProgramName).empty());
    EXPECT_EQ(KillTask(found.front()), -1);
}

// Environment of this process with XDG_RUNTIME_DIR and TMPDIR as given (nullopt: unset).
std::vector<std::string> EnvironmentWith(const std::optional<std::string>& runtimeDir,
                                         const std::optional<std::string>& tmpDir) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string variable = *e;
        if (variable.rfind("XDG_RUNTIME_DIR=", 0) != 0 && variable.rfind("TMPDIR=", 0) != 0) {
            env.push_back(variable);
        }
    }
    if (runtimeDir) {
        env.push_back("XDG_RUNTIME_DIR=" + *runtimeDir);
    }
    if (tmpDir) {
        env.push_back("TMPDIR=" + *tmpDir);
    }
    return env;
}

// The instance space is the folder of the markers, as each process's environment names it: a
// process of the same name started with another folder is another instance, never found (nor
// ended by -UNLOAD), whichever of the two folders the finder itself uses.
TEST(ProcessFind, FindsOnlyTheProcessesOfItsOwnMarkerFolder) {
    if (LoginFolderServes()) {
        GTEST_SKIP() << "this user's /run/user folder serves every start without a runtime folder";
    }
    test::TempDir dir;
    constexpr char kProgramName[] = "OndaraV2SpaceTest";
    const std::string program = SleepNamed(dir, kProgramName);
    const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
    struct Start {
        const char* what;
        std::optional<std::string> runtimeDir;
        std::optional<std::string> tmpDir;
        bool sameAsTheTestsRuntimeFolder;
        bool sameAsThePrivateFolderBelowDir;
        pid_t pid = -1;
    };
    Start starts[] = {
        {"the same runtime folder", runtime, std::nullopt, true, false},
        {"the same runtime folder with a trailing slash", runtime + "/", dir.path(), true, false},
        {"another runtime folder", dir.file("run"), std::nullopt, false, false},
        {"no runtime folder: the private folder below TMPDIR", std::nullopt, dir.path(), false, true},
        {"a relative runtime folder counts as none", "run", dir.path() + "/", false, true},
        {"no runtime folder, no TMPDIR: the private folder below /tmp", std::nullopt, std::nullopt, false,
         false},
    };
    for (Start& start : starts) {
        std::vector<std::string> env = EnvironmentWith(start.runtimeDir, start.tmpDir);
        std::vector<char*> envp;
        for (std::string& variable : env) {
            envp.push_back(variable.data());
        }
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("30"), nullptr};
        ASSERT_EQ(::posix_spawn(&start.pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    }
    auto expected = [&](bool Start::*same) {
        std::set<pid_t> pids;
        for (const Start& start : starts) {
            if (start.*same) {
                pids.insert(start.pid);
            }
        }
        return pids;
    };
    auto found = [&] {
        const std::vector<pid_t> pids = PidsOf(FindTasks(kProgramName));
        return std::set<pid_t>(pids.begin(), pids.end());
    };
    // Each started process is found once it runs the program (after its exec).
    EXPECT_TRUE(
        test::Eventually([&] { return found() == expected(&Start::sameAsTheTestsRuntimeFolder); }, 5s));
    {
        const test::ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
        const test::ScopedEnv tmp("TMPDIR", dir.path());
        EXPECT_TRUE(test::Eventually(
            [&] { return found() == expected(&Start::sameAsThePrivateFolderBelowDir); }, 5s));
    }
    for (const Start& start : starts) {
        ::kill(start.pid, SIGKILL);
        int status = 0;
        EXPECT_EQ(::waitpid(start.pid, &status, 0), start.pid) << start.what;
    }
}

// A start without XDG_RUNTIME_DIR belongs to the user's login session while /run/user/<uid> is a
// real folder of theirs alone: its marker is there, and the search of a session's program (which
// names that folder) or of another start without the variable finds it as one of its own space.
// Otherwise the private folder below TMPDIR serves.
TEST(ProcessFind, AStartWithoutRuntimeFolderBelongsToTheLoginSessionWhileItsFolderIsTheUsersAlone) {
    if (!CanPlayAnotherUser()) {
        GTEST_SKIP() << "playing another user needs root";
    }
    test::LoginRuntimeFolder login(kUser);
    if (!login.Why().empty()) {
        GTEST_SKIP() << login.Why();
    }
    test::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(OpenToAnotherUser(dir, 0755));
    constexpr char kProgramName[] = "OndaraV2LoginTest";
    const std::string program = SleepNamed(dir, kProgramName);
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    const std::string fallback = dir.path() + "/OndaraV2-" + std::to_string(kUser);
    const std::string linked = dir.file("linked");
    ASSERT_EQ(::mkdir(linked.c_str(), 0700), 0);
    ASSERT_EQ(::chown(linked.c_str(), kUser, kUser), 0);
    const test::ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    const test::ScopedEnv tmp("TMPDIR", dir.path());

    // As the user: the folder of a start without the variable, and whether a program so started is
    // found by a search with the variable naming `session` and by one without it.
    const auto seen = [&](const std::string& expected, const std::string& session) {
        return test::RunAsUser(kUser, [&] {
            if (InstanceSocket::FolderFor(nullptr, dir.path().c_str()) != expected) {
                return 1;
            }
            pid_t pid = -1;
            char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("30"), nullptr};
            if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
                return 2;
            }
            const auto found = [&] { return PidsOf(FindTasks(kProgramName)) == std::vector<pid_t>{pid}; };
            bool withoutVariable = test::Eventually(found, 5s);
            ::setenv("XDG_RUNTIME_DIR", session.c_str(), 1);
            const bool withVariable = found();
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return withoutVariable && withVariable ? 0 : 3;
        });
    };
    EXPECT_EQ(seen(login.Path(), login.Path()), std::optional<int>(0)) << "the user's alone";
    const struct {
        const char* what;
        std::function<void()> make;
    } refused[] = {
        {"open to the group", [&] { ::chmod(login.Path().c_str(), 0750); }},
        {"another user's", [&] { (void)!::chown(login.Path().c_str(), kUser + 1, kUser + 1); }},
        {"a link to a folder of the user's",
         [&] {
             std::filesystem::remove_all(login.Path());
             std::filesystem::create_directory_symlink(linked, login.Path());
         }},
        {"missing", [&] { std::filesystem::remove_all(login.Path()); }},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(login.Path());
        ASSERT_EQ(::mkdir(login.Path().c_str(), 0700), 0);
        ASSERT_EQ(::chown(login.Path().c_str(), kUser, kUser), 0);
        c.make();
        EXPECT_EQ(seen(fallback, fallback), std::optional<int>(0));
    }
    std::filesystem::remove_all(login.Path());
}

constexpr int kNoOwnProc = 90;

// Runs as the first process of a pid namespace of its own, with a /proc of its own, so that it alone
// starts processes there and ns_last_pid decides the next pid. For each case it starts `program`,
// finds it, in the reused case ends and reaps it and starts a newcomer that is given the same pid,
// then ends what the search found and sends SIGTERM too: a line on `out` says KillTask's result and
// which signal ended the process of the pid (SIGKILL: KillTask reached it first).
int EndFoundProcessesInOwnPidSpace(const std::string& program, const char* name, int out) {
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
        return kNoOwnProc;
    }
    auto start = [&] {
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("30"), nullptr};
        pid_t pid = -1;
        return ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) == 0 ? pid : -1;
    };
    auto endingSignal = [](pid_t pid) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    };
    auto nextPidAfter = [](pid_t pid) {
        const platform::UniqueFd last(::open("/proc/sys/kernel/ns_last_pid", O_WRONLY | O_CLOEXEC));
        const std::string text = std::to_string(pid);
        return last.Valid() &&
               ::write(last.Get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
    };
    std::string report;
    for (const bool reused : {false, true}) {
        report += reused ? "reused:" : "plain:";
        const pid_t first = start();
        std::vector<FoundTask> found;
        test::Eventually([&] {
            found = FindTasks(name);
            return !found.empty();
        });
        if (first < 0 || PidsOf(found) != std::vector<pid_t>{first}) {
            report += " not found\n";
            break;
        }
        pid_t holder = first;
        if (reused) {
            ::kill(first, SIGKILL);
            endingSignal(first);
            holder = nextPidAfter(first - 1) ? start() : -1;
            if (holder != first) {
                report += " pid not given again\n";
                break;
            }
            report += " pid given again,";
        }
        report += " kill " + std::to_string(KillTask(found.front()));
        ::kill(holder, SIGTERM);
        report += ", ended by " + std::to_string(endingSignal(holder)) + "\n";
    }
    return ::write(out, report.data(), report.size()) == static_cast<ssize_t>(report.size()) ? 0 : 1;
}

// A process found, then ended and reaped, whose pid the kernel gives to another process of the same
// user and executable: ending what the search found leaves that newcomer alone.
TEST(ProcessFind, KillNeverReachesALaterHolderOfTheFoundPid) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a pid namespace of the test's own needs root";
    }
    test::TempDir dir;
    constexpr char kProgramName[] = "OndaraV2ReuseTest";
    const std::string program = SleepNamed(dir, kProgramName);
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    platform::UniqueFd reader(ends[0]);
    platform::UniqueFd writer(ends[1]);
    // A single-threaded child made without fork's handlers (safe under the sanitizers), in new pid
    // and mount namespaces.
    const auto child =
        static_cast<pid_t>(::syscall(SYS_clone, CLONE_NEWPID | CLONE_NEWNS | SIGCHLD, 0, 0, 0, 0));
    if (child == 0) {
        ::close(ends[0]);
        ::_exit(EndFoundProcessesInOwnPidSpace(program, kProgramName, ends[1]));
    }
    if (child < 0) {
        GTEST_SKIP() << "new pid and mount namespaces are refused here: " << std::strerror(errno);
    }
    writer.Reset();
    std::string report;
    char block[256];
    ssize_t n = 0;
    while ((n = ::read(reader.Get(), block, sizeof block)) > 0) {
        report.append(block, static_cast<std::size_t>(n));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kNoOwnProc) {
        GTEST_SKIP() << "a /proc of the namespace's own could not be mounted";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(report, "plain: kill 0, ended by " + std::to_string(SIGKILL) + "\n" +
                          "reused: pid given again, kill -1, ended by " + std::to_string(SIGTERM) + "\n");
}

} // namespace
} // namespace ondara

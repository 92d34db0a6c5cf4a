#include "common/process_find.h"
#include "common/program_names.h"
#include "platform/instance_socket.h"

#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ondara {
namespace {

using platform::InstanceSocket;
using namespace std::chrono_literals;

constexpr char kName[] = "TestInstanceMarker";

struct Requests {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::string, pid_t>> seen;

    InstanceSocket::RequestHandler Handler() {
        return [this](const std::string& request, pid_t sender) {
            std::lock_guard lock(mutex);
            seen.emplace_back(request, sender);
            changed.notify_all();
        };
    }
    bool WaitCount(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return seen.size() >= count; });
    }
};

TEST(InstanceSocket, BindIsTheInstanceCheck) {
    EXPECT_FALSE(InstanceSocket::IsRunning(kName));
    {
        InstanceSocket first;
        ASSERT_EQ(first.ClaimMarker(kName, nullptr, ::getuid()), InstanceSocket::Claim::kClaimed);
        EXPECT_TRUE(InstanceSocket::IsRunning(kName));
        InstanceSocket second;
        EXPECT_EQ(second.ClaimMarker(kName, nullptr, ::getuid()), InstanceSocket::Claim::kAlreadyRunning);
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
    EXPECT_FALSE(InstanceSocket::IsRunning(kName));
    InstanceSocket marker;
    EXPECT_EQ(marker.ClaimMarker(kName, nullptr, ::getuid()), InstanceSocket::Claim::kClaimed);
}

TEST(InstanceSocket, FallsBackToTmpWithoutARuntimeFolder) {
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    EXPECT_EQ(InstanceSocket::PathFor(kName),
              "/tmp/" + std::string(kName) + "-" + std::to_string(::getuid()));
}

TEST(InstanceSocket, TakesTheKnownRequestsOfItsUserOnly) {
    Requests requests;
    InstanceSocket marker;
    ASSERT_EQ(marker.ClaimMarker(kName, requests.Handler(), ::getuid()), InstanceSocket::Claim::kClaimed);
    EXPECT_TRUE(InstanceSocket::SendRequest(kName, "DELETE"));
    EXPECT_TRUE(InstanceSocket::SendRequest(kName, "STOP"));
    ASSERT_TRUE(requests.WaitCount(1));
    EXPECT_TRUE(InstanceSocket::SendRequest(kName, "RAISE"));
    ASSERT_TRUE(requests.WaitCount(2));
    std::lock_guard lock(requests.mutex);
    EXPECT_EQ(requests.seen[0].first, "STOP");
    EXPECT_EQ(requests.seen[0].second, ::getpid());
    EXPECT_EQ(requests.seen[1].first, "RAISE");
}

TEST(InstanceSocket, RefusesAnotherUser) {
    Requests requests;
    InstanceSocket marker;
    ASSERT_EQ(marker.ClaimMarker(kName, requests.Handler(), ::getuid() + 1), InstanceSocket::Claim::kClaimed);
    // The holder may close the connection before the line is even sent.
    InstanceSocket::SendRequest(kName, "CLOSE");
    // The marker still answers afterwards, and has acted on nothing.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(InstanceSocket::IsRunning(kName));
    std::lock_guard lock(requests.mutex);
    EXPECT_TRUE(requests.seen.empty());
}

TEST(InstanceSocket, CanBeGivenToTheUserItServes) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "changing a file's owner needs root";
    }
    InstanceSocket marker;
    EXPECT_FALSE(marker.GiveTo(1234, 1234));
    ASSERT_EQ(marker.ClaimMarker(kName, nullptr, 1234), InstanceSocket::Claim::kClaimed);
    ASSERT_TRUE(marker.GiveTo(1234, 1234));
    struct stat info {};
    ASSERT_EQ(::stat(InstanceSocket::PathFor(kName).c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 1234u);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(ProcessFind, FindsAndKillsByExactExecutableName) {
    test::TempDir dir;
    // A name of its own: other tests of this user may run the real executables meanwhile.
    constexpr char kProgramName[] = "OndaraV2FindTest";
    const std::string program = dir.file(kProgramName);
    std::filesystem::copy_file("/bin/sleep", program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("30"), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);

    std::vector<pid_t> found;
    for (int i = 0; i < 400 && found.empty(); ++i) {
        found = FindTasks(kProgramName);
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(found, std::vector<pid_t>{pid});
    EXPECT_TRUE(FindTasks("OndaraV2FindTes").empty());
    EXPECT_EQ(KillTask(pid), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(FindTasks(kProgramName).empty());
    EXPECT_EQ(KillTask(pid), -1);
}

} // namespace
} // namespace ondara

// A rights helper that ends or stops answering is noticed, reaped and said once, and the program
// goes on as a run without rights; nobody waits on it longer than the bound, and the questions
// whether the rights are held never wait on it at all.

#include "platform/elevation.h"
#include "platform/error_report.h"
#include "platform/network_rights.h"
#include "platform/rights_helper.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <linux/capability.h>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ondara::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::mutex g_reportsLock;
std::vector<std::string> g_reports;

void RecordReport(const char* text) {
    const std::lock_guard lock(g_reportsLock);
    g_reports.emplace_back(text);
}

std::vector<std::string> Reports() {
    const std::lock_guard lock(g_reportsLock);
    return g_reports;
}

// The process state letter of `pid` in /proc; 0 once it has no entry there (reaped).
char ProcessState(pid_t pid) {
    const std::string stat = test::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// What asking for a raw ICMP socket gave, from a thread without effective capabilities as every
// thread of a program whose rights are its helper's: the plain call is refused, so the helper is
// asked.
struct Asked {
    bool socket = false;
    int error = 0;
    Clock::duration took{};
};

Asked AskWithoutRights(NetworkRights& rights) {
    Asked asked;
    std::thread([&] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
        if (::syscall(SYS_capget, &header, data) != 0) {
            asked.error = -1;
            return;
        }
        for (auto& set : data) {
            set.effective = 0;
        }
        if (::syscall(SYS_capset, &header, data) != 0) {
            asked.error = -1;
            return;
        }
        const Clock::time_point start = Clock::now();
        const UniqueFd fd = rights.OpenRawIcmp(AF_INET, asked.error);
        asked.took = Clock::now() - start;
        asked.socket = fd.Valid();
    }).join();
    return asked;
}

// What the platform reports and this process writes on stderr while it stands.
class SaidCapture final {
public:
    SaidCapture() {
        {
            const std::lock_guard lock(g_reportsLock);
            g_reports.clear();
        }
        SetErrorReporter(&RecordReport);
        const UniqueFd file(
            ::open(m_dir.file("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        std::fflush(stderr);
        m_stderr.Reset(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3));
        m_redirected = file.Valid() && m_stderr.Valid() && ::dup2(file.Get(), STDERR_FILENO) == STDERR_FILENO;
    }
    ~SaidCapture() {
        SetErrorReporter(nullptr);
        std::fflush(stderr);
        if (m_redirected) {
            ::dup2(m_stderr.Get(), STDERR_FILENO);
            // Whatever else went there (a sanitizer's report) is not lost.
            std::fputs(Stderr().c_str(), stderr);
        }
    }
    SaidCapture(const SaidCapture&) = delete;
    SaidCapture& operator=(const SaidCapture&) = delete;

    std::string Stderr() const { return test::ReadFile(m_dir.file("stderr")); }

    // Whether the end has been said in both places yet: the watcher reports it, then writes it.
    bool Said() const {
        return !Reports().empty() && Stderr().find("runs without its network rights") != std::string::npos;
    }

    // Said once, in the report and on stderr, with how it went.
    void ExpectSaidOnce(const std::string& how) const {
        ASSERT_TRUE(m_redirected);
        const std::vector<std::string> reports = Reports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].find("rights helper has gone"), std::string::npos) << reports[0];
        EXPECT_NE(reports[0].find(how), std::string::npos) << reports[0];
        const std::string said = Stderr();
        const std::string line = "runs without its network rights from now on";
        EXPECT_NE(said.find(line), std::string::npos) << said;
        EXPECT_EQ(said.find(line), said.rfind(line)) << said;
        EXPECT_NE(said.find(how), std::string::npos) << said;
    }

private:
    test::TempDir m_dir;
    UniqueFd m_stderr;
    bool m_redirected = false;
};

// A helper started beside this process, as the program starts its own; without `lowPorts` it holds
// CAP_NET_RAW alone, as a copy granted only that one would give it.
RightsHelper StartHelper(bool lowPorts = true) {
    std::string problem;
    const UniqueFd program = OpenHelperProgram("OndaraV2Rights", true, problem);
    EXPECT_TRUE(program.Valid()) << problem;
    RightsHelper helper = StartRightsHelper(
        program,
        [lowPorts] { return lowPorts || ::prctl(PR_CAPBSET_DROP, CAP_NET_BIND_SERVICE, 0, 0, 0) == 0; },
        problem);
    EXPECT_TRUE(helper.channel.Valid()) << problem;
    return helper;
}

void ExpectHeld(const NetworkRights& rights, bool held) {
    EXPECT_EQ(rights.Held(), held);
    for (const NetworkRight right : {NetworkRight::kRawIcmp, NetworkRight::kLowPort}) {
        EXPECT_EQ(rights.Lack(right), held ? RightsLack::kNone : RightsLack::kHelperEnded);
    }
    std::int32_t flag = -7;
    EXPECT_EQ(IsElevated(rights, &flag), held ? 0 : 1);
    EXPECT_EQ(flag, held ? 1 : 0);
}

// Killed or ended from outside, with nobody asking it anything: noticed, reaped, said once with
// how it ended. Asking afterwards sends nothing and gives the plain call's refusal at once.
TEST(HelperNetworkRights, AHelperThatEndsIsSaidOnceAndReapedAndTheRightsGo) {
    const struct {
        int signal;
        const char* how;
    } ends[] = {{SIGKILL, "SIGKILL"}, {SIGTERM, "SIGTERM"}};
    for (const auto& end : ends) {
        SCOPED_TRACE(end.how);
        const SaidCapture said;
        RightsHelper helper = StartHelper();
        const pid_t pid = helper.pid;
        ASSERT_GT(pid, 0);
        {
            HelperNetworkRights rights(std::move(helper));
            ExpectHeld(rights, true);
            const Asked answered = AskWithoutRights(rights);
            ASSERT_NE(answered.error, -1);
            // Root's helper holds the right; another user's answers its refusal.
            EXPECT_TRUE(answered.socket || answered.error == EPERM);

            ASSERT_EQ(::kill(pid, end.signal), 0);
            ASSERT_TRUE(test::Eventually([&said] { return said.Said(); }));
            EXPECT_EQ(ProcessState(pid), 0) << "a zombie stays";
            ExpectHeld(rights, false);
            const Asked refused = AskWithoutRights(rights);
            EXPECT_FALSE(refused.socket);
            EXPECT_EQ(refused.error, EPERM);
        }
        said.ExpectSaidOnce(end.how);
    }
}

// A helper that holds one right alone is never asked for the other: a refused bind below 1024 is
// the plain refusal, said as a right the run never had, and the run does not count as having its
// rights. The right it holds still comes from it.
TEST(HelperNetworkRights, ARightItsHelperLacksIsNeverAskedAndCountsAsNeverGiven) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a helper with one right needs root";
    }
    HelperNetworkRights rights(StartHelper(false));
    EXPECT_FALSE(rights.Held());
    EXPECT_EQ(rights.Lack(NetworkRight::kRawIcmp), RightsLack::kNone);
    EXPECT_EQ(rights.Lack(NetworkRight::kLowPort), RightsLack::kNeverGiven);
    const Asked raw = AskWithoutRights(rights);
    EXPECT_TRUE(raw.socket) << raw.error;
    bool refused = false;
    int bound = -1;
    test::RunWithoutNetworkRights([&] {
        refused = test::LowPortRefused(99);
        const UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(99);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bound = rights.Bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    });
    if (!refused) {
        GTEST_SKIP() << "the kernel gives port 99 without the right here";
    }
    EXPECT_EQ(bound, EACCES);
    EXPECT_EQ(rights.Lack(NetworkRight::kLowPort), RightsLack::kNeverGiven);
}

// A stopped helper: every request fails once the bound has passed, never later, whoever else
// asks at the same time; meanwhile the rights are held and the question answers at once. Then the
// helper is ended and reaped, and that is said once.
TEST(HelperNetworkRights, AStoppedHelperFailsItsRequestsWithinTheBound) {
    const SaidCapture said;
    RightsHelper helper = StartHelper();
    const pid_t pid = helper.pid;
    ASSERT_GT(pid, 0);
    HelperNetworkRights rights(std::move(helper));
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    ASSERT_TRUE(test::Eventually([pid] { return ProcessState(pid) == 'T'; }));

    std::vector<Asked> asked(2);
    std::atomic<int> done{0};
    std::vector<std::thread> askers;
    for (Asked& one : asked) {
        askers.emplace_back([&rights, &one, &done] {
            one = AskWithoutRights(rights);
            ++done;
        });
    }
    Clock::duration longestHeld{};
    int heldWhileAsked = 0;
    while (done.load() < 2) {
        const Clock::time_point start = Clock::now();
        std::int32_t flag = 0;
        const bool held = rights.Held() && IsElevated(rights, &flag) == 0 && flag == 1 &&
                          rights.Lack(NetworkRight::kRawIcmp) == RightsLack::kNone;
        longestHeld = std::max(longestHeld, Clock::now() - start);
        if (held && done.load() == 0) {
            ++heldWhileAsked;
        }
        std::this_thread::sleep_for(1ms);
    }
    for (std::thread& asker : askers) {
        asker.join();
    }
    EXPECT_GT(heldWhileAsked, 0);
    EXPECT_LT(longestHeld, 500ms);
    for (const Asked& one : asked) {
        EXPECT_FALSE(one.socket);
        EXPECT_EQ(one.error, EPERM);
        EXPECT_LT(one.took, HelperNetworkRights::kAnswerBound + 1s);
    }
    ExpectHeld(rights, false);
    ASSERT_TRUE(test::Eventually([&said] { return said.Said(); }));
    EXPECT_EQ(ProcessState(pid), 0) << "a zombie stays";
    said.ExpectSaidOnce("did not answer within 2 s");
}

} // namespace
} // namespace ondara::platform

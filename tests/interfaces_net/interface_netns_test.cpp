// The system interface source against real interfaces: a child process moves into a private
// network namespace of its own (gone when the child ends), adds a veth pair there, builds the
// list and reports it through a pipe.

#include "common/text_field.h"
#include "main_program/core/interface_list.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// The test forks: the child does the network work and writes plain text lines, and the parent only
// searches those lines, so no gtest check runs in the child. The child's exit code tells a system
// that forbids namespaces (10, a skip) from a failed ip command (11, a failure). The parent drains
// the pipe before it waits, and both steps have a time limit, so a child that hangs is killed
// instead of hanging the test.
extern char** environ;

namespace ondara {
namespace {

constexpr const char* kIp = "/usr/sbin/ip";

// True only when ip was started and exited normally with 0. It runs in the caller's network
// namespace, so it must be called after unshare to leave the machine's own interfaces alone.
bool RunIp(std::vector<std::string> args) {
    args.insert(args.begin(), kIp);
    std::vector<char*> argv;
    // The pointers are taken after the insert above, which may move the strings.
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, kIp, nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

// Runs in the child, inside its own namespace; the exit code says which step failed.
[[noreturn]] void ListInPrivateNamespace(int out) {
    if (unshare(CLONE_NEWNET) != 0) {
        // _exit skips the exit handlers and stdio buffers that fork copied from the test program.
        _exit(10);
    }
    std::ostringstream report;
    auto record = std::make_unique<CnxParameters>();
    std::memset(record.get(), 0, sizeof(CnxParameters));
    InterfaceBinding binding;
    std::atomic<bool> ipv6Flag{false};
    SystemInterfaceSource system;

    // Only a loopback interface: no card to offer.
    CopyText(record->interfaceText, "Undefined");
    report << "loopback-only " << BuildInterfaceList(system, *record, binding, nullptr, ipv6Flag) << "\n";

    const std::vector<std::vector<std::string>> setUp = {
        {"link", "set", "lo", "up"},
        {"link", "add", "veth0", "type", "veth", "peer", "name", "veth1"},
        {"link", "set", "dev", "veth0", "addrgenmode", "none"},
        {"link", "set", "dev", "veth1", "addrgenmode", "none"},
        {"addr", "add", "10.99.0.1/24", "dev", "veth0"},
        {"-6", "addr", "add", "fd99::1/64", "dev", "veth0", "nodad"},
        {"addr", "add", "10.99.0.2/24", "dev", "veth1"},
        {"link", "set", "veth0", "up"},
        {"link", "set", "veth1", "up"},
    };
    for (const auto& args : setUp) {
        if (!RunIp(args)) {
            _exit(11);
        }
    }

    CopyText(record->interfaceText, "veth0 (IPv4 Address: 10.99.0.1 - IPv6 Address: fd99::1)");
    auto table = std::make_unique<InterfaceTable>();
    const int found = BuildInterfaceList(system, *record, binding, table.get(), ipv6Flag);
    // Both -1 and 0 are reported as "nothing".
    report << "found " << (found > 0 ? TextOf(table->entries[found].text) : std::string_view("nothing"))
           << "\n";
    report << "binding " << binding.ipv6IfIndex << " " << (binding.ipv6IfIndex == if_nametoindex("veth0"))
           << " " << (binding.ipv4Address == htonl(0x0A630001)) << "\n";
    for (const InterfaceEntry& e : table->entries) {
        if (TextOf(e.text).empty()) {
            break;
        }
        report << "entry " << TextOf(e.text) << "\n";
    }
    WriteAll(out, report.str());
    close(out);
    _exit(0);
}

// Reads until the child closes its end, for at most 20 s.
std::string ReadReport(int fd) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    char buffer[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        // The short timeout lets the loop look at the deadline again. Once the child's end is
        // closed, poll reports it and read returns 0.
        if (poll(&p, 1, 200) <= 0) {
            continue;
        }
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

TEST(InterfaceListInNamespace, ListsTheVethPairAndNotLoopback) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "creating a private network namespace needs root";
    }
    if (access(kIp, X_OK) != 0) {
        GTEST_SKIP() << "iproute2 (" << kIp << ") is not installed";
    }
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        ListInPrivateNamespace(fds[1]);
    }
    // While the parent held this copy of the write end, read would never see the end of the report
    // and ReadReport would use up its 20 s.
    close(fds[1]);
    const std::string report = ReadReport(fds[0]);
    close(fds[0]);

    int status = 0;
    pid_t waited = 0;
    // 100 tries 50 ms apart, about 5 s; waited stays 0 for as long as the child runs.
    for (int i = 0; i < 100 && (waited = waitpid(pid, &status, WNOHANG)) == 0; ++i) {
        usleep(50'000);
    }
    if (waited == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the namespace child did not end";
    }
    ASSERT_TRUE(WIFEXITED(status));
    // Checked before the assertion below, which would turn this skip into a failure.
    if (WEXITSTATUS(status) == 10) {
        GTEST_SKIP() << "unshare(CLONE_NEWNET) is not permitted here";
    }
    ASSERT_EQ(WEXITSTATUS(status), 0) << "setting up the veth pair failed";

    EXPECT_NE(report.find("loopback-only -1\n"), std::string::npos) << report;
    EXPECT_NE(report.find("entry Undefined\n"), std::string::npos) << report;
    EXPECT_NE(report.find("entry veth0 (IPv4 Address: 10.99.0.1 - IPv6 Address: fd99::1)\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("entry veth1 (IPv4 Address: 10.99.0.2)\n"), std::string::npos) << report;
    EXPECT_EQ(report.find("entry lo"), std::string::npos) << report;
    EXPECT_EQ(report.find("127.0.0.1"), std::string::npos) << report;
    EXPECT_NE(report.find("found veth0 (IPv4 Address: 10.99.0.1 - IPv6 Address: fd99::1)\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find(" 1 1\n"), std::string::npos) << report; // bound to veth0's index and address
}

} // namespace
} // namespace ondara

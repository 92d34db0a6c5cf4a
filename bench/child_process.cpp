/*
 * Starts a program with posix_spawnp, gathers its output and collects its exit status and resource
 * use through one wait4 call. A child ends either through Wait, which lets it finish, or through
 * Terminate, which signals it. Both go through Reap, which sets m_reaped, m_status and m_usage, so
 * the CPU and memory figures stay zero until then. The constructor holds a PinnedThread across the
 * spawn because a child inherits the CPU affinity of the thread that starts it.
 */
#include "bench/child_process.h"

#include "platform/program_path.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace ondara::bench {

PinnedThread::PinnedThread(int cpu) {
    // A negative cpu, or a mask that cannot be read, leaves m_pinned false, so the destructor has
    // nothing to restore.
    if (cpu < 0 || ::sched_getaffinity(0, sizeof m_previous, &m_previous) != 0)
        return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    m_pinned = ::sched_setaffinity(0, sizeof one, &one) == 0;
}

PinnedThread::~PinnedThread() {
    if (m_pinned)
        ::sched_setaffinity(0, sizeof m_previous, &m_previous);
}

std::vector<int> AllowedCpus() {
    cpu_set_t allowed;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return {};
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed))
            cpus.push_back(cpu);
    return cpus;
}

CorePair CasePair(int index) {
    const std::vector<int> cpus = AllowedCpus();
    // The default pair is -1 and -1, which PinnedThread takes as no pinning.
    if (cpus.size() < 4)
        return {};
    // Pairs from the second CPU on, wrapping round when the tools outnumber them.
    const std::size_t usable = cpus.size() - 1;
    // With CPUs 0 to 3, usable is 3: index 0 gives CPUs 1 and 2, index 1 gives 3 and then 1 again.
    // As usable is at least 3, the two CPUs of one pair always differ.
    const auto at = [&](std::size_t k) { return cpus[1 + k % usable]; };
    const auto first = static_cast<std::size_t>(index) * 2;
    return {at(first), at(first + 1)};
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, bool captureOutput, int cpu) {
    std::vector<char*> args;
    // The pointers borrow argv's strings, which outlive the spawn call.
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int pipeFds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Close-on-exec drops both pipe ends in the child, while the copy made by dup2 stays open as
    // its standard output. If the pipe cannot be made, the output is discarded and m_outFd stays
    // -1.
    if (captureOutput && ::pipe2(pipeFds, O_CLOEXEC) == 0) {
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // The child starts with this thread's CPUs.
    const PinnedThread pinned(cpu);
    if (::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0)
        m_pid = pid;
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write end, or the read in Wait would never see the end of the
    // output.
    if (pipeFds[1] >= 0)
        ::close(pipeFds[1]);
    m_outFd = pipeFds[0];
}

ChildProcess::~ChildProcess() {
    if (m_pid > 0 && !m_reaped)
        Terminate();
    if (m_outFd >= 0)
        ::close(m_outFd);
}

// With WNOHANG a child still running gives 0 and nothing changes; with 0 the call blocks. Once
// reaped, the pid may belong to another process, hence the guard here and in Terminate.
void ChildProcess::Reap(int options) {
    if (m_pid <= 0 || m_reaped)
        return;
    int status = 0;
    pid_t r;
    do {
        r = ::wait4(m_pid, &status, options, &m_usage);
    } while (r < 0 && errno == EINTR);
    if (r == m_pid) {
        m_reaped = true;
        m_status = status;
    }
}

bool ChildProcess::Wait() {
    // The pipe is drained before reaping: a child blocked on a full pipe would never exit.
    if (m_outFd >= 0) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_outFd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            m_output.append(buffer, static_cast<std::size_t>(n));
        }
    }
    Reap(0);
    return m_reaped && WIFEXITED(m_status) && WEXITSTATUS(m_status) == 0;
}

void ChildProcess::Terminate() {
    if (m_pid <= 0 || m_reaped)
        return;
    ::kill(m_pid, SIGINT);
    // 100 tries of 20 ms give the child about 2 s to end by itself.
    for (int i = 0; i < 100 && !m_reaped; ++i) {
        Reap(WNOHANG);
        if (!m_reaped)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!m_reaped) {
        ::kill(m_pid, SIGKILL);
        Reap(0);
    }
}

double ChildProcess::CpuSeconds() const {
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(m_usage.ru_utime) + seconds(m_usage.ru_stime);
}

bool HaveProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string paths = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // The <= keeps an empty last entry: for "/usr/bin:" the second round starts at 9, the string's
    // size, and looks in the current directory.
    while (start <= paths.size()) {
        const std::size_t end = paths.find(':', start);
        const std::string dir =
            paths.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string full = (dir.empty() ? "." : dir) + "/" + name;
        if (::access(full.c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

int FreePort() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int tcp = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        int port = 0;
        // Port 0 lets the kernel choose, and getsockname writes the choice into a, so the UDP bind
        // below tries the same number. If UDP has it in use, another attempt starts.
        if (::bind(tcp, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(tcp, reinterpret_cast<sockaddr*>(&a), &length) == 0) {
            const int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            if (::bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                port = ntohs(a.sin_port);
            }
            ::close(udp);
        }
        ::close(tcp);
        if (port != 0) {
            return port;
        }
    }
    return 0;
}

std::string SelfPath(const std::string& fallback) {
    const std::string path = platform::RunningProgramPath();
    return path.empty() ? fallback : path;
}

} // namespace ondara::bench

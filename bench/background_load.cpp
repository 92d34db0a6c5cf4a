/*
 * Keeps the machine busy while benchmarks run, with a mix of short-lived processes, pure
 * computation and memory copying. The constructor spawns the bench program in load mode as the
 * leader of a new process group, and RunLoadLeader forks the workers, which inherit that group.
 * End can therefore stop the whole tree with one signal. The parent-death signals cover the case
 * where End never runs.
 */
#include "bench/background_load.h"

#include "bench/child_process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace ondara::bench {

namespace {

constexpr std::chrono::milliseconds kRampUp{700};
constexpr std::size_t kCompileBytes = 48u << 20;
constexpr std::size_t kStreamBytes = 32u << 20;

// Dies with its parent: a benchmark that is killed leaves no load behind.
void FollowParent(pid_t parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died before the signal was armed, and then it would never arrive; a
    // changed parent id reveals that.
    if (::getppid() != parent)
        ::_exit(0);
}

void Spin(std::chrono::steady_clock::duration length) {
    const auto end = std::chrono::steady_clock::now() + length;
    // Any non-zero start works; from zero the shifts and xors would yield zero for ever.
    std::uint64_t x = 88172645463325252ull;
    while (std::chrono::steady_clock::now() < end) {
        // Steps run in batches so that reading the clock is a small part of the work.
        for (int i = 0; i < 10000; ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
        }
    }
    volatile std::uint64_t sink = x; // the loop is not optimised away
    (void)sink;
}

// One compiler after another: a process that faults in fresh memory, computes for 20 to 300 ms
// and exits.
[[noreturn]] void CompileLike(unsigned seed) {
    const pid_t self = ::getpid();
    std::srand(seed);
    for (;;) {
        const pid_t child = ::fork();
        if (child == 0) {
            FollowParent(self);
            auto* memory = static_cast<std::uint8_t*>(std::malloc(kCompileBytes));
            const auto length = std::chrono::milliseconds(20 + std::rand() % 280);
            const auto end = std::chrono::steady_clock::now() + length;
            std::size_t at = 0;
            while (memory != nullptr && std::chrono::steady_clock::now() < end) {
                std::memset(memory + at, static_cast<int>(at), 1u << 20);
                // The 1 MiB step divides the 48 MiB block evenly, so the offset wraps to 0 and no
                // memset crosses the end.
                at = (at + (1u << 20)) % kCompileBytes;
                Spin(std::chrono::microseconds(300));
            }
            ::_exit(0);
        }
        // Reaping each child before the next fork keeps one alive per worker and leaves no
        // zombies. A failed fork is simply tried again.
        if (child > 0) {
            int status = 0;
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
}

[[noreturn]] void BusyLoop() {
    for (;;)
        Spin(std::chrono::seconds(1));
}

[[noreturn]] void MemoryStream() {
    std::vector<std::uint8_t> from(kStreamBytes, 1);
    std::vector<std::uint8_t> to(kStreamBytes, 0);
    for (;;) {
        std::memcpy(to.data(), from.data(), kStreamBytes);
        // Swaps only the vectors' pointers, so the next copy runs in the opposite direction.
        std::swap(from, to);
    }
}

} // namespace

BackgroundLoad::BackgroundLoad(int workers) {
    if (workers <= 0)
        workers = 2 * static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    m_workers = workers;
    // Both strings have to outlive the spawn call, because args only points into them.
    const std::string self = SelfPath("ondara_bench");
    const std::string count = std::to_string(workers);
    char* args[] = {const_cast<char*>(self.c_str()), const_cast<char*>("--load"),
                    const_cast<char*>(count.c_str()), nullptr};
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0); // a group of its own, led by the load
    pid_t pid = -1;
    // If the spawn fails, no leader is recorded and the ramp-up wait is skipped.
    if (::posix_spawn(&pid, self.c_str(), nullptr, &attributes, args, environ) == 0)
        m_leader = pid;
    posix_spawnattr_destroy(&attributes);
    if (m_leader > 0)
        std::this_thread::sleep_for(kRampUp);
}

BackgroundLoad::~BackgroundLoad() {
    End();
}

void BackgroundLoad::End() {
    // The check also matters for the kill: a group id of 0 would signal the caller's own group.
    if (m_leader <= 0)
        return;
    ::kill(-m_leader, SIGKILL);
    int status = 0;
    while (::waitpid(m_leader, &status, 0) < 0 && errno == EINTR) {
    }
    // Once reaped, the id may be reused by the system, so a second End, such as the destructor's,
    // must not signal it.
    m_leader = -1;
}

void RunLoadLeader(int workers) {
    const pid_t self = ::getpid();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // With 8 workers, 4 compile, 2 compute and 2 stream memory. The worker functions do not
    // return, so a worker never continues this loop and forks more.
    for (int i = 0; i < workers; ++i) {
        const pid_t child = ::fork();
        if (child != 0)
            continue;
        FollowParent(self);
        // Half compile, a quarter computes, a quarter streams memory.
        if (i % 4 < 2)
            CompileLike(static_cast<unsigned>(i) * 7919u + 1u);
        else if (i % 4 == 2)
            BusyLoop();
        else
            MemoryStream();
    }
    // The leader stays alive to reap workers that end, and sleeps once it has none left.
    for (;;) {
        int status = 0;
        if (::wait(&status) < 0 && errno == ECHILD)
            ::pause();
    }
}

// Returns the first field, the one-minute average, or -1 if the file cannot be opened or parsed.
double LoadAverage() {
    double average = -1.0;
    if (FILE* in = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(in, "%lf", &average) != 1)
            average = -1.0;
        std::fclose(in);
    }
    return average;
}

} // namespace ondara::bench

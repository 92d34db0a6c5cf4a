#pragma once

// A child program started without a shell: its standard output is kept, its resource use (CPU,
// peak RSS) is read when it is reaped.

#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

namespace ondara::bench {

class ChildProcess final {
public:
    // Starts argv[0] (searched in PATH); stdout is captured when captureOutput, else discarded. The
    // child runs on cpu alone (-1: wherever this thread may run).
    ChildProcess(const std::vector<std::string>& argv, bool captureOutput, int cpu = -1);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    // Reads the output to its end and reaps the child; false when it did not exit with 0.
    bool Wait();
    // Ends a server child (SIGINT, then SIGKILL after a grace time) and reaps it.
    void Terminate();

    const std::string& Output() const { return m_output; }
    double CpuSeconds() const;
    double PeakRssMb() const { return static_cast<double>(m_usage.ru_maxrss) / 1024.0; }

private:
    void Reap(int options);

    pid_t m_pid = -1;
    int m_outFd = -1;
    int m_status = -1;
    bool m_reaped = false;
    std::string m_output;
    rusage m_usage{};
};

// Runs the calling thread on one CPU for the object's life (cpu -1: leaves it as it is); the
// threads and programs it starts meanwhile keep that CPU.
class PinnedThread final {
public:
    explicit PinnedThread(int cpu);
    ~PinnedThread();
    PinnedThread(const PinnedThread&) = delete;
    PinnedThread& operator=(const PinnedThread&) = delete;

private:
    cpu_set_t m_previous{};
    bool m_pinned = false;
};

// The two CPUs a case's sender and receiver run on, the same for every tool and round; -1 for
// either: not pinned.
struct CorePair {
    int sender = -1;
    int receiver = -1;
};

// The CPUs this process may use, in order; empty when they cannot be read.
std::vector<int> AllowedCpus();

// The pair for the index-th tool that runs at the same time as others (0 for a tool alone): CPUs
// this process may use, leaving out its first, which serves most interrupts. No pinning with fewer
// than four CPUs, where a pinned pair would take half the machine or more.
CorePair CasePair(int index);

// True when the program is found in PATH.
bool HaveProgram(const std::string& name);

// A port free for both UDP and TCP on 127.0.0.1 right now; 0 when none was found.
int FreePort();

// This program's own path, for starting it again as a child; `fallback` when it cannot be read.
std::string SelfPath(const std::string& fallback);

} // namespace ondara::bench

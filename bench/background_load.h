#pragma once

// A background load that behaves like a parallel build: at twice the cores, short-lived processes
// that compute and touch fresh memory (compilers), busy loops, and memory streams. It runs in a
// process group of its own, started by this program again in load mode, and is ended by its group.

#include <sys/types.h>

namespace ondara::bench {

class BackgroundLoad final {
public:
    // Starts workers processes (twice the cores when 0) and lets them ramp up.
    explicit BackgroundLoad(int workers = 0);
    ~BackgroundLoad();
    BackgroundLoad(const BackgroundLoad&) = delete;
    BackgroundLoad& operator=(const BackgroundLoad&) = delete;

    bool Running() const { return m_leader > 0; }
    int Workers() const { return m_workers; }
    // Ends the whole group and reaps its leader.
    void End();

private:
    pid_t m_leader = -1;
    int m_workers = 0;
};

// Load mode of the program: the group leader forks the workers and waits; never returns.
[[noreturn]] void RunLoadLeader(int workers);

// The 1-minute load average, as /proc/loadavg shows it.
double LoadAverage();

} // namespace ondara::bench

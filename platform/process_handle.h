#pragma once

// A process held by a pidfd: it names that process alone, whatever is later given its pid.

#include <cerrno>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace ondara::platform {

// A pidfd of the process `pid` names now, or -1 with errno.
inline int OpenProcessHandle(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

// A pidfd turns readable once its process has ended. Until then the process keeps its pid, so what
// /proc/PID gave meanwhile was that process's. Never waits.
inline bool ProcessRunning(int pidfd) {
    pollfd entry{pidfd, POLLIN, 0};
    int ready = 0;
    while ((ready = ::poll(&entry, 1, 0)) < 0 && errno == EINTR) {
    }
    return ready == 0;
}

} // namespace ondara::platform

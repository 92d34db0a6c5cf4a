#pragma once

// Finding and ending the processes of one executable of the product.

#include "platform/unique_fd.h"

#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace ondara {

// A process as the search found it. The descriptor (a pidfd) names that process alone: once it has
// ended, a process given the same pid later is never reached through it.
struct FoundTask {
    pid_t pid = 0;
    platform::UniqueFd process;
    std::string executable; // the file name it was found by
    // Found as the holder of the instance marker: its /proc entries may be closed to its user.
    bool markerHolder = false;
};

// Processes of the calling user (real uid) in its instance space whose executable's file name is
// exactly `name` (the file name of /proc/PID/exe: comm is cut at 15 characters). The instance
// space is the folder of the instance markers (platform/instance_socket.h), as each process's
// environment at its start names it: the programs of one session see each other, those started
// with another runtime folder (another session's, a test's) are other instances. Only processes
// still running once they were read are given.
std::vector<FoundTask> FindTasks(std::string_view name);

// What FindTasks(executable) finds, and beside it the holder of the instance marker `marker` when
// it is a process of the calling user that the search did not give: the kernel keeps the /proc
// environment and executable of a process holding capabilities from a caller without them. The
// holder is known from the marker's connection itself (InstanceSocket::FindHolder). Another user's
// holder is never given.
struct InstanceProcesses {
    std::vector<FoundTask> tasks;
    // When the marker answered but its holder is not given: why (empty otherwise).
    std::string holderMissed;
};
InstanceProcesses FindInstanceProcesses(std::string_view executable, std::string_view marker);

// The pids of `tasks`, in their order.
std::vector<pid_t> PidsOf(const std::vector<FoundTask>& tasks);

// Ends a found process at once when it still is the calling user's and runs the executable it was
// found by (a marker's holder: whatever it runs, it holds the marker): 0 done, -1 not such a process (it
// ended meanwhile, whatever has its pid now), -2 refused.
int KillTask(const FoundTask& task);

} // namespace ondara

#pragma once

// Finding and ending the processes of one executable of the product.

#include <string_view>
#include <vector>

#include <sys/types.h>

namespace ondara {

// Processes of the calling user (real uid) in its instance space whose executable's file name is
// exactly `name` (the file name of /proc/PID/exe: comm is cut at 15 characters). The instance
// space is the folder of the instance markers (platform/instance_socket.h), as each process's
// environment at its start names it: the programs of one session see each other, those started
// with another runtime folder (another session's, a test's) are other instances.
std::vector<pid_t> FindTasks(std::string_view name);

// Ends a process of the calling user at once: 0 done, -1 not such a process, -2 refused.
int KillTask(pid_t pid);

} // namespace ondara

#pragma once

// Every program the programs start on their own account is started here, without a shell, with this
// process's environment and only its standard streams (descriptors 0, 1 and 2), every signal at its default
// and none blocked (every signal is blocked around the fork, so no handler of this process runs in the
// child). Detached (the Automation Tool from its menu, the desktop's opener of a link, the main program or
// its launcher from the tool): in a new session (no terminal of this process's), never waited for and never
// left a zombie; or as this process's child, which its caller waits for (a scenario's external application).
// It runs as this process's user: an elevated program is its user already (platform/user_identity.h), and the
// exec leaves the started program no capability.

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace ondara::platform {

// The executable file `program` names: itself when it holds a slash, else the first of the folders
// of `searchPath` (a PATH value; empty entries are not searched) that holds it.
std::optional<std::string> FindProgram(std::string_view program, std::string_view searchPath);

// `program` is a path, or a name looked up in PATH (FindProgram). The started program's pid, or -1 with
// errno: ENOENT when there is no such program, else the error of the step that failed (then nothing is
// started).
pid_t StartDetachedProgram(const std::string& program, const std::vector<std::string>& arguments);

// The same clean start, in this process's session, as this process's child: the caller waits for it
// (a scenario's external application).
pid_t StartChildProgram(const std::string& program, const std::vector<std::string>& arguments);

} // namespace ondara::platform

#pragma once

// Every program the programs start on their own account (the Automation Tool from its menu, the
// desktop's opener of a link) is started here, detached: in a new session (no terminal of this
// process's), never waited for and never left a zombie, without a shell, with this process's environment.
//
// A program started elevated for a user (platform/file_identity.h) starts it as that user alone:
// real, effective and saved uid and gid, groups, all the user's, so no root and no capability is
// left to it or to what it starts in turn; USER and LOGNAME name the user, and the variables that
// told of the elevation (PKEXEC_UID, SUDO_*) are gone.

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace ondara::platform {

// The executable file `program` names: itself when it holds a slash, else the first of the folders
// of `searchPath` (a PATH value; empty entries are not searched) that holds it.
std::optional<std::string> FindProgram(std::string_view program, std::string_view searchPath);

// `program` is a path, or a name looked up in PATH (FindProgram). The started program's pid, or -1 with errno:
// ENOENT when there is no such program, else the error of the step that failed (the switch to the
// user included: then nothing is started).
pid_t StartDetachedProgram(const std::string& program, const std::vector<std::string>& arguments);

} // namespace ondara::platform

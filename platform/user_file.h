#pragma once

// Files a user or a peer names (exports, received data, files to send, downloads, the trace,
// contexts, scenarios, results, settings) are only ever regular files on a real file system:
// never a FIFO, a device, a socket, or a file of a kernel file system (procfs, sysfs, devtmpfs,
// devpts, debugfs, tracefs, securityfs, cgroup, bpf...), whose writes change the system and
// whose reads may never end. No call here can block on such a path.
//
// A link is followed only where the kernel's protected-symlinks rule would follow it, whatever the
// machine's own setting: a link lying in a sticky, world-writable folder (/tmp) is followed only
// when it belongs to this process's user or to the folder's owner. That holds for every link met
// on the way: in the last component, in a folder component, and inside another link. Otherwise
// the path is refused with EACCES, as the kernel refuses it, before anything is opened or created.

#include "platform/unique_fd.h"

#include <cerrno>
#include <string>

#include <sys/types.h>

namespace ondara::platform {

// errno of a refused path: not a regular file (a FIFO, a device, a socket).
inline constexpr int kNotRegularFile = EINVAL;
// errno of a refused path: the file lies on a kernel file system.
inline constexpr int kPseudoFileSystem = EPERM;

// Opens `path` with `flags` (an access mode and any of O_CREAT, O_EXCL, O_APPEND, O_TRUNC).
// The path is checked before it is opened, so opening has no effect on anything it refuses,
// and the descriptor is checked again (fstat, fstatfs), which decides. A truncation happens
// only once the file passed. Returns the descriptor (close-on-exec, blocking), or -1 with errno:
// kNotRegularFile, kPseudoFileSystem, EISDIR for a folder, or the open's own error.
int OpenUserFile(const std::string& path, int flags, mode_t mode = 0644);

// Where a file written beside `path` and renamed over it goes: the folder (an O_PATH descriptor)
// and the name in it. A link to an existing file leads to that file; a dangling or looping link is
// itself the name replaced, never followed to create a file elsewhere.
struct FileDestination {
    UniqueFd folder;
    std::string name;
};

// Resolves `path` as above into `destination`: 0 when the name is missing, a regular file or a
// dangling link, and its folder lies on a real file system; otherwise the errno OpenUserFile
// would give (EACCES for a link the rule refuses).
int ResolveUserFileDestination(const std::string& path, FileDestination& destination);

// ResolveUserFileDestination, for its answer only.
int CheckUserFileDestination(const std::string& path);

// 0 when the open descriptor is a regular file on a real file system, else that errno.
int CheckUserFileDescriptor(int fd);

} // namespace ondara::platform

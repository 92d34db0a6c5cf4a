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
//
// In a shared folder, a sticky one that others than its owner may write (world- or
// group-writable: /tmp, a group's 1770 folder), a file is also written in place (any write
// access, O_APPEND, O_TRUNC) only when it belongs to this process's user or to the folder's owner
// and has a single name, as the kernel's protected-regular rule at its strictest and its
// protected-hardlinks rule have it, whatever the machine's settings: otherwise EACCES, and nothing
// is written or truncated. Reading is not concerned, but for a reader that hands the content to
// others (CheckSingleName).
//
// "This process's user" is its effective uid (for a program started elevated for a user, that
// user: platform/user_identity.h). What is made is owned as the kernel makes it: nothing is handed
// over afterwards.

#include "platform/unique_fd.h"

#include <cerrno>
#include <optional>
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
// only once the file passed. O_CREAT | O_EXCL is taken as the kernel takes it: any existing last
// name is EEXIST, a link included, dangling or not, which is never followed; any other creating
// open keeps O_CREAT on each open it makes, so the kernel's own rules apply too. Returns the
// descriptor (close-on-exec, blocking), or -1 with errno: kNotRegularFile, kPseudoFileSystem,
// EISDIR for a folder (with O_CREAT, for any name ending in a slash, as from the kernel), EACCES
// for a link or an in-place write the rules above refuse, or the open's own error. With
// `foundIn`, it also gets the folder the file was found in (an O_PATH descriptor).
int OpenUserFile(const std::string& path, int flags, mode_t mode = 0644, UniqueFd* foundIn = nullptr);

// 0 when `path` names a regular file that OpenUserFile would open for reading, else the errno it
// would give; the file itself is not opened. For a decision about a name (which of a user's words
// names a file) taken before the file is opened.
int CheckUserFile(const std::string& path);

// CheckUserFile with the file it reaches in `file` and, with `foundIn`, the folder it lies in (both
// O_PATH descriptors: nothing is opened for reading). For a look at which file a name is (device
// and inode) and how it lies in its folder (CheckSingleName).
int FindUserFile(const std::string& path, UniqueFd& file, UniqueFd* foundIn = nullptr);

// Opens the folder `path` names as an O_PATH descriptor in `folder`, its links followed under the
// rule above: 0, or the errno of the step that failed (ENOTDIR when it is no folder).
int OpenUserFolder(const std::string& path, UniqueFd& folder);

// Where a file written beside `path` and renamed over it goes: the folder (an O_PATH descriptor)
// and the name in it. A link to an existing file leads to that file; a dangling or looping link is
// itself the name replaced, never followed to create a file elsewhere.
struct FileDestination {
    UniqueFd folder;
    std::string name;
};

// Resolves `path` as above into `destination`: 0 when the name is missing, a regular file a save
// may replace (CheckReplaceable) or a dangling link, and its folder lies on a real file system;
// otherwise the errno OpenUserFile would give with O_CREAT (EACCES for a link or a file the rules
// refuse, EISDIR for a folder or a name ending in a slash).
int ResolveUserFileDestination(const std::string& path, FileDestination& destination);

// 0 when a save may replace the name `name` in `folder`, EACCES when it may not: in a shared
// folder, a regular file that belongs neither to this process's user nor to the
// folder's owner, to whom a save by root would give its content. Its other names keep the old
// content, so they do not count.
int CheckReplaceable(int folder, const std::string& name);

// ResolveUserFileDestination, for its answer only.
int CheckUserFileDestination(const std::string& path);

// Makes the folder `path` names and every missing folder above it, as mkdir -p does (mode 0777
// less the umask), each reached under the rule above; an existing folder is left as it is. 0 and, with
// `folder`, the folder (an O_PATH descriptor); or the errno of the step that failed (ENOTDIR when a name on
// the path is no folder).
int MakeUserFolder(const std::string& path, UniqueFd* folder = nullptr);

// 0 when the file open as `fd`, found in `folder`, has a single name or lies in a folder that
// only its owner may write (neither group- nor world-writable, sticky or not), else EACCES: a
// second name there may be anyone's link to a file they may not read.
int CheckSingleName(int folder, int fd);

// 0 when the open descriptor is a regular file on a real file system, else that errno.
int CheckUserFileDescriptor(int fd);

} // namespace ondara::platform

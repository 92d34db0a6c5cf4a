#include "platform/user_file.h"

#include "platform/unique_fd.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <fcntl.h>
#include <iterator>
#include <linux/magic.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace ondara::platform {
namespace {

// Kernel file systems: their files are the system's controls and views, never a user's data.
constexpr unsigned long kConfigFsMagic = 0x62656570;
constexpr unsigned long kFuseCtlMagic = 0x65735543;
constexpr unsigned long kMqueueMagic = 0x19800202;
constexpr unsigned long kKernelFileSystems[] = {
    PROC_SUPER_MAGIC, SYSFS_MAGIC,        DEVPTS_SUPER_MAGIC,  DEBUGFS_MAGIC,  TRACEFS_MAGIC,
    SECURITYFS_MAGIC, CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC, BPF_FS_MAGIC,   SELINUX_MAGIC,
    SMACK_MAGIC,      PSTOREFS_MAGIC,     EFIVARFS_MAGIC,      BINFMTFS_MAGIC, RDTGROUP_SUPER_MAGIC,
    NSFS_MAGIC,       kConfigFsMagic,     kFuseCtlMagic,       kMqueueMagic,
};

// devtmpfs reports itself as tmpfs (or ramfs): it is told apart as the file system mounted on /dev.
bool OnDeviceFileSystem(dev_t device, unsigned long type) {
    if (type != TMPFS_MAGIC && type != RAMFS_MAGIC) {
        return false;
    }
    struct stat devices {};
    struct stat root {};
    return ::stat("/dev", &devices) == 0 && ::stat("/", &root) == 0 && devices.st_dev != root.st_dev &&
           devices.st_dev == device;
}

// 0, or kPseudoFileSystem for a descriptor on a kernel file system.
int CheckFileSystem(int fd, const struct stat& st) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) {
        return errno;
    }
    const auto type = static_cast<unsigned long>(fs.f_type);
    if (std::find(std::begin(kKernelFileSystems), std::end(kKernelFileSystems), type) !=
            std::end(kKernelFileSystems) ||
        OnDeviceFileSystem(st.st_dev, type)) {
        return kPseudoFileSystem;
    }
    return 0;
}

// The folder a new file goes to must be on a real file system.
int CheckFolder(int folder) {
    struct stat st {};
    if (::fstat(folder, &st) != 0) {
        return errno;
    }
    return CheckFileSystem(folder, st);
}

// A sticky folder that others than its owner may write (/tmp, a group's 1770 folder): they may
// create names there, as the kernel's protected-regular rule takes it at its strictest (2).
bool IsSharedFolder(const struct stat& folder) {
    return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// A sticky, world-writable folder (/tmp): the only kind the kernel's protected-symlinks rule covers.
bool IsPublicFolder(const struct stat& folder) {
    constexpr mode_t kPublic = S_ISVTX | S_IWOTH;
    return (folder.st_mode & kPublic) == kPublic;
}

// The kernel's protected-symlinks rule, held to whatever fs.protected_symlinks says: in a public
// folder a link is followed only when it belongs to the follower or to the folder's owner.
// Otherwise another user could plant a link under the name a user types and have a save write
// any file the user may write.
bool MayFollowLink(const struct stat& folder, const struct stat& link) {
    return link.st_uid == ::geteuid() || !IsPublicFolder(folder) || link.st_uid == folder.st_uid;
}

// The kernel's protected-regular rule, held whatever fs.protected_regular says: in a shared folder
// only a file of the writer or of the folder's owner is written. Otherwise another user could leave
// a file there that receives (and shows them) what the program writes.
bool MayWriteFileOf(const struct stat& folder, const struct stat& file) {
    return !IsSharedFolder(folder) || file.st_uid == ::geteuid() || file.st_uid == folder.st_uid;
}

// The protected-hardlinks rule, whatever fs.protected_hardlinks says: in a shared folder a file
// with a second name may be another user's link to a file of ours they could not write or read.
bool HasItsOwnName(const struct stat& folder, const struct stat& file) {
    return !IsSharedFolder(folder) || file.st_nlink == 1;
}

// In place, a file of the writer or the folder's owner with a name of its own: another user could
// have linked a file of ours there to have it truncated.
bool MayWriteInPlace(const struct stat& folder, const struct stat& file) {
    return MayWriteFileOf(folder, file) && HasItsOwnName(folder, file);
}

// 0 when the descriptors' status passes `rule`, EACCES when not, or fstat's errno.
int CheckOpened(int folder, int fd, bool (*rule)(const struct stat&, const struct stat&)) {
    struct stat folderStat {};
    struct stat fileStat {};
    if (::fstat(folder, &folderStat) != 0 || ::fstat(fd, &fileStat) != 0) {
        return errno;
    }
    return rule(folderStat, fileStat) ? 0 : EACCES;
}

// The kernel's bound on the links of one path.
constexpr int kMostLinks = 40;

// A path's components; a trailing slash asks for a folder, as "." after it does.
void PushComponents(std::string_view path, std::deque<std::string>& rest) {
    std::deque<std::string> components;
    std::size_t begin = 0;
    while (begin < path.size()) {
        std::size_t end = path.find('/', begin);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        if (end > begin) {
            components.emplace_back(path.substr(begin, end - begin));
        }
        begin = end + 1;
    }
    if (path.empty() || path.back() == '/') {
        components.emplace_back(".");
    }
    rest.insert(rest.begin(), components.begin(), components.end());
}

UniqueFd OpenStart(std::string_view path) {
    return UniqueFd(
        ::open(!path.empty() && path.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// How the last component is taken when it is a link.
enum class LastLink {
    kFollow,       // as open() takes it: a dangling link leads to the name it points at
    kKeepDangling, // a dangling or looping link is itself the result
    kNever,        // as open() with O_CREAT | O_EXCL takes it: the name itself, whatever it is
};

// Resolves `path` one component at a time, as the kernel does, but with MayFollowLink deciding
// every link met. Each step opens what it looks at (O_PATH, never following), so what was checked
// is what is used. 0 and `out` (the last component's folder and name, which may not exist), or
// the errno of the step that failed.
int ResolvePath(const std::string& path, LastLink last, FileDestination& out) {
    if (path.empty()) {
        return ENOENT;
    }
    UniqueFd folder = OpenStart(path);
    if (!folder.Valid()) {
        return errno;
    }
    std::deque<std::string> rest;
    PushComponents(path, rest);
    std::optional<FileDestination> kept; // the last component's link, for kKeepDangling
    const auto fail = [&](int error) {
        if (kept && (error == ENOENT || error == ENOTDIR || error == ELOOP)) {
            out = std::move(*kept);
            return 0;
        }
        return error;
    };
    int links = 0;
    while (!rest.empty()) {
        std::string name = std::move(rest.front());
        rest.pop_front();
        const bool isLast = rest.empty();
        if (isLast && (name == "." || name == "..")) {
            out = {std::move(folder), std::move(name)}; // names a folder, which the caller refuses
            return 0;
        }
        UniqueFd entry(::openat(folder.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (!entry.Valid() || ::fstat(entry.Get(), &st) != 0) {
            const int error = errno;
            if (error == ENOENT && isLast) {
                if (kept) {
                    out = std::move(*kept); // a dangling link is replaced, not followed
                } else {
                    out = {std::move(folder), std::move(name)};
                }
                return 0;
            }
            return fail(error);
        }
        if (isLast && last == LastLink::kNever) {
            out = {std::move(folder), std::move(name)};
            return 0;
        }
        if (S_ISLNK(st.st_mode)) {
            struct stat folderStat {};
            if (::fstat(folder.Get(), &folderStat) != 0) {
                return errno;
            }
            if (!MayFollowLink(folderStat, st)) {
                return EACCES;
            }
            if (++links > kMostLinks) {
                return fail(ELOOP);
            }
            char target[PATH_MAX];
            const ssize_t size = ::readlinkat(entry.Get(), "", target, sizeof target);
            if (size < 0) {
                return errno;
            }
            if (static_cast<std::size_t>(size) >= sizeof target) {
                return ENAMETOOLONG;
            }
            const std::string_view text(target, static_cast<std::size_t>(size));
            if (isLast && last == LastLink::kKeepDangling && !kept) {
                UniqueFd copy(::fcntl(folder.Get(), F_DUPFD_CLOEXEC, 0));
                if (!copy.Valid()) {
                    return errno;
                }
                kept = FileDestination{std::move(copy), name};
            }
            if (!text.empty() && text.front() == '/') {
                folder = OpenStart(text);
                if (!folder.Valid()) {
                    return errno;
                }
            }
            PushComponents(text, rest);
            continue;
        }
        if (isLast) {
            out = {std::move(folder), std::move(name)};
            return 0;
        }
        if (!S_ISDIR(st.st_mode)) {
            return fail(ENOTDIR);
        }
        folder = std::move(entry);
    }
    return ENOENT; // not reached: the last component always returns
}

// 0 when the name is a regular file, or missing (with `missingAllowed`) or a link (with
// `linkAllowed`: a dangling link a save replaces) and its folder lies on a real file system;
// otherwise the errno OpenUserFile gives.
int CheckName(const FileDestination& at, bool missingAllowed, bool linkAllowed) {
    const UniqueFd probe(::openat(at.folder.Get(), at.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!probe.Valid()) {
        return errno == ENOENT && missingAllowed ? CheckFolder(at.folder.Get()) : errno;
    }
    struct stat st {};
    if (linkAllowed && ::fstat(probe.Get(), &st) == 0 && S_ISLNK(st.st_mode)) {
        return CheckFolder(at.folder.Get());
    }
    return CheckUserFileDescriptor(probe.Get());
}

// As the kernel takes O_CREAT | O_EXCL: any existing last name, a link included, is EEXIST.
int CheckNewName(const FileDestination& at) {
    if (at.name == "." || at.name == "..") {
        return EISDIR;
    }
    struct stat st {};
    if (::fstatat(at.folder.Get(), at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        return EEXIST;
    }
    return errno == ENOENT ? CheckFolder(at.folder.Get()) : errno;
}

// As the kernel takes a creating open: a name ending in a slash is a folder's, EISDIR once the
// folders before it are reached, whether it exists or not.
int CheckCreatedName(const std::string& path) {
    if (path.empty() || path.back() != '/') {
        return 0;
    }
    const std::size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) {
        return EISDIR; // the root
    }
    FileDestination at;
    const int error = ResolvePath(path.substr(0, end + 1), LastLink::kNever, at);
    return error != 0 ? error : EISDIR;
}

// The folder `name` in `in`, in `folder` (an O_PATH descriptor), with its status in `st`. A link
// put under the name since is not followed: O_PATH opens the link, not a folder.
int OpenFolderEntry(int in, const std::string& name, UniqueFd& folder, struct stat& st) {
    UniqueFd fd(::openat(in, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0) {
        return errno;
    }
    if (!S_ISDIR(st.st_mode)) {
        return ENOTDIR;
    }
    folder = std::move(fd);
    return 0;
}

} // namespace

int CheckSingleName(int folder, int fd) {
    // Whoever may write the folder may have put the second name there, sticky bit or not.
    return CheckOpened(folder, fd, [](const struct stat& in, const struct stat& file) {
        return (in.st_mode & (S_IWGRP | S_IWOTH)) == 0 || file.st_nlink == 1;
    });
}

int CheckUserFileDescriptor(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return errno;
    }
    if (const int error = CheckFileSystem(fd, st); error != 0) {
        return error;
    }
    if (S_ISDIR(st.st_mode)) {
        return EISDIR;
    }
    return S_ISREG(st.st_mode) ? 0 : kNotRegularFile;
}

int ResolveUserFileDestination(const std::string& path, FileDestination& destination) {
    if (const int error = CheckCreatedName(path); error != 0) {
        return error;
    }
    if (const int error = ResolvePath(path, LastLink::kKeepDangling, destination); error != 0) {
        return error;
    }
    if (const int error = CheckName(destination, true, true); error != 0) {
        return error;
    }
    return CheckReplaceable(destination.folder.Get(), destination.name);
}

int CheckReplaceable(int folder, const std::string& name) {
    struct stat folderStat {};
    struct stat fileStat {};
    if (::fstat(folder, &folderStat) != 0) {
        return errno;
    }
    if (::fstatat(folder, name.c_str(), &fileStat, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? 0 : errno;
    }
    // A rename leaves the file's other names as they were: only the owner counts.
    return !S_ISREG(fileStat.st_mode) || MayWriteFileOf(folderStat, fileStat) ? 0 : EACCES;
}

int CheckUserFileDestination(const std::string& path) {
    FileDestination destination;
    return ResolveUserFileDestination(path, destination);
}

int CheckUserFile(const std::string& path) {
    UniqueFd file;
    return FindUserFile(path, file);
}

int FindUserFile(const std::string& path, UniqueFd& file, UniqueFd* foundIn) {
    FileDestination at;
    if (const int error = ResolvePath(path, LastLink::kFollow, at); error != 0) {
        return error;
    }
    UniqueFd probe(::openat(at.folder.Get(), at.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!probe.Valid()) {
        return errno;
    }
    if (const int error = CheckUserFileDescriptor(probe.Get()); error != 0) {
        return error;
    }
    file = std::move(probe);
    if (foundIn != nullptr) {
        *foundIn = std::move(at.folder);
    }
    return 0;
}

int OpenUserFolder(const std::string& path, UniqueFd& folder) {
    FileDestination at;
    if (const int error = ResolvePath(path, LastLink::kFollow, at); error != 0) {
        return error;
    }
    struct stat st {};
    return OpenFolderEntry(at.folder.Get(), at.name, folder, st);
}

namespace {

// Makes the last folder of `path` (no slash at its end), which OpenUserFolder found missing, after
// the missing ones above it. A dangling link on the way is never followed to make its target.
int MakeMissingFolder(const std::string& path, UniqueFd& made) {
    FileDestination at;
    int error = ResolvePath(path, LastLink::kNever, at);
    if (error == ENOENT) {
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos) {
            return ENOENT;
        }
        error = MakeUserFolder(path.substr(0, slash == 0 ? 1 : slash));
        if (error == 0) {
            error = ResolvePath(path, LastLink::kNever, at);
        }
    }
    if (error != 0) {
        return error;
    }
    if (at.name == "." || at.name == "..") {
        return ENOENT;
    }
    if (::mkdirat(at.folder.Get(), at.name.c_str(), 0777) != 0) {
        // Made meanwhile by someone else, or a name that is no folder (ENOTDIR) or a dangling link.
        return errno == EEXIST ? OpenUserFolder(path, made) : errno;
    }
    struct stat st {};
    return OpenFolderEntry(at.folder.Get(), at.name, made, st);
}

} // namespace

int MakeUserFolder(const std::string& path, UniqueFd* folder) {
    const std::size_t end = path.find_last_not_of('/');
    const std::string trimmed = end == std::string::npos ? path.substr(0, 1) : path.substr(0, end + 1);
    UniqueFd made;
    int error = OpenUserFolder(trimmed, made);
    if (error == ENOENT && !trimmed.empty()) {
        error = MakeMissingFolder(trimmed, made);
    }
    if (error == 0 && folder != nullptr) {
        *folder = std::move(made);
    }
    return error;
}

int OpenUserFile(const std::string& path, int flags, mode_t mode, UniqueFd* foundIn) {
    const bool exclusive = (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL);
    FileDestination at;
    int error = (flags & O_CREAT) != 0 ? CheckCreatedName(path) : 0;
    if (error == 0) {
        error = ResolvePath(path, exclusive ? LastLink::kNever : LastLink::kFollow, at);
    }
    if (error == 0) {
        error = exclusive ? CheckNewName(at) : CheckName(at, (flags & O_CREAT) != 0, false);
    }
    if (error != 0) {
        errno = error;
        return -1;
    }
    // Non-blocking: should the name have changed since, a FIFO or a device cannot hold the open;
    // a link put there since is not followed.
    UniqueFd fd(::openat(at.folder.Get(), at.name.c_str(),
                         (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode));
    if (!fd.Valid()) {
        return -1;
    }
    if (error = CheckUserFileDescriptor(fd.Get()); error != 0) {
        errno = error;
        return -1;
    }
    // Decided on what was opened, before anything is truncated or written.
    const bool inPlace = (flags & O_ACCMODE) != O_RDONLY || (flags & (O_APPEND | O_TRUNC)) != 0;
    if (inPlace && (error = CheckOpened(at.folder.Get(), fd.Get(), MayWriteInPlace)) != 0) {
        errno = error;
        return -1;
    }
    // Regular files never block; the flag goes so reads and writes behave as plain ones.
    const int status = ::fcntl(fd.Get(), F_GETFL);
    if (status < 0 || ::fcntl(fd.Get(), F_SETFL, status & ~O_NONBLOCK) != 0) {
        return -1;
    }
    if ((flags & O_TRUNC) != 0 && (flags & O_ACCMODE) != O_RDONLY && ::ftruncate(fd.Get(), 0) != 0) {
        return -1;
    }
    if (foundIn != nullptr) {
        *foundIn = std::move(at.folder);
    }
    return fd.Release();
}

} // namespace ondara::platform

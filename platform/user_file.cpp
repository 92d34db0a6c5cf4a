#include "platform/user_file.h"

#include "platform/unique_fd.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <iterator>
#include <linux/magic.h>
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

// Looks at what a path names without opening it for I/O (O_PATH reaches no driver).
int CheckPath(const std::string& path) {
    const UniqueFd probe(::open(path.c_str(), O_PATH | O_CLOEXEC));
    if (!probe.Valid()) {
        return errno;
    }
    return CheckUserFileDescriptor(probe.Get());
}

// A file about to be created: its folder must be on a real file system.
int CheckFolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const UniqueFd probe(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!probe.Valid() || ::fstat(probe.Get(), &st) != 0) {
        return errno;
    }
    return CheckFileSystem(probe.Get(), st);
}

} // namespace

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

int CheckUserFileDestination(const std::string& path) {
    const int error = CheckPath(path);
    return error == ENOENT ? CheckFolderOf(path) : error;
}

int OpenUserFile(const std::string& path, int flags, mode_t mode) {
    int error = CheckPath(path);
    if (error == ENOENT && (flags & O_CREAT) != 0) {
        error = CheckFolderOf(path);
    }
    if (error != 0) {
        errno = error;
        return -1;
    }
    // Non-blocking: should the path have changed since, a FIFO or a device cannot hold the open.
    UniqueFd fd(::open(path.c_str(), (flags & ~O_TRUNC) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode));
    if (!fd.Valid()) {
        return -1;
    }
    if (error = CheckUserFileDescriptor(fd.Get()); error != 0) {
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
    return fd.Release();
}

} // namespace ondara::platform

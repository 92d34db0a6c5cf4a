#include "tests/support/own_usr_bin.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ondara::test {

// The leftmost layer wins: folder /tmp/a gives lowerdir=/tmp/a:/usr/bin. Without an upper layer
// the mount is read-only.
OwnUsrBin::OwnUsrBin(const std::string& folder)
    : m_folder(folder), m_options("lowerdir=" + folder + ":/usr/bin") {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    ::chmod(folder.c_str(), 0755);
}

std::string OwnUsrBin::Refusal() const {
    if (::geteuid() != 0) {
        return "a /usr/bin of the test's own needs root";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(EnterInChild());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return "a child to try a /usr/bin of the test's own could not run";
    }
    // The exit status carries EnterInChild's errno: 1 (EPERM) reads as "Operation not permitted".
    return WEXITSTATUS(status) == 0
               ? std::string()
               : std::string("a mount namespace with an overlay on /usr/bin cannot be made here: ") +
                     std::strerror(WEXITSTATUS(status));
}

bool OwnUsrBin::Put(const std::string& name, const std::string& program, mode_t mode) const {
    const std::string path = m_folder + "/" + name;
    std::error_code error;
    // copy_file refuses an existing target, so an earlier Put or Hide of the same name is cleared
    // first.
    std::filesystem::remove(path, error);
    return std::filesystem::copy_file(program, path, error) && ::chmod(path.c_str(), mode) == 0;
}

bool OwnUsrBin::Hide(const std::string& name) const {
    const std::string path = m_folder + "/" + name;
    std::error_code error;
    std::filesystem::remove(path, error);
    // The overlay's whiteout: a character device 0:0 hides the name below it.
    return ::mknod(path.c_str(), S_IFCHR, ::makedev(0, 0)) == 0;
}

int OwnUsrBin::EnterInChild() const {
    // Private first: a mount below a shared / would reach the machine's namespace too.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("overlay", "/usr/bin", "overlay", 0, m_options.c_str()) != 0) {
        // The chain stops at the first call that fails, so errno is that call's.
        return errno;
    }
    return 0;
}

} // namespace ondara::test

/*
 * Gives a test a tmpfs of bounded size that it can fill until writes fail and then free again. The
 * constructor makes the folder, leaves the shared mount namespace and mounts, and a step that
 * fails leaves its reason in m_refusal. Check that before calling Fill: without the mount, the
 * filler file would grow on the disk that holds the folder.
 */
#include "tests/support/small_file_system.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace ondara::test {

namespace {

constexpr char kFiller[] = ".filler";

} // namespace

SmallFileSystem::SmallFileSystem(const std::string& folder, std::size_t bytes) : m_folder(folder) {
    if (::geteuid() != 0) {
        m_refusal = "a file system of the test's own needs root";
        return;
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    // Private first: a mount below a shared / would reach the machine's namespace too.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        m_refusal = std::string("a small tmpfs cannot be mounted here: ") + std::strerror(errno);
        return;
    }
    m_mounted = true;
}

SmallFileSystem::~SmallFileSystem() {
    // MNT_DETACH lets the unmount go through while files below the folder are still open.
    if (m_mounted) {
        ::umount2(m_folder.c_str(), MNT_DETACH);
    }
}

std::size_t SmallFileSystem::PageSize() {
    return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

bool SmallFileSystem::Fill() {
    const int fd = ::open(File(kFiller).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const std::string page(PageSize(), 'f');
    ssize_t n = 0;
    do {
        n = ::write(fd, page.data(), page.size());
    } while (n > 0 || (n < 0 && errno == EINTR));
    // Other errors, or a write of 0 bytes, end the loop too, but do not count as full.
    const bool full = n < 0 && errno == ENOSPC;
    ::close(fd);
    return full;
}

void SmallFileSystem::Free() {
    ::unlink(File(kFiller).c_str());
}

} // namespace ondara::test

/*
 * Writes the bytes to a uniquely named temporary file beside the target, gives it the target's
 * permissions, flushes it and renames it over the target. TempFile owns the descriptor and the
 * name, so each early return closes and removes the unfinished file.
 */
#include "automation/engine/atomic_file.h"

#include "platform/user_file.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ondara {

namespace {

class TempFile final {
public:
    // O_EXCL with mode 0666 lets the umask decide the permissions of a new file.
    explicit TempFile(const std::string& target) {
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            // The process id separates processes and the atomic counter separates threads: in
            // process 42 the first name for a.txt is a.txt.tmp42-0. A name that exists already
            // leads to another attempt with the next number.
            std::string name = target + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter++);
            m_fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (m_fd >= 0) {
                m_path = name;
            } else if (errno != EEXIST) {
                break;
            }
        }
    }
    ~TempFile() {
        if (m_fd >= 0) {
            close(m_fd);
        }
        if (!m_path.empty()) {
            unlink(m_path.c_str());
        }
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int fd() const { return m_fd; }
    const std::string& path() const { return m_path; }
    int Close() {
        const int rc = close(m_fd);
        // Cleared even when close fails, so the destructor does not close the same descriptor
        // number twice.
        m_fd = -1;
        return rc;
    }
    void Release() { m_path.clear(); }

private:
    int m_fd = -1;
    std::string m_path;
};

} // namespace

FileWriteOutcome WriteFileAtomically(const std::string& requested, std::string_view bytes) {
    // A link is kept: its target gets the new content.
    std::string path = requested;
    struct stat link {};
    if (lstat(requested.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* resolved = realpath(requested.c_str(), nullptr)) {
            path = resolved;
            std::free(resolved);
        }
    }
    // Only a regular file is replaced, never a device, a FIFO or a kernel file.
    if (const int error = platform::CheckUserFileDestination(path); error != 0) {
        return {false, error};
    }
    // Named after the resolved path, so the rename stays within the real target's folder.
    TempFile temp(path);
    if (temp.fd() < 0) {
        return {false, errno};
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(temp.fd(), bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // The outcome takes errno before the destructor of temp runs, so its close and unlink
            // cannot change the reported error.
            return {false, errno};
        }
        // A write may take only part of the bytes; the loop goes on from there.
        done += static_cast<std::size_t>(n);
    }
    // A replaced file keeps its permissions.
    struct stat st {};
    // For a new file stat fails and the mode from open stays. An existing 0600 file stays 0600.
    if (stat(path.c_str(), &st) == 0 && fchmod(temp.fd(), st.st_mode & 07777) != 0) {
        return {false, errno};
    }
    // Flushed before the rename, so the target's name does not point to content that has not been
    // written out.
    if (fsync(temp.fd()) != 0) {
        return {false, errno};
    }
    if (temp.Close() != 0) {
        return {false, errno};
    }
    if (rename(temp.path().c_str(), path.c_str()) != 0) {
        return {false, errno};
    }
    // After the rename the temporary name is gone, so the destructor must not try to unlink it.
    temp.Release();
    return {true, 0};
}

} // namespace ondara

#include "platform/atomic_file.h"

#include "platform/unique_fd.h"
#include "platform/user_file.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ondara::platform {

namespace {

// The file a save replaces: a link is resolved once to the file it names; a dangling or looping
// link is itself the target.
std::string TargetOf(const std::string& requested) {
    struct stat st {};
    if (lstat(requested.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
        return requested;
    }
    std::string target = requested;
    if (char* resolved = realpath(requested.c_str(), nullptr)) {
        target = resolved;
        std::free(resolved);
    }
    return target;
}

// A new file beside the target, removed again unless it was renamed into place.
class TempFile final {
public:
    // O_EXCL never opens an existing name nor follows a link; mode 0666 lets the umask decide the
    // permissions of a new file.
    explicit TempFile(const std::string& target) {
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 100 && !m_fd.Valid(); ++attempt) {
            std::string name = target + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter++);
            m_fd.Reset(open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
            if (m_fd.Valid()) {
                m_path = std::move(name);
            } else if (errno != EEXIST) {
                break;
            }
        }
    }
    ~TempFile() {
        m_fd.Reset();
        if (!m_path.empty()) {
            unlink(m_path.c_str());
        }
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int fd() const { return m_fd.Get(); }
    const std::string& path() const { return m_path; }
    int Close() { return close(m_fd.Release()); }
    void Keep() { m_path.clear(); }

private:
    UniqueFd m_fd;
    std::string m_path;
};

bool WriteAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

FileWriteOutcome WriteFileAtomically(const std::string& path, std::string_view bytes) {
    const std::string target = TargetOf(path);
    // Only a regular file is replaced, never a device, a FIFO or a kernel file.
    if (const int error = CheckUserFileDestination(target); error != 0) {
        return {false, error};
    }
    TempFile temp(target);
    if (temp.fd() < 0 || !WriteAll(temp.fd(), bytes)) {
        return {false, errno};
    }
    struct stat st {};
    if (lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        fchmod(temp.fd(), st.st_mode & 07777) != 0) {
        return {false, errno};
    }
    if (fsync(temp.fd()) != 0) {
        return {false, errno};
    }
    if (temp.Close() != 0) {
        return {false, errno};
    }
    if (rename(temp.path().c_str(), target.c_str()) != 0) {
        return {false, errno};
    }
    temp.Keep();
    return {true, 0};
}

} // namespace ondara::platform

#include "platform/atomic_file.h"

#include "platform/user_file.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ondara::platform {

namespace {

// Hidden, and beside the target so the rename stays on one file system.
std::string TempNameFor(const std::string& name, unsigned number) {
    return "." + name + ".part-" + std::to_string(getpid()) + "-" + std::to_string(number);
}

} // namespace

FileWriteOutcome AtomicFileWriter::Open(const std::string& path) {
    Abandon();
    m_error = 0;
    FileDestination target;
    if (const int error = ResolveUserFileDestination(path, target); error != 0) {
        return Failed(error);
    }
    // Readable, as the flush of the folder after the rename needs it.
    m_folder.Reset(openat(target.folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!m_folder.Valid()) {
        return Failed(errno);
    }
    m_name = std::move(target.name);
    // O_EXCL never opens an existing name nor follows a link; mode 0666 lets the umask decide the
    // permissions of a new file.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = TempNameFor(m_name, counter.fetch_add(1));
        m_fd.Reset(
            openat(m_folder.Get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (m_fd.Valid()) {
            m_temp = std::move(name);
            return {true, 0};
        }
        if (errno != EEXIST) {
            break;
        }
    }
    return Failed(errno);
}

FileWriteOutcome AtomicFileWriter::Write(std::string_view bytes) {
    if (!IsOpen()) {
        return {false, m_error != 0 ? m_error : EBADF};
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(m_fd.Get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return Failed(n < 0 ? errno : ENOSPC);
        }
        done += static_cast<std::size_t>(n);
    }
    return {true, 0};
}

FileWriteOutcome AtomicFileWriter::Sync() {
    if (!IsOpen()) {
        return {false, m_error != 0 ? m_error : EBADF};
    }
    return fsync(m_fd.Get()) == 0 ? FileWriteOutcome{true, 0} : Failed(errno);
}

FileWriteOutcome AtomicFileWriter::Commit() {
    if (!IsOpen()) {
        return {false, m_error != 0 ? m_error : EBADF};
    }
    struct stat st {};
    if (fstatat(m_folder.Get(), m_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        fchmod(m_fd.Get(), st.st_mode & 07777) != 0) {
        return Failed(errno);
    }
    if (fsync(m_fd.Get()) != 0) {
        return Failed(errno);
    }
    // Some file systems (NFS) report the last write errors only at close.
    if (m_fd.Close() != 0) {
        return Failed(errno);
    }
    if (renameat(m_folder.Get(), m_temp.c_str(), m_folder.Get(), m_name.c_str()) != 0) {
        return Failed(errno);
    }
    m_temp.clear();
    // From here the new content has the target's name and the old one is gone; a failed flush
    // leaves only unsure whether that name outlives a power cut, so it is reported and nobody
    // may be told the file is saved. A file system that cannot flush a folder at all (EINVAL)
    // has nothing more to give.
    if (fsync(m_folder.Get()) != 0 && errno != EINVAL) {
        return Failed(errno);
    }
    m_folder.Reset();
    return {true, 0};
}

void AtomicFileWriter::Abandon() {
    m_fd.Reset();
    if (!m_temp.empty()) {
        unlinkat(m_folder.Get(), m_temp.c_str(), 0);
        m_temp.clear();
    }
    m_folder.Reset();
}

FileWriteOutcome AtomicFileWriter::Failed(int error) {
    Abandon();
    m_error = error;
    return {false, error};
}

FileWriteOutcome WriteFileAtomically(const std::string& path, std::string_view bytes) {
    AtomicFileWriter writer;
    if (const FileWriteOutcome opened = writer.Open(path); !opened.ok) {
        return opened;
    }
    if (const FileWriteOutcome written = writer.Write(bytes); !written.ok) {
        return written;
    }
    return writer.Commit();
}

} // namespace ondara::platform

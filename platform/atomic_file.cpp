#include "platform/atomic_file.h"

#include "platform/user_file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ondara::platform {

namespace {

// Hidden, beside the target so the rename stays on one file system, and within the folder's limit
// on a name's length (`nameMax` bytes): the part taken from the target's name is cut where needed,
// at a character's start, so any name a plain create accepts can be saved.
std::string TempNameFor(const std::string& name, unsigned number, long nameMax) {
    const std::string suffix = ".part-" + std::to_string(getpid()) + "-" + std::to_string(number);
    const std::size_t room = nameMax > 0 ? static_cast<std::size_t>(nameMax) : NAME_MAX;
    std::size_t kept = name.size();
    if (1 + kept + suffix.size() > room) {
        kept = room > 1 + suffix.size() ? room - 1 - suffix.size() : 0;
        while (kept > 0 && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80) {
            --kept;
        }
    }
    return "." + name.substr(0, kept) + suffix;
}

// The regular file the save replaces, if there is one.
bool ReplacedFile(int folder, const std::string& name, struct stat& st) {
    return fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

// Gives the temporary file the owner and group of the file it replaces where this process may set
// them (root both; another user the group it is a member of), then that file's mode without its
// set-id bits: new content never runs with the rights of the old, as the kernel has it for any
// write by a process without CAP_FSETID. 0, or the errno of the mode's change.
int TakeOverPermissions(int fd, const struct stat& replaced) {
    if (fchown(fd, replaced.st_uid, replaced.st_gid) != 0) {
        (void)fchown(fd, static_cast<uid_t>(-1), replaced.st_gid);
    }
    struct stat now {};
    if (fstat(fd, &now) != 0) {
        return errno;
    }
    mode_t mode = replaced.st_mode & 07777 & ~(S_ISUID | S_ISGID);
    // The group's permissions were granted to the replaced file's group: where the file could not
    // be given that group, they would go to another one, which the target's mode never let in.
    if (now.st_gid != replaced.st_gid) {
        mode &= ~S_IRWXG;
    }
    return fchmod(fd, mode) == 0 ? 0 : errno;
}

} // namespace

FileWriteOutcome AtomicFileWriter::Open(const std::string& path) {
    Abandon();
    m_error = 0;
    FileDestination target;
    if (const int error = ResolveUserFileDestination(path, target); error != 0) {
        return Failed(error);
    }
    m_folder = std::move(target.folder);
    m_name = std::move(target.name);
    // The flush after the rename needs the folder open for reading. A folder that may be written
    // and searched but not read (mode 0300) cannot be: it is saved into without that flush, as on a
    // file system that cannot flush a folder.
    m_flushedFolder.Reset(openat(m_folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!m_flushedFolder.Valid() && errno != EACCES) {
        return Failed(errno);
    }
    struct stat replaced {};
    const bool replacing = ReplacedFile(m_folder.Get(), m_name, replaced);
    const long nameMax = fpathconf(m_folder.Get(), _PC_NAME_MAX);
    // O_EXCL never opens an existing name nor follows a link. Over an existing file only the owner
    // may open the temporary file until it has that file's owner, group and mode, before any of the
    // content is written; a new file gets mode 0666 less the umask, as the kernel gives it, which
    // the saved file keeps.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = TempNameFor(m_name, counter.fetch_add(1), nameMax);
        m_fd.Reset(openat(m_folder.Get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          replacing ? 0600 : 0666));
        if (m_fd.Valid()) {
            m_temp = std::move(name);
            if (replacing) {
                if (const int error = TakeOverPermissions(m_fd.Get(), replaced); error != 0) {
                    return Failed(error);
                }
            }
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
    // The target may have changed since the open (a download takes its time): the new file takes
    // the permissions of the file it replaces now, if it may still replace it.
    if (const int error = CheckReplaceable(m_folder.Get(), m_name); error != 0) {
        return Failed(error);
    }
    struct stat replaced {};
    if (ReplacedFile(m_folder.Get(), m_name, replaced)) {
        if (const int error = TakeOverPermissions(m_fd.Get(), replaced); error != 0) {
            return Failed(error);
        }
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
    // has nothing more to give, nor has a folder this process may not read (see Open).
    if (m_flushedFolder.Valid() && fsync(m_flushedFolder.Get()) != 0 && errno != EINVAL) {
        return Failed(errno);
    }
    m_flushedFolder.Reset();
    m_folder.Reset();
    return {true, 0};
}

void AtomicFileWriter::Abandon() {
    m_fd.Reset();
    if (!m_temp.empty()) {
        unlinkat(m_folder.Get(), m_temp.c_str(), 0);
        m_temp.clear();
    }
    m_flushedFolder.Reset();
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

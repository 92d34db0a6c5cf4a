#pragma once

// Saves replace a file only once its new content is complete: the bytes go to a temporary file
// in the same folder (".<name>.part-<pid>-<n>", the name's part cut to the folder's limit), are
// flushed to the disk and renamed over the target, and the folder is flushed so the new name is on
// the disk before the save is reported (unless the folder cannot be flushed: a file system that
// cannot, a folder this process may not read). A replaced file keeps its mode less the set-id bits
// (new content never runs with the old one's rights), and its owner and group where the process
// may set them (a group it could not keep loses the group's permissions);
// the temporary file has them before any content is written, and only its owner may open it
// until then. A new file gets the permissions the umask leaves and is owned as the kernel makes
// it (for an elevated program, by its user: platform/user_identity.h). A link to an existing file
// keeps pointing at it and that file gets the content; a dangling link is replaced, never
// followed to create a file elsewhere. A link is followed only
// where the kernel's protected-symlinks rule would follow it, whatever the machine's setting (a
// link another user left in a sticky, world-writable folder such as /tmp is refused with EACCES
// and nothing is written), and in a shared folder (sticky, writable by its group or by all) a file
// is replaced only when it belongs to the process's user or to the folder's owner
// (CheckReplaceable). Only a regular file on a real file system is replaced (platform/user_file.h).

#include "platform/unique_fd.h"

#include <string>
#include <string_view>

namespace ondara::platform {

struct FileWriteOutcome {
    bool ok = false;
    int error = 0; // errno of the step that failed
};

// A save whose content comes in pieces (a download). Without a successful Commit the temporary
// file goes again and the target is never touched.
class AtomicFileWriter final {
public:
    AtomicFileWriter() = default;
    ~AtomicFileWriter() { Abandon(); }
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Checks the target of `path` and creates the temporary file beside it.
    FileWriteOutcome Open(const std::string& path);
    // Appends; a failed write abandons the save, and Commit reports that failure.
    FileWriteOutcome Write(std::string_view bytes);
    // The content written so far is on the disk; the target is not touched yet.
    FileWriteOutcome Sync();
    // Gives the target's permissions again (it may have changed since Open), flushes, renames over
    // the target and flushes the folder, so the new name is on the disk once it succeeds. After a
    // failure before the rename the temporary file is gone and the target untouched; a failed
    // flush of the folder is reported although the target already holds the new content.
    FileWriteOutcome Commit();
    // Removes the temporary file; the target stays as it was.
    void Abandon();
    // A temporary file is open and not yet committed or abandoned.
    bool IsOpen() const { return m_fd.Valid(); }

private:
    FileWriteOutcome Failed(int error);

    UniqueFd m_folder;        // the target's folder (O_PATH)
    UniqueFd m_flushedFolder; // the same, read-only for the flush after the rename; none if unreadable
    std::string m_name;       // the target's name in m_folder
    std::string m_temp;       // the temporary file's name in m_folder
    UniqueFd m_fd;
    int m_error = 0;
};

FileWriteOutcome WriteFileAtomically(const std::string& path, std::string_view bytes);

} // namespace ondara::platform

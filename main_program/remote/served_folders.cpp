#include "main_program/remote/served_folders.h"

#include "common/text_field.h"
#include "platform/unique_fd.h"
#include "platform/user_file.h"

#include <algorithm>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace ondara {
namespace {

void AddFile(std::vector<std::string>& files, std::string_view file) {
    if (file.empty() || file == " ") {
        return;
    }
    if (std::find(files.begin(), files.end(), file) == files.end()) {
        files.emplace_back(file);
    }
}

struct FileId {
    dev_t device;
    ino_t inode;
    bool operator==(const FileId&) const = default;
};

std::optional<FileId> IdOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return std::nullopt;
    }
    return FileId{st.st_dev, st.st_ino};
}

std::optional<FileId> RootId() {
    const platform::UniqueFd rootFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    return rootFd.Valid() ? IdOf(rootFd.Get()) : std::nullopt;
}

// The file the named `path` reaches through the resolver, as a request for it would be opened;
// none when it refuses the path, names no regular file, or the name is one a request would be
// refused (a second name in a folder others may write: anyone's link to a file they may not read),
// or the file lies in the root.
std::optional<FileId> NamedFileId(const std::string& path, const FileId& root) {
    platform::UniqueFd file;
    platform::UniqueFd folder;
    if (platform::FindUserFile(path, file, &folder) != 0 ||
        platform::CheckSingleName(folder.Get(), file.Get()) != 0) {
        return std::nullopt;
    }
    const std::optional<FileId> in = IdOf(folder.Get());
    if (!in || *in == root) {
        return std::nullopt;
    }
    return IdOf(file.Get());
}

// The own folders as the resolver reaches them; those it refuses or cannot reach, and the root,
// are left out.
std::vector<FileId> OwnFolderIds(const std::vector<std::string>& folders, const FileId& root) {
    std::vector<FileId> ids;
    for (const std::string& path : folders) {
        platform::UniqueFd fd;
        if (platform::OpenUserFolder(path, fd) != 0) {
            continue;
        }
        if (const std::optional<FileId> id = IdOf(fd.Get()); id && *id != root) {
            ids.push_back(*id);
        }
    }
    return ids;
}

// `folder` is one of `own` or lies below one: up by "..", as the kernel resolves it, until the
// root, which is its own parent.
bool InOwnFolder(int folder, const std::vector<FileId>& own) {
    // Far more folders than any path holds: the walk up ends at the root long before.
    constexpr int kDeepestFolder = 4096;
    if (own.empty()) {
        return false;
    }
    platform::UniqueFd current(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    std::optional<FileId> id = current.Valid() ? IdOf(current.Get()) : std::nullopt;
    for (int depth = 0; id && depth < kDeepestFolder; ++depth) {
        if (std::find(own.begin(), own.end(), *id) != own.end()) {
            return true;
        }
        platform::UniqueFd parent(::openat(current.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        const std::optional<FileId> parentId = parent.Valid() ? IdOf(parent.Get()) : std::nullopt;
        if (!parentId || *parentId == *id) {
            return false;
        }
        current = std::move(parent);
        id = parentId;
    }
    return false;
}

} // namespace

std::vector<std::string> ContextServedFiles(const ContextImage& image) {
    std::vector<std::string> files;
    AddFile(files, TextOf(image.SenderExportParameters.fileName));
    AddFile(files, TextOf(image.ReceiverExportParameters.fileName));
    for (const CnxParameters& record : image.SenderCnx) {
        AddFile(files, TextOf(record.destinationFile));
    }
    for (const CnxParameters& record : image.ReceiverCnx) {
        AddFile(files, TextOf(record.destinationFile));
    }
    return files;
}

bool MayServeFileIn(int folder, int file, const ServedFiles& served) {
    if (platform::CheckSingleName(folder, file) != 0) {
        return false;
    }
    const std::optional<FileId> root = RootId();
    const std::optional<FileId> asked = IdOf(file);
    if (!root || !asked) {
        return false;
    }
    for (const std::string& path : served.files) {
        if (NamedFileId(path, *root) == *asked) {
            return true;
        }
    }
    return InOwnFolder(folder, OwnFolderIds(served.ownFolders, *root));
}

} // namespace ondara

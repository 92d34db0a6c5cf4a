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

void AddFolderOf(std::vector<std::string>& folders, std::string_view file) {
    if (file.empty() || file == " ") {
        return;
    }
    const std::size_t slash = file.rfind('/');
    std::string folder;
    if (slash == std::string_view::npos) {
        folder = ".";
    } else if (slash == 0) {
        folder = "/";
    } else {
        folder = std::string(file.substr(0, slash));
    }
    for (const std::string& known : folders) {
        if (known == folder) {
            return;
        }
    }
    folders.push_back(std::move(folder));
}

struct FolderId {
    dev_t device;
    ino_t inode;
    bool operator==(const FolderId&) const = default;
};

std::optional<FolderId> IdOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return std::nullopt;
    }
    return FolderId{st.st_dev, st.st_ino};
}

// The served folders as the resolver reaches them; those it refuses or cannot reach, and the root,
// are left out.
std::vector<FolderId> ServedFolderIds(const std::vector<std::string>& folders) {
    const platform::UniqueFd rootFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    const std::optional<FolderId> root = rootFd.Valid() ? IdOf(rootFd.Get()) : std::nullopt;
    std::vector<FolderId> ids;
    if (!root) {
        return ids;
    }
    for (const std::string& folder : folders) {
        platform::UniqueFd fd;
        if (platform::OpenUserFolder(folder, fd) != 0) {
            continue;
        }
        if (const std::optional<FolderId> id = IdOf(fd.Get()); id && *id != *root) {
            ids.push_back(*id);
        }
    }
    return ids;
}

// Far more folders than any path holds: the walk up ends at the root long before.
constexpr int kDeepestFolder = 4096;

} // namespace

std::vector<std::string> ContextServedFolders(const ContextImage& image) {
    std::vector<std::string> folders;
    AddFolderOf(folders, TextOf(image.SenderExportParameters.fileName));
    AddFolderOf(folders, TextOf(image.ReceiverExportParameters.fileName));
    for (const CnxParameters& record : image.SenderCnx) {
        AddFolderOf(folders, TextOf(record.destinationFile));
    }
    for (const CnxParameters& record : image.ReceiverCnx) {
        AddFolderOf(folders, TextOf(record.destinationFile));
    }
    return folders;
}

bool MayServeFileIn(int folder, int file, const std::vector<std::string>& folders) {
    if (platform::CheckSingleName(folder, file) != 0) {
        return false;
    }
    const std::vector<FolderId> served = ServedFolderIds(folders);
    if (served.empty()) {
        return false;
    }
    // Up by "..", as the kernel resolves it, until the root, which is its own parent.
    platform::UniqueFd current(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    std::optional<FolderId> id = current.Valid() ? IdOf(current.Get()) : std::nullopt;
    for (int depth = 0; id && depth < kDeepestFolder; ++depth) {
        if (std::find(served.begin(), served.end(), *id) != served.end()) {
            return true;
        }
        platform::UniqueFd parent(::openat(current.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        const std::optional<FolderId> parentId = parent.Valid() ? IdOf(parent.Get()) : std::nullopt;
        if (!parentId || *parentId == *id) {
            return false;
        }
        current = std::move(parent);
        id = parentId;
    }
    return false;
}

} // namespace ondara

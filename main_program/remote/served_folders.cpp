#include "main_program/remote/served_folders.h"

#include "common/text_field.h"

#include <climits>
#include <cstdlib>
#include <linux/magic.h>
#include <sys/vfs.h>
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

std::string Resolve(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) {
        return {};
    }
    return resolved;
}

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

std::string RealPathOfOpenFile(int fd) {
    // The kernel's own name of the open file: no race with a link swapped in after the open.
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0 || target[0] != '/') {
        return {};
    }
    return std::string(target, static_cast<std::size_t>(n));
}

bool MayServeOpenFile(int fd, const std::vector<std::string>& folders) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0 || fs.f_type == PROC_SUPER_MAGIC || fs.f_type == SYSFS_MAGIC) {
        return false;
    }
    const std::string file = RealPathOfOpenFile(fd);
    if (file.empty()) {
        return false;
    }
    for (const std::string& folder : folders) {
        const std::string root = Resolve(folder);
        if (root.empty() || root == "/") {
            continue;
        }
        if (file.size() > root.size() && file.compare(0, root.size(), root) == 0 &&
            file[root.size()] == '/') {
            return true;
        }
    }
    return false;
}

} // namespace ondara

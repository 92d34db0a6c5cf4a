/*
 * Builds the paths of the product's default folders below a public-share folder and tries to
 * create the two innermost ones. The paths are returned even when creation failed, so a filled
 * result does not prove that the folders exist.
 */
#include "common/product_folders.h"

#include "platform/user_file.h"

#include <QStandardPaths>

#include <filesystem>

namespace ondara {

std::string PublicShareFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::PublicShareLocation).toStdString();
}

DefaultFolders CreateDefaultFolders(const std::string& publicFolder) {
    DefaultFolders folders;
    // An empty base would make the joined path relative, so nothing is created and the three
    // fields stay empty.
    if (publicFolder.empty()) {
        return folders;
    }
    const std::filesystem::path product = std::filesystem::path(publicFolder) / "Corvane" / "Ondara V2";
    // Through the resolver, as every folder a user names.
    (void)platform::MakeUserFolder((product / "Automation Tool Files").string());
    (void)platform::MakeUserFolder((product / "Ondara V2 Files").string());
    folders.productFolder = product.string();
    folders.automationToolFiles = (product / "Automation Tool Files").string();
    folders.userFilesFolder = (product / "Ondara V2 Files").string();
    return folders;
}

} // namespace ondara

#include "common/product_folders.h"

#include <QStandardPaths>

#include <filesystem>
#include <system_error>

namespace ondara {

std::string PublicShareFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::PublicShareLocation).toStdString();
}

DefaultFolders CreateDefaultFolders(const std::string& publicFolder) {
    DefaultFolders folders;
    if (publicFolder.empty()) {
        return folders;
    }
    const std::filesystem::path product = std::filesystem::path(publicFolder) / "Corvane" / "Ondara V2";
    std::error_code ignored;
    std::filesystem::create_directories(product / "Automation Tool Files", ignored);
    std::filesystem::create_directories(product / "Ondara V2 Files", ignored);
    folders.productFolder = product.string();
    folders.automationToolFiles = (product / "Automation Tool Files").string();
    folders.userFilesFolder = (product / "Ondara V2 Files").string();
    return folders;
}

} // namespace ondara

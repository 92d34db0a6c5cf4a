#pragma once

// The product's folders below the user's public-share folder.

#include <string>

namespace ondara {

// QStandardPaths' public-share folder (~/Public), empty when unknown.
std::string PublicShareFolder();

// Corvane/Ondara V2 with its "Automation Tool Files" and "Ondara V2 Files" below the public-share
// folder, made through the resolver (an elevated run makes them as its user:
// platform/user_identity.h); creation failures are ignored, as is an empty base.
struct DefaultFolders {
    std::string productFolder;
    std::string automationToolFiles;
    std::string userFilesFolder;
};
DefaultFolders CreateDefaultFolders(const std::string& publicFolder);

} // namespace ondara

/*
 * Swaps the last part of a program's path for another name and checks the result on disk.
 */
#include "common/executable_beside.h"

#include <sys/stat.h>

namespace ondara {

std::string ExecutableBeside(const std::string& executablePath, const char* name) {
    const std::size_t slash = executablePath.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    const std::string path = executablePath.substr(0, slash + 1) + name;
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file counts.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? path : std::string();
}

} // namespace ondara

#include "platform/program_path.h"

#include <climits>
#include <unistd.h>

namespace ondara::platform {

std::string RunningProgramPath() {
    std::string path(PATH_MAX, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    // A path that fills the buffer may have been cut short.
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size())
        return {};
    path.resize(static_cast<std::size_t>(n));
    return path;
}

} // namespace ondara::platform

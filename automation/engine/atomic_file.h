#pragma once

// Saves replace a file only once its new content is complete: the bytes go to a temporary file
// in the same folder, which is renamed over the target on success.

#include <string>
#include <string_view>

namespace ondara {

struct FileWriteOutcome {
    bool ok = false;
    int error = 0; // errno of the step that failed
};

FileWriteOutcome WriteFileAtomically(const std::string& path, std::string_view bytes);

} // namespace ondara

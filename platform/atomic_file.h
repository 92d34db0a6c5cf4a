#pragma once

// Saves replace a file only once its new content is complete: the bytes go to a temporary file
// in the same folder, are flushed to the disk and renamed over the target. A replaced file keeps
// its permissions; a new one gets those the umask leaves. A link to an existing file keeps
// pointing at it and that file gets the content; a dangling link is replaced, never followed to
// create a file elsewhere.

#include <string>
#include <string_view>

namespace ondara::platform {

struct FileWriteOutcome {
    bool ok = false;
    int error = 0; // errno of the step that failed
};

FileWriteOutcome WriteFileAtomically(const std::string& path, std::string_view bytes);

} // namespace ondara::platform

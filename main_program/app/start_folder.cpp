/*
 * Moves the process into the first folder that it may enter: the passed one, or the current one
 * when none was passed, then home, then "/". EnterStartFolder changes the folder as it goes and
 * returns where it ended, with a note when the first choice failed. EnterElevatedRunsFolder feeds
 * it from the environment and publishes the outcome.
 */
#include "main_program/app/start_folder.h"

#include "common/trace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace ondara {

namespace {

// The folder this process stands in, as far as the kernel names it.
std::string CurrentFolder() {
    char buffer[4096];
    return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string("(unknown)");
}

// Why `folder` is not the working folder: "" once it is.
std::string Enter(const std::string& folder) {
    // A missing home arrives here as an empty string and is refused like a relative path.
    if (folder.empty() || folder.front() != '/') {
        return "it is not an absolute path";
    }
    return ::chdir(folder.c_str()) == 0 ? std::string() : std::strerror(errno);
}

} // namespace

StartFolderOutcome EnterStartFolder(const char* passed, const char* home) {
    std::string refused;
    std::string why;
    if (passed != nullptr) {
        why = Enter(passed);
        if (why.empty()) {
            return {passed, {}};
        }
        refused = passed;
    } else {
        // access judges by the real user and group ids, so these must already be the user's.
        if (::access(".", X_OK) == 0) {
            return {CurrentFolder(), {}};
        }
        // Taken before CurrentFolder runs, whose getcwd may overwrite errno.
        why = std::strerror(errno);
        refused = CurrentFolder();
    }
    std::string note = "the working folder '" + refused + "' cannot be entered (" + why + "): ";
    const std::string homeFolder = home != nullptr ? home : "";
    const std::string homeWhy = Enter(homeFolder);
    if (homeWhy.empty()) {
        return {homeFolder, note + "working in the home folder '" + homeFolder + "'"};
    }
    // The root folder is everybody's.
    [[maybe_unused]] const int rc = ::chdir("/");
    return {"/", note + "nor can the home folder '" + homeFolder + "' (" + homeWhy + "): working in '/'"};
}

void EnterElevatedRunsFolder() {
    const char* passed = std::getenv("PWD");
    // An empty PWD counts as none, so the current folder is tried instead of being reported as not
    // absolute.
    const StartFolderOutcome outcome =
        EnterStartFolder(passed != nullptr && *passed != '\0' ? passed : nullptr, std::getenv("HOME"));
    if (outcome.note.empty()) {
        return;
    }
    ::setenv("PWD", outcome.folder.c_str(), 1);
    std::fprintf(stderr, "OndaraV2: %s\n", outcome.note.c_str());
    TraceWhenOpened(kTraceGeneral, "Ondr:" + outcome.note);
}

} // namespace ondara

// ElevateOndaraV2: starts the main program of its own folder as administrator, through pkexec.
// It shows nothing and always exits with 0; what keeps the program from starting at all is said
// on stderr.

#include "common/program_names.h"
#include "launcher/launcher_rules.h"
#include "platform/program_path.h"
#include "platform/standard_streams.h"
#include "platform/trusted_program.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

void SayCannotStart(const std::string& what, int error) {
    std::fprintf(stderr, "ElevateOndaraV2: cannot start %s: %s\n", what.c_str(), std::strerror(error));
}

// The folder the user started the launcher from, as their shell names it where PWD still names it
// (get_current_dir_name); empty when it is gone.
std::string WorkingFolder() {
    char* folder = ::get_current_dir_name();
    if (folder == nullptr) {
        return {};
    }
    std::string path = folder;
    std::free(folder);
    return !path.empty() && path.front() == '/' ? path : std::string();
}

} // namespace

int main(int argc, char** argv) {
    // Before the program is opened: pkexec and the program inherit the streams as they are then.
    if (!ondara::platform::OpenClosedStandardStreams()) {
        return 0;
    }
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const bool fromAutomation = ondara::IsFromAutomation(arguments);

    const std::string self = ondara::platform::RunningProgramPath();
    if (self.empty()) {
        std::fputs("ElevateOndaraV2: cannot start the main program: the launcher's own path is unknown\n",
                   stderr);
        return 0;
    }
    // Whoever else may write the program or its folder, or put another folder in its place, would
    // choose what runs as root once the administrator says yes: pkexec finds it again by its path.
    // Such a program is refused before pkexec asks. A missing one is said here at once too, rather
    // than after the password, by env.
    const uid_t caller = ::getuid();
    std::string problem;
    const ondara::platform::UniqueFd program = ondara::platform::OpenTrustedProgram(
        ondara::ProgramFolderOf(self), ondara::kMainProgramExecutable,
        {caller != 0 ? std::optional<uid_t>(caller) : std::nullopt, "the launcher's user"}, problem, true);
    if (!program.Valid()) {
        std::fprintf(stderr, "ElevateOndaraV2: cannot start %s\n", problem.c_str());
        return 0;
    }
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        environment.emplace_back(*entry);
    }
    std::vector<std::string> command =
        ondara::PkexecCommand(ondara::ProgramFolderOf(self), fromAutomation, environment, WorkingFolder());
    std::vector<char*> pointers;
    for (std::string& part : command) {
        pointers.push_back(part.data());
    }
    pointers.push_back(nullptr);
    pid_t pid = -1;
    if (const int error =
            ::posix_spawn(&pid, ondara::kPkexecPath, nullptr, nullptr, pointers.data(), environ);
        error != 0) {
        SayCannotStart(ondara::kPkexecPath, error);
        return 0;
    }
    // pkexec refuses a caller that has already ended, so the launcher stays until it returns.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return 0;
}

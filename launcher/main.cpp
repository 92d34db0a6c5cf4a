// ElevateOndaraV2: starts the main program of its own folder as administrator, through pkexec.
// It shows nothing and always exits with 0; what keeps the program from starting at all is said
// on stderr.

#include "launcher/launcher_rules.h"
#include "platform/program_path.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const bool fromAutomation = ondara::IsFromAutomation(arguments);

    const std::string self = ondara::platform::RunningProgramPath();
    if (self.empty()) {
        std::fputs("ElevateOndaraV2: cannot start the main program: the launcher's own path is unknown\n",
                   stderr);
        return 0;
    }
    // pkexec would ask for the password first and then fail in env: said here at once instead.
    const std::string mainProgram = ondara::MainProgramBeside(self);
    if (::access(mainProgram.c_str(), F_OK) != 0) {
        SayCannotStart(mainProgram, errno);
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
    if (const int error = ::posix_spawnp(&pid, pointers[0], nullptr, nullptr, pointers.data(), environ);
        error != 0) {
        SayCannotStart("pkexec", error);
        return 0;
    }
    // pkexec refuses a caller that has already ended, so the launcher stays until it returns.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return 0;
}

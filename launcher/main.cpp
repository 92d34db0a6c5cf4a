// ElevateOndaraV2: starts the main program of its own folder as administrator, through pkexec.
// It shows nothing and always exits with 0.

#include "launcher/launcher_rules.h"
#include "platform/program_path.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

extern char** environ;

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const bool fromAutomation = ondara::IsFromAutomation(arguments);

    const std::string self = ondara::platform::RunningProgramPath();
    if (self.empty()) {
        return 0;
    }
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        environment.emplace_back(*entry);
    }
    std::vector<std::string> command =
        ondara::PkexecCommand(ondara::MainProgramBeside(self),
                              fromAutomation, environment);
    std::vector<char*> pointers;
    for (std::string& part : command) {
        pointers.push_back(part.data());
    }
    pointers.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, pointers[0], nullptr, nullptr, pointers.data(), environ) != 0) {
        return 0;
    }
    // pkexec refuses a caller that has already ended, so the launcher stays until it returns.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return 0;
}

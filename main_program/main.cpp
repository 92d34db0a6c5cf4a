#include "main_program/app/start_folder.h"
#include "main_program/main_window/program_run.h"
#include "platform/rights_environment.h"
#include "platform/served_users.h"
#include "platform/user_identity.h"

#include <cstdio>

int main(int argc, char** argv) {
    // Asked before the identity changes: an elevated start is its user afterwards.
    const bool elevated = ondara::platform::ProcessServedUsers().invoking.has_value();
    // First of all, while this is the only thread: an elevated start becomes its user with its two
    // network rights, and every thread started later is so from its first instruction.
    if (!ondara::platform::BecomeServedUser()) {
        std::fputs("OndaraV2: the identity of the user it was started for could not be taken\n", stderr);
        return 1;
    }
    // As the user: their folder, not root's home.
    if (elevated) {
        ondara::EnterElevatedRunsFolder();
    }
    // Before Qt reads any of it: no plugin or module folder of the caller's is used.
    if (ondara::platform::RunHoldsRights(elevated)) {
        ondara::platform::KeepOnlyNeededEnvironment();
    }
    return ondara::RunMainProgram(argc, argv);
}

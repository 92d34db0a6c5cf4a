#include "main_program/main_window/program_run.h"
#include "platform/user_identity.h"

#include <cstdio>

int main(int argc, char** argv) {
    // First of all, while this is the only thread: an elevated start becomes its user with its two
    // network rights, and every thread started later is so from its first instruction.
    if (!ondara::platform::BecomeServedUser()) {
        std::fputs("OndaraV2: the identity of the user it was started for could not be taken\n", stderr);
        return 1;
    }
    return ondara::RunMainProgram(argc, argv);
}

#include "main_program/main_window/program_run.h"
#include "platform/file_identity.h"
#include "platform/rights_environment.h"
#include "platform/served_users.h"

#include <cstdio>

int main(int argc, char** argv) {
    const bool elevated = ondara::platform::ProcessServedUsers().invoking.has_value();
    // First of all, while this is the only thread: every thread started later copies the user's
    // file-system identity from this one (platform/file_identity.h).
    if (!ondara::platform::TakeServedUserFileIdentity()) {
        std::fputs("OndaraV2: the identity of the user it was started for could not be taken\n", stderr);
        return 1;
    }
    if (ondara::platform::RunHoldsRights(elevated))
        ondara::platform::KeepOnlyNeededEnvironment();
    return ondara::RunMainProgram(argc, argv);
}

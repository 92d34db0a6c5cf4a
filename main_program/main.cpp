#include "common/program_names.h"
#include "main_program/app/start_folder.h"
#include "main_program/main_window/program_run.h"
#include "platform/network_rights.h"
#include "platform/served_users.h"
#include "platform/standard_streams.h"
#include "platform/user_identity.h"

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    // Before anything opens a descriptor (the rights helper's pair among them); root's opening of
    // /dev/null gives nothing to the user an elevated start becomes next.
    if (!ondara::platform::OpenClosedStandardStreams()) {
        return 1;
    }
    // Asked before the identity changes: an elevated start is its user afterwards.
    const bool elevated = ondara::platform::ProcessServedUsers().invoking.has_value();
    // First of all, while this is the only thread: an elevated start becomes its user, and the two
    // network rights of a run that has them go to the rights helper. Every thread started later
    // is the user with no capability from its first instruction.
    ondara::platform::StartIdentity start =
        ondara::platform::BecomeServedUser(ondara::kRightsHelperExecutable);
    if (!start.ok) {
        std::fputs("OndaraV2: the identity of the user it was started for could not be taken\n", stderr);
        return 1;
    }
    if (!start.helperProblem.empty()) {
        std::fprintf(stderr, "OndaraV2: runs without its network rights: %s\n", start.helperProblem.c_str());
    }
    // As the user: their folder, not root's home.
    if (elevated) {
        ondara::EnterElevatedRunsFolder();
    }
    std::unique_ptr<ondara::platform::NetworkRights> rights;
    if (start.rightsHelper.channel.Valid()) {
        // From here on a helper that ends is noticed, reaped and said, and the run goes on
        // without the rights.
        rights = std::make_unique<ondara::platform::HelperNetworkRights>(std::move(start.rightsHelper));
    } else {
        rights = std::make_unique<ondara::platform::OwnNetworkRights>();
    }
    return ondara::RunMainProgram(argc, argv, *rights);
}

#pragma once

// The rights helper: a program that starts with CAP_NET_RAW and CAP_NET_BIND_SERVICE (started
// elevated for a user, or a copy with file capabilities) keeps them in one small process of its
// user, the helper program beside it (rights_helper/), and holds none itself. The helper runs no
// toolkit, reads no environment or file, ends with its program and answers two requests over a
// socket pair (platform/rights_wire.h). It is started while the program has its only thread.

#include "platform/unique_fd.h"

#include <functional>
#include <string>
#include <sys/types.h>

namespace ondara::platform {

// The helper program beside the running executable, opened (O_PATH) to be started when
// `OpenTrustedProgram` (platform/trusted_program.h) accepts it; its owner and the folder's are
// root, or with `runningOwnersToo` (a start that root made for the user: root ran the program
// itself) the running executable's owner. Invalid, with the reason in `problem`, otherwise.
UniqueFd OpenHelperProgram(const std::string& name, bool runningOwnersToo, std::string& problem);

// A started helper: a child of the process that started it, which alone reaps it.
struct RightsHelper {
    UniqueFd channel; // the program's end of the pair
    UniqueFd process; // a pidfd of the helper
    pid_t pid = 0;
    // The rights it holds, as the kernel says once it is ready: a copy may carry only one.
    bool rawIcmp = false;  // CAP_NET_RAW
    bool lowPorts = false; // CAP_NET_BIND_SERVICE
};

// Starts the helper from `program` in a child, which `giveRights` first turns into the process
// the helper must be (the user, the two rights ambient); false from it ends the child. Returns
// the helper once it said it is ready; its channel invalid, with the reason in `problem`, when it
// did not start (the child is then ended and reaped).
RightsHelper StartRightsHelper(const UniqueFd& program, const std::function<bool()>& giveRights,
                               std::string& problem);

} // namespace ondara::platform

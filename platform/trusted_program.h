#pragma once

// A program started with rights its caller lacks (the rights helper with the two network rights,
// the main program as root through pkexec) must be one that nobody else could have replaced:
// whoever may write the file, or the folder it lies in, chooses the code that gets the rights.

#include "platform/unique_fd.h"

#include <optional>
#include <string>
#include <sys/types.h>

namespace ondara::platform {

// Who may own such a program and its folder: root, and `also` when set, named in a refusal as
// `alsoNamed` ("the program's owner").
struct TrustedOwners {
    std::optional<uid_t> also;
    std::string alsoNamed;
};

// `name` in `folder`, opened (O_PATH, a link not followed) when it may be started so: a regular
// file of one name, owned by one of `owners`, that neither its group nor other users may write, in
// a folder owned by one of `owners` that neither its group nor other users may write. Decided on
// the opened descriptors. Invalid otherwise, with `problem` starting with the program's path and
// saying why ("/opt/x/OndaraV2: its folder /opt/x may be written by its group").
//
// With `placeToo`, for a program that is started by its path later (not through the descriptor),
// nobody else may put another folder in the place of `folder` either: every folder above it, from
// the root down and without following a link, is one of `owners`' that nobody else may write, or a
// sticky folder of theirs (as /tmp) whose entry on the way is theirs too.
UniqueFd OpenTrustedProgram(const std::string& folder, const std::string& name, const TrustedOwners& owners,
                            std::string& problem, bool placeToo = false);

} // namespace ondara::platform

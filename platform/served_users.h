#pragma once

// Whose processes may drive a program through its local command ports (the RPC port, the instance
// socket): its own user, and for a program started elevated through the launcher the user it was
// started for (the invoking user pkexec or sudo names). Root's program started directly serves
// root only.

#include <optional>

#include <sys/types.h>

namespace ondara::platform {

struct ServedUsers {
    uid_t own = 0;                 // the program's real uid
    std::optional<uid_t> invoking; // the user an elevated start was made for

    bool Serves(uid_t uid) const { return uid == own || invoking == uid; }
    // The user requests come from and an elevated start becomes (platform/user_identity.h): the
    // invoking one when there is one.
    uid_t Principal() const { return invoking.value_or(own); }
};

// `pkexecUid` and `sudoUid` are the PKEXEC_UID and SUDO_UID variables (null when unset). They
// count only for a process whose real and effective uid are root, which is how both launch it;
// PKEXEC_UID goes first, and a value that is not a plain decimal uid counts as unset.
ServedUsers ServedUsersOf(uid_t realUid, uid_t effectiveUid, const char* pkexecUid, const char* sudoUid);

// The same for this process and its environment.
ServedUsers ProcessServedUsers();

} // namespace ondara::platform

/*
 * Works out which users a process serves from its uids and the two launcher variables.
 * ProcessServedUsers gathers the real values, and ServedUsersOf decides from its arguments alone.
 */
#include "platform/served_users.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace ondara::platform {
namespace {

std::optional<uid_t> ParseUid(const char* text) {
    // Refuses null, empty text, signs and leading blanks; "1000x" fails later, because parsing
    // stops before the end.
    if (text == nullptr || *text < '0' || *text > '9') {
        return std::nullopt;
    }
    const char* end = text + std::strlen(text);
    unsigned long long value = 0;
    const auto [ptr, ec] = std::from_chars(text, end, value);
    // (uid_t)-1 is no user: it means "unchanged" to the kernel.
    if (ec != std::errc() || ptr != end || value >= static_cast<uid_t>(-1)) {
        return std::nullopt;
    }
    return static_cast<uid_t>(value);
}

} // namespace

ServedUsers ServedUsersOf(uid_t realUid, uid_t effectiveUid, const char* pkexecUid, const char* sudoUid) {
    ServedUsers users;
    users.own = realUid;
    if (realUid == 0 && effectiveUid == 0) {
        users.invoking = ParseUid(pkexecUid);
        // SUDO_UID is looked at when PKEXEC_UID is unset or does not parse.
        if (!users.invoking) {
            users.invoking = ParseUid(sudoUid);
        }
    }
    return users;
}

ServedUsers ProcessServedUsers() {
    return ServedUsersOf(::getuid(), ::geteuid(), std::getenv("PKEXEC_UID"), std::getenv("SUDO_UID"));
}

} // namespace ondara::platform

#include "platform/served_users.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace ondara::platform {
namespace {

std::optional<uid_t> ParseUid(const char* text) {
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
        if (!users.invoking) {
            users.invoking = ParseUid(sudoUid);
        }
    }
    return users;
}

std::optional<FileOwner> NewFilesOwner(const ServedUsers& users) {
    if (!users.invoking || *users.invoking == users.own) {
        return std::nullopt;
    }
    FileOwner owner{*users.invoking, static_cast<gid_t>(-1)};
    std::vector<char> buffer(4096);
    passwd entry{};
    passwd* found = nullptr;
    int error = 0;
    while ((error = ::getpwuid_r(owner.uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    if (error == 0 && found != nullptr) {
        owner.gid = found->pw_gid;
    }
    return owner;
}

ServedUsers ProcessServedUsers() {
    return ServedUsersOf(::getuid(), ::geteuid(), std::getenv("PKEXEC_UID"), std::getenv("SUDO_UID"));
}

std::optional<FileOwner> ProcessNewFilesOwner() {
    return NewFilesOwner(ProcessServedUsers());
}

} // namespace ondara::platform

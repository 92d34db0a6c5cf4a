#include "platform/file_identity.h"

#include "platform/served_users.h"

#include <cerrno>
#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <unistd.h>

namespace ondara::platform {

namespace {

// Threads started before the switch would keep root's identity: the switch is refused then.
bool OnlyThread() {
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) {
        return false;
    }
    int count = 0;
    while (const dirent* entry = ::readdir(tasks)) {
        count += entry->d_name[0] != '.' ? 1 : 0;
    }
    ::closedir(tasks);
    return count == 1;
}

} // namespace

UserIdentity IdentityOf(uid_t uid) {
    UserIdentity identity;
    identity.uid = uid;
    identity.gid = kOverflowGid;
    std::vector<char> buffer(4096);
    passwd entry{};
    passwd* found = nullptr;
    int error = 0;
    while ((error = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    if (error != 0 || found == nullptr) {
        return identity;
    }
    identity.gid = found->pw_gid;
    identity.name = found->pw_name;
    int count = 16;
    identity.groups.resize(static_cast<std::size_t>(count));
    while (::getgrouplist(found->pw_name, found->pw_gid, identity.groups.data(), &count) < 0 &&
           count > static_cast<int>(identity.groups.size())) {
        identity.groups.resize(static_cast<std::size_t>(count));
    }
    identity.groups.resize(static_cast<std::size_t>(count));
    return identity;
}

uid_t FileSystemUid() {
    // An id the kernel cannot map changes nothing and gives the current one back.
    return static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1)));
}

gid_t FileSystemGid() {
    return static_cast<gid_t>(::setfsgid(static_cast<gid_t>(-1)));
}

bool TakeServedUserFileIdentity() {
    const ServedUsers users = ProcessServedUsers();
    if (!users.invoking || *users.invoking == users.own) {
        return true;
    }
    // Looked up first: a name service could start a thread of its own.
    const UserIdentity user = IdentityOf(*users.invoking);
    if (!OnlyThread()) {
        return false;
    }
    // Groups are the process's (glibc sets them on every thread): there is only this one yet.
    if (::setgroups(user.groups.size(), user.groups.data()) != 0) {
        return false;
    }
    ::setfsgid(user.gid);
    ::setfsuid(user.uid);
    return FileSystemGid() == user.gid && FileSystemUid() == user.uid;
}

SystemFileAccess::SystemFileAccess() : m_uid(FileSystemUid()), m_gid(FileSystemGid()) {
    if (::geteuid() == 0) {
        ::setfsgid(0);
        ::setfsuid(0);
    }
}

SystemFileAccess::~SystemFileAccess() {
    ::setfsuid(m_uid);
    ::setfsgid(m_gid);
}

} // namespace ondara::platform

#include "platform/user_identity.h"

#include "platform/rights_helper.h"
#include "platform/served_users.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <grp.h>
#include <linux/capability.h>
#include <sys/auxv.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ondara::platform {

namespace {

constexpr std::array<int, 2> kNetworkRights = {CAP_NET_RAW, CAP_NET_BIND_SERVICE};

// A thread started before the switch would keep root and every capability: the switch is refused.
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

bool IsNetworkRight(int capability) {
    for (const int right : kNetworkRights) {
        if (right == capability) {
            return true;
        }
    }
    return false;
}

using CapabilityData = __user_cap_data_struct[_LINUX_CAPABILITY_U32S_3];

bool ReadCapabilities(CapabilityData& data) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
}

bool WriteCapabilities(CapabilityData& data) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, data) == 0;
}

bool Permitted(const CapabilityData& data, int capability) {
    return (data[CAP_TO_INDEX(capability)].permitted & CAP_TO_MASK(capability)) != 0;
}

bool HoldsANetworkRight() {
    CapabilityData data = {};
    return ReadCapabilities(data) && (Permitted(data, CAP_NET_RAW) || Permitted(data, CAP_NET_BIND_SERVICE));
}

// Any capability at all, as a right now or one an exec could pass on (ambient is a part of both).
bool HoldsAnyCapability() {
    CapabilityData data = {};
    if (!ReadCapabilities(data)) {
        return true;
    }
    for (int i = 0; i < _LINUX_CAPABILITY_U32S_3; ++i) {
        if (data[i].permitted != 0 || data[i].effective != 0 || data[i].inheritable != 0) {
            return true;
        }
    }
    return false;
}

// Every capability but the two leaves the helper's bounding set, so no exec could grant it again.
bool LimitBoundingSet() {
    for (int capability = 0; ::prctl(PR_CAPBSET_READ, capability, 0, 0, 0) >= 0; ++capability) {
        if (!IsNetworkRight(capability) && ::prctl(PR_CAPBSET_READ, capability, 0, 0, 0) == 1 &&
            ::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) {
            return false;
        }
    }
    return errno == EINVAL; // the end of the kernel's list
}

// The network rights the process holds, alone and made inheritable and ambient, so that the
// helper's exec keeps them and nothing else (the glibc wrapper would need libcap: the kernel's
// call is made directly). The bounding set is cut to them where the process still may.
bool PassNetworkRightsOn() {
    CapabilityData data = {};
    if (!ReadCapabilities(data)) {
        return false;
    }
    if ((data[CAP_TO_INDEX(CAP_SETPCAP)].effective & CAP_TO_MASK(CAP_SETPCAP)) != 0 && !LimitBoundingSet()) {
        return false;
    }
    CapabilityData kept = {};
    for (const int right : kNetworkRights) {
        if (Permitted(data, right)) {
            kept[CAP_TO_INDEX(right)].permitted |= CAP_TO_MASK(right);
            kept[CAP_TO_INDEX(right)].effective |= CAP_TO_MASK(right);
            kept[CAP_TO_INDEX(right)].inheritable |= CAP_TO_MASK(right);
        }
    }
    if (!WriteCapabilities(kept)) {
        return false;
    }
    for (const int right : kNetworkRights) {
        if (Permitted(kept, right) && ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, right, 0, 0) != 0) {
            return false;
        }
    }
    return true;
}

// No capability at all: permitted, effective, inheritable and ambient. The bounding set stays the
// system's, so what the program starts may ask for elevation as any program of the user may.
bool DropEveryCapability() {
    CapabilityData none = {};
    if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 || !WriteCapabilities(none)) {
        return false;
    }
    return !HoldsAnyCapability();
}

bool IsEveryId(uid_t uid, gid_t gid) {
    uid_t ruid = 0;
    uid_t euid = 0;
    uid_t suid = 0;
    gid_t rgid = 0;
    gid_t egid = 0;
    gid_t sgid = 0;
    return ::getresuid(&ruid, &euid, &suid) == 0 && ::getresgid(&rgid, &egid, &sgid) == 0 && ruid == uid &&
           euid == uid && suid == uid && rgid == gid && egid == gid && sgid == gid;
}

// A change of identity (a uid, capabilities an exec grants) makes the process undumpable: its /proc
// entries are root's, and the user's own -STOP and -UNLOAD could not read its start-up environment.
// Only for a run without a helper, which holds nothing another process of the user lacks.
bool ShowToItsUser() {
    return ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) == 0;
}

// The pair to the helper, and every raw socket it hands over, are the rights themselves: a process
// that could trace this one or take its descriptors (pidfd_getfd) would have them. Undumpable, no
// process of the user without CAP_SYS_PTRACE may do either; it is never undone, since the sockets
// already had stay here when the helper ends. The marker's peer credentials still name the process
// to -STOP and -UNLOAD.
bool KeepFromItsUser() {
    return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 && ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0;
}

// The user's groups, gid and uid in every field. With `keepCapabilities` the permitted set
// survives the change of uid (the kernel clears it otherwise); the effective set is empty then.
// Without it, the process is undumpable as it becomes the user: a change of uid sets it to the
// kernel's fs.suid_dumpable, which may be 1, so the saved uid stays root until it is undumpable
// again, and no process of the user may attach in between (the kernel asks for all three uids).
bool TakeIds(const UserIdentity& user, bool keepCapabilities) {
    if (::prctl(PR_SET_KEEPCAPS, keepCapabilities ? 1 : 0, 0, 0, 0) != 0 ||
        ::setgroups(user.groups.size(), user.groups.data()) != 0 ||
        ::setresgid(user.gid, user.gid, user.gid) != 0 ||
        ::setresuid(user.uid, user.uid, keepCapabilities ? user.uid : 0) != 0) {
        return false;
    }
    // Dropping the saved uid changes no effective id: the kernel leaves the dumpable state alone.
    if (!keepCapabilities && (!KeepFromItsUser() || ::setresuid(user.uid, user.uid, user.uid) != 0)) {
        return false;
    }
    return ::prctl(PR_SET_KEEPCAPS, 0, 0, 0, 0) == 0 && IsEveryId(user.uid, user.gid);
}

// What names the user in the environment names the user, as a login would have it. sudo leaves
// root's HOME: the user's settings and folders are in the account's.
void TakeUsersEnvironment(const UserIdentity& user) {
    const char* home = std::getenv("HOME");
    struct stat st {};
    const bool usersOwn = home != nullptr && home[0] == '/' && ::stat(home, &st) == 0 &&
                          S_ISDIR(st.st_mode) && st.st_uid == user.uid;
    if (!usersOwn && !user.home.empty()) {
        ::setenv("HOME", user.home.c_str(), 1);
    }
    if (!user.name.empty()) {
        ::setenv("USER", user.name.c_str(), 1);
        ::setenv("LOGNAME", user.name.c_str(), 1);
    }
    // The launchers' marks go: nothing the program starts takes itself for started elevated.
    for (const char* mark : {"PKEXEC_UID", "SUDO_UID", "SUDO_GID", "SUDO_USER", "SUDO_COMMAND"}) {
        ::unsetenv(mark);
    }
}

} // namespace

std::optional<UserIdentity> IdentityOf(uid_t uid, AccountLookup lookup) {
    UserIdentity identity;
    identity.uid = uid;
    identity.gid = kOverflowGid;
    std::vector<char> buffer(4096);
    passwd entry{};
    passwd* found = nullptr;
    int error = 0;
    while ((error = lookup(uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    // The ways the name service says "no such account"; anything else is its failure.
    if (found == nullptr && (error == 0 || error == ENOENT || error == ESRCH)) {
        return identity;
    }
    if (error != 0 || found == nullptr) {
        return std::nullopt;
    }
    identity.gid = found->pw_gid;
    identity.name = found->pw_name;
    identity.home = found->pw_dir != nullptr ? found->pw_dir : "";
    int count = 16;
    identity.groups.resize(static_cast<std::size_t>(count));
    while (::getgrouplist(found->pw_name, found->pw_gid, identity.groups.data(), &count) < 0) {
        if (count <= static_cast<int>(identity.groups.size())) {
            return std::nullopt;
        }
        identity.groups.resize(static_cast<std::size_t>(count));
    }
    identity.groups.resize(static_cast<std::size_t>(count));
    return identity;
}

StartIdentity BecomeServedUser(const std::string& helperName) {
    StartIdentity start;
    const ServedUsers users = ProcessServedUsers();
    const bool forAnotherUser = users.invoking && *users.invoking != users.own;
    // The exec that gave file capabilities hid the process from its user as well.
    const bool hidden = ::getauxval(AT_SECURE) != 0;
    // Root's own run stays root and needs no helper.
    if (!forAnotherUser && ::geteuid() == 0) {
        start.ok = !hidden || ShowToItsUser();
        return start;
    }
    // A run without either right has none to keep, and keeps no other capability its copy carries.
    if (!forAnotherUser && !HoldsANetworkRight()) {
        start.ok = (!HoldsAnyCapability() || DropEveryCapability()) && (!hidden || ShowToItsUser());
        return start;
    }
    std::optional<UserIdentity> user;
    if (forAnotherUser) {
        // Looked up first: a name service could start a thread of its own.
        user = IdentityOf(*users.invoking);
        if (!user) {
            return start;
        }
    }
    if (!OnlyThread()) {
        return start;
    }
    // Before the pair exists: from here on the process holds the rights or reaches them.
    if (!KeepFromItsUser()) {
        return start;
    }
    // File capabilities are the file's own: only root may choose what else gets them.
    const UniqueFd program = OpenHelperProgram(helperName, user.has_value(), start.helperProblem);
    if (program.Valid()) {
        start.rightsHelper = StartRightsHelper(
            program,
            [&user] {
                if (user) {
                    // Cut while still root: the user keeps no right to cut it.
                    if (!LimitBoundingSet() || !TakeIds(*user, true)) {
                        return false;
                    }
                }
                return PassNetworkRightsOn();
            },
            start.helperProblem);
    }
    if (user && !TakeIds(*user, false)) {
        return start;
    }
    // The change of uid set the kernel's default again (fs.suid_dumpable, which may be 1).
    const bool helperRuns = start.rightsHelper.channel.Valid();
    if (!DropEveryCapability() || (user && !IsEveryId(user->uid, user->gid)) ||
        !(helperRuns ? KeepFromItsUser() : ShowToItsUser())) {
        return start;
    }
    if (user) {
        TakeUsersEnvironment(*user);
    }
    start.ok = true;
    return start;
}

} // namespace ondara::platform

#pragma once

// A program started elevated for a user (platform/served_users.h) exists for two network rights:
// raw ICMP and ports below 1024. First thing in main, before any thread, it becomes that user in
// every field the kernel knows (real, effective, saved and file-system uid and gid, the user's
// groups). A program that starts with either right (elevated, or a copy with file capabilities)
// leaves them to its rights helper (platform/rights_helper.h), a process of the same user, and
// keeps no capability at all: permitted, effective, inheritable and ambient empty, the bounding
// set the system's. Every file, signal, bus connection and socket peer then sees the user, and
// whatever the process or any library in it loads or starts holds no right. While it reaches a
// helper no other process of the user may trace it or take its descriptors: it stays undumpable,
// its /proc entries root's. A run that is not root's own keeps no other capability its copy carries.
//
// A new thread copies its creator's identity, and a thread started before the change would keep
// root or the rights: so the change is made while the process has its only thread, and refused
// when another already runs.

#include "platform/rights_helper.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include <pwd.h>

namespace ondara::platform {

struct UserIdentity {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups; // supplementary groups, the login group among them
    std::string name;          // empty without an account
    std::string home;          // the account's home folder; empty without an account
};

// The kernel's group for ids it cannot name: what a uid without an account gets.
inline constexpr gid_t kOverflowGid = 65534;

// getpwuid_r's signature: how an account is looked up.
using AccountLookup = int (*)(uid_t, passwd*, char*, std::size_t, passwd**);

// `uid` with its account's login group and every group it is a member of; a uid without an account
// gets kOverflowGid and no other group. Nullopt when the name service failed (an error, not "no
// such account"): who the user is cannot be known then.
std::optional<UserIdentity> IdentityOf(uid_t uid, AccountLookup lookup = ::getpwuid_r);

struct StartIdentity {
    bool ok = false;           // false: the program must end
    RightsHelper rightsHelper; // the helper and its pair when a helper holds the rights
    std::string helperProblem; // why a run that had rights has no helper; empty otherwise
};

// For a process started elevated for another user (ProcessServedUsers), or one that holds either
// network right, starts the helper program `helperName` beside it with the rights, then becomes
// the user (for an elevated start) holding no capability, undumpable from before the helper's
// start to its own end, names the user in USER and LOGNAME, takes the account's home when HOME is
// not a folder of the user's (sudo leaves root's), and drops the launchers' PKEXEC_UID and SUDO_*.
// Root's own run is left as it is; any other run without either right drops every capability and
// starts no helper. A run without a helper shows its /proc entries to its user again (the kernel
// hides a process that changed its uid or gained capabilities at its exec). Not ok when the user
// cannot be known, another thread runs already, or the kernel refused a step. A helper that could
// not start leaves the program without rights (helperProblem says why); it goes on as any run
// without them.
StartIdentity BecomeServedUser(const std::string& helperName);

} // namespace ondara::platform

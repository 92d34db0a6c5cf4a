#pragma once

// A program started elevated for a user (platform/served_users.h) exists for two network rights:
// raw ICMP and ports below 1024. First thing in main, before any thread, it becomes that user in
// every field the kernel knows (real, effective, saved and file-system uid and gid, the user's
// groups) and keeps CAP_NET_RAW and CAP_NET_BIND_SERVICE alone: permitted and effective, none
// inheritable or ambient, and no other in the bounding set. Every file, signal, /proc entry, bus
// connection and socket peer then sees the user, and every program that the process or any
// library in it starts runs as the user with no capability at all: an exec keeps nothing.
//
// Capabilities are per thread in the kernel's calls, and a new thread copies its creator's: so the
// switch is made while the process has its only thread, and refused when another already runs.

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

// For a process started elevated for another user (ProcessServedUsers), becomes that user as said
// above, makes its /proc entries the user's again (the kernel hides a process that changed its
// uid; a process of the user without these capabilities still may not trace it), names the user
// in USER and LOGNAME, and when HOME is not a folder of the user's (sudo leaves root's) takes the
// account's home. A run that its file capabilities made secure (AT_SECURE) only shows its /proc
// entries to its user again, for the same reason; any other process is left as it is. False when
// the user cannot be known, another thread runs already, or the kernel refused a step: the program
// must then end.
bool BecomeServedUser();

} // namespace ondara::platform

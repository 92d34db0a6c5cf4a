#pragma once

// A program started elevated for a user (platform/served_users.h) keeps root's network rights
// (raw ICMP, ports below 1024) but reaches files only as that user: it takes the user's
// file-system uid and gid and the user's groups, so the kernel decides every open, read, creation,
// rename and serve as for the user, and owns what is made by the user (and by the folder's group in
// a set-group-id folder). Nothing is handed over afterwards, and nothing the user could not read is
// read. While the file-system uid is not 0 the kernel also keeps the file capabilities
// (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER, CAP_CHOWN...) out of the effective set.
// Only the system's own files are written as root, inside a SystemFileAccess.
//
// Linux keeps the file-system identity per thread, and a new thread copies its creator's. So it is
// taken once, first thing in main, before any thread exists (the program's, Qt's, glibc's or a
// sanitizer runtime's, which starts its own with the program's first thread): every later thread
// has it from its first instruction. A thread started before would keep root's for its life.

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ondara::platform {

struct UserIdentity {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups; // supplementary groups, the login group among them
    std::string name;          // empty without an account
};

// The kernel's group for ids it cannot name: what a uid without an account gets.
inline constexpr gid_t kOverflowGid = 65534;

// `uid` with its account's login group and every group it is a member of; a uid without an account
// gets kOverflowGid and no other group.
UserIdentity IdentityOf(uid_t uid);

// For a process started elevated for another user (ProcessServedUsers), takes that user's groups,
// file-system gid and file-system uid; for any other, does nothing. False when the process has
// more than one thread already or the kernel refused: the program must then not go on.
bool TakeServedUserFileIdentity();

// The calling thread's file-system uid and gid.
uid_t FileSystemUid();
gid_t FileSystemGid();

// Root's file-system identity on the calling thread for the scope's life, in a process whose
// effective uid is root: for the system's own files (the TCP/IP stack parameters' file) and
// nothing else. The thread has its own identity back at the scope's end, whatever happened within.
// The groups are the process's and stay the user's: root's capabilities need none. No thread may be
// started within it: it would keep root's identity for its life. Elsewhere (an effective uid other
// than root) it changes nothing, and the system refuses what only root may do.
class SystemFileAccess final {
public:
    SystemFileAccess();
    ~SystemFileAccess();
    SystemFileAccess(const SystemFileAccess&) = delete;
    SystemFileAccess& operator=(const SystemFileAccess&) = delete;

private:
    uid_t m_uid;
    gid_t m_gid;
};

} // namespace ondara::platform

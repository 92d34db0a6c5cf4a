#pragma once

// The build's programs as another local user runs them, wherever the checkout lies: a clone in a
// folder other users may not enter (root's 0700 home, a fresh 0700 temporary folder) keeps them from
// its build tree, so they get copies in a folder of their own with what the programs read beside
// themselves.

#include <string>
#include <sys/types.h>
#include <vector>

namespace ondara::test {

// Copies the build's `program` into `folder` with the files the programs read beside themselves
// (the user guide and its page index; for the main program its rights helper), each readable and
// the programs runnable by everyone. The copy's path; empty when it could not be made. A copy
// holds no file capability.
std::string CopyBuildProgram(const std::string& program, const std::string& folder);

// A folder of its own below /tmp (0755, removed with its content) for copies other users can run.
class ProgramsForUsers final {
public:
    ProgramsForUsers();
    ~ProgramsForUsers();
    ProgramsForUsers(const ProgramsForUsers&) = delete;
    ProgramsForUsers& operator=(const ProgramsForUsers&) = delete;

    // A copy of `program` in the subfolder `place` (0755, made now), so that copies of one program
    // may lie side by side; with `networkRights`, the copy holds CAP_NET_BIND_SERVICE and CAP_NET_RAW
    // (and CAP_SETPCAP, as a build as root grants) as file capabilities (it needs root). Empty when it
    // could not be made; Why() says why.
    std::string Copy(const std::string& program, const std::string& place = "plain",
                     bool networkRights = false);
    // Empty while every copy could be made and run by `user`; else why not, for a test to skip with.
    std::string Why() const { return m_why; }
    // Checks that `user` can run `copy` (empty when it can, else why not).
    std::string CheckRunnableBy(uid_t user, const std::string& copy);

private:
    std::string m_folder;
    std::string m_why;
};

// What another process of `user` (holding no capability) gets of process `pid`: a sum of the
// kReach values. Each descriptor `pid` has is asked for with pidfd_getfd, then the process is
// attached to with ptrace (and let go again as the probe ends). Needs root.
inline constexpr int kReachTook = 1;    // took at least one of its descriptors
inline constexpr int kReachRefused = 2; // the kernel refused at least one (EPERM)
inline constexpr int kReachTraced = 4;  // attached to it
inline constexpr int kReachFailed = 8;  // the process could not be named, or the probe not made
int ReachOf(uid_t user, pid_t pid);

// The rights helpers among the children of `pid`.
std::vector<pid_t> RightsHelpersOf(pid_t pid);

// /run/user/<user> as a login makes it (the user's, 0700) while the object lives: made when missing
// (with /run/user when the machine has none) and removed again; one that exists is left alone and
// Why() says why it cannot serve when it is not the user's alone. Needs root.
class LoginRuntimeFolder final {
public:
    explicit LoginRuntimeFolder(uid_t user);
    ~LoginRuntimeFolder();
    LoginRuntimeFolder(const LoginRuntimeFolder&) = delete;
    LoginRuntimeFolder& operator=(const LoginRuntimeFolder&) = delete;

    const std::string& Path() const { return m_path; }
    // Empty when the folder is there as a login makes it.
    const std::string& Why() const { return m_why; }
    // Removes the folder made here and its content now (as when the user's last login ends).
    void Remove();

private:
    std::string m_path;
    std::string m_why;
    bool m_madeParent = false;
    bool m_made = false;
};

} // namespace ondara::test

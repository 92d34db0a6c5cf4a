#pragma once

// The build's programs as another local user runs them, wherever the checkout lies: a clone in a
// folder other users may not enter (root's 0700 home, a fresh 0700 temporary folder) keeps them from
// its build tree, so they get copies in a folder of their own with what the programs read beside
// themselves.

#include <string>
#include <sys/types.h>

namespace ondara::test {

// Copies the build's `program` into `folder` with the files the programs read beside themselves
// (the user guide and its page index), each readable and the program runnable by everyone. The
// copy's path; empty when it could not be made. A copy holds no file capability.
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
    // as file capabilities (it needs root). Empty when it could not be made; Why() says why.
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

} // namespace ondara::test

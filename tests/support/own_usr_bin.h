#pragma once

// A /usr/bin of a test's own for the programs it starts: the machine's, seen through a folder of
// the test's (an overlay in a mount namespace of the child's own), so that a program the product
// runs by its absolute path (/usr/bin/pkexec) can be played by a stand-in, or be missing, for that
// child and what it starts alone. The machine's /usr/bin is never touched. Needs root.

#include <string>
#include <sys/types.h>

namespace ondara::test {

class OwnUsrBin final {
public:
    // `folder`: made now (0755), what the child's /usr/bin shows over the machine's.
    explicit OwnUsrBin(const std::string& folder);

    // Empty when a child can have it here; else why not, for a test to skip with.
    std::string Refusal() const;
    // /usr/bin/`name` is a copy of `program` with `mode` (a set-user-id one keeps it).
    bool Put(const std::string& name, const std::string& program, mode_t mode) const;
    // /usr/bin/`name` is missing, whatever the machine's holds.
    bool Hide(const std::string& name) const;

    // In a child just forked, before it changes its user: system calls only. 0 once the child
    // has it, else the errno.
    int EnterInChild() const;

private:
    std::string m_folder;
    std::string m_options;
};

} // namespace ondara::test

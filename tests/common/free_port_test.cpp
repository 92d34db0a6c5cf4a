// The ports the tests draw: a port one test process holds is handed to no other, and none twice.

#include "tests/support/test_net.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace ondara::test {
namespace {

constexpr int kDraws = 300;

TEST(FreePort, NoPortIsHandedOutTwiceNorToTwoLiveProcesses) {
    int ports[2];
    int release[2];
    ASSERT_EQ(::pipe(ports), 0);
    ASSERT_EQ(::pipe(release), 0);
    // The child draws first, from a generator of its own, and holds its ports until released.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves by _exit, so the forked copy neither goes on with the test run nor runs the
    // parent's exit handlers.
    if (child == 0) {
        ::close(ports[0]);
        ::close(release[1]);
        for (int n = 0; n < kDraws; ++n) {
            const int port = FreePort();
            if (::write(ports[1], &port, sizeof port) != sizeof port)
                ::_exit(1);
        }
        ::close(ports[1]);
        // Blocks until the parent closes its end of the release pipe. The child closed its own
        // copy above; with that still open, this read would never see end of file.
        char byte;
        (void)::read(release[0], &byte, 1);
        ::_exit(0);
    }
    ::close(ports[1]);
    ::close(release[0]);
    std::vector<int> childPorts;
    int port = 0;
    // Ends at end of file, which needs both write ends closed: the child's after its last draw and
    // this process's own.
    while (::read(ports[0], &port, sizeof port) == sizeof port)
        childPorts.push_back(port);
    ::close(ports[0]);

    // Drawn after the child has finished drawing but before it is released, so it still holds its
    // 300 ports.
    std::vector<int> ownPorts;
    for (int n = 0; n < kDraws; ++n)
        ownPorts.push_back(FreePort());
    ::close(release[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    ASSERT_EQ(childPorts.size(), static_cast<std::size_t>(kDraws));
    // A set drops repeats, so 300 draws with one port repeated leave 299. Its sorted order is also
    // what set_intersection needs.
    const std::set<int> own(ownPorts.begin(), ownPorts.end());
    const std::set<int> theirs(childPorts.begin(), childPorts.end());
    EXPECT_EQ(own.size(), ownPorts.size()) << "a port handed out twice";
    EXPECT_EQ(theirs.size(), childPorts.size()) << "a port handed out twice";
    EXPECT_EQ(own.count(0), 0u);
    std::vector<int> shared;
    std::set_intersection(own.begin(), own.end(), theirs.begin(), theirs.end(), std::back_inserter(shared));
    // The message is built only when the check fails, so front() is not called on an empty vector.
    EXPECT_TRUE(shared.empty()) << shared.size() << " ports handed to both processes, the first "
                                << shared.front();
}

} // namespace
} // namespace ondara::test

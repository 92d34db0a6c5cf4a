// The rights helper grants its two rights for exactly what they are for and refuses anything else
// it is sent, whole or not, closing every descriptor that came with it.

#include "platform/rights_wire.h"
#include "platform/unique_fd.h"
#include "rights_helper/rights_server.h"
#include "tests/rights_helper/rights_channel.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ondara::rights {
namespace {

using platform::kRightsBind;
using platform::kRightsRawIcmp;
using platform::RightsAnswer;
using platform::RightsRequest;
using platform::UniqueFd;

// Builds a bind request for the loopback address. A `length` of 0 stands for the full size of the
// address structure; any other value is sent as given, so sizeof(sockaddr_in) - 1 claims 15 bytes
// of 16. Every family but AF_INET6 is laid out as IPv4, which lets AF_UNIX give an address whose
// family contradicts its layout and length.
RightsRequest BindTo(int family, int port, socklen_t length = 0) {
    RightsRequest request;
    request.kind = kRightsBind;
    if (family == AF_INET6) {
        auto& a = reinterpret_cast<sockaddr_in6&>(request.address);
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(static_cast<std::uint16_t>(port));
        a.sin6_addr = in6addr_loopback;
        request.addressLength = length != 0 ? length : sizeof(sockaddr_in6);
    } else {
        auto& a = reinterpret_cast<sockaddr_in&>(request.address);
        a.sin_family = static_cast<sa_family_t>(family);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        request.addressLength = length != 0 ? length : sizeof(sockaddr_in);
    }
    return request;
}

// Counts for the whole process, so in a test that serves from a thread it covers both ends of the
// pair.
int OpenDescriptors() {
    return static_cast<int>(test::FolderNames("/proc/self/fd").size());
}

// Calls Answer directly, with no channel between. Each case is meant to be wrong in one respect,
// mostly with port 80 and a socket that would otherwise fit, so that a refusal points to the check
// under test.
TEST(RightsServer, RefusesWhatTheRightsAreNotFor) {
    int pipeEnds[2] = {-1, -1};
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    const UniqueFd pipeRead(pipeEnds[0]);
    const UniqueFd pipeWrite(pipeEnds[1]);
    const UniqueFd local(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const UniqueFd tcp(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const UniqueFd udp6(::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    // Where the system does not permit ping sockets this holds -1, and its case turns into a bind
    // without a socket, which is refused as well.
    const UniqueFd ping(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP));
    RightsRequest rawOfUnix;
    rawOfUnix.kind = kRightsRawIcmp;
    rawOfUnix.family = AF_UNIX;
    RightsRequest rawWithSocket;
    rawWithSocket.kind = kRightsRawIcmp;
    rawWithSocket.family = AF_INET;
    // A bind that is sound but for its kind, so only the kind can be the reason for refusal.
    RightsRequest unknown = BindTo(AF_INET, 80);
    unknown.kind = 99;
    struct Case {
        const char* what;
        RightsRequest request;
        int passed;
    };
    const Case cases[] = {
        {"a raw socket of another family", rawOfUnix, -1},
        {"a raw socket request that brings a descriptor", rawWithSocket, tcp.Get()},
        {"a bind without a socket", BindTo(AF_INET, 80), -1},
        {"a bind of a pipe", BindTo(AF_INET, 80), pipeRead.Get()},
        {"a bind of a local socket", BindTo(AF_INET, 80), local.Get()},
        {"a bind of a ping socket", BindTo(AF_INET, 80), ping.Get()},
        {"an IPv4 socket to an IPv6 address", BindTo(AF_INET6, 80), tcp.Get()},
        {"an IPv6 socket to an IPv4 address", BindTo(AF_INET, 80), udp6.Get()},
        {"a port that needs no right", BindTo(AF_INET, 1024), tcp.Get()},
        {"port 0", BindTo(AF_INET, 0), tcp.Get()},
        {"an address cut short", BindTo(AF_INET, 80, sizeof(sockaddr_in) - 1), tcp.Get()},
        {"an address of another family than it says", BindTo(AF_UNIX, 80), tcp.Get()},
        {"an unknown request", unknown, tcp.Get()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting at -1 shows that a refused request hands no descriptor back through `made`.
        int made = -1;
        EXPECT_EQ(Answer(c.request, c.passed, made), EINVAL);
        EXPECT_EQ(made, -1);
    }
    // Nothing was bound on the way.
    sockaddr_in bound{};
    // An IPv4 socket that was never bound reports port 0. `tcp` is the one to ask because most of
    // the cases passed it.
    socklen_t length = sizeof bound;
    ASSERT_EQ(::getsockname(tcp.Get(), reinterpret_cast<sockaddr*>(&bound), &length), 0);
    EXPECT_EQ(bound.sin_port, 0);
}

// As root the helper's own process has the rights: what it is for is granted, for each protocol.
TEST(RightsServer, GrantsARawIcmpSocketAndALowPortBind) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the rights are root's here";
    }
    for (const int family : {AF_INET, AF_INET6}) {
        RightsRequest raw;
        raw.kind = kRightsRawIcmp;
        raw.family = family;
        int made = -1;
        const int error = Answer(raw, -1, made);
        // Takes ownership before the first assertion, so a failing check still closes the socket.
        const UniqueFd owned(made);
        // A machine without IPv6 cannot make this socket; that is no failure of the helper.
        if (family == AF_INET6 && error == EAFNOSUPPORT) {
            continue;
        }
        ASSERT_EQ(error, 0);
        int type = 0;
        socklen_t length = sizeof type;
        ASSERT_EQ(::getsockopt(made, SOL_SOCKET, SO_TYPE, &type, &length), 0);
        EXPECT_EQ(type, SOCK_RAW);
        EXPECT_NE(::fcntl(made, F_GETFL) & O_NONBLOCK, 0);
    }
    for (const int type : {SOCK_STREAM, SOCK_DGRAM}) {
        bool bound = false;
        // Tries 1020 down to 901, all below 1024, until one is free: if 1020 is taken, Answer
        // gives EADDRINUSE and 1019 is next. Any other error ends the test.
        for (int port = 1020; port > 900 && !bound; --port) {
            // A new socket for each attempt, closed at the end of the round, which also frees the
            // port that was bound.
            const UniqueFd fd(::socket(AF_INET, type | SOCK_CLOEXEC, 0));
            int made = -1;
            const int error = Answer(BindTo(AF_INET, port), fd.Get(), made);
            ASSERT_TRUE(error == 0 || error == EADDRINUSE) << std::strerror(error);
            bound = error == 0;
        }
        EXPECT_TRUE(bound);
    }
}

// Runs Serve on a thread over a real pair, so the handling of whole messages and their descriptors
// is tested, not just the decision on a request.
TEST(RightsServer, AnswersEveryMessageOnceAndEndsWithItsProgram) {
    int pair[2] = {-1, -1};
    // SOCK_SEQPACKET keeps message boundaries: three bytes arrive as one short message and are not
    // joined with the next one.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
    UniqueFd program(pair[0]);
    // The helper's end closes when it stops serving, as its process's would.
    std::thread helper([end = UniqueFd(pair[1])] { Serve(end.Get()); });
    // The ready message comes before any request. Left unread, it would be taken for the answer to
    // the first Ask.
    RightsAnswer ready;
    ASSERT_EQ(::recv(program.Get(), &ready, sizeof ready, 0), static_cast<ssize_t>(sizeof ready));
    EXPECT_EQ(ready.kind, platform::kRightsReady);

    // Descriptors passed over the pair arrive as new ones in this same process, so one that the
    // serving thread failed to close would raise the count. Only `a` and `b` are opened after this
    // point and kept, hence the 2 added at the end.
    const int before = OpenDescriptors();
    const UniqueFd a(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const UniqueFd b(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const RightsRequest bind = BindTo(AF_INET, 2000);
    const char shortMessage[3] = {1, 0, 0};
    struct Case {
        const char* what;
        const void* data;
        std::size_t size;
        std::vector<int> fds;
    };
    // Receiving an empty message returns 0, just as a closed peer does. The cases after it get
    // their answers only if the helper tells the two apart and goes on serving.
    const Case cases[] = {
        {"a message cut short", shortMessage, sizeof shortMessage, {a.Get()}},
        {"an empty message", shortMessage, 0, {}},
        {"an empty message with a socket", shortMessage, 0, {a.Get()}},
        {"two sockets at once", &bind, sizeof bind, {a.Get(), b.Get()}},
        {"a port that needs no right", &bind, sizeof bind, {a.Get()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UniqueFd got;
        const RightsAnswer answer = Ask(program.Get(), c.data, c.size, c.fds, &got);
        EXPECT_EQ(answer.error, EINVAL);
        EXPECT_FALSE(got.Valid());
    }
    // Every descriptor that came with a request was closed again on the helper's side.
    EXPECT_EQ(OpenDescriptors(), before + 2);
    // Closing the program's end is what makes Serve return, so it must come before the join, which
    // would otherwise wait forever.
    program.Reset();
    helper.join();
}

} // namespace
} // namespace ondara::rights

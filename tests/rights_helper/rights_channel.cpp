/*
 * One exchange over the helper's socket pair: a message built by hand, so that it may be short,
 * empty or carry several descriptors, then a blocking receive that reuses the same control buffer.
 */
#include "tests/rights_helper/rights_channel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace ondara::rights {

platform::RightsAnswer Ask(int channel, const void* data, std::size_t size, const std::vector<int>& fds,
                           platform::UniqueFd* got) {
    iovec part{const_cast<void*>(data), size};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    // Room for eight descriptors, so `fds` may hold no more than that.
    std::vector<char> control(CMSG_SPACE(sizeof(int) * 8));
    if (!fds.empty()) {
        message.msg_control = control.data();
        // On 64-bit Linux one descriptor takes 24 bytes of space, while cmsg_len below is 20,
        // without the trailing padding.
        message.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
        std::memcpy(CMSG_DATA(header), fds.data(), sizeof(int) * fds.size());
    }
    // With MSG_NOSIGNAL a helper that has ended fails this check instead of killing the test with
    // SIGPIPE.
    EXPECT_EQ(::sendmsg(channel, &message, MSG_NOSIGNAL), static_cast<ssize_t>(size));
    platform::RightsAnswer answer;
    iovec back{&answer, sizeof answer};
    msghdr reply{};
    reply.msg_iov = &back;
    reply.msg_iovlen = 1;
    reply.msg_control = control.data();
    reply.msg_controllen = control.size();
    const ssize_t length = ::recvmsg(channel, &reply, MSG_CMSG_CLOEXEC);
    for (cmsghdr* header = CMSG_FIRSTHDR(&reply); header != nullptr; header = CMSG_NXTHDR(&reply, header)) {
        int fd = -1;
        std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
        if (got != nullptr) {
            got->Reset(fd);
        } else {
            ::close(fd);
        }
    }
    // -1 is no errno value, so a missing answer matches neither a grant nor a refusal.
    if (length != static_cast<ssize_t>(sizeof answer)) {
        return platform::RightsAnswer{0, -1};
    }
    return answer;
}

} // namespace ondara::rights

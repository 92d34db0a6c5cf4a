/*
 * Checks a TCP receiver that stores its stream in a file which may not grow past 4096 bytes. Two
 * callers in turn send more than fits: all their bytes must be counted, while the file keeps only
 * the start of the latest stream. After the limit is lifted, a new run must store a stream whole.
 */
#include "tests/engine_receiver/receiver_fixture.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <memory>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace ondara {
namespace {

// Sends the bytes on a new loopback connection and closes it.
bool SendOnce(int port, const std::string& bytes) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    for (std::size_t sent = 0; ok && sent < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        ok = n > 0;
        // A failed send returns -1, which must not be cast and added; the loop then ends through
        // ok.
        sent += ok ? static_cast<std::size_t>(n) : 0;
    }
    ::close(fd);
    return ok;
}

std::string Data(std::size_t n, char seed) {
    std::string data(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        // Seed 1 gives 1, 8, 15 and seed 2 gives 2, 9, 16, so the two streams differ at every
        // position and one cannot pass for the other.
        data[i] = static_cast<char>(seed + static_cast<char>(i * 7));
    }
    return data;
}

class ReceiverDiskFull : public test::ReceiverTest {
protected:
    void SetUp() override {
        test::ReceiverTest::SetUp();
        port = test::FreePort();
        SetRow(0, kProtocolTcp, port, kReceiverAbsorberFile, "ANY_ADDRESS", destination);
    }
    void StopAndJoin() {
        Stop();
        receiver.JoinThreads();
    }

    test::TempDir dir;
    std::string destination = dir.file("received.bin");
    int port = 0;
};

TEST_F(ReceiverDiskFull, FullDiskDropsTheFileKeepsItsPrefixAndTheCountsGoOn) {
    constexpr rlim_t kRoom = 4096;
    const std::string first = Data(64 * 1024, 1);
    const std::string second = Data(16 * 1024, 2);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = kRoom;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Each caller gets the file anew; on the full disk it keeps the start of its stream only.
    bool started = Start();
    // Results are collected here and checked only after the limit and signal handler are restored,
    // because a fatal assertion in between would leave the whole process limited.
    bool counted[2] = {false, false};
    std::string kept[2];
    if (started) {
        SendOnce(port, first);
        counted[0] = test::Eventually([&] { return Status(0).bytesReceived == first.size(); });
        // The count can reach its total before the file does, so the file gets its own wait.
        test::Eventually([&] { return test::ReadFile(destination).size() == kRoom; });
        kept[0] = test::ReadFile(destination);
        // The receiver goes on: once the row is free again, the next caller is taken and counted.
        test::Eventually([this] { return Status(0).active == 0; });
        SendOnce(port, second);
        // The count starts afresh for each caller: 16384 is expected here, not 65536 + 16384.
        counted[1] = test::Eventually([&] { return Status(0).bytesReceived == second.size(); });
        // Size alone would prove nothing, since the first caller's file already has 4096 bytes;
        // the content has to change.
        test::Eventually([&] { return test::ReadFile(destination) == second.substr(0, kRoom); });
        kept[1] = test::ReadFile(destination);
    }
    // Joined while the limit still holds, so no receiver thread can write past 4096 bytes during
    // the checks.
    StopAndJoin();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    ASSERT_TRUE(started);
    EXPECT_TRUE(counted[0]);
    EXPECT_TRUE(counted[1]);
    EXPECT_EQ(kept[0].size(), kRoom);
    EXPECT_TRUE(kept[0] == first.substr(0, kRoom));
    EXPECT_EQ(kept[1].size(), kRoom);
    EXPECT_TRUE(kept[1] == second.substr(0, kRoom));

    // With room again, the next run writes its data whole.
    ASSERT_TRUE(Start());
    ASSERT_TRUE(SendOnce(port, second));
    ASSERT_TRUE(test::Eventually([&] { return Status(0).bytesReceived == second.size(); }));
    // The file left by the limited run has 4096 bytes, so reaching 16384 shows that this run wrote
    // it.
    ASSERT_TRUE(test::Eventually([&] { return test::ReadFile(destination).size() == second.size(); }));
    StopAndJoin();
    EXPECT_TRUE(test::ReadFile(destination) == second);
}

} // namespace
} // namespace ondara

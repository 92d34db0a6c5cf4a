// The TCP send loop behind a reader that stopped: it sleeps until the socket is writable instead
// of retrying its writes, delivers every byte once the reader reads, and a stop ends its wait at
// once. Through a loopback connection and the loop's own thread, whose CPU time is read.

#include "main_program/engine/io_buffer.h"
#include "main_program/engine/send_loops.h"
#include "platform/wait_delay.h"
#include "tests/support/test_net.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace ondara::test {
namespace {

using namespace std::chrono_literals;

constexpr int kPacket = 65535;
constexpr int kBufferBytes = 65536; // both sockets' buffers, as the large-write benchmark sets them

std::uint64_t Now() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

std::uint64_t ThreadCpuNs(pthread_t thread) {
    clockid_t clock{};
    timespec t{};
    if (pthread_getcpuclockid(thread, &clock) != 0 || clock_gettime(clock, &t) != 0)
        return 0;
    return static_cast<std::uint64_t>(t.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(t.tv_nsec);
}

// A generator side with no pacing: packets of kPacket bytes, as fast as the socket takes them.
class StreamSide final : public SendLoopSide {
public:
    explicit StreamSide(std::atomic<bool>& running) : m_running(running) {}
    bool Running() const override { return m_running.load(); }
    std::int32_t NextPacketSize() override { return kPacket; }
    std::uint8_t NextFillByte() override { return 'A'; }
    std::int32_t NextDelay() override { return 0; }
    bool DelayIsAlwaysZero() const override { return true; }
    void ShowVolume(std::uint64_t) override {}
    void ShowRemaining(std::uint64_t) override {}
    const sockaddr* Destination(socklen_t& length) override {
        length = 0;
        return nullptr;
    }
    void CountSent(std::uint64_t bytes, unsigned) override { sent += bytes; }
    bool Pace(std::int32_t, unsigned) override { return true; }
    void PaceFromNow() override {}
    int WatchedFd() const override { return -1; }
    bool TakeWaiting() override { return true; }
    bool PauseForBuffers(SendSource) override { return Running(); }
    LoopEnd Failed(const SendFailure& failure) override {
        end = failure.end;
        return LoopEnd::Failed;
    }

    std::atomic<std::uint64_t> sent{0};
    std::optional<SendEnd> end;

private:
    std::atomic<bool>& m_running;
};

// A loopback connection: the loop's socket on one end, on the other a reader that reads only while
// `reading` is set, up to `chunk` bytes at a time, and works `busyNs` on its CPU after each read.
class SlowReader final {
public:
    explicit SlowReader(std::uint64_t busyNs, std::size_t chunk = 65536) : m_busyNs(busyNs), m_chunk(chunk) {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        Sizes(listener);
        EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener, 1), 0);
        EXPECT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
        const int writer = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        Sizes(writer);
        EXPECT_EQ(::connect(writer, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        m_fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        ::close(listener);
        ::fcntl(writer, F_SETFL, ::fcntl(writer, F_GETFL) | O_NONBLOCK);
        socket = NetSocket(writer, AF_INET, SOCK_STREAM);
        m_thread = std::thread([this] { Run(); });
    }
    ~SlowReader() {
        m_quit = true;
        reading = true;
        socket.Close();
        m_thread.join();
        ::close(m_fd);
    }

    // Bytes the reader's socket holds, not read yet.
    int Queued() const {
        int queued = 0;
        ::ioctl(m_fd, FIONREAD, &queued);
        return queued;
    }

    NetSocket socket;
    std::atomic<bool> reading{false};
    std::atomic<std::uint64_t> received{0};
    std::atomic<bool> allA{true};

private:
    static void Sizes(int fd) {
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kBufferBytes, sizeof kBufferBytes);
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kBufferBytes, sizeof kBufferBytes);
    }
    void Run() {
        const IoBuffer buffer = MakeIoBuffer(65536);
        m_pattern = MakeIoBuffer(65536);
        std::memset(m_pattern.get(), 'A', 65536);
        while (!m_quit) {
            if (!reading) {
                std::this_thread::sleep_for(1ms);
                continue;
            }
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0)
                continue;
            const ssize_t n = ::recv(m_fd, buffer.get(), m_chunk, MSG_DONTWAIT);
            if (n == 0)
                break;
            if (n < 0)
                continue;
            if (std::memcmp(buffer.get(), m_pattern.get(), static_cast<std::size_t>(n)) != 0)
                allA = false;
            received += static_cast<std::uint64_t>(n);
            const std::uint64_t until = Now() + m_busyNs;
            while (Now() < until) {
            }
        }
    }

    int m_fd = -1;
    const std::uint64_t m_busyNs;
    const std::size_t m_chunk;
    IoBuffer m_pattern;
    std::atomic<bool> m_quit{false};
    std::thread m_thread;
};

struct LoopRun {
    LoopRun(SlowReader& reader, int packets, std::uint32_t sendTimeoutMs = 60'000)
        : side(running), buffer(MakeIoBuffer(kBatchArenaSize, kSendPageOffset)) {
        generator = {};
        generator.generatorType = 1;
        generator.packetCount = packets;
        setup.source = SendSource::Generator;
        setup.mayBatch = true;
        setup.sendTimeoutMs = sendTimeoutMs;
        setup.stop = &stop;
        setup.generator = &generator;
        setup.socket = &reader.socket;
        setup.buffer = buffer.get();
        setup.sourceFile = &file;
        setup.sequence = &sequence;
        setup.passesLeft = &passes;
        setup.pauseMs = &pause;
        thread = std::thread([this] {
            result = RunTrafficLoop(side, setup);
            timespec t{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            cpuAtEnd =
                static_cast<std::uint64_t>(t.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(t.tv_nsec);
            finished = true;
        });
    }
    ~LoopRun() {
        running = false;
        stop.Set();
        thread.join();
    }
    // The loop thread's CPU time so far (while it runs).
    std::uint64_t CpuNs() { return ThreadCpuNs(thread.native_handle()); }

    std::atomic<bool> running{true};
    StreamSide side;
    IoBuffer buffer;
    TrafficGeneratorParameters generator;
    platform::AbortEvent stop;
    platform::UniqueFd file;
    std::uint32_t sequence = 0;
    std::int32_t passes = 0;
    std::int32_t pause = 0;
    SendLoopSetup setup;
    std::uint64_t cpuAtEnd = 0; // written before finished is set
    std::atomic<bool> finished{false};
    LoopEnd result = LoopEnd::Failed;
    std::thread thread;
};

// The writer has filled what the connection holds: the reader's queue no longer grows.
bool WriterBlocked(const SlowReader& reader) {
    return Eventually([&] {
        const int before = reader.Queued();
        std::this_thread::sleep_for(20ms);
        return before > 0 && reader.Queued() == before;
    });
}

// A reader that stops reading: the writer waits without using its CPU, and once the reader reads
// again everything arrives.
TEST(SendLoopWaits, WriterWaitsForAStalledReaderThenFinishes) {
    constexpr int kPackets = 200;
    SlowReader reader(0);
    LoopRun run(reader, kPackets);
    ASSERT_TRUE(WriterBlocked(reader));
    const std::uint64_t before = run.CpuNs();
    const std::uint64_t windowStart = Now();
    std::this_thread::sleep_for(1s); // the window the writer's CPU time is measured over
    const std::uint64_t window = Now() - windowStart;
    EXPECT_LT(run.CpuNs() - before, window / 10);
    EXPECT_FALSE(run.finished.load());
    reader.reading = true;
    const std::uint64_t total = std::uint64_t{kPackets} * kPacket;
    ASSERT_TRUE(Eventually([&] { return run.finished.load() && reader.received.load() == total; }, 60s));
    EXPECT_EQ(run.result, LoopEnd::Completed);
    EXPECT_TRUE(reader.allA.load());
}

// A stop ends the wait for room at once, far within the send time-out, as a stop and not a
// failure; the packet the socket took part of gets no more than its short bounded finish.
TEST(SendLoopWaits, StopEndsTheWaitForRoom) {
    SlowReader reader(0);
    LoopRun run(reader, 0); // no end of its own
    ASSERT_TRUE(WriterBlocked(reader));
    const auto stopped = std::chrono::steady_clock::now();
    run.running = false;
    run.stop.Set();
    ASSERT_TRUE(Eventually([&] { return run.finished.load(); }, 30s));
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 5s);
    EXPECT_EQ(run.result, LoopEnd::Stopped);
    EXPECT_FALSE(run.side.end.has_value());
}

} // namespace
} // namespace ondara::test

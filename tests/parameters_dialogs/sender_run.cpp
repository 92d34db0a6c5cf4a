/*
 * Supplies both ends of a traffic measurement: one class starts connections through the engine,
 * the other collects datagrams on a thread of its own. LiveSenderRun passes its calls to an Impl,
 * whose launcher starts connections and whose control waits for their end and shuts down.
 * UdpRecorder's thread appends arrivals under a lock that the readers share, until a write to an
 * eventfd ends it.
 */
#include "tests/parameters_dialogs/sender_run.h"

#include "main_program/core/cnx_rows.h"
#include "main_program/engine/sender_control.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/statistics/cnx_toggle.h"
#include "tests/support/test_env.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ondara::test {

// The launcher is built from control, rows, usedUnit and settings, and control from the traffic
// state and the observer, so the members have to be declared in this order.
struct LiveSenderRun::Impl {
    explicit Impl(const ContextImage& image) : launcher{control, image, rows, usedUnit, settings} {}
    std::shared_ptr<TrafficState> traffic = TrafficState::Make();
    CnxRows rows;
    const std::atomic<std::uint32_t> usedUnit{0};
    const MainSettings settings;
    EngineObserver observer;
    SenderControl control{*traffic, observer, test::OwnRights()};
    EngineSendThreadLauncher launcher;
};

LiveSenderRun::LiveSenderRun(const ContextImage& image) : m_impl(std::make_unique<Impl>(image)) {}

LiveSenderRun::~LiveSenderRun() {
    m_impl->control.Shutdown();
}

int LiveSenderRun::Start(int n) {
    return m_impl->launcher.Start(n);
}

bool LiveSenderRun::WaitEnded(int n, std::chrono::milliseconds timeout) {
    return m_impl->control.WaitEnded(n, timeout);
}

UdpRecorder::UdpRecorder() {
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // Port 0 in the cleared address lets the system pick a free one, so the number has to be read
    // back.
    socklen_t length = sizeof a;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &length);
    m_port = ntohs(a.sin_port);
    m_stop = ::eventfd(0, EFD_CLOEXEC);
    m_thread = std::thread([this] { Run(); });
}

UdpRecorder::~UdpRecorder() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(m_stop, &one, sizeof one);
    // The thread polls both descriptors, so it has to end before they are closed.
    m_thread.join();
    ::close(m_fd);
    ::close(m_stop);
}

void UdpRecorder::Run() {
    // Larger than the biggest UDP payload over IPv4, 65507 bytes, so recv cuts no datagram short
    // and n is its full size.
    std::vector<char> buffer(70000);
    for (;;) {
        pollfd p[2] = {{m_fd, POLLIN, 0}, {m_stop, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0 || (p[1].revents & POLLIN) != 0) {
            return;
        }
        const ssize_t n = ::recv(m_fd, buffer.data(), buffer.size(), 0);
        if (n >= 0) {
            std::lock_guard lock(m_lock);
            m_arrivals.push_back({static_cast<std::size_t>(n), std::chrono::steady_clock::now()});
        }
    }
}

bool UdpRecorder::WaitFor(std::size_t count, std::chrono::milliseconds timeout) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        {
            std::lock_guard lock(m_lock);
            if (m_arrivals.size() >= count) {
                return true;
            }
        }
        // Sleeps outside the lock so that the recording thread can append meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::vector<UdpRecorder::Arrival> UdpRecorder::Arrivals() const {
    std::lock_guard lock(m_lock);
    return m_arrivals;
}

} // namespace ondara::test

#include "common/text_field.h"
#include "main_program/core/context_state.h"
#include "main_program/core/default_context.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/engine_observer.h"
#include "main_program/engine/sender_control.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/statistics/cnx_toggle.h"
#include "main_program/statistics/sender_statistics_state.h"
#include "tests/support/fake_sender_statistics_services.h"
#include "tests/support/recording_prompt.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ondara {
namespace {

using namespace std::chrono_literals;

// A UDP socket on 127.0.0.1 that counts what arrives.
class UdpSink final {
public:
    UdpSink() {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
    }
    ~UdpSink() { ::close(m_fd); }
    UdpSink(const UdpSink&) = delete;
    UdpSink& operator=(const UdpSink&) = delete;
    int Port() const { return m_port; }
    bool WaitForDatagram(int timeoutMs) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) != 1) {
            return false;
        }
        char buffer[2048];
        return ::recv(m_fd, buffer, sizeof buffer, 0) > 0;
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

// Engine reports reach the page on the engine's own thread, as the row refresh expects.
class PageObserver final : public EngineObserver {
public:
    void RefreshSenderRow(int cnx) override {
        if (page != nullptr) {
            page->RefreshRow(cnx);
        }
    }
    void SenderCnxStopped(int cnx) override {
        if (page != nullptr) {
            page->OnCnxStopped(cnx);
        }
    }
    void SenderErrorRow(int cnx, const std::string& message) override {
        if (page != nullptr) {
            page->ReportSenderError(cnx, message);
        }
    }
    SenderStatisticsState* page = nullptr;
};

TEST(ToggleWithEngine, StartStopAndRefusedRestartOnLoopback) {
    const auto ownedTraffic = TrafficState::Make();
    TrafficState& traffic = *ownedTraffic;
    ClearSenderStatus(traffic);
    test::TempDir dir;
    test::RecordingPrompt prompt;
    UdpSink sink;
    auto context = std::make_unique<ContextState>();
    ContextImage* image = &context->LiveContextImage;
    FillDefaultContext(*image, 0);
    CnxParameters& cnx = image->SenderCnx[0];
    CopyText(cnx.address, "127.0.0.1");
    cnx.port = sink.Port();
    cnx.protocol = kProtocolUdp;
    cnx.generator.generatorType = 1;
    cnx.generator.packetCount = 0; // endless
    cnx.generator.sizeFixed = 64;
    cnx.generator.delayFixed = 10000;
    image->udpEchoWait = 500; // keeps the stopped thread busy while the restart is tried
    ExportParameters& p = image->SenderExportParameters;
    CopyText(p.fileName, dir.file("udp.log"));
    p.maxSizeMB = 10;
    p.enabled = 1;
    p.defined = 1;
    p.connections[0] = 1;

    CnxRows& rows = context->rows;
    PageObserver observer;
    SenderControl control(traffic, observer, test::OwnRights());
    const MainSettings settings;
    EngineSendThreadLauncher launcher(control, *image, rows, context->usedUnit, settings);
    test::FakeSenderStatisticsServices services;
    SenderStatisticsState page(traffic, launcher, services, *context);
    observer.page = &page;

    ASSERT_EQ(page.ToggleCnx(0), kToggleOk);
    EXPECT_EQ(traffic.SenderStatus[0].running.Load(), 1);
    ASSERT_TRUE(sink.WaitForDatagram(5000));
    EXPECT_TRUE(page.ExportRunning());

    EXPECT_EQ(page.ToggleCnx(0), kToggleOk); // stop
    EXPECT_EQ(traffic.SenderStatus[0].running.Load(), 0);
    EXPECT_EQ(page.ToggleCnx(0), kToggleNoThread); // the stopped run is still waiting for echoes
    EXPECT_EQ(prompt.Count(), 1u);
    ASSERT_TRUE(control.WaitEnded(0, 30s));
    EXPECT_EQ(traffic.SenderStatus[0].state.Load(), kSenderIdle);

    ASSERT_EQ(page.ToggleCnx(0), kToggleOk);
    ASSERT_TRUE(sink.WaitForDatagram(5000));
    EXPECT_EQ(page.ToggleCnx(0), kToggleOk);
    ASSERT_TRUE(control.WaitEnded(0, 30s));
    control.Shutdown();
    observer.page = nullptr;

    const std::string text = test::ReadFile(dir.file("udp.log"));
    std::size_t starts = 0;
    std::size_t ends = 0;
    for (std::size_t at = 0; (at = text.find("Connection #01 (UDP) START", at)) != std::string::npos; ++at) {
        ++starts;
    }
    for (std::size_t at = 0; (at = text.find("Connection #01 (UDP) END", at)) != std::string::npos; ++at) {
        ++ends;
    }
    EXPECT_EQ(starts, 2u) << text;
    EXPECT_EQ(ends, 2u) << text;
}

} // namespace
} // namespace ondara

// A row edited on the page, started through the program's start toggle: its datagrams reach a
// receiver on loopback with what the page shows, and the row is locked while it runs.

#include "main_program/engine/cnx_status.h"
#include "main_program/engine/engine_hooks.h"
#include "main_program/main_window/main_job.h"
#include "tests/sender_page/fake_openers.h"
#include "tests/sender_page/page_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace ondara {
namespace {

using test::WaitUntil;

// A UDP socket on 127.0.0.1 and a free port.
class UdpSink final {
public:
    UdpSink() {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
        socklen_t length = sizeof local;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length);
        m_port = ntohs(local.sin_port);
    }
    ~UdpSink() { ::close(m_fd); }
    UdpSink(const UdpSink&) = delete;
    UdpSink& operator=(const UdpSink&) = delete;

    int Port() const { return m_port; }
    // Reads what has arrived, without waiting.
    void Drain() {
        pollfd p{m_fd, POLLIN, 0};
        while (::poll(&p, 1, 0) == 1) {
            char buffer[70000];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n < 0) {
                return;
            }
            sizes.push_back(static_cast<int>(n));
        }
    }
    std::vector<int> sizes;

private:
    int m_fd = -1;
    int m_port = 0;
};

class PageAndEngine : public test::PageFixture {
protected:
    PageAndEngine() { InstallEngineHooks(); }
};

TEST_F(PageAndEngine, ARowEditedOnThePageSendsWhatItShows) {
    UdpSink sink;
    test::OpenerCalls calls;
    // The unitary dialog's OK: five packets of 200 bytes without delay.
    calls.unitaryAnswer = [this](int cnx) {
        TrafficGeneratorParameters& g = Record(cnx).generator;
        g.generatorType = 1;
        g.packetCount = 5;
        g.sizeMode = 0;
        g.sizeFixed = 200;
        g.delayMode = 0;
        g.delayFixed = 0;
        g.rttHeader = 0;
        g.useBitRate = 0;
        g.usePacketRate = 0;
        return true;
    };
    test::InstallRecordingOpeners(&calls);
    auto job = std::make_unique<MainJob>();
    page = std::make_unique<CSenderParameters>(job.get(), nullptr);
    page->resize(page->sizeHint());
    page->show();
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    job->LoadRows(true);
    QApplication::processEvents();

    Type(Address(0), QStringLiteral("127.0.0.1"));
    Leave(Address(0));
    Type(Port(0), QString::number(sink.Port()));
    Leave(Port(0));
    Protocol(0)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(Protocol(0), Qt::Key_Down);
    QTest::mouseClick(Find<QPushButton>(QStringLiteral("parameters01")), Qt::LeftButton);
    ASSERT_EQ(calls.unitary, 1);
    EXPECT_EQ(Generator(0)->text(), QStringLiteral("Generator"));
    EXPECT_EQ(Record(0).protocol, kProtocolUdp);
    EXPECT_EQ(Record(0).port, sink.Port());
    ASSERT_TRUE(IsSenderCnxReady(0));

    // The statistics toggle checks the row again, starts its thread and locks the row.
    ASSERT_EQ(job->SenderStatistics().ToggleCnx(0), kToggleOk);
    QApplication::processEvents();
    EXPECT_FALSE(Address(0)->isEnabled());
    EXPECT_FALSE(Port(0)->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(QStringLiteral("parameters01"))->isEnabled());

    ASSERT_TRUE(WaitUntil([&] {
        sink.Drain();
        return sink.sizes.size() >= 5;
    }));
    EXPECT_EQ(sink.sizes, std::vector<int>(5, 200));
    // The thread's end gives the row back.
    ASSERT_TRUE(WaitUntil([&] { return SenderStatus[0].running.Load() == 0 && Address(0)->isEnabled(); }));
    EXPECT_TRUE(Port(0)->isEnabled());
    EXPECT_TRUE(Find<QPushButton>(QStringLiteral("parameters01"))->isEnabled());

    page.reset();
    job.reset();
    test::InstallRecordingOpeners(nullptr);
}

} // namespace
} // namespace ondara

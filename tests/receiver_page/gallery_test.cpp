// The receiver page rendered in realistic states into the build folder's gallery: idle with every
// working mode, receiving with counters and a running export, refused rows, a picked row, the
// header menus, and the Edit menu with the receiver titles.

#include "main_program/controls/gradient_progress.h"
#include "main_program/engine/cnx_counters.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/resources/strings.h"
#include "tests/receiver_page/receiver_page_fixture.h"
#include "tests/support/recording_prompt.h"
#include "tests/support/test_env.h"

#include <QMenuBar>
#include <QPainter>
#include <QToolTip>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace ondara {
namespace {

using test::SaveToGallery;
using test::Socket;
using test::WaitUntil;

// Global because the clock's function captures nothing and has to find the value by itself.
// Atomic, so the test can move it on even if the clock is read on another thread.
std::atomic<std::uint64_t> g_second{9000};

// Replaces the traffic clock's seconds with g_second for the life of the object, so that all
// traffic falls in a second the test chooses. It keeps a reference to the clock and must go before
// the TrafficState does.
struct FixedSeconds {
    explicit FixedSeconds(TrafficState& traffic) : clock(traffic.clock) {
        // The variable outlives each test, so it is set back to the start here.
        g_second = 9000;
        clock.SetSecondClock([] { return g_second.load(); });
        clock.SetSamplingPeriod(1);
    }
    ~FixedSeconds() { clock.SetSecondClock(nullptr); }
    TrafficClock& clock;
};

// A picture of the page with a pop-up drawn where it opened.
QImage WithPopup(const QImage& picture, QWidget* page, QWidget* popup) {
    const QPoint at = page->mapFromGlobal(popup->pos());
    const QImage popupPicture = popup->grab().toImage();
    QImage canvas(std::max(picture.width(), at.x() + popupPicture.width()),
                  std::max(picture.height(), at.y() + popupPicture.height()), picture.format());
    // A new QImage holds undefined pixels, and the area beside the page would otherwise stay that
    // way.
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    p.drawImage(0, 0, picture);
    p.drawImage(at, popupPicture);
    return canvas;
}

class Gallery : public test::ReceiverPageFixture {
protected:
    // Rows in every working mode and protocol, with addresses of every kind.
    void FillMixedRows() {
        // One address for each connection; the loop below indexes this table up to kCnxCount, so
        // the two must match in length.
        const char* addresses[] = {"ANY_ADDRESS",  "127.0.0.1",   "ANY_ADDRESS", "192.168.1.20",
                                   "ANY_ADDRESS",  "localhost",   "::1",         "ANY_ADDRESS",
                                   "no.such.host", "ANY_ADDRESS", "224.1.1.1",   "ANY_ADDRESS",
                                   "ANY_ADDRESS",  "10.0.0.255",  "ANY_ADDRESS", "ANY_ADDRESS"};
        for (int n = 0; n < kCnxCount; ++n) {
            CnxParameters& r = Record(n);
            CopyText(r.address, addresses[n]);
            r.port = 5000 + n;
            // Rows 1, 4, 7, 10 and 13 become TCP and the others UDP. The mode runs through 0 to 5
            // and starts again, so row 4 has mode 4 and row 10 too.
            r.protocol = n % 3 == 1 ? kProtocolTcp : kProtocolUdp;
            r.receiverMode = n % 6;
        }
        // Has to follow the loop, which gives row 9 UDP.
        Record(9).protocol = kProtocolSctp;
        CopyText(Record(1).destinationFile, "/home/user/Public/Corvane/Ondara V2/Ondara V2 Files/rx-02.bin");
    }
};

TEST_F(Gallery, IdlePageWithEveryWorkingMode) {
    FillMixedRows();
    Show();
    // Row 4 has mode 4, shown as Generator, and in that mode the browse button reads "Param."
    // instead.
    EXPECT_EQ(Mode(4)->currentText(), QStringLiteral("Generator"));
    EXPECT_EQ(Browse(4)->text(), QStringLiteral("Param."));
    // Row 9 is the SCTP one; its protocol box shows no selection.
    EXPECT_EQ(Protocol(9)->currentIndex(), -1);
    EXPECT_TRUE(page->StartButton()->isEnabled());
    SaveToGallery(Grab(), "receiver_page_idle");

    // The summary of a row as its interface button's tooltip shows it.
    QWidget* button = InterfaceButton(1);
    // Shown directly, so the test need not hover and wait for Qt's tooltip delay.
    QToolTip::showText(button->mapToGlobal(QPoint(button->width() / 2, button->height())), button->toolTip(),
                       button);
    QWidget* tip = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // QTipLabel is Qt's internal tooltip window. It has no public class, so it is found by
            // name among the top-level widgets, and only counts once visible.
            if (w->inherits("QTipLabel") && w->isVisible()) {
                tip = w;
            }
        }
        return tip != nullptr;
    }));
    SaveToGallery(WithPopup(Grab(), page.get(), tip), "receiver_page_interface_tooltip");
    QToolTip::hideText();

    // A picked row, and the pointer over a header.
    ClickPageAt(Label(1));
    QLineEdit* port = Header(HeaderMenu::Port);
    QTest::mouseMove(port, QPoint(5, port->height() / 2));
    // The arrow changes as a result of the mouse event, so the picture waits for it.
    ASSERT_TRUE(WaitUntil([&] { return page->HeaderArrow(HeaderMenu::Port)->State() == 1; }));
    SaveToGallery(Grab(), "receiver_page_picked_row");
}

// Sends known amounts of data within one frozen second, so the rates on the page can be worked out
// by hand. Row 0 absorbs 100 datagrams of 1000 bytes, row 1 echoes 40 of 500, and row 2 takes
// 64000 bytes over TCP.
TEST_F(Gallery, ReceivingWithCountersAndARunningExport) {
    test::RecordingPrompt prompt;
    test::TempDir dir;
    image.samplingPeriod = 1;
    int ports[4] = {test::FreePort(), test::FreePort(), test::FreePort(), test::FreePort()};
    const int modes[4] = {kReceiverAbsorber, kReceiverEchoer, kReceiverAbsorber, kReceiverGenerator};
    const int protocols[4] = {kProtocolUdp, kProtocolUdp, kProtocolTcp, kProtocolUdp};
    for (int n = 0; n < 4; ++n) {
        Record(n).port = ports[n];
        Record(n).protocol = protocols[n];
        Record(n).receiverMode = modes[n];
    }
    ExportParameters& e = image.ReceiverExportParameters;
    e.part = 1;
    e.defined = 1;
    e.enabled = 1;
    e.anyConnection = 1;
    e.anyStatistic = 1;
    e.connections[0] = e.connections[1] = 1;
    e.statistics[4] = 1;
    e.maxSizeMB = 10;
    CopyText(e.fileName, dir.file("rx.log"));
    Show();
    // In place before Start is clicked, so that everything received counts towards second 9000.
    FixedSeconds seconds(job->Traffic());
    Click(page->StartButton());

    Socket udp(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const std::vector<char> big(1000, 'a');
    const std::vector<char> small(500, 'b');
    for (int i = 0; i < 100; ++i) {
        const sockaddr_in to = test::Loopback(ports[0]);
        ::sendto(udp.Fd(), big.data(), big.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (i < 40) {
            const sockaddr_in echo = test::Loopback(ports[1]);
            ::sendto(udp.Fd(), small.data(), small.size(), 0, reinterpret_cast<const sockaddr*>(&echo),
                     sizeof echo);
        }
        // A few at a time, so the receive buffers never drop one.
        if (i % 10 == 9) {
            // Runs after every tenth datagram. At i = 9 it waits for 10 received and 10 echoed;
            // from i = 39 on the echoes stay at 40, because no more are sent to row 1.
            ASSERT_TRUE(WaitUntil([&] {
                return Status(0).packetsReceived.Load() == static_cast<std::uint64_t>(i + 1) &&
                       Status(1).packetsSent.Load() == static_cast<std::uint64_t>(std::min(i + 1, 40));
            }));
        }
    }
    Socket tcp = test::ConnectTcp(ports[2]);
    ASSERT_TRUE(tcp.Valid());
    const std::vector<char> stream(64000, 'c');
    // MSG_NOSIGNAL turns a closed connection into a failed send instead of a signal that would end
    // the test program.
    ASSERT_EQ(::send(tcp.Fd(), stream.data(), stream.size(), MSG_NOSIGNAL), 64000);
    // Everything has to be counted before the second changes, or the rest would fall into the next
    // one and the rates below would be too low.
    ASSERT_TRUE(WaitUntil([&] {
        return Status(0).packetsReceived.Load() == 100 && Status(1).packetsSent.Load() == 40 &&
               Status(2).bytesReceived.Load() == 64000;
    })) << Status(0).packetsReceived.Load()
        << " " << Status(1).packetsSent.Load() << " " << Status(2).bytesReceived.Load();
    // Moves on to the next second, so that 9000 is complete and its rates can be shown.
    g_second = 9001;
    job->Tick(0);
    job->Tick(1000);
    job->Tick(2000);
    ASSERT_TRUE(WaitUntil(
        [&] { return ListRow(0).showsValues && ListRow(1).showsValues && ListRow(2).showsValues; }));
    ASSERT_TRUE(
        WaitUntil([&] { return page->ExportStatusText()->text() == QStringLiteral("Export is running"); }));
    // 100 * 1000 bytes * 8 = 800000 bits in one second. For row 1 it is 40 * 500 * 8 = 160000, and
    // the same again for what it echoes back.
    EXPECT_EQ(ListRow(0).cells[0], "800 kb/s");
    EXPECT_EQ(ListRow(1).cells[0], "160 kb/s");
    EXPECT_EQ(ListRow(1).cells[2], "160 kb/s");
    // The activity bar moves on its own; caught part way along.
    ASSERT_TRUE(page->ActivityBar()->isVisible());
    page->ActivityBar()->SetPos(60);
    SaveToGallery(Grab(), "receiver_page_receiving");
    Click(page->StopButton());
}

TEST_F(Gallery, RefusedRowsShowTheirProblems) {
    int heldPort = 0;
    // Keeps the port occupied for as long as the object lives, so it has to stay in scope until
    // the rows have been checked.
    Socket holder = test::BoundSocket(SOCK_STREAM, &heldPort);
    // Used by rows 0 and 1, both over UDP. Row 0 gets the port and row 1 is the one refused.
    const int shared = test::FreePort();
    struct Row {
        const char* address;
        int port;
        std::int32_t protocol;
        std::int32_t mode;
    };
    const Row setup[] = {
        {"ANY_ADDRESS", shared, kProtocolUdp, kReceiverAbsorber},
        {"ANY_ADDRESS", shared, kProtocolUdp, kReceiverEchoer},                   // port already used
        {"ANY_ADDRESS", heldPort, kProtocolTcp, kReceiverAbsorber},               // held by another socket
        {"ANY_ADDRESS", image.fileTransferPort, kProtocolTcp, kReceiverAbsorber}, // downloads
        {"10.1.2.255", test::FreePort(), kProtocolUdp, kReceiverAbsorber},        // broadcast
        {"ANY_ADDRESS", test::FreePort(), kProtocolUdp, kReceiverAbsorberFile},   // no file name
        {"no.such.host", test::FreePort(), kProtocolUdp, kReceiverAbsorber},      // unresolved
    };
    for (int n = 0; n < 7; ++n) {
        CopyText(Record(n).address, setup[n].address);
        Record(n).port = setup[n].port;
        Record(n).protocol = setup[n].protocol;
        Record(n).receiverMode = setup[n].mode;
    }
    Record(7).port = 0;
    Record(7).portInvalid = 1;
    Record(7).receiverMode = kReceiverAbsorber;
    // A port below 1024 that a run without the right may not have (where the machine refuses it).
    constexpr int kLowPort = 1002;
    CopyText(Record(8).address, "ANY_ADDRESS");
    Record(8).port = kLowPort;
    Record(8).protocol = kProtocolUdp;
    Record(8).receiverMode = kReceiverAbsorber;
    // Set before the page is shown and the start is clicked, so that the low port cannot be had by
    // asking for rights.
    rights = &test::NeverGivenRights();
    Show();
    bool refused = false;
    {
        const test::NetworkRightsDropped dropped;
        // Tried while the rights are dropped, under the same conditions as the start. Some
        // machines allow low ports to everyone, and row 8 is then not expected to fail.
        refused = test::LowPortRefused(kLowPort);
        Click(page->StartButton());
    }
    ASSERT_TRUE(WaitUntil([&] { return ListRow(2).text == "Problem: the requested port is already used."; }));
    // Indexed by row. Row 0 listens normally and has no problem text, so its entry is null and the
    // loop starts at 1.
    const char* texts[] = {nullptr,
                           "Problem: the requested port is already used.",
                           "Problem: the requested port is already used.",
                           "Problem: this port is already used by File Downloading.",
                           "Problem: invalid Source IP Address or Host Name.",
                           "Problem: the filename is missing.",
                           "Problem: invalid Source IP Address or Host Name.",
                           "Problem: the port number is invalid."};
    for (int n = 1; n < 8; ++n) {
        EXPECT_EQ(ListRow(n).text, texts[n]) << n;
    }
    if (refused) {
        ASSERT_TRUE(WaitUntil([&] {
            return ListRow(8).text == "Problem: this port needs ElevateOndaraV2 or file capabilities.";
        }));
    }
    // Row 9 was given no settings by this test and stands for a connection that is disabled.
    EXPECT_EQ(ListRow(9).text, "Connection has been disabled.");
    SaveToGallery(Grab(), "receiver_page_refused_rows");
    Click(page->StopButton());
}

TEST_F(Gallery, HeaderMenusAndTheEditMenuWithTheReceiverTitles) {
    FillMixedRows();
    Show();
    // Indexed by the value of HeaderMenu, so the names must stay in the order of its enumerators.
    const char* names[] = {"receiver_page_menu_addresses", "receiver_page_menu_port",
                           "receiver_page_menu_protocol"};
    for (HeaderMenu menu : {HeaderMenu::Addresses, HeaderMenu::Port, HeaderMenu::Protocol}) {
        QLineEdit* header = Header(menu);
        QTest::mouseMove(header);
        QTest::mouseClick(header, Qt::LeftButton, Qt::NoModifier, QPoint(10, header->height() / 2));
        ASSERT_TRUE(WaitUntil([&] { return page->OpenMenu() != nullptr; }));
        QMenu* open = page->OpenMenu();
        SaveToGallery(WithPopup(Grab(), page.get(), open), names[static_cast<int>(menu)]);
        open->close();
        // The open menu took the focus. The page is made active again before the next header is
        // clicked.
        page->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    }

    // The Edit menu as the main window shows it on the receiver tab.
    QWidget window;
    auto* bar = new QMenuBar(&window);
    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    // Follows the order of the Edit menu, which differs from the headers: Port, Protocol, then
    // Addresses, as the checks on the titles show.
    for (HeaderMenu popup : kReceiverEditMenuOrder) {
        QMenu* sub = edit->addMenu(QString::fromStdString(EditMenuTitle(popup, true)));
        // An empty entry stands for a separator.
        for (const std::optional<EditCommand>& item : HeaderMenuItems(popup)) {
            if (item) {
                sub->addAction(QLatin1String(EditCommandText(*item)));
            } else {
                sub->addSeparator();
            }
        }
    }
    window.resize(420, 30);
    window.show();
    // popup() returns at once, where exec() would block the test until the menu closed.
    edit->popup(window.mapToGlobal(QPoint(0, bar->height())));
    ASSERT_TRUE(WaitUntil([&] { return edit->isVisible(); }));
    const QList<QAction*> popups = edit->actions();
    ASSERT_EQ(popups.size(), 3);
    EXPECT_EQ(popups[0]->text(), QStringLiteral("Listening To: Port"));
    EXPECT_EQ(popups[1]->text(), QStringLiteral("Listening To: Protocol"));
    EXPECT_EQ(popups[2]->text(), QStringLiteral("Coming From: Remote IP Address or Host Name"));
    QMenu* first = popups[0]->menu();
    // Opened by hand at the top right corner of its entry, where a submenu would appear.
    first->popup(edit->mapToGlobal(edit->actionGeometry(popups[0]).topRight()));
    ASSERT_TRUE(WaitUntil([&] { return first->isVisible(); }));
    const QImage editPicture = edit->grab().toImage();
    const QImage firstPicture = first->grab().toImage();
    // Both menus side by side with a gap of 4 pixels: widths of 200 and 150 give a canvas of 354.
    QImage canvas(editPicture.width() + firstPicture.width() + 4,
                  std::max(editPicture.height(), firstPicture.height()), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    p.drawImage(0, 0, editPicture);
    p.drawImage(editPicture.width() + 4, 0, firstPicture);
    // The painter is still in scope, so it is ended explicitly to finish with the canvas before it
    // is saved.
    p.end();
    SaveToGallery(canvas, "receiver_edit_menu");
    first->close();
    edit->close();
}

} // namespace
} // namespace ondara

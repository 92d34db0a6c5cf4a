// Remote commands over the real automation wire change rows, columns and whole parts of the
// context; afterwards every page of the program in this process shows what the program uses.

#include "automation_interface/automation_proxy.h"
#include "common/text_field.h"
#include "common/widgets/my_edit.h"
#include "main_program/controls/colour_combo_box.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/main_window/ondara_dlg.h"
#include "main_program/pages/page_widgets.h"
#include "main_program/pages/receiver_page.h"
#include "main_program/pages/receiver_row_widgets.h"
#include "main_program/pages/sender_parameters_page.h"
#include "main_program/pages/sender_row_widgets.h"
#include "main_program/remote/rpc_server_thread.h"
#include "main_program/statistics/statistic_columns.h"
#include "main_program/statistics/widgets/scenario_pages.h"
#include "main_program/statistics/widgets/sender_statistics_page.h"
#include "main_program/statistics/widgets/statistics_lists.h"
#include "tests/main_window/program_fixture.h"
#include "tests/support/test_net.h"

#include <QApplication>
#include <QLabel>

#include <arpa/inet.h>
#include <cstring>
#include <future>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace ondara::mwtest {
namespace {

using namespace std::chrono_literals;

// An IPv4 address of one of this machine's cards (the loopback is not offered as an interface).
std::string CardAddress() {
    // An empty result stands for both a failed query and a machine without such a card; the caller
    // skips its test on it.
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return {};
    }
    std::string found;
    for (const ifaddrs* a = list; a != nullptr && found.empty(); a = a->ifa_next) {
        // An entry may carry no address, so the null check has to come before the family is read.
        // The flags leave out the loopback and cards that are down.
        if (a->ifa_addr != nullptr && a->ifa_addr->sa_family == AF_INET &&
            (a->ifa_flags & IFF_LOOPBACK) == 0 && (a->ifa_flags & IFF_UP) != 0) {
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr, text,
                        sizeof text);
            found = text;
        }
    }
    ::freeifaddrs(list);
    return found;
}

// Writes the name with its terminating zero into a protocol field given by its offset, so one
// helper serves parameter structs of different types: "UDP" writes four bytes. The length is not
// checked here; the field must have room for the name and its zero.
void PutProtocol(void* arm, std::size_t protocolOffset, const char* name) {
    std::memcpy(static_cast<char*>(arm) + protocolOffset, name, std::strlen(name) + 1);
}

class RemotePages : public ProgramTest {
protected:
    // The call runs on a second thread while Eventually keeps this thread's event loop going,
    // because the program that answers it lives in this same process and may need the GUI thread.
    // `f` must not touch widgets. The 60 s bound lies above the proxy's 30 s timeout, so a call
    // that gets no answer should end by itself first. Past the bound the expectation fails, yet
    // get() still waits for `f`, which is why the lambdas may capture the caller's locals by
    // reference.
    template <typename F> auto OffThread(F f) {
        auto future = std::async(std::launch::async, f);
        EXPECT_TRUE(Eventually([&] { return future.wait_for(0s) == std::future_status::ready; }, 60000));
        return future.get();
    }

    // A program in scenario mode with the rows of `image`, as the automation tool leaves it.
    void StartInScenario(const ContextImage& image) {
        // Starting mode 1, with the saved image named as the last session's context, which is how
        // its rows reach the program.
        WriteProfile({1, SaveContext(image)});
        Start({"-FROMAUTOMATION"});
        ASSERT_TRUE(Eventually([this] { return program->Rpc().Serving(); })) << "RPC port " << rpcPort;
        platform::rpc::RpcBindingOptions options;
        options.timeout = 30s;
        proxy = std::make_unique<AutomationProxy>("127.0.0.1", static_cast<std::uint16_t>(rpcPort), options);
        ASSERT_EQ(OffThread([&] { return proxy->PrepareODV2ForExecution(1, 0).value; }), 0);
    }

    // One command on the wire from another thread, while this one keeps the GUI running.
    std::int32_t Run(bool senderPart, const CommandMessage& message) {
        // A call that fails on the wire gives -100, so it cannot pass for the 0 the tests expect
        // of a successful command. The CommandResult is not handed on.
        return OffThread([&] {
            CommandResult result{};
            const AutomationCall call = senderPart ? proxy->ExecuteSenderCommand(message, result)
                                                   : proxy->ExecuteReceiverCommand(message, result);
            return call.Ok() ? call.value : -100;
        });
    }

    // Whatever the GUI thread still has queued for the pages is drawn first.
    void Settle() {
        // Handling one event can post another, so a few rounds are run instead of one.
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
        }
    }

    const SenderRowWidgets& SenderRow(int n) { return Window().SenderParametersPage()->RowWidgets(n); }
    const ReceiverRowWidgets& ReceiverRow(int n) {
        return static_cast<CReceiver*>(Window().Page(MainPage::Receiver))->RowWidgets(n);
    }

    std::unique_ptr<AutomationProxy> proxy;
};

TEST_F(RemotePages, SetAndStartShowsTheNewDestinationOnEveryPage) {
    // The datagrams go to the program's own receiver.
    const int sinkPort = test::FreePort();
    auto image = QuietContext();
    UdpReceiverRow(*image, 0, sinkPort);
    // The row begins with a port of its own, another protocol and a file as its source, so each of
    // these must change before the later checks can match.
    UdpSenderRow(*image, 0, test::FreePort());
    image->SenderCnx[0].protocol = kProtocolTcp;
    image->SenderCnx[0].generator.generatorType = 2; // a file as the source, until the command
    StartInScenario(*image);
    ASSERT_EQ(SenderRow(0).Protocol()->currentIndex(), kProtocolTcp);
    ASSERT_EQ(SenderRow(0).Generator()->text(), "File");
    CommandMessage receive{};
    receive.code = kReceiverStart;
    ASSERT_EQ(Run(false, receive), 0);

    CommandMessage m{};
    m.code = kSenderSetAndStart;
    StartCnxParams& p = m.params.startCnx;
    p.cnxFlags[0] = 1;
    CopyText(p.host, "127.0.0.1");
    p.port = sinkPort;
    PutProtocol(&p, offsetof(StartCnxParams, protocol), "UDP");
    // 100 KB in packets of 100 bytes is about a thousand packets, with a delay between them, so
    // the sending goes on for a while after its first bytes are counted.
    p.volume = 100;
    CopyText(p.unit, "KB");
    p.packetSize = 100;
    p.interPacketDelay = 5;
    p.dscp = -1;
    ASSERT_EQ(Run(true, m), 0);
    const QString port = QString::number(sinkPort);
    ASSERT_TRUE(Eventually([&] { return Traffic().SenderStatus[0].bytesSent.Load() > 0; }));
    Settle();

    // While it runs and after it ended, every page names the port the datagrams go to.
    auto everyPageShowsIt = [&] {
        // These are expectations and not assertions, so one stale page does not hide the others.
        // The sender page, the statistics list and the scenario page show the row in widgets of
        // their own, so each has to be read separately.
        EXPECT_EQ(SenderRow(0).Port()->text(), port);
        EXPECT_EQ(SenderRow(0).Protocol()->currentIndex(), kProtocolUdp);
        EXPECT_EQ(SenderRow(0).Generator()->text(), "Generator");
        EXPECT_EQ(Window().SenderStatisticsPage()->DestinationList()->RowView(0).address, "127.0.0.1");
        EXPECT_EQ(Window().SenderStatisticsPage()->DestinationList()->RowView(0).port, port.toStdString());
        EXPECT_EQ(Window().ScenarioSenderPage()->PortField(0)->text(), port);
        EXPECT_EQ(Window().ScenarioSenderPage()->ProtocolField(0)->text(), "UDP");
    };
    everyPageShowsIt();
    CommandMessage stop{};
    stop.code = kSenderStopAll;
    Run(true, stop);
    // Waits for the connection to have ended, whether by the command or by reaching its volume, so
    // the second round of checks sees the stopped state.
    ASSERT_TRUE(Eventually([this] { return Traffic().SenderStatus[0].running.Load() == 0; }));
    Settle();
    everyPageShowsIt();
    // The page's fields hold what the record holds: editing elsewhere loses nothing.
    EXPECT_EQ(Live().SenderCnx[0].port, sinkPort);
    EXPECT_EQ(Live().SenderCnx[0].portInvalid, 0);
}

TEST_F(RemotePages, SetConnectionsShowsTheReceiverRowOnBothPages) {
    auto image = QuietContext();
    // UDP and absorber at first, so the TCP and echoer expected below have to come from the
    // command.
    UdpReceiverRow(*image, 2, test::FreePort());
    StartInScenario(*image);
    const int port = test::FreePort();

    CommandMessage m{};
    m.code = kReceiverSetCnx;
    SetCnxParams& p = m.params.setCnx;
    p.cnxFlags[2] = 1;
    CopyText(p.peer, "127.0.0.1");
    p.port = port;
    PutProtocol(&p, offsetof(SetCnxParams, protocol), "TCP");
    p.mode = kReceiverEchoer;
    p.interPacketDelay = -1;
    ASSERT_EQ(Run(false, m), 0);
    Settle();

    EXPECT_EQ(ReceiverRow(2).Port()->text(), QString::number(port));
    // The receiver's protocol box is compared with the kRow constants, not with the kProtocol
    // values that the sender's box is compared with.
    EXPECT_EQ(ReceiverRow(2).Protocol()->currentIndex(), kRowTcp);
    EXPECT_EQ(ReceiverRow(2).Mode()->currentIndex(), kReceiverEchoer);
    EXPECT_EQ(Window().ScenarioReceiverPage()->AddressField(2)->text(), "127.0.0.1");
    EXPECT_EQ(Window().ScenarioReceiverPage()->PortField(2)->text(), QString::number(port));
    EXPECT_EQ(Window().ScenarioReceiverPage()->ProtocolField(2)->text(), "TCP");
}

TEST_F(RemotePages, LoadContextShowsTheLoadedRowsOfItsPart) {
    auto image = QuietContext();
    StartInScenario(*image);
    const int senderPort = test::FreePort();
    const int receiverPort = test::FreePort();
    auto loaded = QuietContext();
    UdpSenderRow(*loaded, 1, senderPort);
    UdpReceiverRow(*loaded, 1, receiverPort);
    const std::string path = SaveContext(*loaded, "loaded.ctx");

    // Both commands load the same file, which has row 1 set on both sides. The checks come after
    // the second load, so they also show that loading the receiver part leaves the sender's loaded
    // row in place.
    for (const bool senderPart : {true, false}) {
        CommandMessage m{};
        m.code = senderPart ? kSenderLoadContext : kReceiverLoadContext;
        CopyText(m.params.loadContext.path, path);
        ASSERT_EQ(Run(senderPart, m), 0) << senderPart;
    }
    Settle();

    EXPECT_EQ(SenderRow(1).Port()->text(), QString::number(senderPort));
    EXPECT_EQ(SenderRow(1).Protocol()->currentIndex(), kProtocolUdp);
    EXPECT_EQ(Window().SenderStatisticsPage()->DestinationList()->RowView(1).port,
              std::to_string(senderPort));
    EXPECT_EQ(Window().ScenarioSenderPage()->PortField(1)->text(), QString::number(senderPort));
    EXPECT_EQ(ReceiverRow(1).Port()->text(), QString::number(receiverPort));
    EXPECT_EQ(ReceiverRow(1).Protocol()->currentIndex(), kRowUdp);
    EXPECT_EQ(Window().ScenarioReceiverPage()->PortField(1)->text(), QString::number(receiverPort));
}

TEST_F(RemotePages, SelectInterfaceShowsTheChosenInterfaceOnTheRows) {
    const std::string card = CardAddress();
    if (card.empty()) {
        GTEST_SKIP() << "no card with an IPv4 address";
    }
    auto image = QuietContext();
    UdpSenderRow(*image, 0, test::FreePort());
    UdpReceiverRow(*image, 0, test::FreePort());
    StartInScenario(*image);

    for (const bool senderPart : {true, false}) {
        CommandMessage m{};
        m.code = senderPart ? kSenderSelectInterface : kReceiverSelectInterface;
        m.params.selectInterface.cnxFlags[0] = 1;
        CopyText(m.params.selectInterface.ipVersion, "IPv4");
        CopyText(m.params.selectInterface.address, card);
        ASSERT_EQ(Run(senderPart, m), 0) << senderPart;
    }
    Settle();

    // The expected text is taken from the live record, because the program words the interface
    // itself; the test knows only the address it must contain.
    const QString senderInterface = QString::fromStdString(TextString(Live().SenderCnx[0].interfaceText));
    const QString receiverInterface = QString::fromStdString(TextString(Live().ReceiverCnx[0].interfaceText));
    // Asserted first, since an empty text would count as contained in any tool tip.
    ASSERT_TRUE(senderInterface.contains(QString::fromStdString(card))) << senderInterface.toStdString();
    EXPECT_TRUE(SenderRow(0).Interface()->toolTip().contains(senderInterface))
        << SenderRow(0).Interface()->toolTip().toStdString();
    EXPECT_TRUE(ReceiverRow(0).Interface()->toolTip().contains(receiverInterface))
        << ReceiverRow(0).Interface()->toolTip().toStdString();
}

TEST_F(RemotePages, SelectColumnsRetitlesTheListsOfItsPart) {
    auto image = QuietContext();
    StartInScenario(*image);

    struct Case {
        bool senderPart;
        std::int32_t code;
        int shown;
    };
    for (const Case& c : {Case{true, kSenderSelectColumns, kSenderShownColumns},
                          Case{false, kReceiverSelectColumns, kReceiverShownColumns}}) {
        CommandMessage m{};
        m.code = c.code;
        // The shown columns in reverse order of their statistics, the last one empty.
        for (int k = 0; k < 7; ++k) {
            // Columns before the last shown one get 12, 11, 10 and so on, and that one gets -1.
            // With five shown, for example, the seven entries would be 12, 11, 10, 9, -1, 7, 6.
            m.params.selectColumns.columns[k] = k == c.shown - 1 ? -1 : 12 - k;
        }
        ASSERT_EQ(Run(c.senderPart, m), 0) << c.senderPart;
        Settle();
        // The second argument is true for the receiver's part. The expected titles come from the
        // live context, so the loop below proves that the pages agree with it, not that the
        // command took effect.
        const auto titles = ShownColumnTitles(Live(), !c.senderPart);
        for (int k = 0; k < c.shown; ++k) {
            const QString expected = QString::fromStdString(titles[static_cast<std::size_t>(k)]);
            if (c.senderPart) {
                EXPECT_EQ(Window().SenderStatisticsPage()->ColumnTitle(k)->text(), expected) << k;
                EXPECT_EQ(Window().ScenarioSenderPage()->ColumnTitle(k)->text(), expected) << k;
            } else {
                EXPECT_EQ(Window().ScenarioReceiverPage()->ColumnTitle(k)->text(), expected) << k;
            }
        }
        // These two tie the titles to the command: a statistic in the first column and none in the
        // last shown one.
        EXPECT_FALSE(titles[0].empty());
        EXPECT_TRUE(titles[static_cast<std::size_t>(c.shown - 1)].empty());
    }
}

} // namespace
} // namespace ondara::mwtest

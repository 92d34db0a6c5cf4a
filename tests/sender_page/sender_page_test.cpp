// The page through real key and mouse events: destinations, ports, protocols, the header menus,
// the drag-copy, the interface dialog, the mode radios and the row buttons.

#include "main_program/pages/config_cnx_dialog.h"
#include "main_program/resources/strings.h"
#include "tests/sender_page/page_fixture.h"
#include "tests/support/header_menus.h"
#include "tests/support/test_env.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QFileDialog>

#include <gtest/gtest.h>

namespace ondara {
namespace {

using test::FakeInterfaces;
using test::OnNextModal;
using test::PageFixture;
using test::WaitUntil;

// Reads the Active colour group explicitly, so the answer does not change when the page's window
// loses activation or the field is disabled.
QColor TextColour(const QWidget* w) {
    return w->palette().color(QPalette::Active, QPalette::Text);
}

// Adds the menu and list gestures to the fixture. A header menu takes two calls in order:
// OpenHeaderMenu opens it, then ChooseFromOpenMenu picks from whatever menu the page has open.
class SenderPage : public PageFixture {
protected:
    void ChooseFromOpenMenu(EditCommand command) { test::ChooseFromOpenMenuOf(page.get(), command); }
    void OpenHeaderMenu(HeaderMenu header) { test::OpenHeaderMenuOf(Header(header)); }
    // The index is the position in the protocol list: the tests below rely on 1 being UDP and 2
    // being ICMP.
    void SelectProtocol(int n, int index) { test::ChooseItem(Protocol(n), index); }
};

// Each step uses a row of its own, so a colour, tooltip or flag left by one destination cannot
// pass for the result of the next. Apart from the Enter step at the end, the check runs when the
// focus leaves the field.
TEST_F(SenderPage, TypingADestinationAndLeavingTheFieldChecksIt) {
    Show();
    Type(Address(0), QStringLiteral("127.0.0.1"));
    Leave(Address(0));
    EXPECT_EQ(TextOf(Record(0).address), "127.0.0.1");
    // The row's own summary, compared to the letter, including the space before the second-last
    // line break. The adjacent literals join into one string, so the last line ends in "(IPv4 and
    // IPv6 available)".
    const std::string summary =
        "Connection #01\nIP Address or Host Name: 127.0.0.1\nIP Address after resolution: 127.0.0.1 (IPv4)\n"
        "IP Version: IPv4 automatically selected \nSelected Interface: Interface chosen by the system (IPv4 "
        "and "
        "IPv6 available)";
    // The tooltip is string 213 formatted with the row's one-based number, followed directly by
    // the summary: index 0 gives number 1 and "Connection #01".
    EXPECT_EQ(InterfaceButton(0)->toolTip().toStdString(), FormatText(LoadString(213), 1) + summary);
    EXPECT_EQ(TextColour(Address(0)), QColor(Qt::black));

    Type(Address(1), QStringLiteral("no.such.host"));
    Leave(Address(1));
    EXPECT_EQ(TextColour(Address(1)), QColor(Qt::red));
    EXPECT_NE(InterfaceButton(1)->toolTip().indexOf(QStringLiteral("Invalid IP Address or Host Name")), -1);
    // Editing the text takes the red away at once.
    Type(Address(1), QStringLiteral("no.such.hos"));
    EXPECT_EQ(TextColour(Address(1)), QColor(Qt::black));
    Leave(Address(1));

    // An emptied field is no error: the placeholder NO_ADDRESS goes into both the field and the
    // record, and the text stays black.
    Type(Address(2), QString());
    Leave(Address(2));
    EXPECT_EQ(Address(2)->text(), QStringLiteral("NO_ADDRESS"));
    EXPECT_EQ(TextOf(Record(2).address), "NO_ADDRESS");
    EXPECT_EQ(TextColour(Address(2)), QColor(Qt::black));

    Type(Address(3), QStringLiteral("239.255.255.255"));
    Leave(Address(3));
    EXPECT_EQ(Record(3).multicastDestination, 1);
    EXPECT_EQ(Record(3).broadcastDestination, 1);
    Type(Address(4), QStringLiteral("10.255.255.255"));
    Leave(Address(4));
    EXPECT_EQ(Record(4).multicastDestination, 0);
    EXPECT_EQ(Record(4).broadcastDestination, 1);

    // Enter checks at once (forced): a usable destination sends the focus to the main Start button.
    Type(Address(5), QStringLiteral("127.0.0.5"));
    // No Leave() follows, so the record can only have been filled by the key press itself.
    QTest::keyClick(Address(5), Qt::Key_Return);
    EXPECT_EQ(TextOf(Record(5).address), "127.0.0.5");
    EXPECT_EQ(host.mainStartFocus, 1);
}

TEST_F(SenderPage, PortEditsAndTheProtocolList) {
    Show();
    Type(Port(0), QStringLiteral("70000")); // five digits at most: "70000" is typed whole
    Leave(Port(0));
    // 70000 passes the five-digit limit but exceeds 65535, the highest port. The record keeps the
    // number as typed and marks it through portInvalid, so its port field must hold more than 16
    // bits.
    EXPECT_EQ(Record(0).port, 70000);
    EXPECT_EQ(Record(0).portInvalid, 1);
    Type(Port(0), QStringLiteral("5x0y0z0"));
    EXPECT_EQ(Port(0)->text(), QStringLiteral("5000")); // digits only
    Leave(Port(0));
    EXPECT_EQ(Record(0).port, 5000);
    // A valid port has to clear the mark left by the earlier one, otherwise the row would stay
    // invalid after being corrected.
    EXPECT_EQ(Record(0).portInvalid, 0);

    // ICMP has no ports, so the row's port field is disabled and its generator reads "Ping". One
    // such row is enough to disable the automatic mode radio, which serves the whole page; going
    // back to UDP must undo all three.
    SelectProtocol(2, 2);
    EXPECT_EQ(Record(2).protocol, kProtocolIcmp);
    EXPECT_EQ(Generator(2)->text(), QStringLiteral("Ping"));
    EXPECT_FALSE(Port(2)->isEnabled());
    EXPECT_FALSE(page->findChild<QRadioButton*>(QStringLiteral("automaticMode"))->isEnabled());
    SelectProtocol(2, 1);
    EXPECT_EQ(Record(2).protocol, kProtocolUdp);
    EXPECT_TRUE(Port(2)->isEnabled());
    EXPECT_EQ(Generator(2)->text(), QStringLiteral("Generator"));
    EXPECT_TRUE(page->findChild<QRadioButton*>(QStringLiteral("automaticMode"))->isEnabled());
}

TEST_F(SenderPage, PortMenuIncreasesAndDecreasesTheUdpPorts) {
    Show();
    Type(Port(0), QStringLiteral("5000"));
    Leave(Port(0));
    // The UDP rows are spread out with TCP rows between them, so the expected ports show whether a
    // command counts rows or only UDP rows.
    for (int n : {0, 3, 5}) {
        SelectProtocol(n, 1);
    }
    OpenHeaderMenu(HeaderMenu::Port);
    ChooseFromOpenMenu(EditCommand::IncreaseUdpPorts);
    // Row 0 is the starting value and keeps it. Increasing counts UDP rows only: row 3 is the next
    // one and gets 5001, row 5 the one after and gets 5002.
    EXPECT_EQ(Port(0)->text(), QStringLiteral("5000"));
    EXPECT_EQ(Port(3)->text(), QStringLiteral("5001"));
    EXPECT_EQ(Port(5)->text(), QStringLiteral("5002"));
    EXPECT_EQ(Port(1)->text(), QStringLiteral("2009")); // a TCP row
    OpenHeaderMenu(HeaderMenu::Port);
    ChooseFromOpenMenu(EditCommand::DecreaseUdpPorts);
    // Decreasing goes by distance in rows: row 3 gets 5000 - 3 = 4997 and row 5 gets 5000 - 5 =
    // 4995. The ports set by the increase play no part, as the values are worked out again from
    // row 0.
    EXPECT_EQ(Port(3)->text(), QStringLiteral("4997"));
    EXPECT_EQ(Port(5)->text(), QStringLiteral("4995"));
    EXPECT_EQ(Record(5).port, 4995);

    Type(Port(0), QStringLiteral("65530"));
    Leave(Port(0));
    OpenHeaderMenu(HeaderMenu::Port);
    ChooseFromOpenMenu(EditCommand::IncreaseAllPorts);
    // This command takes in the TCP rows too, one step per row. Row 5 reaches 65530 + 5 = 65535
    // exactly; row 15 would come to 65545 and is held at 65535.
    EXPECT_EQ(Port(1)->text(), QStringLiteral("65531"));
    EXPECT_EQ(Port(5)->text(), QStringLiteral("65535"));
    EXPECT_EQ(Port(15)->text(), QStringLiteral("65535"));
}

TEST_F(SenderPage, ProtocolMenuAndTheAddressMenuOfAnUnusableFirstRow) {
    Show();
    OpenHeaderMenu(HeaderMenu::Protocol);
    ChooseFromOpenMenu(EditCommand::SelectSctpForAll);
    for (int n = 0; n < kCnxCount; ++n) {
        // The list has no selection for SCTP, so it shows index -1 while the record still holds
        // the protocol. The interface button is disabled and loses its tooltip with it.
        EXPECT_EQ(Protocol(n)->currentIndex(), -1);
        EXPECT_FALSE(InterfaceButton(n)->isEnabled());
        EXPECT_TRUE(InterfaceButton(n)->toolTip().isEmpty());
        EXPECT_EQ(Record(n).protocol, kProtocolSctp);
    }
    OpenHeaderMenu(HeaderMenu::Protocol);
    ChooseFromOpenMenu(EditCommand::SelectUdpForAll);
    // Choosing a protocol the list can show must bring back both the selection and the interface
    // button, so the SCTP state is not final.
    EXPECT_EQ(Protocol(9)->currentText(), QStringLiteral("UDP"));
    EXPECT_TRUE(InterfaceButton(9)->isEnabled());

    // Row #01 does not resolve: its header opens no menu, the others still do.
    Type(Address(0), QStringLiteral("no.such.host"));
    Leave(Address(0));
    EXPECT_EQ(TextOf(Record(0).address), "no.such.host");
    EXPECT_FALSE(rows.senderFirstRowUsable.load());
    OpenHeaderMenu(HeaderMenu::Addresses);
    // Lets pending events run first; without this a menu that was merely late in opening would
    // look like one that is refused.
    QApplication::processEvents();
    EXPECT_EQ(page->OpenMenu(), nullptr);
    OpenHeaderMenu(HeaderMenu::Port);
    ASSERT_TRUE(WaitUntil([&] { return page->OpenMenu() != nullptr; }));
    // Closed here because the page must have no menu open when the Addresses menu is asked for
    // below.
    page->OpenMenu()->close();

    // A usable row #01 is copied to every row from the Addresses menu.
    Type(Address(0), QStringLiteral("127.0.0.1"));
    Leave(Address(0));
    OpenHeaderMenu(HeaderMenu::Addresses);
    ChooseFromOpenMenu(EditCommand::CopyAddressToAll);
    // Starts at 1 because row 0 is the source. The summary is made for each row instead of being
    // copied along: row 1 must say "Connection #02", not "Connection #01".
    for (int n = 1; n < kCnxCount; ++n) {
        EXPECT_EQ(Address(n)->text(), QStringLiteral("127.0.0.1"));
        EXPECT_NE(InterfaceButton(n)->toolTip().indexOf(QString::asprintf("Connection #%02d\n", n + 1)), -1);
    }
}

TEST_F(SenderPage, HoveringAHeaderLightsItAndItsArrow) {
    Show();
    QLineEdit* port = Header(HeaderMenu::Port);
    // The colour is polled, not read once, so the page may change it on a later event. White is
    // the lit state, and the dark blue (0, 0, 0x80) checked below is the resting one.
    QTest::mouseMove(port, QPoint(5, port->height() / 2));
    ASSERT_TRUE(WaitUntil([&] { return TextColour(port) == QColor(Qt::white); }));
    // The bottom left corner of the page lies away from the header, so the move counts as leaving
    // it.
    QTest::mouseMove(page.get(), QPoint(2, page->height() - 2));
    ASSERT_TRUE(WaitUntil([&] { return TextColour(port) == QColor(0, 0, 0x80); }));
}

// The copy takes two clicks, not a held button: the first on a row's label picks the source, the
// second on another label copies to that row. Labels are indexed from 0, so Label(1) is row 02 and
// Label(8) is row 09.
TEST_F(SenderPage, DragCopyFromRow02ToRow09) {
    Show();
    Type(Address(1), QStringLiteral("127.0.0.1"));
    Leave(Address(1));
    Type(Port(1), QStringLiteral("4000"));
    Leave(Port(1));
    SelectProtocol(1, 1);

    // The move is sent to the page at the label's position, not to the label, and the cursor is
    // then read from the page.
    QTest::mouseMove(page.get(), Label(1)->geometry().center());
    EXPECT_EQ(page->cursor().shape(), Qt::BitmapCursor);
    ClickPageAt(Label(1));
    // A picked label swaps its colours to white on dark blue. The fill must be on as well, since a
    // label does not paint its Window colour by itself.
    EXPECT_EQ(Label(1)->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(Label(1)->palette().color(QPalette::Window), QColor(0, 0, 0x80));
    EXPECT_TRUE(Label(1)->autoFillBackground());
    ClickPageAt(Label(8));
    EXPECT_EQ(Label(1)->palette().color(QPalette::WindowText), QColor(0, 0, 0x80));
    // Back on the page's own face.
    EXPECT_FALSE(Label(1)->autoFillBackground());

    EXPECT_EQ(Address(8)->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(Port(8)->text(), QStringLiteral("4000"));
    EXPECT_EQ(Protocol(8)->currentText(), QStringLiteral("UDP"));
    EXPECT_EQ(Record(8).port, 4000);
    EXPECT_EQ(Record(8).protocol, kProtocolUdp);
    const QString tooltip = InterfaceButton(8)->toolTip();
    // The tooltip has to be built anew for the target: it begins with string 213 formatted with 9,
    // and no trace of the source's "Connection #02" may remain.
    EXPECT_TRUE(tooltip.startsWith(QString::fromStdString(FormatText(LoadString(213), 9)) +
                                   QStringLiteral("Connection #09\n")))
        << tooltip.toStdString();
    EXPECT_EQ(tooltip.indexOf(QStringLiteral("Connection #02")), -1);

    // A second click on a picked label drops the pick.
    ClickPageAt(Label(1));
    ClickPageAt(Label(1));
    ClickPageAt(Label(10));
    EXPECT_EQ(Address(10)->text(), QStringLiteral("NO_ADDRESS"));
}

TEST_F(SenderPage, InterfaceDialogOkAndCancel) {
    FakeInterfaces interfaces;
    interfaces.Add("lo", 1, {test::Address4("127.0.0.1")}).loopback = true;
    interfaces.Add("eth0", 2, {test::Address4("192.168.10.5")});
    host.interfaceSource = &interfaces;
    Show();
    Type(Address(0), QStringLiteral("127.0.0.1"));
    Leave(Address(0));

    // Registered before the click that opens the dialog: the click does not return until the
    // dialog has closed, so its controls can only be worked from this handler. The ASSERT leaves
    // the handler alone, not the test.
    OnNextModal([](QWidget* modal) {
        auto* dialog = qobject_cast<CConfigCnx*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(),
                  QStringLiteral(
                      "Ondara V2 Vareveze - Source IP Address and IP Version selection for connection #01"));
        // The system it runs on is no Windows version.
        const QRegularExpression windows(QStringLiteral(R"(\b(Windows|XP|Vista)\b)"));
        for (const QLabel* label : dialog->findChildren<QLabel*>()) {
            EXPECT_FALSE(label->text().contains(windows)) << label->text().toStdString();
        }
        for (const QGroupBox* group : dialog->findChildren<QGroupBox*>()) {
            EXPECT_FALSE(group->title().contains(windows)) << group->title().toStdString();
        }
        QComboBox* list = dialog->InterfaceList();
        list->setFocus(Qt::TabFocusReason);
        // A key press selects as a user would, where setting the index from code would skip the
        // signals for user choices. One step down is expected to land on eth0, although lo was
        // added first.
        QTest::keyClick(list, Qt::Key_Down);
        EXPECT_EQ(dialog->SummaryText(1906), QStringLiteral("eth0 (IPv4 Address: 192.168.10.5)"));
        QTest::mouseClick(dialog->SourcePortCheck(), Qt::LeftButton);
        // Help must leave the dialog open, as OK is still clicked afterwards. The key it asked for
        // is checked once the dialog is gone.
        QTest::mouseClick(dialog->HelpButton(), Qt::LeftButton);
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    });
    QTest::mouseClick(InterfaceButton(0), Qt::LeftButton);
    EXPECT_EQ(TextOf(Record(0).interfaceText), "eth0 (IPv4 Address: 192.168.10.5)");
    EXPECT_EQ(Record(0).ipVersion, kIpVersion4);
    EXPECT_EQ(Record(0).useSourcePort, 1);
    // Only the box was ticked and no number typed, so 1024 is the source port the dialog supplies
    // by itself.
    EXPECT_EQ(Record(0).sourcePort, 1024);
    EXPECT_EQ(help.keys, std::vector<std::string>{"HELP-PARAMCNX-SENDER"});
    // The choice must also reach the binding as an address, not just as the text shown in the
    // list.
    EXPECT_EQ(rows.Binding(false, 0).ipv4Address, test::V4("192.168.10.5"));
    EXPECT_NE(InterfaceButton(0)->toolTip().indexOf(QStringLiteral("Selected Interface: eth0 (IPv4 Address: "
                                                                   "192.168.10.5)")),
              -1);

    // Changes both the interface and the check box before cancelling. The record must keep the
    // values from the first dialog, so edits may reach it only through OK.
    OnNextModal([](QWidget* modal) {
        auto* dialog = qobject_cast<CConfigCnx*>(modal);
        ASSERT_NE(dialog, nullptr);
        QComboBox* list = dialog->InterfaceList();
        list->setFocus(Qt::TabFocusReason);
        QTest::keyClick(list, Qt::Key_Up);
        QTest::mouseClick(dialog->SourcePortCheck(), Qt::LeftButton);
        QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
    });
    QTest::mouseClick(InterfaceButton(0), Qt::LeftButton);
    EXPECT_EQ(TextOf(Record(0).interfaceText), "eth0 (IPv4 Address: 192.168.10.5)");
    EXPECT_EQ(Record(0).useSourcePort, 1);
}

TEST_F(SenderPage, ModeRadiosSwitchTheRows) {
    Show();
    auto* automatic = page->findChild<QRadioButton*>(QStringLiteral("automaticMode"));
    auto* unitary = page->findChild<QRadioButton*>(QStringLiteral("unitaryMode"));
    auto* parameters = Find<QPushButton>(QStringLiteral("parameters01"));
    auto* onOff = Find<QComboBox>(QStringLiteral("onOff01"));
    auto* automaticParameters = Find<QPushButton>(QStringLiteral("automaticParameters"));
    // The page starts in unitary mode, where the row's own parameters button works and the on/off
    // list and the common parameters button do not. Automatic mode reverses all three.
    EXPECT_TRUE(parameters->isEnabled());
    EXPECT_FALSE(onOff->isEnabled());
    EXPECT_FALSE(automaticParameters->isEnabled());

    QTest::mouseClick(automatic, Qt::LeftButton);
    EXPECT_EQ(image.unitaryMode, 0);
    EXPECT_TRUE(automatic->isChecked());
    EXPECT_FALSE(unitary->isChecked());
    EXPECT_FALSE(parameters->isEnabled());
    EXPECT_TRUE(onOff->isEnabled());
    EXPECT_TRUE(automaticParameters->isEnabled());
    EXPECT_EQ(host.modeLabels, false);
    EXPECT_EQ(host.rowsRefreshes.back(), true);

    // Clicking the radio in force changes nothing.
    QTest::mouseClick(automatic, Qt::LeftButton);
    EXPECT_TRUE(automatic->isChecked());

    // The on/off list takes keys only in automatic mode, so this step has to come before the
    // switch back to unitary.
    onOff->setFocus(Qt::TabFocusReason);
    QTest::keyClick(onOff, Qt::Key_Down);
    EXPECT_EQ(Record(0).automaticParticipation, 1);

    QTest::mouseClick(unitary, Qt::LeftButton);
    EXPECT_EQ(image.unitaryMode, 1);
    EXPECT_TRUE(parameters->isEnabled());
    EXPECT_FALSE(onOff->isEnabled());
    EXPECT_EQ(host.modeLabels, true);
}

TEST_F(SenderPage, ParametersButtonsOpenTheParameterDialogs) {
    // Stands in for the dialog: it edits the record as a user would, and its return value plays OK
    // (true) or Cancel (false).
    openers.unitaryAnswer = [this](int cnx) {
        Record(cnx).generator.generatorType = 2;
        return true;
    };
    Show();
    QTest::mouseClick(Find<QPushButton>(QStringLiteral("parameters03")), Qt::LeftButton);
    ASSERT_EQ(openers.unitaryCalls.size(), 1u);
    // Control names count from 01 and the opener's index from 0, so "parameters03" must arrive as
    // 2.
    EXPECT_EQ(openers.unitaryCalls[0].cnx, 2);
    EXPECT_TRUE(openers.unitaryCalls[0].senderSide);
    EXPECT_EQ(Generator(2)->text(), QStringLiteral("File"));
    // Cancelled: the row stays as it is.
    openers.unitaryAnswer = [this](int cnx) {
        // The record is changed on purpose even though the answer is Cancel. The field still
        // reading "File" shows that the page redraws the row only after a true answer.
        Record(cnx).generator.generatorType = 0;
        return false;
    };
    QTest::mouseClick(Find<QPushButton>(QStringLiteral("parameters03")), Qt::LeftButton);
    EXPECT_EQ(Generator(2)->text(), QStringLiteral("File"));

    // The common parameters button is disabled in unitary mode, so the mode must be switched
    // before it can be clicked.
    QTest::mouseClick(page->findChild<QRadioButton*>(QStringLiteral("automaticMode")), Qt::LeftButton);
    QTest::mouseClick(Find<QPushButton>(QStringLiteral("automaticParameters")), Qt::LeftButton);
    EXPECT_EQ(openers.automaticCalls, 1);
}

TEST_F(SenderPage, BrowseChoosesTheReceivedDataFile) {
    Show();
    const std::string chosen = test::ProcessTempDir() + "/echoes.bin";
    OnNextModal([chosen](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(),
                  QStringLiteral("Ondara V2 Vareveze - Destination File name for connection #04"));
        // Typed into the name field: selectFile() leaves a focused field as it is.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(chosen));
        // Called by name because QFileDialog declares accept() protected, while the slot stays
        // reachable through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QTest::mouseClick(Find<QPushButton>(QStringLiteral("browse04")), Qt::LeftButton);
    // The number in the control names is one-based, so browse04 and saveFile04 belong to
    // Record(3).
    EXPECT_EQ(TextOf(Record(3).destinationFile), chosen);
    EXPECT_EQ(Find<QLineEdit>(QStringLiteral("saveFile04"))->text(), QString::fromStdString(chosen));
}

TEST_F(SenderPage, CallsFromOtherThreadsReachThePageOnItsThread) {
    Show();
    // Written straight to the record, behind the page's back: the list shows UDP only once the
    // worker's LoadRows() has run.
    Record(4).protocol = kProtocolUdp;
    std::thread worker([this] {
        page->EnableRow(4, false);
        EXPECT_TRUE(page->LoadRows());
    });
    // The worker waits for the load: the GUI thread keeps serving events meanwhile.
    ASSERT_TRUE(WaitUntil([&] { return Protocol(4)->currentIndex() == 1; }));
    worker.join();
    std::thread check([this] {
        rows.UpdateSender(6, [](SenderRow& r) { r.addressText = "127.0.0.7"; });
        page->CheckDestination(6, true);
    });
    // Here the join comes first, with no events being served. CheckDestination() must therefore
    // only queue its work and return; if it waited like LoadRows(), this line would hang. The
    // field is filled when the next wait serves events.
    check.join();
    ASSERT_TRUE(WaitUntil([&] { return Address(6)->text() == QStringLiteral("127.0.0.7"); }));
    EXPECT_EQ(TextOf(Record(6).address), "127.0.0.7");
}

} // namespace
} // namespace ondara

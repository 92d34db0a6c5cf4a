// The page through real key and mouse events: addresses, ports, protocols and modes, the Browse
// and Param. buttons, the interface dialog, the header menus and their hover, the row copy, Esc,
// and an SCTP row.

#include "main_program/pages/config_cnx_dialog.h"
#include "main_program/resources/strings.h"
#include "tests/receiver_page/receiver_page_fixture.h"
#include "tests/support/header_menus.h"
#include "tests/support/test_env.h"

#include <QCheckBox>
#include <QFileDialog>

#include <gtest/gtest.h>

namespace ondara {
namespace {

using test::OnNextModal;
using test::WaitUntil;

// Reads the Active colour group whatever state the widget is in, so a greyed field or a page that
// lost activation gives the same answer.
QColor TextColour(const QWidget* w) {
    return w->palette().color(QPalette::Active, QPalette::Text);
}

// Rows are counted from 0 in the helpers and from 1 in the texts: Address(0) belongs to
// "Connection #01". Whatever a test puts in the records, the openers or interfaceSource before
// Show() is what the page starts from, because Show() builds the job and the page and then loads
// the rows.
class ReceiverPage : public test::ReceiverPageFixture {
protected:
    void OpenHeaderMenu(HeaderMenu header) { test::OpenHeaderMenuOf(Header(header)); }
    // Acts on the menu the page has open, so it follows an OpenHeaderMenu() call.
    void ChooseFromOpenMenu(EditCommand command) { test::ChooseFromOpenMenuOf(page.get(), command); }
};

TEST_F(ReceiverPage, AddressesAreCheckedWhenTheFieldIsLeftOrWithEnter) {
    Show();
    EXPECT_EQ(Address(0)->text(), QStringLiteral("ANY_ADDRESS"));
    Type(Address(0), QStringLiteral("127.0.0.1"));
    Leave(Address(0));
    EXPECT_EQ(TextOf(Record(0).address), "127.0.0.1");
    // The prefix is string 213 formatted with the row's number counted from 1, and the summary of
    // the examined address follows it. With no interface chosen, the version is reported as
    // automatically selected.
    EXPECT_EQ(
        InterfaceButton(0)->toolTip().toStdString(),
        FormatText(LoadString(213), 1) +
            "Connection #01\nIP Address or Host Name: 127.0.0.1\nIP Address after resolution: 127.0.0.1 "
            "(IPv4)\nIP Version: IPv4 automatically selected \nSelected Interface: Interface chosen by the "
            "system (IPv4 and IPv6 available)");
    EXPECT_EQ(TextColour(Address(0)), QColor(Qt::black));

    // A name that does not resolve turns the field red once it is left, and the reason goes into
    // the tooltip of the row's interface button.
    Type(Address(1), QStringLiteral("no.such.host"));
    Leave(Address(1));
    EXPECT_EQ(TextColour(Address(1)), QColor(Qt::red));
    EXPECT_NE(InterfaceButton(1)->toolTip().indexOf(QStringLiteral("Invalid Source IP Address or Host Name")),
              -1);
    Type(Address(1), QStringLiteral("no.such.hos"));
    // Editing alone takes the red away: the new text has not been examined yet, since that waits
    // for Leave() or Enter.
    EXPECT_EQ(TextColour(Address(1)), QColor(Qt::black));
    Leave(Address(1));

    // Emptied: the field shows ANY_ADDRESS and the summary says NO_ADDRESS.
    Type(Address(2), QString());
    Leave(Address(2));
    EXPECT_EQ(Address(2)->text(), QStringLiteral("ANY_ADDRESS"));
    EXPECT_NE(InterfaceButton(2)->toolTip().indexOf(QStringLiteral("IP Address or Host Name: NO_ADDRESS")),
              -1);

    // Enter checks at once and goes no further.
    Type(Address(3), QStringLiteral("224.1.1.1"));
    QTest::keyClick(Address(3), Qt::Key_Return);
    EXPECT_EQ(TextOf(Record(3).address), "224.1.1.1");
    EXPECT_EQ(Record(3).multicastDestination, 1);
    EXPECT_TRUE(Address(3)->hasFocus());
}

TEST_F(ReceiverPage, PortsProtocolsAndModesDriveTheStartButton) {
    Show();
    EXPECT_FALSE(page->StartButton()->isEnabled()); // every row is disabled
    // One row in a working mode is enough to enable Start Receiving, even with all the others
    // disabled.
    Choose(Mode(0), kReceiverAbsorber);
    EXPECT_EQ(Record(0).receiverMode, kReceiverAbsorber);
    EXPECT_TRUE(page->StartButton()->isEnabled());

    Type(Port(0), QStringLiteral("7x0a0b0c0"));
    EXPECT_EQ(Port(0)->text(), QStringLiteral("70000")); // digits only, five at most
    // The record follows the typing, before the field is left. The field limits the number of
    // digits and not the value: 70000 is above 65535, so it is stored as typed, flagged invalid,
    // and Start Receiving is greyed.
    EXPECT_EQ(Record(0).port, 70000);
    EXPECT_EQ(Record(0).portInvalid, 1);
    EXPECT_FALSE(page->StartButton()->isEnabled());
    Type(Port(0), QStringLiteral("5000"));
    Leave(Port(0));
    EXPECT_EQ(Record(0).port, 5000);
    EXPECT_TRUE(page->StartButton()->isEnabled());

    Choose(Protocol(0), 1);
    EXPECT_EQ(Record(0).protocol, kProtocolUdp);
    // Modes: the Browse/Param. button follows.
    struct Case {
        int mode;
        const char* text;
        bool enabled;
    };
    // The order matters. Generator comes between two Browse modes, so the caption must change to
    // "Param." and back again, and Disable comes last, which leaves no working row for the Start
    // button check after the loop.
    for (const Case& c : {Case{kReceiverAbsorberFile, "Browse", true}, Case{kReceiverEchoer, "Browse", false},
                          Case{kReceiverGenerator, "Param.", true}, Case{kReceiverEchoerFile, "Browse", true},
                          Case{kReceiverDisable, "Browse", false}}) {
        Choose(Mode(0), c.mode);
        EXPECT_EQ(Browse(0)->text(), QLatin1String(c.text)) << c.mode;
        EXPECT_EQ(Browse(0)->isEnabled(), c.enabled) << c.mode;
        EXPECT_EQ(Record(0).receiverMode, c.mode);
    }
    EXPECT_EQ(Browse(0)->toolTip(), QStringLiteral("File not defined"));
    EXPECT_FALSE(page->StartButton()->isEnabled());
}

TEST_F(ReceiverPage, BrowseChoosesTheReceivedDataFileAndParamOpensTheGeneratorDialog) {
    // The generator dialog is replaced by this answer, true for whichever row asks; the fake also
    // records each call for the checks at the end.
    openers.unitaryAnswer = [](int) { return true; };
    Show();
    Choose(Mode(3), kReceiverAbsorberFile);
    const std::string chosen = test::ProcessTempDir() + "/received-04.bin";
    // The handler is set before the click because the dialog is modal: Click() comes back only
    // after it has closed. The path is captured by value, as the handler runs later.
    OnNextModal([chosen](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(),
                  QStringLiteral("Ondara V2 Vareveze - Receive File Name for connection #04"));
        // Typed into the name field: selectFile() leaves a focused field as it is.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(chosen));
        // QFileDialog::accept() is protected, so the slot is invoked by name.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    Click(Browse(3));
    EXPECT_EQ(TextOf(Record(3).destinationFile), chosen);
    EXPECT_EQ(Browse(3)->toolTip().toStdString(), "File defined: " + chosen);
    EXPECT_TRUE(page->StartButton()->isEnabled());
    // Cancelled: the file stays.
    OnNextModal([](QWidget* modal) { QMetaObject::invokeMethod(modal, "reject"); });
    Click(Browse(3));
    EXPECT_EQ(TextOf(Record(3).destinationFile), chosen);

    Choose(Mode(5), kReceiverGenerator);
    EXPECT_EQ(Browse(5)->toolTip(), QStringLiteral("Traffic Generator Parameters"));
    Click(Browse(5));
    // Asserted rather than expected, because the next lines index the first call. The row is
    // passed counted from 0, so 5 is connection #06.
    ASSERT_EQ(openers.unitaryCalls.size(), 1u);
    EXPECT_EQ(openers.unitaryCalls[0].cnx, 5);
    EXPECT_FALSE(openers.unitaryCalls[0].senderSide);
}

TEST_F(ReceiverPage, InterfaceDialogOfAReceiverRow) {
    test::FakeInterfaces interfaces;
    interfaces.Add("lo", 1, {test::Address4("127.0.0.1")}).loopback = true;
    interfaces.Add("eth0", 2, {test::Address4("192.168.10.5")});
    // Must come before Show(), which hands the source to the job it creates.
    interfaceSource = &interfaces;
    Show();
    OnNextModal([](QWidget* modal) {
        auto* dialog = qobject_cast<CConfigCnx*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(),
                  QStringLiteral(
                      "Ondara V2 Vareveze - Local IP Address and IP Version selection for connection #06"));
        EXPECT_FALSE(dialog->SourcePortCheck()->isEnabled());
        QComboBox* list = dialog->InterfaceList();
        // The list needs the focus to take the key. One step down reaches the eth0 address
        // expected in the record below.
        list->setFocus(Qt::TabFocusReason);
        QTest::keyClick(list, Qt::Key_Down);
        // Help leaves the dialog open, so OK can still be clicked after it.
        QTest::mouseClick(dialog->HelpButton(), Qt::LeftButton);
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    });
    Click(InterfaceButton(5));
    EXPECT_EQ(TextOf(Record(5).interfaceText), "eth0 (IPv4 Address: 192.168.10.5)");
    EXPECT_EQ(help.keys, std::vector<std::string>{"HELP-PARAMCNX-RECEIVER"});
    EXPECT_EQ(context->rows.Binding(true, 5).ipv4Address, test::V4("192.168.10.5"));
    const QString tooltip = InterfaceButton(5)->toolTip();
    EXPECT_TRUE(tooltip.startsWith(QString::fromStdString(FormatText(LoadString(213), 6)) +
                                   QStringLiteral("Connection #06\nIP Address or Host Name: ANY_ADDRESS\n")))
        << tooltip.toStdString();
    // With an interface chosen the version follows from its address: plain "IPv4", without the
    // "automatically selected" of a row left to the system.
    EXPECT_TRUE(tooltip.endsWith(QStringLiteral("IP Version: IPv4\nSelected Interface: eth0 (IPv4 Address: "
                                                "192.168.10.5)")))
        << tooltip.toStdString();
}

TEST_F(ReceiverPage, HeaderMenusChangeAllRowsAndFollowTheFirstRow) {
    Show();
    OpenHeaderMenu(HeaderMenu::Protocol);
    ChooseFromOpenMenu(EditCommand::SelectSctpForAll);
    // The protocol list has no SCTP entry, so it shows no selection (-1), while the record holds
    // the protocol. The interface button is greyed and loses its tooltip until another protocol is
    // chosen.
    for (int n = 0; n < kCnxCount; ++n) {
        EXPECT_EQ(Protocol(n)->currentIndex(), -1);
        EXPECT_FALSE(InterfaceButton(n)->isEnabled());
        EXPECT_TRUE(InterfaceButton(n)->toolTip().isEmpty());
        EXPECT_EQ(Record(n).protocol, kProtocolSctp);
    }
    OpenHeaderMenu(HeaderMenu::Protocol);
    ChooseFromOpenMenu(EditCommand::SelectUdpForAll);
    EXPECT_EQ(Protocol(9)->currentText(), QStringLiteral("UDP"));
    EXPECT_TRUE(InterfaceButton(9)->isEnabled());

    Type(Port(0), QStringLiteral("65530"));
    Leave(Port(0));
    OpenHeaderMenu(HeaderMenu::Port);
    ChooseFromOpenMenu(EditCommand::IncreaseAllPorts);
    // Each row gets the port of the row above plus one, up to 65535: from 65530 in row #01, row
    // #02 has 65531, row #06 reaches 65535 and row #16 stays there.
    EXPECT_EQ(Port(1)->text(), QStringLiteral("65531"));
    EXPECT_EQ(Port(5)->text(), QStringLiteral("65535"));
    EXPECT_EQ(Port(15)->text(), QStringLiteral("65535"));

    // Row #01 does not resolve: the Addresses header opens no menu, the others still do.
    Type(Address(0), QStringLiteral("no.such.host"));
    Leave(Address(0));
    OpenHeaderMenu(HeaderMenu::Addresses);
    // Pending events are handled first, so that a menu about to open would be seen by the check.
    QApplication::processEvents();
    EXPECT_EQ(page->OpenMenu(), nullptr);
    OpenHeaderMenu(HeaderMenu::Port);
    ASSERT_TRUE(WaitUntil([&] { return page->OpenMenu() != nullptr; }));
    page->OpenMenu()->close();

    Type(Address(0), QStringLiteral("127.0.0.1"));
    Leave(Address(0));
    OpenHeaderMenu(HeaderMenu::Addresses);
    ChooseFromOpenMenu(EditCommand::CopyAddressToAll);
    // Starts at 1 because row #01 is the source. Each tooltip carries its own row's number here,
    // unlike after a row copy.
    for (int n = 1; n < kCnxCount; ++n) {
        EXPECT_EQ(Address(n)->text(), QStringLiteral("127.0.0.1"));
        EXPECT_NE(InterfaceButton(n)->toolTip().indexOf(QString::asprintf("Connection #%02d\n", n + 1)), -1);
    }
    // The Edit menu of the main window reaches the page from any thread.
    std::thread caller([this] { EXPECT_TRUE(page->ExecuteEditCommand(162)); });
    // The join blocks the GUI thread, so the call has to return without waiting for the page to do
    // the work. The change is therefore awaited afterwards, once events run again.
    caller.join();
    ASSERT_TRUE(WaitUntil([&] { return Protocol(3)->currentText() == QStringLiteral("TCP"); }));
    // A number that is not one of the page's edit commands is refused with false.
    EXPECT_FALSE(page->ExecuteEditCommand(57600));
}

TEST_F(ReceiverPage, HoverLightsAHeaderAndItsArrow) {
    Show();
    QLineEdit* port = Header(HeaderMenu::Port);
    QTest::mouseMove(port, QPoint(5, port->height() / 2));
    ASSERT_TRUE(WaitUntil([&] { return TextColour(port) == QColor(Qt::white); }));
    EXPECT_EQ(page->HeaderArrow(HeaderMenu::Port)->State(), 1);
    // The bottom left corner of the page is away from the headers, so the pointer leaves the field
    // and both the text and the arrow go back to their resting state.
    QTest::mouseMove(page.get(), QPoint(2, page->height() - 2));
    ASSERT_TRUE(WaitUntil([&] { return TextColour(port) == QColor(0, 0, 0x80); }));
    EXPECT_EQ(page->HeaderArrow(HeaderMenu::Port)->State(), 0);
}

TEST_F(ReceiverPage, RowCopyFromRow02ToRow09AndEscDropsAPick) {
    Show();
    Type(Address(1), QStringLiteral("127.0.0.2"));
    Leave(Address(1));
    Type(Port(1), QStringLiteral("4000"));
    Leave(Port(1));
    Choose(Protocol(1), 1);
    Choose(Mode(1), kReceiverGenerator);
    // Written straight into the record, to show that the copy carries the generator parameters
    // along with what the row's controls display.
    Record(1).generator.sizeFixed = 321;

    QTest::mouseMove(page.get(), Label(1)->geometry().center());
    EXPECT_EQ(page->cursor().shape(), Qt::BitmapCursor);
    // The first click picks the source row and shows its label in white on navy; the click on a
    // second label copies to that row and ends the pick.
    ClickPageAt(Label(1));
    EXPECT_EQ(Label(1)->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(Label(1)->palette().color(QPalette::Window), QColor(0, 0, 0x80));
    EXPECT_TRUE(Label(1)->autoFillBackground());
    ClickPageAt(Label(8));
    EXPECT_EQ(Label(1)->palette().color(QPalette::WindowText), QColor(0, 0, 0x80));
    // Back on the page's own face.
    EXPECT_FALSE(Label(1)->autoFillBackground());
    EXPECT_EQ(Address(8)->text(), QStringLiteral("127.0.0.2"));
    EXPECT_EQ(Port(8)->text(), QStringLiteral("4000"));
    EXPECT_EQ(Protocol(8)->currentText(), QStringLiteral("UDP"));
    EXPECT_EQ(Mode(8)->currentText(), QStringLiteral("Generator"));
    EXPECT_EQ(Record(8).generator.sizeFixed, 321);
    // Row #09's tooltip names row #02 until its address is examined again.
    EXPECT_TRUE(InterfaceButton(8)->toolTip().startsWith(
        QString::fromStdString(FormatText(LoadString(213), 9)) + QStringLiteral("Connection #02\n")));

    ClickPageAt(Label(4));
    EXPECT_EQ(Label(4)->palette().color(QPalette::WindowText), QColor(Qt::white));
    // A key event goes to the widget it is sent to, and the page takes the focus first so that no
    // row field holds it when Esc arrives.
    page->setFocus();
    QTest::keyClick(page.get(), Qt::Key_Escape);
    EXPECT_EQ(Label(4)->palette().color(QPalette::WindowText), QColor(0, 0, 0x80));
    // -1 stands for no picked row. Esc gives up the pick only: the page stays visible.
    EXPECT_EQ(page->State().Controls().pickedSource, -1);
    EXPECT_TRUE(page->isVisible());
}

TEST_F(ReceiverPage, AnSctpRowFromTheRecords) {
    // Set before Show(), so the protocol reaches the controls through the loading of the rows and
    // not through a menu. Row #06 next to it keeps its button and tooltip, which shows that the
    // greying is per row.
    Record(6).protocol = kProtocolSctp;
    Show();
    EXPECT_EQ(Protocol(6)->currentIndex(), -1);
    EXPECT_FALSE(InterfaceButton(6)->isEnabled());
    EXPECT_TRUE(InterfaceButton(6)->toolTip().isEmpty());
    EXPECT_TRUE(InterfaceButton(5)->isEnabled());
    EXPECT_FALSE(InterfaceButton(5)->toolTip().isEmpty());
}

TEST_F(ReceiverPage, ColoursOfTheRowsAndCaptions) {
    Show();
    const QColor navy(0, 0, 0x80);
    EXPECT_EQ(Label(0)->palette().color(QPalette::WindowText), navy);
    // These label names count from 01 with two digits, so "number16" is the row with index 15.
    EXPECT_EQ(Find<QLabel>(QStringLiteral("number01"))->palette().color(QPalette::WindowText), navy);
    EXPECT_EQ(Find<QLabel>(QStringLiteral("number16"))->text(), QStringLiteral("#16"));
    EXPECT_EQ(page->ColumnTitle(0)->palette().color(QPalette::WindowText), navy);
    EXPECT_EQ(page->ColumnTitle(0)->text(), QStringLiteral("Rx Throughput"));
    EXPECT_EQ(TextColour(Header(HeaderMenu::Addresses)), navy);
    EXPECT_EQ(Header(HeaderMenu::Addresses)->text(), QStringLiteral("Remote IP Address or Host Name"));
    EXPECT_EQ(Header(HeaderMenu::Addresses)->toolTip(), QString::fromUtf8(LoadString(221)));
    // Row backgrounds alternate by row.
    EXPECT_EQ(Port(0)->palette().color(QPalette::Base), QColor(0xF7, 0xF7, 0xF7));
    EXPECT_EQ(Port(1)->palette().color(QPalette::Base), QColor(0xE4, 0xE4, 0xE4));
}

} // namespace
} // namespace ondara

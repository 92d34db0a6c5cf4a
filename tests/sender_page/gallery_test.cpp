// The page and its dialogs rendered in realistic states into the build folder's gallery.

#include "common/widgets/window_fit.h"
#include "main_program/pages/config_cnx_dialog.h"
#include "main_program/pages/page_pictures.h"
#include "tests/sender_page/page_fixture.h"
#include "tests/support/config_cnx_builders.h"

#include <gtest/gtest.h>

namespace ondara {
namespace {

using test::FakeInterfaces;
using test::PageFixture;
using test::SaveToGallery;

// The test screen is smaller than the interface dialog, which then scrolls: the picture shows all
// of it, as on a large screen.
void ShowWhole(QWidget& dialog) {
    // A dialog without a child of this name keeps its size.
    if (auto* content = dialog.findChild<QWidget*>(QStringLiteral("windowContent"))) {
        // Content whose height depends on its width is asked for its height at the hinted width;
        // other content gives its hinted height directly.
        const int width = content->sizeHint().width();
        dialog.resize(AroundScrollingContent(dialog, QSize(width, content->hasHeightForWidth()
                                                                      ? content->heightForWidth(width)
                                                                      : content->sizeHint().height())));
        // Lets the new size reach the layout before the caller grabs the picture.
        QApplication::processEvents();
    }
}

// FillMixedRows writes the records and not the controls, so the tests call it before Show.
class Gallery : public PageFixture {
protected:
    // Valid, invalid, unresolved, multicast, ICMP, disabled, SCTP and broadcast rows, and
    // generator columns of every kind.
    void FillMixedRows() {
        // One address for each row, sixteen in all, read by row index below: a kCnxCount above 16
        // would need more entries here.
        const char* addresses[] = {"127.0.0.1", "no.such.host", "NO_ADDRESS",     "224.0.0.5",  "127.0.0.1",
                                   "127.0.0.6", "127.0.0.7",    "192.168.1.255",  "::1",        "127.0.0.10",
                                   "localhost", "NO_ADDRESS",   "10.255.255.255", "127.0.0.14", "ff02::1",
                                   "127.0.0.16"};
        for (int n = 0; n < kCnxCount; ++n) {
            CopyText(Record(n).address, addresses[n]);
            Record(n).port = 5000 + n;
            // The types repeat as 0, 1, 2 down the rows, so row 4 gets type 1.
            Record(n).generator.generatorType = n % 3;
            // Rows 3, 7, 11 and 15 take part in automatic mode, the others do not.
            Record(n).automaticParticipation = n % 4 == 3 ? 1 : 0;
        }
        Record(3).protocol = kProtocolUdp;
        Record(4).protocol = kProtocolIcmp;
        Record(6).protocol = kProtocolSctp;
        Record(7).protocol = kProtocolUdp;
        Record(14).protocol = kProtocolUdp;
        // A long path with spaces beside the short one of row 9, so the picture shows how both
        // fit.
        CopyText(Record(7).destinationFile,
                 "/home/user/Public/Corvane/Ondara V2/Ondara V2 Files/echoes-08.bin");
        CopyText(Record(9).destinationFile, "/tmp/received-10.bin");
    }
};

TEST_F(Gallery, PageInUnitaryAndAutomaticModeWithMixedRows) {
    FillMixedRows();
    Show();
    // Row #06 runs: its controls are disabled while the others stay usable.
    page->EnableRow(5, false);
    QApplication::processEvents();
    EXPECT_TRUE(page->findChild<QRadioButton*>(QStringLiteral("unitaryMode"))->isChecked());
    // Row 4 was given generator type 1, but its protocol is ICMP, and that decides the button's
    // text.
    EXPECT_EQ(Generator(4)->text(), QStringLiteral("Ping"));
    // SCTP leaves the protocol box with no entry selected, which Qt reports as index -1.
    EXPECT_EQ(Protocol(6)->currentIndex(), -1);
    EXPECT_FALSE(InterfaceButton(6)->isEnabled());
    SaveToGallery(Grab(), "sender_page_unitary");

    // The same page is switched by a real click, so the second picture has the same rows, with row
    // index 5 still disabled, and the click must also reach the image's mode.
    QTest::mouseClick(page->findChild<QRadioButton*>(QStringLiteral("automaticMode")), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(image.unitaryMode, 0);
    SaveToGallery(Grab(), "sender_page_automatic");
}

TEST_F(Gallery, EachHeaderMenuOpen) {
    FillMixedRows();
    Show();
    for (HeaderMenu menu : {HeaderMenu::Addresses, HeaderMenu::Port, HeaderMenu::Protocol}) {
        QLineEdit* header = Header(menu);
        QTest::mouseMove(header);
        QTest::mouseClick(header, Qt::LeftButton, Qt::NoModifier, QPoint(10, header->height() / 2));
        // Waits for the page to report its menu, as the pointer is used right after.
        ASSERT_TRUE(test::WaitUntil([&] { return page->OpenMenu() != nullptr; }));
        QMenu* open = page->OpenMenu();
        // The page with the menu drawn where it opened.
        QImage picture = Grab();
        // The menu is a window of its own, so the grab of the page does not contain it. Its
        // position is in screen coordinates and is turned into the page's before it is drawn
        // there.
        const QPoint at = page->mapFromGlobal(open->pos());
        const QImage menuPicture = open->grab().toImage();
        // The canvas grows when the menu reaches below the page: a menu 120 high opened at y 350
        // on a page 400 high needs 470 rows, not 400.
        QImage canvas(picture.width(), std::max(picture.height(), at.y() + menuPicture.height()),
                      picture.format());
        canvas.fill(Qt::white);
        QPainter p(&canvas);
        p.drawImage(0, 0, picture);
        p.drawImage(at, menuPicture);
        // The painter must let go of the canvas before the picture is saved.
        p.end();
        // Indexed by the menu's enum value, so the names must stay in the order of HeaderMenu.
        const char* names[] = {"sender_page_menu_addresses", "sender_page_menu_port",
                               "sender_page_menu_protocol"};
        SaveToGallery(canvas, names[static_cast<int>(menu)]);
        // Closed before the next header is clicked, or the next wait could be satisfied by this
        // menu.
        open->close();
        QApplication::processEvents();
    }
}

TEST_F(Gallery, InterfaceDialogAndAddressPicker) {
    FakeInterfaces interfaces = test::ThreeInterfaces();
    CnxParameters& record = Record(2);
    test::SourcePortRow(record);
    RowInterfaceValues values;
    CConfigCnx dialog(2, record, values, false, interfaces, context.ipv6Available, help, nullptr,
                      test::NoDnsResolver());
    // The choice is made before the dialog is shown; the picker further down also needs it, as it
    // is built from the selected entry.
    test::ChooseEth1InIPv4(dialog);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ShowWhole(dialog);
    EXPECT_TRUE(dialog.SelectAddressButton()->isEnabled());
    EXPECT_EQ(dialog.SummaryText(1905), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(dialog.SummaryText(1911), QStringLiteral("40000"));
    SaveToGallery(dialog.grab().toImage(), "config_cnx");

    // Built from the entry selected in the first dialog, which must therefore still exist here.
    CSelect_IPAddr picker(*dialog.State().SelectedEntry(), false);
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    EXPECT_EQ(picker.AddressList()->count(), 3);
    EXPECT_EQ(picker.AddressList()->currentText(), QStringLiteral("10.0.0.1"));
    SaveToGallery(picker.grab().toImage(), "select_ip_addr");

    // The same dialog on a receiver row with no interface list.
    interfaces.fail = true;
    // Values of its own, so nothing chosen in the sender's dialog carries over to the receiver's.
    RowInterfaceValues receiverValues;
    CConfigCnx receiver(0, image.ReceiverCnx[0], receiverValues, false, interfaces, context.ipv6Available,
                        help);
    receiver.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&receiver));
    ShowWhole(receiver);
    SaveToGallery(receiver.grab().toImage(), "config_cnx_receiver_no_list");
}

TEST(GalleryPictures, CursorsAndInterfaceButton) {
    // Three times their size, so their pixels can be looked at.
    QImage canvas(120, 40, QImage::Format_ARGB32);
    canvas.fill(QColor(0xF0, 0xF0, 0xF0));
    QPainter p(&canvas);
    p.drawPixmap(4, 4, SelectionCursor().pixmap());
    p.drawPixmap(44, 4, CopyRowCursor().pixmap());
    // The button's picture in both of its states, side by side.
    p.drawPixmap(84, 4, InterfaceButtonPicture(true));
    p.drawPixmap(100, 4, InterfaceButtonPicture(false));
    p.end();
    EXPECT_EQ(SelectionCursor().hotSpot(), QPoint(1, 1));
    // The canvas of 120 by 40 is saved as 360 by 120.
    SaveToGallery(canvas.scaled(canvas.size() * 3), "sender_page_cursors");
}

} // namespace
} // namespace ondara

// The one-second timer of the real window: with a refresh period of 1 s the sender export gets one
// periodic row a second, and the IPv6 question with its four answers.

#include "main_program/core/context_image.h"
#include "main_program/core/ipv6_packet_size.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/main_window/box_prompt.h"
#include "main_program/main_window/ipv6_packet_size_dialog.h"
#include "tests/main_window/program_fixture.h"
#include "tests/support/export_rows.h"
#include "tests/support/test_net.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <sys/socket.h>

namespace ondara::mwtest {
namespace {

class RefreshTimer : public ProgramTest {};

TEST_F(RefreshTimer, RefreshPeriodOneWritesOnePeriodicRowEachSecond) {
    const int port = test::FreePort();
    auto image = QuietContext();
    UdpReceiverRow(*image, 0, port);
    UdpSenderRow(*image, 0, port, 100, 20);
    const std::string exportFile = dir.file("sender.txt");
    ExportSenderRows(*image, exportFile);
    Start({"-CONTEXT:" + SaveContext(*image), "-R", "-S01"});
    // Enough for a run of seven rows on time besides one held back.
    constexpr std::size_t kRows = 8;
    ASSERT_TRUE(
        Eventually([&] { return test::PeriodicTimes(test::ReadFile(exportFile), 1).size() >= kRows; }, 30000))
        << test::ReadFile(exportFile);
    const std::vector<double> times = test::PeriodicTimes(test::ReadFile(exportFile), 1);
    // One tick a second: a row each second, never one between ticks or two for one tick, however
    // late a loaded machine runs a tick.
    EXPECT_EQ(test::OneSecondTickFault(times), "") << test::Listed(times);
}

// The question of one row in a copy onto several rows, through the program's message boxes.
TEST(IPv6Question, FourAnswersAndTheAllAnswersAreKeptForTheCopy) {
    BoxPrompt boxes(false);
    const PromptScope boxesScope(boxes);
    IPv6SizeAnswers answers;
    ClearIPv6PacketSizeAnswers(answers);
    CnxParameters rows[3] = {};
    for (CnxParameters& r : rows) {
        r.generator.adjustDelay = 1;
        r.generator.sizeMode = 0;
        r.generator.sizeFixed = 1460;
    }
    QString title;
    QString text;
    int opened = 0;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<IPv6PacketSizeDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible()) {
            return;
        }
        ++opened;
        title = dialog->windowTitle();
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            text += label->text() + "|";
        }
        // Escape and the close button leave the question open; only an answer ends it.
        QTest::keyClick(dialog, Qt::Key_Escape);
        dialog->close();
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->Button(PromptAnswer::YesAll)->text(), "Yes All");
        EXPECT_EQ(dialog->Button(PromptAnswer::NoAll)->text(), "No All");
        QTest::mouseClick(dialog->Button(PromptAnswer::YesAll), Qt::LeftButton);
    });
    watcher.start(20);
    AdjustPacketSizeForIPv6(rows[0], false, 1, answers);
    AdjustPacketSizeForIPv6(rows[1], false, 2, answers);
    AdjustPacketSizeForIPv6(rows[2], false, 3, answers);
    watcher.stop();

    // Yes All on the first row lowers the others without asking again.
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(title, "Ondara V2 Vareveze - Connection #02");
    EXPECT_EQ(
        text,
        "The current packet size is 1,460 Bytes. It's the maximum non fragmented packet size for IPv4.\n"
        "To continue to send non fragmented packets with IPv6, the maximum size should be 1,440 "
        "Bytes.|Would you like Ondara V2 changes the packet size to 1,440 Bytes ?|");
    for (const CnxParameters& r : rows) {
        EXPECT_EQ(r.generator.sizeFixed, 1440);
    }
}

} // namespace
} // namespace ondara::mwtest

// A row edited on the page, started through the program's start toggle: its datagrams reach a
// receiver on loopback with what the page shows, and the row is locked while it runs.

#include "main_program/core/context_file.h"
#include "main_program/core/context_state.h"
#include "main_program/core/default_context.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/main_window/main_job.h"
#include "main_program/main_window/program_services.h"
#include "main_program/remote/file_receiving_thread.h"
#include "tests/sender_page/page_fixture.h"
#include "tests/support/fake_automation_services.h"
#include "tests/support/fake_context_services.h"
#include "tests/support/loopback_sinks.h"
#include "tests/support/test_env.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace ondara {
namespace {

using test::WaitUntil;

using test::UdpSink;

// Each test builds its job from these members and then a page on that job, so the page under test
// works on the job's state and not on one set up by the fixture alone.
class PageAndEngine : public test::PageFixture {
protected:
    // The program's work over the page's context; the system's interfaces unless a test hands its
    // own.
    std::unique_ptr<MainJob> MakeJob(InterfaceSource* interfaces = nullptr) {
        return std::make_unique<MainJob>(context, settings, automation,
                                         interfaces != nullptr ? *interfaces : systemInterfaces,
                                         test::OwnRights());
    }

    MainSettings settings;
    AutomationState automation;
    SystemInterfaceSource systemInterfaces;
};

TEST_F(PageAndEngine, ARowEditedOnThePageSendsWhatItShows) {
    UdpSink sink;
    // The unitary dialog's OK: five packets of 200 bytes without delay.
    openers.unitaryAnswer = [this](int cnx) {
        // Runs inside the click on the row's button and edits the record in place, as the dialog
        // would. Returning true stands for OK.
        TrafficGeneratorParameters& g = Record(cnx).generator;
        g.generatorType = 1;
        g.packetCount = 5;
        // Mode 0 goes with the fixed value, here for the size and below for the delay, so each
        // packet is expected to have exactly 200 bytes.
        g.sizeMode = 0;
        g.sizeFixed = 200;
        g.delayMode = 0;
        g.delayFixed = 0;
        g.rttHeader = 0;
        g.useBitRate = 0;
        g.usePacketRate = 0;
        return true;
    };
    auto job = MakeJob();
    // The page is given the job's own state and sender access, so that edits on the page and the
    // job's start toggle meet in the same data.
    page = std::make_unique<CSenderParameters>(job->State(), *job, job->Traffic().senderAccess, openers, help,
                                               nullptr);
    // Attached before LoadRows, so that the job has a page to fill.
    job->AttachSenderPage(page.get());
    page->resize(page->sizeHint());
    page->show();
    page->activateWindow();
    // Key presses and focus changes below depend on the window being active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    job->LoadRows(true);
    QApplication::processEvents();

    Type(Address(0), QStringLiteral("127.0.0.1"));
    // Leaving the field ends the edit; the record is checked only after that.
    Leave(Address(0));
    // The sink's port is known only at run time, so it is typed in rather than fixed in the test.
    Type(Port(0), QString::number(sink.Port()));
    Leave(Port(0));
    Protocol(0)->setFocus(Qt::TabFocusReason);
    // One step down from the box's current entry is expected to select UDP, which the record
    // confirms below.
    QTest::keyClick(Protocol(0), Qt::Key_Down);
    // Control names count from 01 while rows count from 0, so this is the button of row 0.
    QTest::mouseClick(Find<QPushButton>(QStringLiteral("parameters01")), Qt::LeftButton);
    ASSERT_EQ(openers.unitaryCalls.size(), 1u);
    EXPECT_EQ(Generator(0)->text(), QStringLiteral("Generator"));
    EXPECT_EQ(Record(0).protocol, kProtocolUdp);
    EXPECT_EQ(Record(0).port, sink.Port());
    // Checked before the toggle, so that a row refused for its settings fails here and not as a
    // missing datagram.
    ASSERT_TRUE(IsSenderCnxReady(0, image, rows, job->Traffic().senderAccess));

    // The statistics toggle checks the row again, starts its thread and locks the row.
    ASSERT_EQ(job->SenderStatistics().ToggleCnx(0), kToggleOk);
    // Handles what the start has queued for the page before the controls are looked at.
    QApplication::processEvents();
    EXPECT_FALSE(Address(0)->isEnabled());
    EXPECT_FALSE(Port(0)->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(QStringLiteral("parameters01"))->isEnabled());

    // The sink is drained on each try, as datagrams arrive while the sender's thread runs.
    ASSERT_TRUE(WaitUntil([&] {
        sink.Drain();
        return sink.sizes.size() >= 5;
    }));
    // Compares the whole list, so a wrong size fails, and so does a sixth datagram already
    // drained.
    EXPECT_EQ(sink.sizes, std::vector<int>(5, 200));
    // The thread's end gives the row back.
    ASSERT_TRUE(WaitUntil(
        [&] { return job->Traffic().SenderStatus[0].running.Load() == 0 && Address(0)->isEnabled(); }));
    EXPECT_TRUE(Port(0)->isEnabled());
    EXPECT_TRUE(Find<QPushButton>(QStringLiteral("parameters01"))->isEnabled());

    // The order matters: the job first forgets the page, then the page goes, and the job last,
    // because the page was built on the job's state and access.
    job->AttachSenderPage(nullptr);
    page.reset();
    job.reset();
}

// The mode is changed here by calls on the job and not by clicks, and the page's button and the
// image must both follow.
TEST_F(PageAndEngine, StartSwitchesSetTheModeThroughThePage) {
    auto job = MakeJob();
    page = std::make_unique<CSenderParameters>(job->State(), *job, job->Traffic().senderAccess, openers, help,
                                               nullptr);
    job->AttachSenderPage(page.get());
    job->LoadRows(true);
    auto* automatic = Find<QRadioButton>(QStringLiteral("automaticMode"));
    job->StartAutomaticIfReady(); // no row is ready: the mode changes, nothing starts
    EXPECT_TRUE(automatic->isChecked());
    // In automatic mode the row's on/off box can be used.
    EXPECT_TRUE(Find<QComboBox>(QStringLiteral("onOff01"))->isEnabled());
    EXPECT_FALSE(job->AutomaticRunning());
    job->SelectUnitaryMode();
    EXPECT_FALSE(automatic->isChecked());
    EXPECT_EQ(image.unitaryMode, 1);
    job->AttachSenderPage(nullptr);
    page.reset();
    job.reset();
}

TEST_F(PageAndEngine, ALoadedContextRefillsThePageWithItsInterfaces) {
    test::FakeInterfaces interfaces;
    interfaces.Add("lo", 1, {test::Address4("127.0.0.1")}).loopback = true;
    // Two addresses on one interface, so that the stored choice of the second can be told from a
    // fallback to the first.
    interfaces.Add("eth0", 2, {test::Address4("10.1.1.1"), test::Address4("10.1.1.2")});
    auto job = MakeJob(&interfaces);
    test::FakeMainWindow window;
    // Needed to build the program's services; this test does not start it.
    FileReceivingThread fileServer(job->State(), settings, window, test::OwnRights());
    ProgramServices program(*job, fileServer);
    // The program's answers for the rows of a loaded context, without its file serving.
    test::FakeContextServices services;
    // Passes the loader's call on to the real program services, so the row's interface text is
    // resolved against the fake interfaces above.
    services.rowAddressesHook = [&program](bool senderSide, int row,
                                           const InterfaceTextAddresses& addresses) {
        program.SetRowInterfaceAddresses(senderSide, row, addresses);
    };
    // Passes on the request to refill the rows, which leads through the job to the attached page.
    services.loadRowsHook = [&program](bool senderSide) { program.LoadRows(senderSide); };
    page = std::make_unique<CSenderParameters>(job->State(), *job, job->Traffic().senderAccess, openers, help,
                                               nullptr);
    job->AttachSenderPage(page.get());
    // Fills the page from the context in use first, so the values checked later must come from the
    // loaded file.
    job->LoadRows(true);

    auto file = std::make_unique<ContextImage>();
    // Starts from the defaults, so that the file is complete and row 2 is the one set by hand.
    FillDefaultContext(*file, 0);
    CnxParameters& stored = file->SenderCnx[2];
    CopyText(stored.address, "127.0.0.3");
    // The text names the interface and one of its addresses; the load has to find both again from
    // it.
    CopyText(stored.interfaceText, "eth0 (IPv4 Address: 10.1.1.2)");
    stored.ipVersion = kIpVersion4;
    stored.port = 6000;
    stored.protocol = kProtocolUdp;
    test::TempDir dir;
    // Written and read back through the program's own file functions, so the stored row passes
    // through the real format.
    ASSERT_TRUE(SaveContextFile(dir.file("rows.ctx"), *file));
    ASSERT_TRUE(ReadContextFile(context, services, dir.file("rows.ctx"), false, false, false,
                                job->RunTimeStatusReset()));
    QApplication::processEvents();

    EXPECT_EQ(Address(2)->text(), QStringLiteral("127.0.0.3"));
    EXPECT_EQ(Port(2)->text(), QStringLiteral("6000"));
    EXPECT_EQ(Protocol(2)->currentText(), QStringLiteral("UDP"));
    // The row uses the second address of its interface again, not the one the list shows first.
    EXPECT_EQ(TextOf(Record(2).interfaceText), "eth0 (IPv4 Address: 10.1.1.2)");
    // The text alone could match without being resolved, so the address the row is bound to is
    // checked as well.
    EXPECT_EQ(rows.Binding(false, 2).ipv4Address, test::V4("10.1.1.2"));
    // The tooltip may hold more than this, so the text is searched for in it; -1 would mean not
    // found.
    EXPECT_NE(InterfaceButton(2)->toolTip().indexOf(
                  QStringLiteral("Selected Interface: eth0 (IPv4 Address: 10.1.1.2)")),
              -1);
    job->AttachSenderPage(nullptr);
    page.reset();
    job.reset();
}

} // namespace
} // namespace ondara

// The main program in this process, offscreen, driven as a user and as the automation tool would:
// start switches, the wizard at start-up, tabs and the Edit menu, the File menu, the Start/Stop
// buttons with the status groups, scenario mode over the RPC wire, and closing.

#include "automation_interface/automation_proxy.h"
#include "main_program/controls/colour_combo_box.h"
#include "main_program/controls/en_tab_widget.h"
#include "main_program/controls/group_box.h"
#include "main_program/controls/skin_button.h"
#include "main_program/core/cnx_rows.h"
#include "main_program/core/context_file.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/receiver_control.h"
#include "main_program/main_window/getting_started_dialogs.h"
#include "main_program/main_window/main_job.h"
#include "main_program/main_window/main_menu.h"
#include "main_program/main_window/ondara_dlg.h"
#include "main_program/main_window/program_services.h"
#include "main_program/pages/receiver_page_calls.h"
#include "main_program/pages/sender_parameters_page.h"
#include "main_program/pages/sender_row_widgets.h"
#include "main_program/remote/file_receiving_thread.h"
#include "main_program/remote/rpc_server_thread.h"
#include "main_program/resources/strings.h"
#include "main_program/statistics/widgets/scenario_pages.h"
#include "main_program/statistics/widgets/sender_statistics_page.h"
#include "tests/main_window/program_fixture.h"
#include "tests/support/forked_child.h"
#include "tests/support/test_net.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <future>

namespace ondara::mwtest {
namespace {

using namespace std::chrono_literals;

// Sender status text when two UDP rows run and nothing else does. The receiver's field has no ICMP
// part, so its text cannot be compared with this one.
constexpr const char* kSenderCounts = "[ TCP (0) UDP (2) SCTP (0) ICMP (0) ]";

// Adds menu access and off-thread calls to ProgramTest. The menu helpers go through Window(), so
// the program must have been started before they are used.
class MainWindowProgram : public ProgramTest {
protected:
    // Triggers the menu's own action, so the command takes the route a user's choice takes. The
    // assertion returns from this helper alone: after an unknown id the failure is recorded and
    // the calling test goes on.
    void Command(int id) {
        QAction* action = Window().Menu().Action(id);
        ASSERT_NE(action, nullptr) << id;
        action->trigger();
        // Lets queued events run, so a test can read the command's effects right after this
        // returns.
        QApplication::processEvents();
    }
    // The pop-up as it opens: its commands' states are worked out then.
    QMenu* OpenPopup(int position) {
        QMenu* popup = Window().Menu().Popup(position);
        // popup() returns at once, where exec() would block until the menu closes. The menu is
        // still open on return, and closing it is left to the caller.
        popup->popup(Window().mapToGlobal(QPoint(10, 10)));
        QApplication::processEvents();
        return popup;
    }
    // Reads the state the action has now, without refreshing it. For commands inside a pop-up,
    // call OpenPopup first, or the answer may date from before the last change in traffic.
    bool Enabled(int id) { return Window().Menu().Action(id)->isEnabled(); }
    // The state of a whole menu-bar entry. Tests read it without opening a pop-up, waiting with
    // Eventually where traffic or a scenario changes it.
    bool PositionEnabled(int position) { return Window().Menu().PositionAction(position)->isEnabled(); }
    std::vector<QString> Titles() {
        std::vector<QString> titles;
        for (int i = 0; i < 3; ++i) {
            titles.push_back(Window().Menu().EditPopup(i)->title());
        }
        return titles;
    }
    // A blocking RPC call made from another thread while this one keeps the GUI running.
    template <typename F> auto OffThread(F f) {
        // launch::async forces a thread of its own. A deferred call would never report ready to
        // wait_for, and would then run on the GUI thread inside get().
        auto future = std::async(std::launch::async, f);
        // Running out of time records a failure but does not end the wait: get() still blocks
        // until f returns. Calls passed in here therefore need a time limit of their own, such as
        // the 30 s given to the RPC binding.
        EXPECT_TRUE(Eventually([&] { return future.wait_for(0s) == std::future_status::ready; }, 60000));
        return future.get();
    }
};

// True when no sender row is running or outside its idle state and the receivers are stopped. Both
// sender values must agree, so a row whose running flag is clear but whose state has not returned
// to idle still counts as traffic.
bool NothingRuns(MainJob& job) {
    for (const SenderCnxStatus& s : job.Traffic().SenderStatus) {
        if (s.running.Load() != 0 || s.state.Load() != kSenderIdle) {
            return false;
        }
    }
    return !job.Receivers().Running();
}

TEST_F(MainWindowProgram, SwitchesStartTheReceiverThenRowsThreeAndFiveOnTabOne) {
    const int port = test::FreePort();
    auto image = QuietContext();
    UdpReceiverRow(*image, 0, port);
    // Rows are indexed from 0 and the switches count from 1: index 2 is -S03 and index 4 is -S05.
    // Index 6 would be connection 7, which no switch names.
    UdpSenderRow(*image, 2, port);
    UdpSenderRow(*image, 4, port);
    UdpSenderRow(*image, 6, port); // ready, but not asked for
    // The start context is the one in use at the last exit.
    WriteProfile({1, SaveContext(*image)});
    // -R stands last on purpose for the check: the trace below must still show the receiver first,
    // so the start order cannot come from the order of the switches.
    Start({"-S03", "-S05", "-R"});

    EXPECT_EQ(Window().CurrentTab(), 1);
    EXPECT_EQ(Window().VisiblePage(), Window().SenderStatisticsPage());
    EXPECT_EQ(Live().unitaryMode, 1);
    ASSERT_TRUE(Eventually([this] { return SenderSending(2) && SenderSending(4); })) << Trace();
    EXPECT_TRUE(program->Job().Receivers().Running());
    EXPECT_EQ(Traffic().SenderStatus[6].running.Load(), 0);
    // Index 0 is filled in as a receiver row, not as a sender row, so the sender side of that
    // index must stay still.
    EXPECT_EQ(Traffic().SenderStatus[0].running.Load(), 0);

    // The receiver bound its socket before the first send thread started, #03 before #05.
    const std::string trace = Trace();
    // find() gives npos for a missing line, and npos is the largest size_t. Without the assertions
    // that follow, a missing "cnx 3" line would let bind < third pass.
    const std::size_t bind = trace.find("Ondr:Rcv UDP bind socket");
    const std::size_t third = trace.find("Starting send thread for cnx 3");
    const std::size_t fifth = trace.find("Starting send thread for cnx 5");
    ASSERT_NE(bind, std::string::npos) << trace;
    ASSERT_NE(third, std::string::npos) << trace;
    ASSERT_NE(fifth, std::string::npos) << trace;
    EXPECT_LT(bind, third);
    EXPECT_LT(third, fifth);

    // Both status groups count what runs, with their totals, from the next refresh on.
    ASSERT_TRUE(Eventually([this] {
        return Window().StatusField(0, 1)->text() == kSenderCounts &&
               Window().StatusField(1, 1)->text() == "[ TCP (0) UDP (1) SCTP (0) ]" &&
               Window().StatusField(0, 2)->text().endsWith("b/s") &&
               Window().StatusField(1, 3)->text().endsWith("b/s");
    }));
    // Field 0 is the group's total: two sending rows on one side, one listening row on the other.
    // Two senders aimed at the same port do not raise the receiver's count.
    EXPECT_EQ(Window().StatusField(0, 0)->text(), "2");
    EXPECT_EQ(Window().StatusField(1, 0)->text(), "1");
    EXPECT_TRUE(Window().StatusGroup(0)->isEnabled());
    EXPECT_TRUE(Window().StatusGroup(1)->isEnabled());
    // The main buttons follow what runs.
    EXPECT_TRUE(Window().StopButton()->isEnabled());
}

// Watches for the Getting Started question and answers No; remembers what the window showed then.
struct WizardWatch {
    int seen = 0;
    bool allPagesThen = false;
    int tabThen = -1;
};

// Takes a pointer to the caller's window pointer because the watch has to start before the window
// exists; the caller fills it in later. The timer belongs to owner. Declaring owner after watch
// and window destroys it first, so the timer cannot fire on variables that are gone.
void WatchForWizard(COndaraDlg* const* window, WizardWatch& watch, QObject& owner) {
    auto* timer = new QTimer(&owner);
    // A timer still fires while the modal question holds the event loop, which is what lets the
    // answer come from this same thread.
    QObject::connect(timer, &QTimer::timeout, [window, &watch] {
        auto* opening = qobject_cast<StartingModeSelection*>(QApplication::activeModalWidget());
        if (opening == nullptr || !opening->isVisible()) {
            return;
        }
        // Counted before the click that closes the question, so a second opening would show as 2.
        ++watch.seen;
        // If the question opened while the caller's pointer was still null, allPagesThen would
        // stay false and the test would report a wizard that came too early.
        if (*window != nullptr) {
            watch.allPagesThen = true;
            for (int p = 0; p < kMainPageCount; ++p) {
                // One missing page turns the result false for good; later pages cannot turn it
                // back.
                watch.allPagesThen =
                    watch.allPagesThen && (*window)->Page(static_cast<MainPage>(p)) != nullptr;
            }
            watch.tabThen = (*window)->CurrentTab();
        }
        QTest::mouseClick(opening->NoButton(), Qt::LeftButton);
    });
    timer->start(20);
}

TEST_F(MainWindowProgram, WithoutSwitchesTheWizardOpensOnceAllPagesExist) {
    WriteProfile({0});
    WizardWatch watch;
    COndaraDlg* window = nullptr;
    QObject owner;
    WatchForWizard(&window, watch, owner);
    // With the last argument false, Start comes back while the start-up is still under way, as the
    // two checks below confirm. That leaves time to set window before the question opens.
    Start({}, true, false);
    window = program->Window();
    // The pages come one per pass of the chain, after the window exists; the automation
    // interface counts the window as ready only once they all do.
    EXPECT_EQ(window->Page(MainPage::Throughput), nullptr);
    EXPECT_FALSE(program->Services().GuiReady());
    // The condition needs the end of the start-up as well as the question, so the count that
    // follows also covers a second question opened before the chain ended.
    ASSERT_TRUE(Eventually([&] { return window->StartUpDone() && watch.seen > 0; }));
    EXPECT_EQ(watch.seen, 1);
    EXPECT_TRUE(watch.allPagesThen);
    EXPECT_EQ(watch.tabThen, 0);
    EXPECT_EQ(window->VisiblePage(), window->SenderParametersPage());
    EXPECT_TRUE(program->Services().GuiReady());
}

// Counterpart of the test above: same empty profile, same watch, but the automation switch must
// keep the question from opening.
TEST_F(MainWindowProgram, FromAutomationOpensOnTabZeroWithoutTheWizard) {
    WriteProfile({0});
    WizardWatch watch;
    COndaraDlg* window = nullptr;
    QObject owner;
    WatchForWizard(&window, watch, owner);
    // window is still null while Start runs. The watch counts a question before it looks at the
    // pointer, so an unwanted one would still appear in watch.seen.
    Start({"-FROMAUTOMATION"}, true);
    window = program->Window();
    // The wizard would have opened inside the last pass, before the start-up counts as done.
    EXPECT_EQ(watch.seen, 0);
    EXPECT_EQ(window->CurrentTab(), 0);
    EXPECT_EQ(window->VisiblePage(), window->SenderParametersPage());
    EXPECT_EQ(window->windowTitle(), "Ondara V2 Vareveze");
}

// A switch silences the program's boxes during the start-up only; without anyone to answer they
// stay silent.
TEST_F(MainWindowProgram, ASwitchSilencesOnlyTheStartUpBoxes) {
    WriteProfile({0});
    Start({"-FROMAUTOMATION"}, true, false);
    // Has to be read straight after a Start that does not wait for the start-up; once
    // StartUpDone() is true the silence is over.
    EXPECT_TRUE(program->PromptSilent());
    ASSERT_TRUE(Eventually([&] { return Window().StartUpDone(); }));
    EXPECT_FALSE(program->PromptSilent());
}

// Same switch as above, with Start's second argument false for nobody there to answer. This
// start-up is waited for, and the prompt is still silent afterwards.
TEST_F(MainWindowProgram, WithNobodyToAnswerTheBoxesStaySilent) {
    WriteProfile({0});
    Start({"-FROMAUTOMATION"}, false);
    EXPECT_TRUE(program->PromptSilent());
}

// Stands in for the receiver page: it says it exists, reports every Edit command as handled and
// keeps the ids in the order they came.
class RecordingReceiverPage final : public NoReceiverPage {
public:
    bool Exists() const override { return true; }
    bool ExecuteEditCommand(int id) override {
        ids.push_back(id);
        return true;
    }
    std::vector<int> ids;
};

TEST_F(MainWindowProgram, EditMenuRetitlesForTheReceiverTabAndForwardsItsCommands) {
    Start({});
    RecordingReceiverPage receiver;
    program->Job().AttachReceiverPage(&receiver);
    // Tab 0 has address, protocol, port; the receiver tab has port, protocol, address. Pop-ups 0
    // and 2 thus change roles with the tab, which the item checks below depend on.
    const std::vector<QString> senderTitles = {"Destination Parameters: IP Address or Host Name",
                                               "Destination Parameters: Protocol",
                                               "Destination Parameters: Port"};
    EXPECT_EQ(Titles(), senderTitles);

    ClickTab(2);
    EXPECT_EQ(Window().CurrentTab(), 2);
    EXPECT_EQ(Window().VisiblePage(), Window().Page(MainPage::Receiver));
    EXPECT_EQ(Titles(), (std::vector<QString>{"Listening To: Port", "Listening To: Protocol",
                                              "Coming From: Remote IP Address or Host Name"}));
    EXPECT_TRUE(PositionEnabled(kMenuEdit));
    // The eleven port items with a separator after every two, as on tab 0.
    const QList<QAction*> ports = Window().Menu().EditPopup(0)->actions();
    ASSERT_EQ(ports.size(), 11);
    // Eleven entries are eight commands and three separators, at indexes 2, 5 and 8; the list ends
    // on two commands, 9 and 10.
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(ports[i]->isSeparator(), i % 3 == 2) << i;
    }
    EXPECT_EQ(ports[0]->text(), "Increase SCTP Ports only (from first SCTP Connection)");
    EXPECT_EQ(Window().Menu().EditPopup(2)->actions().front()->text(),
              "Copy the IP Address from Connection #01 to all Connections");
    // One sender row is remembered to show that the command went to the attached page instead of
    // changing the sender rows behind it.
    const std::int32_t senderProtocol = Live().SenderCnx[4].protocol;
    Command(163);
    EXPECT_EQ(receiver.ids, std::vector<int>{163});
    EXPECT_EQ(Live().SenderCnx[4].protocol, senderProtocol);

    ClickTab(1);
    EXPECT_FALSE(PositionEnabled(kMenuEdit));
    ClickTab(3);
    EXPECT_FALSE(PositionEnabled(kMenuEdit));

    ClickTab(0);
    EXPECT_TRUE(PositionEnabled(kMenuEdit));
    EXPECT_EQ(Titles(), senderTitles);
    // Pop-up 2 is the port pop-up again on this tab, so the eleven entries seen in pop-up 0 on the
    // receiver tab are now here.
    EXPECT_EQ(Window().Menu().EditPopup(2)->actions().size(), 11);
    // On tab 0 the commands reach the sender page.
    Command(163);
    for (const CnxParameters& r : Live().SenderCnx) {
        EXPECT_EQ(r.protocol, kProtocolUdp);
    }
    // Still the one id from tab 2: the second 163 did not reach the receiver page as well.
    EXPECT_EQ(receiver.ids.size(), 1u);
    // The page is a local of this test while the program belongs to the fixture and outlives it.
    // Detaching keeps the job from holding a pointer to a destroyed object.
    program->Job().AttachReceiverPage(nullptr);
}

TEST_F(MainWindowProgram, FileSaveThenOpenRestoresTheChangedContext) {
    Start({});
    const std::string path = dir.file("mine.ctx");
    std::vector<bool> dialogs; // true: a Save dialog
    // Replaces the file dialogs: notes whether a Save or an Open was asked for and answers with
    // the same path both times, so Open reads back what Save wrote.
    program->Services().SetPathChooser([&](bool save, const std::string&) -> std::optional<std::string> {
        dialogs.push_back(save);
        return path;
    });
    Command(163); // UDP on every sender row
    ASSERT_TRUE(ContextModified(State()));
    Command(kCmdFileSave); // no path yet: Save As
    EXPECT_EQ(dialogs, std::vector<bool>{true});
    // The saved file is the context image byte for byte: same size as the structure and equal to
    // the live context.
    ASSERT_EQ(test::ReadFile(path).size(), sizeof(ContextImage));
    EXPECT_EQ(std::memcmp(test::ReadFile(path).data(), &Live(), sizeof(ContextImage)), 0);
    EXPECT_FALSE(ContextModified(State()));
    ASSERT_TRUE(Eventually(
        [&] { return Window().windowTitle() == QString::fromStdString("Ondara V2 Vareveze - " + path); }));
    const QList<QAction*> recent = Window().Menu().RecentMenu()->actions();
    ASSERT_FALSE(recent.isEmpty());
    // The ampersand makes the digit the entry's shortcut key in the menu. The file just saved must
    // be first in the list.
    EXPECT_EQ(recent.front()->text(), QString::fromStdString("&1 " + path));

    Command(162); // TCP everywhere, not saved
    ASSERT_TRUE(ContextModified(State()));
    // The answer must be in place before the command, because the question comes up inside it. No
    // drops the unsaved TCP change and lets the opening go on.
    prompt.Answer({PromptAnswer::No}); // keep the file as it is
    Command(kCmdFileOpen);
    EXPECT_TRUE(Showed(160));
    // One more dialog, and of the Open kind. A second true would mean the No had led to a save,
    // which would have overwritten the UDP file with TCP.
    EXPECT_EQ(dialogs, (std::vector<bool>{true, false}));
    EXPECT_FALSE(ContextModified(State()));
    for (int n = 0; n < kCnxCount; ++n) {
        EXPECT_EQ(Live().SenderCnx[n].protocol, kProtocolUdp) << n;
    }
    // The page shows the loaded rows.
    EXPECT_EQ(Window().SenderParametersPage()->RowWidgets(7).Protocol()->currentText(), "UDP");
}

TEST_F(MainWindowProgram, MainButtonsStartAndStopAndTheFileMenuFollows) {
    const int port = test::FreePort();
    auto image = QuietContext();
    UdpReceiverRow(*image, 0, port);
    UdpSenderRow(*image, 0, port);
    UdpSenderRow(*image, 1, port);
    // The context switch loads rows without starting them, so the test begins with an idle program
    // that is ready to start.
    Start({"-CONTEXT:" + SaveContext(*image)});
    CxSkinButton* start = Window().StartButton();
    ASSERT_TRUE(Eventually([&] { return start->isEnabled(); }));
    EXPECT_EQ(start->text(), "Start Sender\nand Receiver");
    EXPECT_FALSE(Window().StopButton()->isEnabled());
    // Opened and closed again at once, just to have the command states worked out for the next
    // check.
    OpenPopup(kMenuFile)->close();
    EXPECT_TRUE(Enabled(kCmdFileNew));

    QTest::mouseClick(start, Qt::LeftButton);
    ASSERT_TRUE(Eventually(
        [this] { return SenderSending(0) && SenderSending(1) && program->Job().Receivers().Running(); }));
    ASSERT_TRUE(Eventually([this] { return Window().StopButton()->isEnabled(); }));
    EXPECT_EQ(Window().StopButton()->text(), "Stop Sender\nand Receiver");

    // While anything runs: no New, Open or recent contexts; Save, Save As and Exit stay.
    QMenu* file = OpenPopup(kMenuFile);
    EXPECT_FALSE(Enabled(kCmdFileNew));
    EXPECT_FALSE(Enabled(kCmdFileOpen));
    EXPECT_FALSE(Window().Menu().RecentMenu()->menuAction()->isEnabled());
    EXPECT_TRUE(Enabled(kCmdFileSave));
    EXPECT_TRUE(Enabled(kCmdFileSaveAs));
    EXPECT_TRUE(Enabled(kCmdExit));
    file->close();
    OpenPopup(kMenuHelp)->close();
    EXPECT_FALSE(Enabled(kCmdGettingStarted));
    // And a New that arrives anyway is refused.
    Window().OnCommand(kCmdFileNew);
    EXPECT_TRUE(Showed(153));
    EXPECT_TRUE(SenderSending(0));

    QTest::mouseClick(Window().StopButton(), Qt::LeftButton);
    ASSERT_TRUE(Eventually([this] { return NothingRuns(program->Job()); }));
    // The wait for stopped traffic is not enough here: the buttons follow at a refresh of the
    // window, which may come a little later.
    ASSERT_TRUE(Eventually([&] { return start->isEnabled() && !Window().StopButton()->isEnabled(); }));
    OpenPopup(kMenuFile)->close();
    EXPECT_TRUE(Enabled(kCmdFileNew));
    EXPECT_TRUE(Window().Menu().RecentMenu()->menuAction()->isEnabled());
}

// Ctrl+Tab and Ctrl+PgDn go round the four tabs, Ctrl+Shift+Tab and Ctrl+PgUp back, from a
// button, a field or a list of the tab shown, or from where a tab change leaves the focus.
TEST_F(MainWindowProgram, TabKeysGoRoundTheTabsWhateverHasTheFocus) {
    Start({});
    COndaraDlg& window = Window();
    window.activateWindow();
    // QApplication::focusWidget() gives null unless a window of the program is active, so the key
    // presses below depend on this wait.
    ASSERT_TRUE(Eventually([&] { return QApplication::activeWindow() == &window; }));
    enum class Focus { AsLeft, Button, Field, List };
    // The focus on the first shown widget of its kind in the tab's page, if the page has one.
    auto place = [&](Focus kind) {
        // The search runs through the nested children of the page shown and skips hidden, disabled
        // and NoFocus widgets, which a user could not have put the focus on.
        for (QWidget* w : window.Tabs()->currentWidget()->findChildren<QWidget*>()) {
            const bool fits = (kind == Focus::Button && qobject_cast<QAbstractButton*>(w) != nullptr) ||
                              (kind == Focus::Field && qobject_cast<QLineEdit*>(w) != nullptr) ||
                              (kind == Focus::List && qobject_cast<QAbstractItemView*>(w) != nullptr);
            if (fits && w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus) {
                w->setFocus(Qt::OtherFocusReason);
                return;
            }
        }
    };
    // step is the expected move of the tab index, 1 forward or -1 back.
    struct Keys {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int step;
    };
    // Qt reports Shift+Tab as Key_Backtab, so going back is sent with that key and the Shift
    // modifier, not with Key_Tab.
    const Keys keys[] = {{Qt::Key_Tab, Qt::ControlModifier, 1},
                         {Qt::Key_PageDown, Qt::ControlModifier, 1},
                         {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, -1},
                         {Qt::Key_PageUp, Qt::ControlModifier, -1}};
    for (const Keys& k : keys) {
        for (const Focus kind : {Focus::AsLeft, Focus::Button, Focus::Field, Focus::List}) {
            for (int start = 0; start < 4; ++start) {
                ClickTab(start);
                ASSERT_EQ(window.CurrentTab(), start);
                // Four presses make a full round, so the last one must land on the starting tab
                // and the wrap at either end is crossed once.
                for (int i = 1; i <= 4; ++i) {
                    // Placed again before each press, because the previous press has changed the
                    // page and with it the widgets available.
                    place(kind);
                    QWidget* focus = QApplication::focusWidget();
                    ASSERT_NE(focus, nullptr);
                    QTest::keyClick(focus, k.key, k.modifiers);
                    // Adding 4 keeps the left side from going negative, where % would give a
                    // negative result. From tab 0 going back, press 1 gives (0 - 1 + 4) % 4 = 3
                    // and press 4 gives (0 - 4 + 4) % 4 = 0.
                    EXPECT_EQ(window.CurrentTab(), (start + i * k.step + 4) % 4)
                        << "key " << k.key << " focus " << static_cast<int>(kind) << " from tab " << start
                        << " press " << i << " on " << focus->metaObject()->className();
                }
            }
        }
    }
}

// Edit greys while the part it edits runs and comes back the moment it stops, on the tab shown.
TEST_F(MainWindowProgram, EditFollowsTheTrafficWithoutATabChange) {
    const int port = test::FreePort();
    auto image = QuietContext();
    UdpReceiverRow(*image, 0, port);
    UdpSenderRow(*image, 0, port);
    Start({"-CONTEXT:" + SaveContext(*image)});
    CxSkinButton* start = Window().StartButton();
    ASSERT_TRUE(Eventually([&] { return start->isEnabled(); }));
    // Sender and receiver run together in each round, so the same traffic must grey Edit on the
    // receiver tab and then on the sender tab.
    for (const int tab : {2, 0}) {
        SCOPED_TRACE(tab);
        ClickTab(tab);
        EXPECT_TRUE(PositionEnabled(kMenuEdit));
        QTest::mouseClick(start, Qt::LeftButton);
        ASSERT_TRUE(Eventually([this] { return SenderSending(0) && program->Job().Receivers().Running(); }));
        // No tab is clicked between the start and this check, so the change can come only from the
        // window following the traffic.
        ASSERT_TRUE(Eventually([this] { return !PositionEnabled(kMenuEdit); }));
        EXPECT_EQ(Window().CurrentTab(), tab);
        QTest::mouseClick(Window().StopButton(), Qt::LeftButton);
        ASSERT_TRUE(Eventually([this] { return NothingRuns(program->Job()); }));
        ASSERT_TRUE(Eventually([this] { return PositionEnabled(kMenuEdit); }));
        EXPECT_EQ(Window().CurrentTab(), tab);
    }
    // The tabs without rows keep it grey whatever runs.
    ClickTab(3);
    EXPECT_FALSE(PositionEnabled(kMenuEdit));
}

TEST_F(MainWindowProgram, StopWithOnlyTheReceiverRunningLeavesStopDisabled) {
    auto image = QuietContext();
    UdpReceiverRow(*image, 0, test::FreePort());
    Start({"-CONTEXT:" + SaveContext(*image)});
    CxSkinButton* start = Window().StartButton();
    ASSERT_TRUE(Eventually([&] { return start->isEnabled(); }));
    EXPECT_EQ(start->text(), "Start Receiver");
    QTest::mouseClick(start, Qt::LeftButton);
    ASSERT_TRUE(Eventually([this] { return program->Job().Receivers().Running(); }));
    ASSERT_TRUE(Eventually([this] { return Window().StopButton()->isEnabled(); }));
    EXPECT_EQ(Window().StopButton()->text(), "Stop Receiver");
    EXPECT_FALSE(start->isEnabled());
    // The receiver's status group counts the listening UDP row.
    ASSERT_TRUE(
        Eventually([this] { return Window().StatusField(1, 1)->text() == "[ TCP (0) UDP (1) SCTP (0) ]"; }));
    EXPECT_EQ(Window().StatusField(0, 1)->text(), "[ TCP (0) UDP (0) SCTP (0) ICMP (0) ]");
    // With no sender running the total is a single space, not "0", while the counts by protocol do
    // show zeros.
    EXPECT_EQ(Window().StatusField(0, 0)->text(), " ");

    QTest::mouseClick(Window().StopButton(), Qt::LeftButton);
    ASSERT_TRUE(Eventually([this] { return !program->Job().Receivers().Running(); }));
    // Read without a further wait: the buttons and the status group must already have followed by
    // the time the receivers are seen as stopped.
    EXPECT_FALSE(Window().StopButton()->isEnabled());
    EXPECT_TRUE(start->isEnabled());
    EXPECT_FALSE(Window().StatusGroup(1)->isEnabled());
    EXPECT_EQ(Window().StatusField(1, 1)->text(), "[ TCP (0) UDP (0) SCTP (0) ]");
}

TEST_F(MainWindowProgram, ScenarioModeOverRpcShowsTheScenarioPagesAndRefusesTabZero) {
    Start({"-FROMAUTOMATION"});
    ASSERT_TRUE(Eventually([this] { return program->Rpc().Serving(); })) << "RPC port " << rpcPort;
    platform::rpc::RpcBindingOptions options;
    options.timeout = 30s;
    AutomationProxy proxy("127.0.0.1", static_cast<std::uint16_t>(rpcPort), options);
    // Starting from the receiver tab makes the later move to tab 1 visible as an effect of the
    // scenario call.
    ClickTab(2);
    ASSERT_EQ(Window().LastTab(), 2);

    // First argument 1 enters scenario mode and 0 leaves it; a return value of 0 means success.
    // The call goes through OffThread because the window must stay alive while the program serves
    // it.
    EXPECT_EQ(OffThread([&] { return proxy.PrepareODV2ForExecution(1, 0).value; }), 0);
    // The call's return does not promise that the window has caught up, so page, title and menus
    // are waited for together.
    ASSERT_TRUE(Eventually([this] {
        return Window().VisiblePage() == Window().ScenarioSenderPage() &&
               Window().windowTitle() == "Ondara V2 Vareveze - The Automation Tool is executing a scenario" &&
               !PositionEnabled(kMenuHelp);
    }));
    EXPECT_EQ(Window().CurrentTab(), 1);
    for (int p : {kMenuFile, kMenuEdit, kMenuConfiguration, kMenuFileDownloading, kMenuHelp}) {
        EXPECT_FALSE(PositionEnabled(p)) << p;
    }
    EXPECT_TRUE(PositionEnabled(kMenuAutomationTool));
    EXPECT_FALSE(Window().StartButton()->isEnabled());

    ClickTab(0); // refused: the previous tab comes back, the page stays
    EXPECT_EQ(Window().CurrentTab(), 1);
    EXPECT_EQ(Window().VisiblePage(), Window().ScenarioSenderPage());
    ClickTab(2);
    EXPECT_EQ(Window().VisiblePage(), Window().ScenarioReceiverPage());
    // The second refusal is tried from tab 2 to show that the window returns to the tab last used,
    // not to a fixed one.
    ClickTab(0);
    EXPECT_EQ(Window().CurrentTab(), 2);
    EXPECT_EQ(Window().VisiblePage(), Window().ScenarioReceiverPage());

    // Closing during a scenario asks its own question only; No keeps everything.
    prompt.Clear();
    prompt.Answer({PromptAnswer::No});
    Window().close();
    QApplication::processEvents();
    EXPECT_TRUE(Window().isVisible());
    EXPECT_TRUE(Showed(157));
    EXPECT_FALSE(Showed(196));
    EXPECT_FALSE(Showed(160));

    // Leaving scenario mode keeps tab 2, where the user was, and swaps the scenario page under it
    // for the normal receiver page.
    EXPECT_EQ(OffThread([&] { return proxy.PrepareODV2ForExecution(0, 0).value; }), 0);
    ASSERT_TRUE(Eventually([this] {
        return Window().VisiblePage() == Window().Page(MainPage::Receiver) &&
               Window().windowTitle() == "Ondara V2 Vareveze" && PositionEnabled(kMenuHelp);
    }));
    EXPECT_EQ(Window().CurrentTab(), 2);
    // Edit is back because tab 2 has rows to edit and no receiver is running.
    EXPECT_TRUE(PositionEnabled(kMenuEdit));
    EXPECT_EQ(Titles().front(), "Listening To: Port");
    ClickTab(1);
    EXPECT_EQ(Window().VisiblePage(), Window().SenderStatisticsPage());
    ClickTab(0);
    EXPECT_EQ(Window().VisiblePage(), Window().SenderParametersPage());
}

// A tool killed in the middle of its scenario leaves no scenario mode behind: the window's timer
// sees its process end and puts the title, the menus and the pages back, as the end of a scenario
// does, and the trace says why.
TEST_F(MainWindowProgram, ScenarioModeEndsWhenTheToolThatEnteredItIsKilled) {
    WriteProfile({});
    // Forked before the program's threads exist; it enters scenario mode as the tool's run does.
    test::ForkedChild tool(
        [port = static_cast<std::uint16_t>(rpcPort)](const test::ForkedChild::Report& report) {
            platform::rpc::RpcBindingOptions options;
            options.timeout = 30s;
            AutomationProxy proxy("127.0.0.1", port, options);
            // One letter goes back to the test: 'a' if the program accepted the call, 'x' if not.
            report(proxy.PrepareODV2ForExecution(1, 0).Ok() ? 'a' : 'x');
        });
    ASSERT_TRUE(tool.Started());
    Start({"-FROMAUTOMATION"});
    ASSERT_TRUE(Eventually([this] { return program->Rpc().Serving(); })) << "RPC port " << rpcPort;

    // Sets the child going and waits up to 30 s for its letter. It runs off this thread because
    // the window must keep working while the child's call is served.
    EXPECT_EQ(OffThread([&] { return tool.Go(30s); }), std::optional<char>('a'));
    ASSERT_TRUE(Eventually([this] {
        return Window().windowTitle() == "Ondara V2 Vareveze - The Automation Tool is executing a scenario" &&
               !PositionEnabled(kMenuHelp);
    }));
    EXPECT_EQ(Window().VisiblePage(), Window().ScenarioSenderPage());
    // Taken before the kill, since the trace line checked at the end names this process.
    const pid_t killed = tool.Pid();
    tool.Kill();
    ASSERT_TRUE(Eventually(
        [this] { return Window().windowTitle() == "Ondara V2 Vareveze" && PositionEnabled(kMenuHelp); }));
    // Edit follows the tab in use again.
    for (int p : {kMenuFile, kMenuConfiguration, kMenuFileDownloading, kMenuHelp}) {
        EXPECT_TRUE(PositionEnabled(p)) << p;
    }
    EXPECT_FALSE(program->Job().ScenarioRunning());
    // The tab stays where entering the scenario put it; the page under it becomes the normal
    // sender statistics again.
    EXPECT_EQ(Window().CurrentTab(), 1);
    EXPECT_EQ(Window().VisiblePage(), Window().SenderStatisticsPage());
    EXPECT_NE(Trace().find("Scenario mode left: the Automation Tool (process " + std::to_string(killed) +
                           ") that entered it has ended"),
              std::string::npos);
}

TEST_F(MainWindowProgram, ClosingWithTrafficAsksAndANoServesFilesAgain) {
    const int port = test::FreePort();
    auto image = QuietContext();
    UdpReceiverRow(*image, 0, port);
    UdpSenderRow(*image, 0, port);
    Start({"-CONTEXT:" + SaveContext(*image), "-R", "-S01"});
    ASSERT_TRUE(Eventually([this] { return SenderSending(0); }));
    // File serving must be up before the close is tried, or the check after the No could not tell
    // a return to serving from a first start.
    ASSERT_TRUE(Eventually([this] { return program->FileServer().FileReceivingState() != 0; }));
    QSignalSpy closed(&Window(), &COndaraDlg::closed);
    prompt.Answer({PromptAnswer::No});
    Window().close();
    QApplication::processEvents();
    EXPECT_TRUE(Showed(196));
    EXPECT_FALSE(Showed(157));
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(Window().isVisible());
    // A refused close must leave the traffic alone: the sender is still at work after the
    // question.
    EXPECT_TRUE(SenderSending(0));
    // Another instance may download files again.
    EXPECT_TRUE(Eventually([this] { return program->FileServer().FileReceivingState() != 0; }));

    prompt.Clear();
    // The same close is tried again with Yes. Traffic still runs, so question 196 must come a
    // second time, and this time the window closes.
    prompt.Answer({PromptAnswer::Yes});
    Window().close();
    QApplication::processEvents();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(Showed(196));
    EXPECT_FALSE(Showed(160)); // nothing changed since the load
    EXPECT_TRUE(Eventually([this] { return NothingRuns(program->Job()); }));
}

TEST_F(MainWindowProgram, ShutDownStopsFileServing) {
    Start({"-CONTEXT:" + SaveContext(*QuietContext())});
    // Waits until the server listens, so that the stopped state at the end is a real change.
    ASSERT_TRUE(
        Eventually([this] { return program->FileServer().FileReceivingState() == kServingListening; }));
    program->Services().SetSessionEnding();
    program->ShutDown();
    // Read with no wait: ShutDown must not return before the file server has stopped.
    EXPECT_EQ(program->FileServer().FileReceivingState(), kServingStopped);
}

// The start-up tries the default context's file-downloading port, then its start context's. With
// the default port held by another program, the box about it comes once, and only when the port
// serving ends on is the taken one.
struct TakenPortCase {
    const char* name;
    bool startContextOnTakenPort;
    int boxes;
};

class TakenFileDownloadingPort : public ProgramTest, public ::testing::WithParamInterface<TakenPortCase> {};

TEST_P(TakenFileDownloadingPort, IsSaidOnceForThePortTheStartUpEndsWith) {
    // The default port is fixed: a network of the test's own, where nobody else holds it.
    if (const std::string why = test::EnterPrivateNetwork(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    // The port is read from a freshly filled default context, so the test keeps to whatever
    // default the program has.
    ContextImage defaults{};
    FillDefaultContext(defaults, 0);
    const int taken = static_cast<int>(defaults.fileTransferPort);
    // Gives an open descriptor, or a negative value with errno set. The port is taken as long as
    // it stays open, so it is closed only after the checks.
    const int holder = test::HoldPort(taken);
    ASSERT_GE(holder, 0) << std::strerror(errno);

    auto image = QuietContext();
    const int free = test::FreePort();
    // With the taken port in both contexts the start-up fails twice and must speak once. With a
    // free one the first failure is made good, and nothing is said.
    image->fileTransferPort = GetParam().startContextOnTakenPort ? taken : free;
    WriteProfile({1, SaveContext(*image)});
    Start({}, true);
    FileReceivingThread& server = program->FileServer();
    if (GetParam().startContextOnTakenPort) {
        // Waiting for the final state matters before the boxes are counted: stopped when both
        // tries met the taken port, listening when the second one succeeded.
        ASSERT_TRUE(Eventually([&] { return server.FileReceivingState() == kServingStopped; }));
    } else {
        ASSERT_TRUE(Eventually([&] { return server.FileReceivingState() == kServingListening; }));
        EXPECT_EQ(server.ServingPort(), free);
    }
    const std::vector<std::string> texts = prompt.Texts();
    // Exact text comparison with message 144, so other boxes of the start-up do not disturb the
    // count.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), LoadString(144)), GetParam().boxes);
    ::close(holder);
}

INSTANTIATE_TEST_SUITE_P(StartContext, TakenFileDownloadingPort,
                         ::testing::Values(TakenPortCase{"OnTheTakenPort", true, 1},
                                           TakenPortCase{"OnAFreePort", false, 0}),
                         [](const ::testing::TestParamInfo<TakenPortCase>& info) { return info.param.name; });

TEST_F(MainWindowProgram, CloseRequestOfAnAutomaticStartAsksTheScenarioQuestionAndYesCloses) {
    const int port = test::FreePort();
    auto image = QuietContext();
    UdpReceiverRow(*image, 0, port);
    UdpSenderRow(*image, 0, port);
    // Set before the context is saved, so that the automatic start finds it in the file; the -S03
    // and -S05 start earlier expects 1.
    image->unitaryMode = 0;
    Start({"-CONTEXT:" + SaveContext(*image), "-R", "-SAUTOMATIC"});
    ASSERT_TRUE(Eventually([this] { return program->Job().AutomaticRunning(); }));
    QSignalSpy closed(&Window(), &COndaraDlg::closed);

    prompt.Answer({PromptAnswer::No});
    // Calls the close handler itself, not the window's close(). The scenario question must come up
    // here too, and No keeps both the window and the automatic run.
    Window().OnCloseRequest(std::nullopt);
    QApplication::processEvents();
    EXPECT_TRUE(Showed(157));
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(program->Job().AutomaticRunning());

    prompt.Clear();
    prompt.Answer({PromptAnswer::Yes});
    Window().OnCloseRequest(std::nullopt);
    // Waited for, unlike the No case: here the closing need not be finished when the handler
    // returns. The automatic run must be over once closed() has been sent.
    ASSERT_TRUE(Eventually([&] { return closed.count() == 1; }));
    EXPECT_FALSE(program->Job().AutomaticRunning());
    EXPECT_TRUE(Eventually([this] { return NothingRuns(program->Job()); }));
}

TEST_F(MainWindowProgram, StopRequestStopsTheTrafficAndTheProgramGoesOn) {
    const int port = test::FreePort();
    auto image = QuietContext();
    UdpReceiverRow(*image, 0, port);
    UdpSenderRow(*image, 0, port);
    Start({"-CONTEXT:" + SaveContext(*image), "-R", "-S01"});
    ASSERT_TRUE(Eventually([this] { return SenderSending(0); }));
    // Unlike a close request this asks nothing, stops the traffic and leaves the window open.
    Window().OnStopRequest();
    EXPECT_TRUE(Eventually([this] { return NothingRuns(program->Job()); }));
    EXPECT_TRUE(Window().isVisible());
    EXPECT_FALSE(Showed(196));
}

// Closes the next modal dialog once it shows and remembers its class.
void CloseNextDialog(std::string& name) {
    auto* timer = new QTimer;
    // Shared, because the lambda's own copies are const; the count is changed through the pointer.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, &name] {
        QWidget* dialog = QApplication::activeModalWidget();
        // A visible dialog ends the wait without being counted. Otherwise it gives up at the 500th
        // tick, about 10 s at 20 ms each, and goes on with whatever is there, so the timer does
        // not run for ever.
        if ((dialog == nullptr || !dialog->isVisible()) && ++*tries < 500) {
            return;
        }
        // Stopped before the Escape key is sent, so that it cannot fire again and close a second
        // dialog.
        timer->stop();
        timer->deleteLater();
        if (dialog != nullptr) {
            name = dialog->metaObject()->className();
            QTest::keyClick(dialog, Qt::Key_Escape);
        }
    });
    timer->start(20);
}

TEST_F(MainWindowProgram, MenuCommandsOpenTheirWindows) {
    const int port = test::FreePort();
    auto image = QuietContext();
    UdpReceiverRow(*image, 0, port);
    UdpSenderRow(*image, 0, port);
    ExportSenderRows(*image, dir.file("sender.txt"));
    Start({"-CONTEXT:" + SaveContext(*image), "-R", "-S01"});
    // The export has to be running first, otherwise its end after the General Parameters dialog
    // would prove nothing.
    ASSERT_TRUE(Eventually([this] { return program->Job().SenderStatistics().ExportRunning(); }));

    const std::pair<int, const char*> commands[] = {
        {kCmdAbout, "ondara::AboutDialog"},
        {kCmdForewarnings, "ondara::ForewarningsDialog"},
        {kCmdAutoComplete, "ondara::AutoCompleteDialog"},
        {kCmdFileDownloading, "ondara::FileTransferDialog"},
        {kCmdGeneralParameters, "ondara::GeneralParametersDialog"},
    };
    // The class name comes from Qt's meta-object and includes the namespace. If no dialog opened,
    // opened is still empty and the comparison fails with the command's id.
    for (const auto& [id, expected] : commands) {
        std::string opened;
        CloseNextDialog(opened);
        Window().OnCommand(id);
        EXPECT_EQ(opened, expected) << id;
    }
    // Whatever the General Parameters' answer, the exports end.
    EXPECT_FALSE(program->Job().SenderStatistics().ExportRunning());
    EXPECT_TRUE(SenderSending(0));

    // Message 0x1412: the information page about the automation tool, a window of its own.
    Window().OnCommand(kCmdAutomationToolInfo);
    // This window is not modal, so CloseNextDialog would not find it; it is looked for among the
    // top-level windows instead.
    EXPECT_TRUE(Eventually([] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (std::strcmp(w->metaObject()->className(), "ondara::InfoWindow") == 0 && w->isVisible()) {
                return true;
            }
        }
        return false;
    }));
    // The stack's own dialog is for the systems that had those settings.
    OpenPopup(kMenuConfiguration)->close();
    EXPECT_FALSE(Enabled(kCmdStackParameters));
    EXPECT_FALSE(Enabled(kCmdGeneralParameters)); // a connection runs
    EXPECT_TRUE(Enabled(kCmdAutoComplete));
}

TEST_F(MainWindowProgram, ExitClosesOnceServingStops) {
    Start({});
    QSignalSpy closed(&Window(), &COndaraDlg::closed);
    Command(kCmdExit);
    // Waited for because the window does not close at once: file serving has to stop first.
    ASSERT_TRUE(Eventually([&] { return closed.count() == 1; }));
    EXPECT_FALSE(Window().isVisible());
    // Nothing ran and nothing changed: no question.
    for (int id : {151, 157, 160, 196}) {
        EXPECT_FALSE(Showed(id)) << id;
    }
}

} // namespace
} // namespace ondara::mwtest

#include "main_program/pages/receiver_page_state.h"

#include "common/text_field.h"
#include "main_program/core/destination_check.h"
#include "main_program/core/readiness.h"
#include "main_program/resources/strings.h"
#include "main_program/statistics/sender_statistics_state.h"
#include "tests/pages_rules/receiver_fixture.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace ondara {
namespace {

using test::RecordingPrompt;
using Otherwise = RecordingPrompt::Otherwise;

class ReceiverPageStateTest : public test::ReceiverStateFixture {};

// Rows 1 to 7 each get one variation and row 0 keeps the fixture's values, so a wrong control
// points to a single cause. The values go into the records before the load because the load is
// what turns them into controls.
TEST_F(ReceiverPageStateTest, LoadRowsShowsEachRowAsItsRecordSays) {
    Record(1).protocol = kProtocolUdp;
    Record(1).port = 5001;
    Record(1).receiverMode = kReceiverAbsorberFile;
    Record(2).receiverMode = kReceiverEchoerFile;
    CopyText(Record(2).destinationFile, "/tmp/echoes.bin");
    Record(3).receiverMode = kReceiverGenerator;
    Record(4).protocol = kProtocolSctp;
    Record(5).receiverMode = 9; // from a damaged file
    Record(6).receiverMode = kReceiverDisable;
    CopyText(Record(7).address, "127.0.0.1");

    state.LoadRowsFromLoader();

    EXPECT_EQ(Row(1).port, "5001");
    EXPECT_EQ(Row(1).protocolSelection, kRowUdp);
    EXPECT_EQ(Row(0).browseText, "Browse");
    EXPECT_FALSE(Row(0).browseEnabled);
    // Browse is enabled for the modes that need a file or generator parameters, here rows 1 to 3.
    // Row 0, with neither, keeps the same button text but has it disabled.
    EXPECT_TRUE(Row(1).browseEnabled);
    EXPECT_EQ(Row(1).browseTooltip, "File not defined");
    EXPECT_EQ(Row(2).browseTooltip, "File defined: /tmp/echoes.bin");
    EXPECT_EQ(Row(3).browseText, "Param.");
    EXPECT_TRUE(Row(3).browseEnabled);
    EXPECT_EQ(Row(3).browseTooltip, "Traffic Generator Parameters");
    // SCTP: the list shows no item and the interface button is off.
    EXPECT_EQ(Row(4).protocolSelection, -1);
    // SCTP turns the interface button off for its own row alone; row 3 in the next line keeps it.
    EXPECT_FALSE(Row(4).interfaceEnabled);
    EXPECT_TRUE(Row(3).interfaceEnabled);
    // A mode the list does not offer: no selection, and the record keeps its value.
    EXPECT_EQ(Row(5).modeSelection, -1);
    // The unknown mode must survive the load. Writing the empty list selection of -1 back would
    // destroy the value read from the file.
    EXPECT_EQ(Record(5).receiverMode, 9);
    EXPECT_FALSE(Row(6).browseEnabled);
    EXPECT_EQ(Row(6).browseTooltip, "File not defined");
    EXPECT_EQ(Row(7).address, "127.0.0.1");
    EXPECT_EQ(Model(7).modeSelection, kReceiverAbsorber);
    EXPECT_EQ(Model(4).protocolSelection, kRowSctp);
    // Every row was examined, unforced; the interface tooltips carry the invitation.
    EXPECT_EQ(checks.checks.size(), static_cast<std::size_t>(kCnxCount));
    // A search by rfind from position 0 can match at the very start only, so a result of 0 means
    // "begins with". The tooltip counts from 1, hence 8 for row index 7.
    EXPECT_EQ(Row(7).interfaceTooltip.rfind(FormatText(LoadString(213), 8), 0), 0u);
    EXPECT_NE(Row(7).interfaceTooltip.find("IP Address or Host Name: 127.0.0.1\n"), std::string::npos);
    EXPECT_GE(view.columnSetups, 2);
    // The loader's flag is set: the Start button follows the rows.
    EXPECT_TRUE(state.RowsLoaded());
    EXPECT_TRUE(state.Controls().startEnabled);
    EXPECT_FALSE(state.Controls().stopEnabled);
}

TEST_F(ReceiverPageStateTest, StartButtonFollowsTheRowsOnlyOnceTheyAreLoaded) {
    // With one row left in use, the Start button shows the verdict on row 0 directly, which the
    // port cases below rely on.
    DisableAllBut({0});
    state.LoadRows();
    EXPECT_FALSE(state.RowsLoaded());
    EXPECT_FALSE(state.Controls().startEnabled) << "nothing before the loaders set the flag";
    state.LoadRowsFromLoader();
    EXPECT_TRUE(state.Controls().startEnabled);

    // Ports "0", "65536" and "" cannot be used; the record still takes the typed value.
    struct Case {
        const char* text;
        std::int32_t stored;
        std::uint8_t invalid;
    };
    // The invalid texts come first, so "65535" also proves that a mark set earlier is cleared.
    // "65536" is stored as 65536 with the mark set: the number is neither cut to 16 bits nor held
    // at the limit. An empty text is stored as 0.
    for (const Case& c : {Case{"0", 0, 1}, Case{"65536", 65536, 1}, Case{"", 0, 1}, Case{"65535", 65535, 0},
                          Case{"7", 7, 0}}) {
        state.OnPortTextChanged(0, c.text);
        EXPECT_EQ(Record(0).port, c.stored) << c.text;
        EXPECT_EQ(Record(0).portInvalid, c.invalid) << c.text;
        EXPECT_EQ(state.Controls().startEnabled, c.invalid == 0) << c.text;
    }
    EXPECT_FALSE(view.portChecks.empty());

    // The row on the file-downloading port is refused for TCP only.
    state.OnPortTextChanged(0, "2500");
    // The last case left port 7 accepted and the button on, so the refusal here comes from the new
    // port.
    EXPECT_FALSE(state.Controls().startEnabled);
    // The port stays at 2500. The change of protocol alone makes the row ready, so the protocol
    // handler has to evaluate the button again.
    state.OnProtocolChange(0, kRowUdp);
    EXPECT_EQ(Record(0).protocol, kProtocolUdp);
    EXPECT_TRUE(state.Controls().startEnabled);
}

TEST_F(ReceiverPageStateTest, AddressChecksMarkTheRowAndRecordTheHistory) {
    state.LoadRowsFromLoader();
    DisableAllBut({0});
    // The rows are loaded already, so rows 1 to 15 are also disabled through the page's own
    // handler. After that the button depends on row 0 alone.
    for (int n = 1; n < kCnxCount; ++n) {
        state.OnModeChange(n, kReceiverDisable);
    }
    // Emptied: the field shows ANY_ADDRESS, the summary NO_ADDRESS, and the row is refused.
    TypeAddress(0, "");
    EXPECT_EQ(Row(0).address, "ANY_ADDRESS");
    EXPECT_NE(Model(0).tooltipText.find("IP Address or Host Name: NO_ADDRESS"), std::string::npos);
    EXPECT_FALSE(state.Controls().startEnabled);
    std::int32_t reason = 0;
    // Asks the readiness check directly, on the same image and rows the page uses. The reason
    // starts at 0, so the 6 must come from this call.
    EXPECT_FALSE(CheckReceiverCnx(0, &reason, *image, rows, status));
    EXPECT_EQ(reason, 6);

    // A name that does not resolve: red, and the Addresses header menu no longer opens.
    TypeAddress(0, "no.such.host");
    EXPECT_TRUE(Row(0).red);
    EXPECT_FALSE(rows.receiverFirstRowUsable.load());
    HeaderAreas areas;
    // Lays the three headers out 100 pixels apart, each 80 wide with an 8 pixel arrow after a gap
    // of 2. Header 0 covers 0 to 80 and header 1 covers 100 to 180, so the point (10, 10) falls on
    // the first and (110, 10) on the second.
    for (std::size_t i = 0; i < 3; ++i) {
        const int left = static_cast<int>(i) * 100;
        areas.header[i] = {left, 0, left + 80, 20};
        areas.arrow[i] = {left + 82, 0, left + 90, 20};
    }
    EXPECT_FALSE(state.HeaderMenuAt(areas, 10, 10).has_value());
    // The port menu still opens while the first row is unusable. The address menu is the one that
    // depends on that row, because its command copies the row's address to the others.
    EXPECT_EQ(state.HeaderMenuAt(areas, 110, 10), HeaderMenu::Port);
    // Typing clears the red mark at once.
    state.OnAddressTextChanged(0, "127.0.0.", true);
    EXPECT_FALSE(Row(0).red);

    // Enter checks at once (forced): a usable address moves the focus to the main Start button.
    state.OnAddressTextChanged(0, "127.0.0.1", true);
    // Earlier checks may have moved the focus already, so the test compares with the count taken
    // just before Enter.
    const int focus = host.mainStartFocus;
    state.OnAddressEnter(0);
    EXPECT_EQ(host.mainStartFocus, focus + 1);
    EXPECT_TRUE(state.Controls().startEnabled);
    // The same point that gave no menu before opens one now, since the first row's address has
    // become usable.
    EXPECT_TRUE(state.HeaderMenuAt(areas, 10, 10).has_value());
    // A broadcast address is refused; a multicast one is taken for UDP only.
    TypeAddress(0, "10.1.2.255");
    EXPECT_FALSE(state.Controls().startEnabled);
    TypeAddress(0, "224.1.1.1");
    EXPECT_FALSE(state.Controls().startEnabled);
    // The address is not typed again. The multicast row goes from refused to ready through the
    // protocol alone, so readiness has to weigh both fields together.
    state.OnProtocolChange(0, kRowUdp);
    EXPECT_TRUE(state.Controls().startEnabled);
    EXPECT_FALSE(state.History().empty());
}

TEST_F(ReceiverPageStateTest, ModeChangeToGeneratorAsksForTheIPv6PacketSize) {
    state.LoadRowsFromLoader();
    // These three fields set up the question: a fixed packet size of 1460 on a row whose address
    // is about to become IPv6. The address is typed before the mode changes, so the mode change is
    // what triggers the prompt.
    Record(2).generator.adjustDelay = 1; // the packet size stays fixed
    Record(2).generator.sizeMode = 0;
    Record(2).generator.sizeFixed = 1460;
    TypeAddress(2, "::1");
    // Stops the test early if the address check did not mark the row as IPv6, because the prompt
    // below depends on that flag.
    ASSERT_EQ(Record(2).ipv6Destination, 1);
    RecordingPrompt prompt(Otherwise::Fail, {PromptAnswer::Yes});
    state.OnModeChange(2, kReceiverGenerator);
    EXPECT_EQ(Record(2).receiverMode, kReceiverGenerator);
    EXPECT_EQ(Row(2).browseText, "Param.");
    ASSERT_EQ(prompt.Requests().size(), 1u);
    // Titles count connections from 1, so row index 2 is named #03.
    EXPECT_EQ(prompt.Requests()[0].title, "Ondara V2 Vareveze - Connection #03");
    // Yes lowers the size by 20, from 1460 to 1440. The IPv6 header is 20 bytes longer than the
    // IPv4 header without options.
    EXPECT_EQ(Record(2).generator.sizeFixed, 1440);
}

TEST_F(ReceiverPageStateTest, ProtocolChangeReloadsAndExaminesEveryRow) {
    state.LoadRowsFromLoader();
    // Loading has already recorded one check per row. Without this the count at the end would be
    // reached even if the protocol change examined nothing.
    checks.checks.clear();
    state.OnProtocolChange(3, kRowUdp);
    EXPECT_EQ(Record(3).protocol, kProtocolUdp);
    EXPECT_EQ(Row(3).protocolSelection, kRowUdp);
    EXPECT_EQ(Model(3).protocolSelection, kRowUdp);
    EXPECT_GE(checks.checks.size(), static_cast<std::size_t>(kCnxCount));
}

TEST_F(ReceiverPageStateTest, InterfaceDialogOkRebuildsTheSummary) {
    state.LoadRowsFromLoader();
    // OK without a change of IP version: a forced check, then the dialog's summary.
    Record(4).ipVersion = kIpVersion6;
    const int focus = host.mainStartFocus;
    // The last argument is the IP version from before the dialog. Here it equals the record, so
    // the check is forced and moves the focus. Row 5 below passes kIpVersionEither against a
    // record holding kIpVersion4, which counts as a change and gives an unforced check.
    state.OnInterfaceDialogClosed(4, true, kIpVersion6);
    EXPECT_EQ(checks.checks.back(), std::make_pair(4, true));
    EXPECT_EQ(host.mainStartFocus, focus + 1);
    // The flag follows from the IP version: the row has no address of its own, and under IPv6 the
    // summary resolves ANY_ADDRESS to ::0.
    EXPECT_EQ(Record(4).ipv6Destination, 1);
    // The whole text is compared, so line order and spacing count, including the blank after "::0"
    // before the line break.
    EXPECT_EQ(
        Model(4).tooltipText,
        "Connection #05\nIP Address or Host Name: ANY_ADDRESS\nIP Address after resolution: ::0 \n"
        "IP Version: IPv6\nSelected Interface: Interface chosen by the system (IPv4 and IPv6 available)");
    // The button's tooltip is built from two parts, the invitation with the row's number and the
    // model's summary. The model holds the summary alone, which lets the page show it bare while
    // receiving.
    EXPECT_EQ(Row(4).interfaceTooltip, FormatText(LoadString(213), 5) + Model(4).tooltipText);

    // A changed IP version: unforced check; IPv4 with a chosen interface.
    TypeAddress(5, "10.0.0.9");
    Record(5).ipVersion = kIpVersion4;
    CopyText(Record(5).interfaceText, "eth0 (IPv4 Address: 10.0.0.1)");
    state.OnInterfaceDialogClosed(5, true, kIpVersionEither);
    EXPECT_EQ(checks.checks.back(), std::make_pair(5, false));
    EXPECT_EQ(Model(5).tooltipText,
              "Connection #06\nIP Address or Host Name: 10.0.0.9\nIP Address after resolution: Unspecified\n"
              "IP Version: IPv4\nSelected Interface: eth0 (IPv4 Address: 10.0.0.1)");

    // Cancel changes nothing.
    const std::string before = Model(6).tooltipText;
    const std::size_t checked = checks.checks.size();
    // With false as the second argument the handler must return before both the check and the
    // rebuilding of the summary, so the text and the number of checks stay the same.
    state.OnInterfaceDialogClosed(6, false, kIpVersionEither);
    EXPECT_EQ(Model(6).tooltipText, before);
    EXPECT_EQ(checks.checks.size(), checked);
}

TEST_F(ReceiverPageStateTest, BrowseKeepsTheChosenFileAndTellsItInTheTooltip) {
    state.LoadRowsFromLoader();
    state.OnModeChange(0, kReceiverAbsorberFile);
    // The handler opens no dialog itself. It returns which one the row's mode calls for, and the
    // result comes back through a separate call, so the test can play the dialog.
    EXPECT_EQ(state.OnRowBrowse(0), RowBrowseAction::ReceiveFile);
    // A missing value stands for a dialog left without a choice. The record keeps its file name,
    // empty here, and the row stays refused with reason 7 because its mode needs a file.
    state.OnReceiveFileChosen(0, std::nullopt);
    EXPECT_EQ(TextOf(Record(0).destinationFile), "");
    EXPECT_EQ(Row(0).browseTooltip, "File not defined");
    std::int32_t reason = 0;
    EXPECT_FALSE(CheckReceiverCnx(0, &reason, *image, rows, status));
    EXPECT_EQ(reason, 7);
    state.OnReceiveFileChosen(0, "/tmp/rx-01.bin");
    EXPECT_EQ(TextOf(Record(0).destinationFile), "/tmp/rx-01.bin");
    EXPECT_EQ(Row(0).browseTooltip, "File defined: /tmp/rx-01.bin");
    EXPECT_TRUE(CheckReceiverCnx(0, &reason, *image, rows, status));
    state.OnModeChange(0, kReceiverGenerator);
    // The same button leads elsewhere once the mode has changed, although the chosen file is still
    // in the record.
    EXPECT_EQ(state.OnRowBrowse(0), RowBrowseAction::GeneratorParameters);
}

TEST_F(ReceiverPageStateTest, StartAndStopReceivingLockAndFreeThePage) {
    test::TempDir dir;
    // The export is both defined and enabled before the load, so that starting to receive also
    // starts the export and stopping ends it. The file goes into a temporary directory.
    ExportParameters& e = image->ReceiverExportParameters;
    e.defined = 1;
    e.enabled = 1;
    e.maxSizeMB = 10;
    CopyText(e.fileName, dir.file("rx.log"));
    state.LoadRowsFromLoader();
    state.OnModeChange(2, kReceiverGenerator);
    ASSERT_TRUE(state.Controls().startEnabled);

    ASSERT_TRUE(state.OnStartReceiving());
    EXPECT_EQ(host.threadStarts, 1);
    EXPECT_TRUE(state.Receiving());
    EXPECT_TRUE(rows.receivingFlag.load());
    for (int n = 0; n < kCnxCount; ++n) {
        const ReceiverRowControls& r = Row(n);
        // Joins the six controls of a row, so a single one left enabled fails the test, and the
        // printed index names the row.
        EXPECT_FALSE(r.addressEnabled || r.portEnabled || r.protocolEnabled || r.modeEnabled ||
                     r.browseEnabled || r.interfaceEnabled)
            << n;
    }
    for (const std::string& tip : state.Controls().headerTooltips) {
        EXPECT_TRUE(tip.empty());
    }
    EXPECT_FALSE(state.Controls().startEnabled);
    EXPECT_TRUE(state.Controls().stopEnabled);
    EXPECT_TRUE(state.Controls().stopActive);
    EXPECT_FALSE(state.RowCopyOn());
    EXPECT_EQ(host.statisticsGroup, std::optional<bool>(true));
    EXPECT_EQ(view.exportParameters, std::optional<bool>(false));
    EXPECT_TRUE(exportState.ExportRunning());
    EXPECT_GE(host.statisticsRefreshes, 1);
    EXPECT_GE(host.senderRefreshes, 1);
    // Each switch to the busy state must be matched by a switch back once the start has finished.
    EXPECT_EQ(view.busyOn, view.busyOff);
    // While receiving the interface tooltips are the bare summaries, and nothing restarts.
    EXPECT_EQ(Row(0).interfaceTooltip.rfind("Connection #01\n", 0), 0u);
    // A second start returns false and leaves the thread count at 1, so calling it twice cannot
    // create a second set of receiver threads.
    EXPECT_FALSE(state.OnStartReceiving());
    EXPECT_EQ(host.threadStarts, 1);
    // A check while receiving keeps Stop as the way out.
    state.UpdateStartButtons();
    EXPECT_TRUE(state.Controls().stopEnabled);
    EXPECT_FALSE(state.Controls().startEnabled);

    // Leaves traces of a run behind, a started row and a row with a port problem that no longer
    // waits, so the reset after Stop has something to clear.
    Status(0).started = 1;
    Status(3).problem = kProblemPortInUse;
    Status(3).waiting = 0;
    // Every row disabled: Stop still enables Start Receiving at once.
    DisableAllBut({});
    state.OnStopReceiving();
    EXPECT_EQ(host.threadStops, 1);
    EXPECT_FALSE(state.Receiving());
    // Stop enables the button without asking the rows, unlike the checks at load time. With all
    // rows disabled, a readiness check would have left it off.
    EXPECT_TRUE(state.Controls().startEnabled);
    EXPECT_FALSE(state.Controls().stopEnabled);
    EXPECT_FALSE(state.Controls().stopActive);
    EXPECT_TRUE(state.RowCopyOn());
    EXPECT_EQ(state.Controls().headerTooltips[0], LoadString(221));
    EXPECT_EQ(Row(2).browseText, "Param.");
    EXPECT_TRUE(Row(0).addressEnabled && Row(0).portEnabled && Row(0).interfaceEnabled);
    // Idle means not started, no problem and waiting set to 1. All rows return to it, also those
    // the run never touched.
    for (int n = 0; n < kCnxCount; ++n) {
        EXPECT_EQ(Status(n).started.Load(), 0);
        EXPECT_EQ(Status(n).problem.Load(), 0);
        EXPECT_EQ(Status(n).waiting.Load(), 1);
    }
    EXPECT_EQ(host.statisticsGroup, std::optional<bool>(false));
    EXPECT_FALSE(exportState.ExportRunning());
    // Ending the run closes the export but leaves it enabled, so the next start can run it again.
    EXPECT_EQ(exportState.ExportStatus(), kExportEnabled);
    EXPECT_EQ(view.exportParameters, std::optional<bool>(true));
    EXPECT_TRUE(context->AutoCompleteActive.load());
}

TEST_F(ReceiverPageStateTest, StartIfAllowedNeedsAReadyRow) {
    DisableAllBut({});
    state.LoadRowsFromLoader();
    // With no ready row the call returns false and starts no thread. It obeys the same state as
    // the Start button.
    EXPECT_FALSE(state.StartIfAllowed());
    EXPECT_EQ(host.threadStarts, 0);
    // The record is written directly, so the rows must be loaded again before the page can see
    // that row 7 is ready.
    Record(7).receiverMode = kReceiverAbsorber;
    state.LoadRowsFromLoader();
    EXPECT_TRUE(state.StartIfAllowed());
    EXPECT_EQ(host.threadStarts, 1);
}

TEST_F(ReceiverPageStateTest, LoadRowsStopsARunningExportAndShowsItsState) {
    test::TempDir dir;
    ExportParameters& e = image->ReceiverExportParameters;
    e.defined = 1;
    e.enabled = 1;
    e.maxSizeMB = 10;
    CopyText(e.fileName, dir.file("rx.log"));
    // Started on the export state itself, not through the page, so the export runs while the page
    // is not receiving. The load must end it in that case too.
    ASSERT_EQ(exportState.StartExport(), kStartReceiverExportOk);
    state.LoadRowsFromLoader();
    EXPECT_FALSE(exportState.ExportRunning());
    EXPECT_EQ(exportState.ExportStatus(), kExportEnabled);
    // With the export disabled the next load also clears the defined mark. With it enabled, as in
    // the load above, the status stays kExportEnabled.
    e.enabled = 0;
    state.LoadRowsFromLoader();
    EXPECT_EQ(e.defined, 0);
    EXPECT_EQ(exportState.ExportStatus(), kExportDisabled);
}

TEST_F(ReceiverPageStateTest, ExportParametersOkDefinesOrStopsTheExport) {
    test::TempDir dir;
    ExportParameters& e = image->ReceiverExportParameters;
    e.maxSizeMB = 10;
    CopyText(e.fileName, dir.file("rx.log"));
    // Idle: defined even when the dialog left the export disabled.
    e.enabled = 0;
    state.OnExportParametersAccepted();
    EXPECT_EQ(e.defined, 1);
    EXPECT_EQ(exportState.ExportStatus(), kExportDisabled);
    e.enabled = 1;
    // The first call showed that defined can be 1 while the status is disabled. This one changes
    // the enabled field alone, and the status follows it.
    state.OnExportParametersAccepted();
    EXPECT_EQ(exportState.ExportStatus(), kExportEnabled);
    // Running: the file closes, and an export now disabled is no longer defined.
    ASSERT_EQ(exportState.StartExport(), kStartReceiverExportOk);
    e.enabled = 0;
    state.OnExportParametersAccepted();
    EXPECT_FALSE(exportState.ExportRunning());
    EXPECT_EQ(e.defined, 0);
    EXPECT_EQ(exportState.ExportStatus(), kExportDisabled);
    // The direct start succeeds although the step before left both defined and enabled at 0, so
    // neither field is a condition of this call. That allows the second running case to be set up.
    ASSERT_EQ(exportState.StartExport(), kStartReceiverExportOk);
    e.enabled = 1;
    e.defined = 1;
    // Accepting the dialog during an export closes the file in either case. What differs is the
    // defined mark: it falls to 0 with enabled at 0 and stays 1 with enabled at 1.
    state.OnExportParametersAccepted();
    EXPECT_FALSE(exportState.ExportRunning());
    EXPECT_EQ(e.defined, 1);
    EXPECT_EQ(ReceiverPageState::ReceiveFileDialogTitle(3),
              "Ondara V2 Vareveze - Receive File Name for connection #04");
}

TEST_F(ReceiverPageStateTest, ResetDisplayKeepsTheRunAndRefreshes) {
    // Sets one counter and one run flag on the same row, to show that a reset clears what is
    // displayed and leaves the flag that belongs to the run.
    Status(1).bytesReceived = 5000;
    Status(1).started = 1;
    state.OnResetDisplay();
    EXPECT_EQ(Status(1).bytesReceived.Load(), 0u);
    EXPECT_EQ(Status(1).started.Load(), 1);
    EXPECT_EQ(host.statisticsRefreshes, 1);
}

TEST_F(ReceiverPageStateTest, RowCopyTakesTheSourceRowsSettingsAndItsSummary) {
    state.LoadRowsFromLoader();
    TypeAddress(1, "127.0.0.2");
    state.OnPortTextChanged(1, "6001");
    state.OnProtocolChange(1, kRowUdp);
    state.OnModeChange(1, kReceiverGenerator);
    Record(1).generator.sizeFixed = 777;
    Record(1).generator.packetCount = 42;

    // The first click on a valid row picks it as the source, and a click on another row copies to
    // that row and drops the pick. A picked source of -1 means none.
    EXPECT_EQ(state.OnLabelClick(1).outcome, LabelClickOutcome::Picked);
    EXPECT_EQ(state.Controls().pickedSource, 1);
    const LabelClickResult copy = state.OnLabelClick(8);
    EXPECT_EQ(copy.outcome, LabelClickOutcome::Copy);
    EXPECT_EQ(state.Controls().pickedSource, -1);
    // The generator settings come along because the source row is in generator mode.
    EXPECT_EQ(Record(8).generator.sizeFixed, 777);
    EXPECT_EQ(Record(8).generator.packetCount, 42);
    EXPECT_EQ(Record(8).receiverMode, kReceiverGenerator);
    EXPECT_EQ(Record(8).port, 6001);
    EXPECT_EQ(Record(8).protocol, kProtocolUdp);
    EXPECT_EQ(Row(8).address, "127.0.0.2");
    EXPECT_EQ(Row(8).modeSelection, kReceiverGenerator);
    EXPECT_EQ(Row(8).browseText, "Param.");
    // The copied summary still names row #02 until row #09 is examined again.
    EXPECT_EQ(Model(8).tooltipText.rfind("Connection #02\n", 0), 0u);
    // The two parts carry different numbers: the invitation is made for the target, #09, while the
    // summary is still the source's text.
    EXPECT_EQ(Row(8).interfaceTooltip, FormatText(LoadString(213), 9) + Model(8).tooltipText);

    // An invalid row cannot be picked; Esc and a second click drop a pick.
    state.OnPortTextChanged(3, "0");
    // The click is ignored before any pick is made, so an invalid row cannot spread its settings
    // to others.
    EXPECT_EQ(state.OnLabelClick(3).outcome, LabelClickOutcome::Ignored);
    EXPECT_EQ(state.Controls().pickedSource, -1);
    TypeAddress(4, "no.such.host");
    EXPECT_EQ(state.OnLabelClick(4).outcome, LabelClickOutcome::Ignored);
    EXPECT_EQ(state.OnLabelClick(5).outcome, LabelClickOutcome::Picked);
    state.OnCancel();
    EXPECT_EQ(state.Controls().pickedSource, -1);
    // Picks row 5 afresh, since Esc dropped the earlier pick. The next click on the same row is
    // then the second one and cancels it.
    state.OnLabelClick(5);
    EXPECT_EQ(state.OnLabelClick(5).outcome, LabelClickOutcome::Cancelled);

    // While receiving the labels take no click and a pick made before stays.
    state.OnLabelClick(6);
    ASSERT_TRUE(state.OnStartReceiving());
    EXPECT_EQ(state.OnLabelClick(7).outcome, LabelClickOutcome::Ignored);
    EXPECT_FALSE(state.HeaderMenuAt(HeaderAreas{}, 0, 0).has_value());
    EXPECT_EQ(state.Controls().pickedSource, 6);
    state.OnStopReceiving();
    EXPECT_EQ(state.Controls().pickedSource, 6);
}

TEST_F(ReceiverPageStateTest, EditCommandsChangeAllRowsAndKeepTheStartButton) {
    // No row is ready from the start, so the button is off and any command that evaluated it
    // wrongly would show.
    DisableAllBut({});
    state.LoadRowsFromLoader();
    ASSERT_FALSE(state.Controls().startEnabled);

    state.ExecuteEditCommand(EditCommand::SelectSctpForAll);
    for (int n = 0; n < kCnxCount; ++n) {
        EXPECT_EQ(Record(n).protocol, kProtocolSctp);
        EXPECT_EQ(Row(n).protocolSelection, -1);
        EXPECT_FALSE(Row(n).interfaceEnabled);
    }
    state.ExecuteEditCommand(EditCommand::SelectUdpForAll);
    // Writes the base port into the record and loads again, so the controls and the record agree
    // before the ports are raised.
    Record(0).port = 65530;
    state.LoadRowsFromLoader();
    view.portChecks.clear();
    state.ExecuteEditCommand(EditCommand::IncreaseAllPorts);
    // Row n gets 65530 + n with a ceiling of 65535: row 4 gets 65534, row 5 gets 65535, and the
    // rows after it stay there.
    EXPECT_EQ(Record(5).port, 65535);
    EXPECT_EQ(Record(4).port, 65534);
    EXPECT_EQ(Row(5).port, "65535");
    // One port check for each of the rows 1 to 15. Row 0 only supplies the base and is not
    // checked, and the list was emptied just before to make the count exact.
    EXPECT_EQ(view.portChecks.size(), 15u);

    // Decrease UDP ports: the first UDP row keeps its port, later rows get P - their index.
    state.ExecuteEditCommand(EditCommand::SelectTcpForAll);
    // The UDP rows are now 0, 2 and 3, with base port 5000. Decreasing gives 5000 - 2 = 4998 and
    // 5000 - 3 = 4997.
    Record(0).protocol = kProtocolUdp;
    Record(0).port = 5000;
    Record(2).protocol = kProtocolUdp;
    Record(3).protocol = kProtocolUdp;
    state.ExecuteEditCommand(EditCommand::DecreaseUdpPorts);
    EXPECT_EQ(Record(2).port, 4998);
    EXPECT_EQ(Record(3).port, 4997);
    // Increasing counts by rank among the UDP rows instead: row 2 is the first after the base and
    // gets 5001, row 3 the second and gets 5002.
    state.ExecuteEditCommand(EditCommand::IncreaseUdpPorts);
    EXPECT_EQ(Record(2).port, 5001);
    EXPECT_EQ(Record(3).port, 5002);

    // The rows are not examined again and the Start button keeps its state, though a row is
    // now ready.
    Record(3).receiverMode = kReceiverAbsorber;
    checks.checks.clear();
    state.ExecuteEditCommand(EditCommand::IncreaseTcpPorts);
    EXPECT_TRUE(checks.checks.empty());
    EXPECT_FALSE(state.Controls().startEnabled);

    // Copying row #01's address examines every row again: each gets its own summary.
    TypeAddress(0, "127.0.0.1");
    state.ExecuteEditCommand(EditCommand::CopyAddressToAll);
    EXPECT_EQ(checks.checks.size() >= 16, true);
    for (int n = 0; n < kCnxCount; ++n) {
        EXPECT_EQ(TextOf(Record(n).address), "127.0.0.1");
        // Each summary must begin with its own row's number. The command copies row #01's summary
        // to all, so the examination has to come after the copy to replace it.
        EXPECT_EQ(Model(n).tooltipText.rfind(FormatText("Connection #%2.2d\n", n + 1), 0), 0u) << n;
    }
    EXPECT_TRUE(context->AutoCompleteActive.load());

    // Nothing while receiving.
    state.OnStartReceiving();
    state.ExecuteEditCommand(EditCommand::SelectUdpForAll);
    // Row 5 has been TCP since the command for all rows, so an unchanged protocol shows that the
    // UDP command was dropped while receiving.
    EXPECT_EQ(Record(5).protocol, kProtocolTcp);
    state.OnStopReceiving();
}

TEST(ReceiverEditMenu, TitlesAndOrderOfThePopups) {
    // The flag selects the receiver's titles. The receiver's order begins with the port and ends
    // with the address, the sender's the other way round, so a menu position has a meaning only
    // together with its page.
    EXPECT_EQ(EditMenuTitle(kReceiverEditMenuOrder[0], true), "Listening To: Port");
    EXPECT_EQ(EditMenuTitle(kReceiverEditMenuOrder[1], true), "Listening To: Protocol");
    EXPECT_EQ(EditMenuTitle(kReceiverEditMenuOrder[2], true), "Coming From: Remote IP Address or Host Name");
    EXPECT_EQ(EditMenuTitle(kEditMenuOrder[0], false), "Destination Parameters: IP Address or Host Name");
    EXPECT_EQ(EditMenuTitle(kEditMenuOrder[1], false), "Destination Parameters: Protocol");
    EXPECT_EQ(EditMenuTitle(kEditMenuOrder[2], false), "Destination Parameters: Port");
    // The receiver's first pop-up holds the eleven port items with their separators.
    const auto items = HeaderMenuItems(kReceiverEditMenuOrder[0]);
    EXPECT_EQ(items.size(), 11u);
    EXPECT_EQ(items.front(), EditCommand::IncreaseSctpPorts);
    EXPECT_EQ(HeaderMenuItems(kReceiverEditMenuOrder[2]).front(), EditCommand::CopyAddressToAll);
}

} // namespace
} // namespace ondara

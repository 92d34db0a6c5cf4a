/*
 * Tests the state behind a page of sender rows by filling stored records, sending edit, click and
 * menu calls, and reading back what the page would show. Record(n) is the stored data of row n,
 * Row(n) the state of its controls, and rows.Sender(n) holds more per-row data such as the
 * tooltip. The view, host and checks objects collect what the state asked for, while status and
 * host.automaticRunning are set by the tests to pretend that something runs. LoadRows comes before
 * the events, and recorded lists are cleared just before the step being measured.
 */
#include "main_program/pages/sender_page_state.h"

#include "common/text_field.h"
#include "main_program/core/destination_check.h"
#include "main_program/resources/strings.h"
#include "tests/pages_rules/pages_fixture.h"

#include <gtest/gtest.h>

namespace ondara {
namespace {

using test::RecordingPrompt;
using Otherwise = RecordingPrompt::Otherwise;

// The empty body only gives the tests a suite name. GoogleTest builds a new fixture object for
// each test, so a test has to set up every row it depends on and cannot count on an earlier one.
class SenderPageStateTest : public test::SenderStateFixture {};

TEST_F(SenderPageStateTest, LoadRowsShowsEachRowAsItsRecordSays) {
    // The records are filled before the load and differ in one or two fields each, so a wrong
    // control points to one rule. Types 0, 1 and 2 read Law, Generator and File. Row 3 also has
    // type 2, yet being ICMP it must not read File.
    Record(0).generator.generatorType = 0;
    Record(1).protocol = kProtocolUdp;
    Record(1).generator.generatorType = 1;
    Record(1).port = 5001;
    Record(2).generator.generatorType = 2;
    CopyText(Record(2).destinationFile, "/tmp/received.bin");
    Record(3).protocol = kProtocolIcmp;
    Record(3).generator.generatorType = 2;
    Record(4).protocol = kProtocolSctp;
    Record(5).generator.generatorType = 9;
    Record(6).automaticParticipation = 1;
    CopyText(Record(7).address, "127.0.0.1");

    state.LoadRows();

    EXPECT_EQ(Row(0).generatorText, "Law");
    EXPECT_EQ(Row(1).generatorText, "Generator");
    EXPECT_EQ(Row(1).port, "5001");
    EXPECT_EQ(Row(1).protocolSelection, 1);
    EXPECT_EQ(Row(2).generatorText, "File");
    EXPECT_EQ(Row(2).saveFile, "/tmp/received.bin");
    // ICMP: "Ping" whatever the generator; no port, file or Browse.
    EXPECT_EQ(Row(3).generatorText, "Ping");
    EXPECT_FALSE(Row(3).portEnabled);
    EXPECT_FALSE(Row(3).saveFileEnabled);
    EXPECT_FALSE(Row(3).browseEnabled);
    EXPECT_TRUE(Row(3).interfaceEnabled);
    // SCTP: no list item, no interface button, no file.
    EXPECT_EQ(Row(4).protocolSelection, -1);
    EXPECT_FALSE(Row(4).interfaceEnabled);
    EXPECT_FALSE(Row(4).saveFileEnabled);
    EXPECT_FALSE(Row(4).browseEnabled);
    EXPECT_TRUE(Row(4).portEnabled);
    EXPECT_EQ(Row(5).generatorText, ""); // an unknown type leaves the column alone
    EXPECT_EQ(Row(6).onOffSelection, 1);
    EXPECT_EQ(Row(7).address, "127.0.0.1");
    // The test never wrote an address for row 0, so the load shows the placeholder NO_ADDRESS and
    // not an empty field.
    EXPECT_EQ(Row(0).address, "NO_ADDRESS");
    // Every row was checked; unitary mode: parameters on, participation off.
    EXPECT_EQ(checks.checks.size(), static_cast<std::size_t>(kCnxCount));
    for (int n = 0; n < kCnxCount; ++n) {
        EXPECT_TRUE(Row(n).parametersEnabled);
        EXPECT_FALSE(Row(n).onOffEnabled);
        EXPECT_EQ(Record(n).portInvalid, 0);
    }
    EXPECT_TRUE(state.Controls().unitaryChecked);
    EXPECT_FALSE(state.Controls().automaticParametersEnabled);
    // Rows count from 0 but the texts for the user count from 01, so row 7 is Connection #08. Only
    // the first two lines are compared, as later lines describe the resolution and the interface.
    EXPECT_TRUE(
        rows.Sender(7).tooltipText.starts_with("Connection #08\nIP Address or Host Name: 127.0.0.1\n"));
}

TEST_F(SenderPageStateTest, PortTextGivesThePortAndItsInvalidFlag) {
    state.LoadRows();
    // Both edges of the valid range 1 to 65535 are covered. Empty text gives port 0 with the
    // invalid flag. 65536 is flagged too, but the number is still stored as typed, which needs a
    // field wider than 16 bits, so code using the port has to look at the flag first.
    const struct {
        const char* text;
        int invalid;
        std::int32_t port;
    } cases[] = {{"", 1, 0},          {"0", 1, 0},         {"1", 0, 1},
                 {"65535", 0, 65535}, {"65536", 1, 65536}, {"5000", 0, 5000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Cleared for each case, so the comparison below proves exactly one port check, for row 2,
        // per text change, valid or not.
        view.portChecks.clear();
        state.OnPortTextChanged(2, c.text);
        EXPECT_EQ(Record(2).portInvalid, c.invalid);
        EXPECT_EQ(Record(2).port, c.port);
        EXPECT_EQ(view.portChecks, std::vector<int>{2});
        // The generator column of an idle TCP row keeps its text.
        EXPECT_EQ(Row(2).generatorText, "Law");
    }
    EXPECT_EQ(rows.Sender(2).portText, "5000");
}

TEST_F(SenderPageStateTest, TheAutomaticRadioFollowsTheLastRowSwitched) {
    state.LoadRows();
    EXPECT_TRUE(state.Controls().automaticRadioEnabled);
    // One switch to ICMP disables the radio for the whole page, not just for the row.
    state.OnProtocolChange(2, kProtocolIcmp);
    EXPECT_EQ(Record(2).protocol, kProtocolIcmp);
    EXPECT_FALSE(state.Controls().automaticRadioEnabled);
    EXPECT_EQ(Row(2).generatorText, "Ping");
    EXPECT_FALSE(Row(2).portEnabled);
    // Row 2 is still ICMP here, yet switching row 5 to UDP enables the radio again. The rule looks
    // at the protocol just chosen and does not scan the other rows.
    state.OnProtocolChange(5, kProtocolUdp);
    EXPECT_TRUE(state.Controls().automaticRadioEnabled);
    EXPECT_EQ(Row(2).generatorText, "Ping");
    // Going back to TCP shows Law again: Ping only covered the column, and the generator type in
    // the record was kept.
    state.OnProtocolChange(2, kProtocolTcp);
    EXPECT_EQ(Row(2).generatorText, "Law");
    EXPECT_TRUE(Row(2).portEnabled);
    EXPECT_NE(std::find(host.rowRefreshes.begin(), host.rowRefreshes.end(), 5), host.rowRefreshes.end());
}

// One line of the table: protocol, mode and the argument of the last EnableRow call, then the
// flags wanted. All nine are plain bools, so the compiler cannot notice a swap; their order must
// match the array the test builds from the row.
struct EnableCase {
    std::int32_t protocol;
    bool unitary;
    bool enable;
    // browse, address, port, saveFile, protocol, interface, onOff, parameters, generator
    std::array<bool, 9> expected;
};

// Each EnableCase runs as a test of its own with a new fixture, so row 6 starts from the same
// state in every case.
class EnableRowCases : public test::SenderStateFixture, public testing::WithParamInterface<EnableCase> {};

TEST_P(EnableRowCases, EnableTheRowsControlsByProtocolAndMode) {
    const EnableCase& c = GetParam();
    Record(6).protocol = c.protocol;
    // The mode is written to the shared image before the load, because no mode argument is passed
    // to EnableRow.
    image->unitaryMode = c.unitary ? 1 : 0;
    state.LoadRows();
    // The opposite call goes first, so that the controls have to be really switched by the second
    // one. Without it, values left by LoadRows could already match the table.
    state.EnableRow(6, !c.enable);
    state.EnableRow(6, c.enable);
    const SenderRowControls& r = Row(6);
    const std::array<bool, 9> shown = {r.browseEnabled,   r.addressEnabled,    r.portEnabled,
                                       r.saveFileEnabled, r.protocolEnabled,   r.interfaceEnabled,
                                       r.onOffEnabled,    r.parametersEnabled, r.generatorEnabled};
    EXPECT_EQ(shown, c.expected);
    EXPECT_TRUE(context->AutoCompleteActive.load());
}

// Mode and protocol act on different flags. Unitary mode gives onOff false with parameters and
// generator true, and automatic mode gives the reverse. ICMP takes away browse, port and save
// file; SCTP takes away browse, save file and interface but keeps the port. With enable false, all
// nine flags are false.
INSTANTIATE_TEST_SUITE_P(
    Table, EnableRowCases,
    testing::Values(
        EnableCase{
            kProtocolTcp, true, false, {false, false, false, false, false, false, false, false, false}},
        EnableCase{kProtocolTcp, true, true, {true, true, true, true, true, true, false, true, true}},
        EnableCase{kProtocolTcp, false, true, {true, true, true, true, true, true, true, false, false}},
        EnableCase{
            kProtocolUdp, false, false, {false, false, false, false, false, false, false, false, false}},
        EnableCase{kProtocolIcmp, true, true, {false, true, false, false, true, true, false, true, true}},
        EnableCase{kProtocolSctp, true, true, {false, true, true, false, true, false, false, true, true}},
        EnableCase{kProtocolSctp, false, true, {false, true, true, false, true, false, true, false, false}}));

TEST_F(SenderPageStateTest, HeaderTooltipsHideWhileConnectionsRun) {
    state.LoadRows();
    const std::array<std::string, 3> texts = {LoadString(221), LoadString(222), LoadString(223)};
    EXPECT_EQ(state.Controls().headerTooltips, texts);
    EXPECT_EQ(texts[0], "Click to copy the IP address from connection #01 to all connections");
    // Disabling a row empties all three header tooltips, although the status has not yet been set
    // to running by the test.
    state.EnableRow(3, false);
    EXPECT_EQ(state.Controls().headerTooltips, (std::array<std::string, 3>{}));
    status.states[3].running = true;
    state.EnableRow(4, true); // another connection still runs
    EXPECT_EQ(state.Controls().headerTooltips, (std::array<std::string, 3>{}));
    status.states[3].running = false;
    // No connection is marked as running now, but the automatic run alone is enough to keep the
    // tooltips empty. They come back below only when both conditions are gone and a row is enabled
    // again.
    host.automaticRunning = true;
    state.EnableRow(3, true);
    EXPECT_EQ(state.Controls().headerTooltips, (std::array<std::string, 3>{}));
    host.automaticRunning = false;
    state.EnableRow(3, true);
    EXPECT_EQ(state.Controls().headerTooltips, texts);
}

TEST_F(SenderPageStateTest, WorkingModeSwitchesThePageAndTheStatisticsControls) {
    CopyText(Record(0).address, "127.0.0.1");
    state.LoadRows();
    EXPECT_EQ(host.modeLabels, true);
    // The first value of the pair follows the unitary mode; the second also needs a row that is
    // ready to start. Row 0 has an address and gets both.
    EXPECT_EQ(host.startButtons[0], std::make_pair(true, true));
    EXPECT_EQ(host.startButtons[1], std::make_pair(true, false)); // NO_ADDRESS is never ready
    EXPECT_EQ(host.startAll, true);

    // The focus count is cumulative, so the test remembers it and expects one more. The refresh
    // list is cleared instead, which lets the check below prove a single refresh.
    const int focusBefore = view.captionFocus;
    host.rowsRefreshes.clear();
    state.OnAutomaticMode();
    EXPECT_EQ(image->unitaryMode, 0);
    EXPECT_FALSE(state.Controls().unitaryChecked);
    EXPECT_EQ(view.captionFocus, focusBefore + 1);
    EXPECT_EQ(host.rowsRefreshes, std::vector<bool>{true});
    EXPECT_EQ(host.modeLabels, false);
    EXPECT_EQ(host.startButtons[0], std::make_pair(false, false));
    EXPECT_TRUE(state.Controls().automaticParametersEnabled);
    for (int n = 0; n < kCnxCount; ++n) {
        EXPECT_TRUE(Row(n).onOffEnabled);
        EXPECT_FALSE(Row(n).parametersEnabled);
        EXPECT_FALSE(Row(n).generatorEnabled);
    }

    // A running row keeps its controls; Start All stays as it was while a connection is active.
    status.states[3].running = true;
    // Emptying the optional makes a missing call visible: it stays empty if the mode switch does
    // not touch Start All, whereas an old true or false would hide that.
    host.startAll.reset();
    state.OnUnitaryMode();
    EXPECT_EQ(image->unitaryMode, 1);
    // Row 3 still has the value from the automatic mode, while the idle row 4 has followed the
    // switch.
    EXPECT_FALSE(Row(3).parametersEnabled);
    EXPECT_TRUE(Row(4).parametersEnabled);
    EXPECT_FALSE(state.Controls().automaticParametersEnabled);
    EXPECT_FALSE(host.startAll.has_value());

    // While the scheduler runs: Start All off, [P] and the participation lists left alone.
    status.states[3].running = false;
    host.automaticRunning = true;
    // Outside a scheduler run, the automatic mode turned on both the automatic parameters and the
    // participation lists, as checked above. Both staying false here shows that they were skipped,
    // while Start All was still written.
    state.ApplyWorkingMode(false);
    EXPECT_EQ(host.startAll, false);
    EXPECT_FALSE(state.Controls().automaticParametersEnabled);
    EXPECT_FALSE(Row(4).onOffEnabled);
}

TEST_F(SenderPageStateTest, DestinationChecksMarkTheRowAndWriteItsTooltip) {
    state.LoadRows();
    host.rowRefreshes.clear();
    TypeAddress(0, "127.0.0.1");
    EXPECT_EQ(TextOf(Record(0).address), "127.0.0.1");
    EXPECT_FALSE(Row(0).red);
    EXPECT_TRUE(rows.senderFirstRowUsable.load());
    const std::string summary = rows.Sender(0).tooltipText;
    // The whole text is compared, including the space before the line break after "automatically
    // selected", so any change to the wording or spacing of the summary shows up here.
    EXPECT_EQ(summary, "Connection #01\nIP Address or Host Name: 127.0.0.1\nIP Address after resolution: "
                       "127.0.0.1 (IPv4)\nIP Version: IPv4 automatically selected \nSelected Interface: "
                       "Interface chosen by the system (IPv4 and IPv6 available)");
    // The interface tooltip is string 213, filled with the row number counted from 1, followed by
    // the same summary. The two texts therefore have to be rewritten together.
    EXPECT_EQ(Row(0).interfaceTooltip, FormatText(LoadString(213), 1) + summary);
    EXPECT_NE(std::find(host.rowRefreshes.begin(), host.rowRefreshes.end(), 0), host.rowRefreshes.end());
    EXPECT_EQ(host.mainStartFocus, 0);

    TypeAddress(1, "no.such.host");
    EXPECT_TRUE(Row(1).red);
    EXPECT_EQ(TextOf(Record(1).address), "no.such.host");
    // Typing again takes the red mark away at once.
    state.OnAddressTextChanged(1, "no.such.hos", true);
    EXPECT_FALSE(Row(1).red);

    // An emptied field is replaced by NO_ADDRESS in both control and record. Red marks a name that
    // failed to resolve, so this row is flagged as unresolved without turning red.
    TypeAddress(2, "");
    EXPECT_EQ(Row(2).address, "NO_ADDRESS");
    EXPECT_EQ(TextOf(Record(2).address), "NO_ADDRESS");
    EXPECT_FALSE(Row(2).red);
    EXPECT_TRUE(rows.Sender(2).unresolvedFlag);

    // A forced check of a usable row moves the focus to the main Start button; a failed one not.
    state.OnAddressEnter(0);
    EXPECT_EQ(host.mainStartFocus, 1);
    TypeAddress(1, "no.such.host");
    state.OnAddressEnter(1);
    EXPECT_EQ(host.mainStartFocus, 1);

    // Leaving an unchanged field checks nothing.
    const int busy = view.busyCursors;
    state.OnAddressKillFocus(0);
    EXPECT_EQ(view.busyCursors, busy);

    // The page's history is the shared one.
    EXPECT_EQ(state.History(), rows.History(false));
    EXPECT_NE(std::find(state.History().begin(), state.History().end(), "127.0.0.1"), state.History().end());
}

TEST_F(SenderPageStateTest, MulticastAndBroadcastDestinationsAreClassified) {
    state.LoadRows();
    TypeAddress(3, "224.0.0.1");
    EXPECT_EQ(Record(3).multicastDestination, 1);
    TypeAddress(4, "192.168.1.255");
    EXPECT_EQ(Record(4).broadcastDestination, 1);
    // Not ready over TCP: the start button stays off in unitary mode.
    EXPECT_EQ(host.startButtons[3], std::make_pair(true, false));
    // The address stays the same and only the protocol changes, since multicast works over UDP and
    // not over TCP. The start button is read after the working mode has been applied again.
    state.OnProtocolChange(3, kProtocolUdp);
    state.ApplyWorkingMode(true);
    EXPECT_EQ(host.startButtons[3], std::make_pair(true, true));
}

TEST_F(SenderPageStateTest, RecheckRowsChecksOnlyChangedRows) {
    state.LoadRows();
    checks.checks.clear();
    state.OnAddressTextChanged(5, "127.0.0.5", true);
    state.OnRecheckRows();
    // Comparing the whole list shows that row 5 was checked once and that the untouched rows were
    // left out.
    EXPECT_EQ(checks.checks, (std::vector<std::pair<int, bool>>{{5, false}}));
    EXPECT_EQ(TextOf(Record(5).address), "127.0.0.5");
}

TEST_F(SenderPageStateTest, AnIPv6DestinationOffersTheSmallerPacketSize) {
    // Both values are set before the address is typed, because the check of the IPv6 destination
    // reads the generator settings when it decides whether to ask.
    Record(0).generator.adjustDelay = 1;
    Record(0).generator.sizeFixed = 1460;
    state.LoadRows();
    {
        // The recorder has a single answer and fails on further prompts, so a second question
        // would be noticed. The block ends its life before the next recorder, which starts
        // counting from zero, is made.
        RecordingPrompt prompt(Otherwise::Fail, {PromptAnswer::No});
        TypeAddress(0, "::1");
        EXPECT_EQ(prompt.Requests().size(), 1u);
        EXPECT_EQ(prompt.Requests()[0].title, "Ondara V2 Vareveze - Connection #01");
        // Leaving the unchanged field again asks nothing.
        state.OnAddressKillFocus(0);
        EXPECT_EQ(prompt.Requests().size(), 1u);
    }
    EXPECT_EQ(Record(0).generator.sizeFixed, 1460);
    RecordingPrompt prompt(Otherwise::Fail, {PromptAnswer::Yes});
    // Enter forces a check even on an unchanged address, so the question comes again after the
    // earlier No. With Yes the size drops from 1460 to 1440, the 20 bytes by which an IPv6 header
    // is longer than a plain IPv4 one.
    state.OnAddressEnter(0);
    EXPECT_EQ(prompt.Requests().size(), 1u);
    EXPECT_EQ(Record(0).generator.sizeFixed, 1440);
}

TEST_F(SenderPageStateTest, HeaderMenusNeedAUsableFirstRowForAddresses) {
    state.LoadRows();
    HeaderAreas areas;
    // Each area is left, top, right, bottom. The index names the header, not its place from left
    // to right: 0 is addresses, 1 port and 2 protocol, though protocol lies between the other two.
    areas.header[0] = {100, 0, 200, 20};
    areas.header[1] = {300, 0, 340, 20};
    areas.header[2] = {220, 0, 280, 20};
    TypeAddress(0, "127.0.0.1");
    EXPECT_EQ(state.HeaderMenuAt(areas, 150, 10), HeaderMenu::Addresses);
    // The failed lookup clears the shared flag for the first row, which blocks the address menu
    // only. The port and protocol menus do not depend on it.
    TypeAddress(0, "no.such.host");
    EXPECT_FALSE(rows.senderFirstRowUsable.load());
    EXPECT_FALSE(state.HeaderMenuAt(areas, 150, 10).has_value());
    EXPECT_EQ(state.HeaderMenuAt(areas, 320, 10), HeaderMenu::Port);
    EXPECT_EQ(state.HeaderMenuAt(areas, 250, 10), HeaderMenu::Protocol);
    // Hover: the port header lights up and goes out again.
    EXPECT_EQ(state.OnMouseMove(areas, 320, 10), (std::array<bool, 3>{false, true, false}));
    EXPECT_TRUE(state.Controls().hotHeaders[1]);
    state.OnMouseMove(areas, 500, 10);
    EXPECT_FALSE(state.Controls().hotHeaders[1]);
}

TEST_F(SenderPageStateTest, DragCopyFromRow02ToRow09) {
    state.LoadRows();
    // These fields go straight into the record and not through edit events, yet row 8 must show
    // UDP, File and the path after the copy.
    Record(1).protocol = kProtocolUdp;
    Record(1).generator.generatorType = 2;
    CopyText(Record(1).destinationFile, "/tmp/echoes.bin");
    state.OnPortTextChanged(1, "4000");
    TypeAddress(1, "127.0.0.1");
    host.rowRefreshes.clear();

    // Copying takes two clicks: the first picks the source row, the second on another row copies
    // to it and sets the pick back to -1.
    EXPECT_EQ(state.OnLabelClick(1).outcome, LabelClickOutcome::Picked);
    EXPECT_EQ(state.Controls().pickedSource, 1);
    EXPECT_EQ(state.OnLabelClick(8).outcome, LabelClickOutcome::Copy);
    EXPECT_EQ(state.Controls().pickedSource, -1);

    EXPECT_EQ(TextOf(Record(8).address), "127.0.0.1");
    EXPECT_EQ(Record(8).port, 4000);
    EXPECT_EQ(Record(8).protocol, kProtocolUdp);
    EXPECT_EQ(TextOf(Record(8).destinationFile), "/tmp/echoes.bin");
    EXPECT_EQ(Row(8).address, "127.0.0.1");
    EXPECT_EQ(Row(8).port, "4000");
    EXPECT_EQ(Row(8).protocolSelection, 1);
    EXPECT_EQ(Row(8).generatorText, "File");
    EXPECT_EQ(Row(8).saveFile, "/tmp/echoes.bin");
    // The copied summary names the target.
    const std::string summary = rows.Sender(8).tooltipText;
    EXPECT_TRUE(summary.starts_with("Connection #09\nIP Address or Host Name: 127.0.0.1\n")) << summary;
    EXPECT_EQ(summary.find("Connection #02"), std::string::npos);
    EXPECT_EQ(Row(8).interfaceTooltip, FormatText(LoadString(213), 9) + summary);
    EXPECT_FALSE(rows.Sender(8).unresolvedFlag);
    EXPECT_NE(std::find(host.rowRefreshes.begin(), host.rowRefreshes.end(), 8), host.rowRefreshes.end());
    EXPECT_TRUE(context->AutoCompleteActive.load());
}

TEST_F(SenderPageStateTest, WhichLabelsCanBePickedAndWhichRowsTakeACopy) {
    state.LoadRows();
    TypeAddress(3, "no.such.host");
    EXPECT_EQ(state.OnLabelClick(3).outcome, LabelClickOutcome::Ignored);
    // An empty port sets the invalid flag, and that alone keeps the label from being picked.
    state.OnPortTextChanged(4, "");
    EXPECT_EQ(state.OnLabelClick(4).outcome, LabelClickOutcome::Ignored);
    EXPECT_EQ(state.Controls().pickedSource, -1);

    // "NO_ADDRESS" with a valid port can be the source; the target is no longer unresolved.
    EXPECT_EQ(state.OnLabelClick(5).outcome, LabelClickOutcome::Picked);
    EXPECT_EQ(state.OnLabelClick(6).outcome, LabelClickOutcome::Copy);
    EXPECT_EQ(TextOf(Record(6).address), "NO_ADDRESS");
    EXPECT_FALSE(rows.Sender(6).unresolvedFlag);

    // A running target or one waiting for echoes keeps the pick.
    state.OnLabelClick(5);
    status.states[10].running = true;
    EXPECT_EQ(state.OnLabelClick(10).outcome, LabelClickOutcome::TargetBusy);
    status.states[11].state = kSenderWaitingEchoes;
    EXPECT_EQ(state.OnLabelClick(11).outcome, LabelClickOutcome::TargetBusy);
    EXPECT_EQ(state.Controls().pickedSource, 5);
    // A second click on the picked row itself drops the pick and copies nothing.
    EXPECT_EQ(state.OnLabelClick(5).outcome, LabelClickOutcome::Cancelled);

    // While a start is under way no source is picked.
    state.SetRowCopyAllowed(false);
    // Row 5 could be picked a moment ago, so only the lock set above explains the refusal.
    EXPECT_EQ(state.OnLabelClick(5).outcome, LabelClickOutcome::Ignored);
}

TEST_F(SenderPageStateTest, EditCommandsChangeTheRecordsAndReloadTheRows) {
    state.LoadRows();
    state.ExecuteEditCommand(EditCommand::IncreaseAllPorts);
    EXPECT_EQ(Row(15).port, "2024");
    EXPECT_EQ(Record(15).port, 2024);

    view.portChecks.clear();
    // The protocols go straight into the records, and the command finds its rows there. The other
    // rows are not UDP and are passed over.
    Record(2).protocol = kProtocolUdp;
    Record(9).protocol = kProtocolUdp;
    state.ExecuteEditCommand(EditCommand::DecreaseUdpPorts);
    EXPECT_EQ(Record(9).port, 2011 - 9);
    // Rows 2 and 9 were visited, then every row's port was written again by the reload.
    EXPECT_EQ(std::vector<int>(view.portChecks.begin(), view.portChecks.begin() + 2),
              (std::vector<int>{2, 9}));

    checks.checks.clear();
    state.ExecuteEditCommand(EditCommand::SelectSctpForAll);
    EXPECT_TRUE(checks.checks.empty()); // destinations are not resolved again
    for (int n = 0; n < kCnxCount; ++n) {
        EXPECT_EQ(Record(n).protocol, kProtocolSctp);
        EXPECT_EQ(Row(n).protocolSelection, -1);
        EXPECT_FALSE(Row(n).interfaceEnabled);
        EXPECT_FALSE(Row(n).browseEnabled);
        EXPECT_FALSE(Row(n).saveFileEnabled);
    }
    // The way back matters as well: UDP has to restore the list selection and the interface button
    // that SCTP took away.
    state.ExecuteEditCommand(EditCommand::SelectUdpForAll);
    EXPECT_EQ(Row(7).protocolSelection, 1);
    EXPECT_TRUE(Row(7).interfaceEnabled);
}

TEST_F(SenderPageStateTest, CopyAddressToAllChecksEveryRowAgain) {
    state.LoadRows();
    TypeAddress(0, "127.0.0.1");
    checks.checks.clear();
    // Set beforehand so that the last check has a known start: the command must leave completion
    // switched on when it returns.
    context->AutoCompleteActive = true;
    state.ExecuteEditCommand(EditCommand::CopyAddressToAll);
    // The count includes row 0, the source of the address.
    EXPECT_EQ(checks.checks.size(), static_cast<std::size_t>(kCnxCount));
    for (int n = 0; n < kCnxCount; ++n) {
        EXPECT_EQ(Row(n).address, "127.0.0.1");
        EXPECT_TRUE(rows.Sender(n).tooltipText.starts_with(FormatText("Connection #%2.2d\n", n + 1)));
    }
    EXPECT_TRUE(context->AutoCompleteActive.load());
}

TEST_F(SenderPageStateTest, RowEditsReachTheRecord) {
    state.LoadRows();
    state.OnSaveFileTextChanged(3, "/tmp/x.bin");
    EXPECT_EQ(TextOf(Record(3).destinationFile), "/tmp/x.bin");
    // An empty save path is stored as it is, unlike an empty address, which becomes NO_ADDRESS.
    state.OnSaveFileTextChanged(3, "");
    EXPECT_EQ(TextOf(Record(3).destinationFile), "");
    state.OnBrowseChosen(3, "/tmp/chosen.bin");
    EXPECT_EQ(Row(3).saveFile, "/tmp/chosen.bin");
    EXPECT_EQ(TextOf(Record(3).destinationFile), "/tmp/chosen.bin");
    state.OnOnOffChange(3, 1);
    EXPECT_EQ(Record(3).automaticParticipation, 1);
    state.OnOnOffChange(3, 0);
    EXPECT_EQ(Record(3).automaticParticipation, 0);
    // Changed in the record alone, as the column gets its new text only when the acceptance is
    // reported.
    Record(3).generator.generatorType = 1;
    state.OnParametersAccepted(3);
    EXPECT_EQ(Row(3).generatorText, "Generator");
}

TEST_F(SenderPageStateTest, TheInterfaceDialogsOkChecksTheRowAgain) {
    state.LoadRows();
    TypeAddress(0, "127.0.0.1");
    // Same IP version: a forced check, which gives the focus to the main Start button.
    state.OnInterfaceDialogClosed(0, true, Record(0).ipVersion);
    EXPECT_EQ(host.mainStartFocus, 1);
    // A new IP version: checked without the focus move.
    state.OnInterfaceDialogClosed(0, true, kIpVersion6);
    // The count is cumulative, so a value still at 1 means that this second call did not move the
    // focus.
    EXPECT_EQ(host.mainStartFocus, 1);
    EXPECT_FALSE(rows.Sender(0).modifiedFlag);
    // Cancel checks nothing.
    checks.checks.clear();
    state.OnInterfaceDialogClosed(0, false, kIpVersion6);
    EXPECT_TRUE(checks.checks.empty());
}

} // namespace
} // namespace ondara

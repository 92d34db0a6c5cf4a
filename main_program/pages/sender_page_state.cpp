/*
 * Works out what the sender rows show and which controls are usable, and writes the user's edits
 * to the connection records. An edit updates the row's controls and, where needed, its record or
 * shared CnxRows entry; Changed then has the view redraw from Controls(). Destination checks run
 * in the core and come back through AfterRowChecked, which takes over the outcome and reapplies
 * the working mode. LoadRows goes the other way, from records to rows, and m_skipRecheck makes it
 * leave interfaces and destinations unexamined for one pass. Mouse handling stays off until
 * Initialise has run.
 */
#include "main_program/pages/sender_page_state.h"

#include "common/text_field.h"
#include "common/trace.h"
#include "main_program/core/context_state.h"
#include "main_program/core/destination_check.h"
#include "main_program/core/interface_list.h"
#include "main_program/core/ipv6_packet_size.h"
#include "main_program/core/readiness.h"
#include "main_program/pages/row_check_hub.h"
#include "main_program/resources/strings.h"

#include <atomic>

namespace ondara {

namespace {

constexpr int kStringAddressHeaderTooltip = 221;
constexpr int kStringPortHeaderTooltip = 222;
constexpr int kStringProtocolHeaderTooltip = 223;
constexpr int kHeaderTooltipStrings[] = {kStringAddressHeaderTooltip, kStringPortHeaderTooltip,
                                         kStringProtocolHeaderTooltip};

int ProtocolSelectionOf(std::int32_t protocol) {
    return protocol == kProtocolTcp || protocol == kProtocolUdp || protocol == kProtocolIcmp ? protocol : -1;
}

// 0 and 1 pass through as list indexes; a record holding 7, say, gives -1 and so no selection.
int OnOffSelectionOf(std::int32_t participation) {
    return participation == 0 || participation == 1 ? participation : -1;
}

// Goes back to the stored setting, not to the value before the switch-off, so completion the user
// has disabled stays disabled.
void RestoreAutoComplete(ContextState& state) {
    state.AutoCompleteActive.store(state.LiveContextImage.autoCompleteEnabled != 0);
}

} // namespace

const char* GeneratorTypeText(std::int32_t generatorType) {
    switch (generatorType) {
    case 0:
        return "Law";
    case 1:
        return "Generator";
    case 2:
        return "File";
    default:
        return nullptr;
    }
}

// The image and row table are references into `state`; like the view, senders and resolver, it
// must outlive this object. The host is a pointer because SetHost can exchange it.
SenderPageState::SenderPageState(SenderPageView& view, SenderPageHost& host, ContextState& state,
                                 SenderStatusAccess& senders, const AddressResolver& resolver)
    : m_view(view), m_host(&host), m_state(state), m_senders(senders), m_image(state.LiveContextImage), m_rows(state.rows),
      m_resolver(resolver) {}

bool SenderPageState::Running(int n) const {
    return m_senders.RunState(n).running;
}

bool SenderPageState::Unitary() const {
    // The flag is a plain integer in the image, so code that may touch it concurrently must go
    // through atomic_ref as well.
    return std::atomic_ref(m_image.unitaryMode).load() != 0;
}

void SenderPageState::Initialise() {
    m_mouseReady = true;
    m_skipRecheck = false;
    for (std::size_t i = 0; i < m_controls.headerTooltips.size(); ++i) {
        m_controls.headerTooltips[i] = LoadString(kHeaderTooltipStrings[i]);
    }
    m_controls.pickedSource = -1;
    m_controls.unitaryChecked = Unitary();
    m_rows.senderPageExists = true;
    Changed(-1);
}

// Order matters within a row: the texts come first because later calls parse or check them, and
// the red mark and tooltip come last because the check can change them.
void SenderPageState::LoadRows() {
    for (int n = 0; n < kCnxCount; ++n) {
        CnxParameters& record = Record(n);
        SenderRowControls& row = Row(n);
        const std::string address = TextString(record.address);
        row.address = address;
        // Must precede UpdatePortAndProtocol, which parses this text back into the record: an old
        // "5000" left here would overwrite a newly loaded port 8999.
        row.port = std::to_string(record.port);
        m_rows.UpdateSender(n, [&](SenderRow& r) {
            r.suppressCompletion = true;
            r.addressText = address;
            r.portText = row.port;
        });
        UpdatePortAndProtocol(n);
        row.protocolSelection = ProtocolSelectionOf(record.protocol);
        row.saveFile = TextString(record.destinationFile);
        if (!m_skipRecheck) {
            if (TextOf(record.interfaceText).empty()) {
                CopyText(record.interfaceText, kUndefinedInterface);
            }
            if (IsInterfaceChosen(record)) {
                InterfaceBinding binding = m_rows.Binding(false, n);
                BuildInterfaceList(m_host->Interfaces(), record, binding, nullptr, m_state.ipv6Available);
                m_rows.SetBinding(false, n, binding);
            }
            // An unforced check ignores unmodified rows, so the mark is what makes this one run.
            m_rows.UpdateSender(n, [](SenderRow& r) { r.modifiedFlag = true; });
            CheckDestination(n, false);
        }
        OnSaveFileKillFocus(n);
        row.onOffSelection = OnOffSelectionOf(record.automaticParticipation);
        if (record.protocol == kProtocolIcmp) {
            SetIcmpState(n, true);
        } else {
            // A running row is passed over, since SetIcmpState(n, false) would enable its port,
            // file and browse controls in mid-run.
            if (!Running(n)) {
                SetIcmpState(n, false);
            }
            ShowGeneratorText(n);
        }
        if (record.protocol == kProtocolSctp) {
            row.interfaceEnabled = false;
        } else if (!Running(n)) {
            row.interfaceEnabled = true;
        }
        RefreshRedMark(n);
        row.interfaceTooltip = m_rows.Sender(n).interfaceTooltip;
    }
    if (std::atomic_ref(m_image.unitaryMode).load() == 1) {
        OnUnitaryMode();
    } else {
        OnAutomaticMode();
    }
    // The skip lasts for one load; a caller that loads twice, as CopyRow does, sets it again.
    m_skipRecheck = false;
    Changed(-1);
}

void SenderPageState::OnAddressTextChanged(int n, const std::string& text, bool byUser) {
    Row(n).address = text;
    m_rows.UpdateSender(n, [&](SenderRow& r) {
        r.addressText = text;
        // A user's change makes the next unforced check run and takes the red away at the first
        // keystroke, without waiting for that check. Text set by the program does neither.
        if (byUser) {
            r.modifiedFlag = true;
            r.invalidMark = false;
        }
    });
    if (byUser) {
        RefreshRedMark(n);
        Changed(n);
    }
}

void SenderPageState::OnAddressKillFocus(int n) {
    // Taken before the check, which may clear the flag. The packet size is adjusted only for an
    // edited address that resolved to IPv6, so merely passing through the field does not trigger
    // it.
    const bool modified = m_rows.Sender(n).modifiedFlag;
    CheckDestination(n, false);
    if (Record(n).ipv6Destination != 0 && modified && !m_rows.Sender(n).unresolvedFlag) {
        AdjustPacketSizeForIPv6(Record(n), true, n, m_state.ipv6SizeAnswers);
    }
}

// Enter checks even an unmodified row, and the size adjustment needs no edit either, just a
// resolved IPv6 destination.
void SenderPageState::OnAddressEnter(int n) {
    CheckDestination(n, true);
    if (Record(n).ipv6Destination != 0 && !m_rows.Sender(n).unresolvedFlag) {
        AdjustPacketSizeForIPv6(Record(n), true, n, m_state.ipv6SizeAnswers);
    }
}

void SenderPageState::OnPortTextChanged(int n, const std::string& text) {
    Row(n).port = text;
    m_rows.UpdateSender(n, [&](SenderRow& r) { r.portText = text; });
    UpdatePortAndProtocol(n);
}

void SenderPageState::OnPortKillFocus(int n) {
    Trace(kTraceGeneral, "ici");
    UpdatePortAndProtocol(n);
}

void SenderPageState::OnProtocolChange(int n, int index) {
    // The list index is the protocol value itself. It is stored first because
    // UpdatePortAndProtocol reads it to choose the usable controls.
    Record(n).protocol = index;
    Row(n).protocolSelection = ProtocolSelectionOf(index);
    UpdatePortAndProtocol(n);
    m_host->RefreshStatisticsRow(n);
}

void SenderPageState::OnSaveFileTextChanged(int n, const std::string& text) {
    Row(n).saveFile = text;
    CopyText(Record(n).destinationFile, text);
}

void SenderPageState::OnSaveFileKillFocus(int n) {
    const std::string& text = Row(n).saveFile;
    // Nothing is lost by returning here: clearing the field already reached the record through
    // OnSaveFileTextChanged.
    if (text.empty()) {
        return;
    }
    m_view.ShowEndOfSaveFile(n);
    CopyText(Record(n).destinationFile, text);
}

void SenderPageState::OnOnOffChange(int n, int index) {
    // Index 0 is "On"; any other index, -1 included, is stored as 1.
    Record(n).automaticParticipation = index == 0 ? 0 : 1;
    Row(n).onOffSelection = index == 0 ? 0 : 1;
    m_host->RefreshStatisticsRow(n);
    Changed(n);
}

void SenderPageState::OnBrowseChosen(int n, const std::string& path) {
    CopyText(Record(n).destinationFile, path);
    // Read back from the record, so the row shows what the record's field actually holds. The
    // redraw comes before the leave handling, which moves the caret in the new text.
    Row(n).saveFile = TextString(Record(n).destinationFile);
    Changed(n);
    OnSaveFileKillFocus(n);
}

void SenderPageState::OnParametersAccepted(int n) {
    ShowGeneratorText(n);
    Changed(n);
}

void SenderPageState::OnInterfaceDialogClosed(int n, bool accepted, std::int32_t ipVersionBefore) {
    if (accepted) {
        m_rows.UpdateSender(n, [](SenderRow& r) { r.modifiedFlag = true; });
        // The row is marked modified, so the check runs either way; forcing it also allows the
        // move of focus to the main Start button. A switch from IPv4 to IPv6 on a protocol other
        // than SCTP is checked unforced.
        const bool force = Record(n).ipVersion == ipVersionBefore || Record(n).protocol == kProtocolSctp;
        CheckDestination(n, force);
        UpdateInterfaceTooltip(n);
    }
    ApplyWorkingMode(Unitary());
}

void SenderPageState::UpdateInterfaceTooltip(int n) {
    const std::string summary = m_rows.Sender(n).tooltipText;
    const bool idle = m_senders.RunState(n).state == kSenderIdle;
    const std::string tooltip = idle ? InterfaceButtonTooltip(n, summary) : summary;
    // Kept in the shared row as well, because LoadRows and AfterRowChecked copy the tooltip from
    // there and would undo a change made in the controls alone.
    m_rows.UpdateSender(n, [&](SenderRow& r) { r.interfaceTooltip = tooltip; });
    Row(n).interfaceTooltip = tooltip;
    Changed(n);
}

void SenderPageState::RefreshRedMark(int n) {
    const SenderRow r = m_rows.Sender(n);
    // Both flags are needed: a row marked invalid whose address did resolve stays black.
    Row(n).red = r.invalidMark && r.unresolvedFlag;
}

void SenderPageState::CheckDestination(int n, bool force) {
    if (n < 0 || n >= kCnxCount) {
        return;
    }
    if (!m_rows.Sender(n).modifiedFlag && !force) {
        return;
    }
    m_view.SetBusyCursor(true);
    m_view.HideCompletionList(n);
    // The core reports the end of the check through the page's row-check handler, which comes
    // back to AfterRowChecked on this thread.
    ondara::CheckDestination(n, force, m_image, m_rows, m_state.AutoCompleteActive.load(), m_host->RowChecks(),
                             m_senders, m_resolver);
    m_view.SetBusyCursor(false);
}

// Takes the outcome from the shared row into the controls. The mode is reapplied because the check
// can change the row's readiness, and with it the Start buttons. Focus moves only after a forced
// check that left no invalid mark, so leaving a field never pulls it away.
void SenderPageState::AfterRowChecked(int n, bool forced) {
    if (n < 0 || n >= kCnxCount) {
        return;
    }
    const SenderRow r = m_rows.Sender(n);
    SenderRowControls& row = Row(n);
    row.address = r.addressText;
    row.interfaceTooltip = r.interfaceTooltip;
    row.red = r.invalidMark && r.unresolvedFlag;
    m_history = m_rows.History(false);
    m_view.HideCompletionList(n);
    Changed(n);
    m_host->RefreshStatisticsRow(n);
    ApplyWorkingMode(Unitary());
    if (forced && !r.invalidMark) {
        m_host->FocusMainStartButton();
    }
}

void SenderPageState::UpdatePortAndProtocol(int n) {
    SenderRowControls& row = Row(n);
    CnxParameters& record = Record(n);
    m_host->RedrawStatisticsAddressList();
    const std::int32_t port = LeadingPortNumber(row.port);
    // The number is stored even when it is out of range: 0 or 65536 goes to record.port with
    // portInvalid at 1, while 1 and 65535 are still valid. An empty text is invalid too.
    record.portInvalid = !row.port.empty() && port >= 1 && port <= 65535 ? 0 : 1;
    record.port = port;
    // The check may fill an emptied edit; if the page reports that as typing, OnPortTextChanged
    // re-enters this method, so the record is already set by now.
    m_view.RunPortCheck(n);
    if (record.protocol == kProtocolIcmp) {
        SetIcmpState(n, true);
    } else if (!Running(n)) {
        SetIcmpState(n, false);
    }
    if (record.protocol == kProtocolSctp) {
        row.interfaceEnabled = false;
    } else if (!Running(n)) {
        row.interfaceEnabled = true;
    }
    m_host->RefreshStatisticsRow(n);
    Changed(n);
}

void SenderPageState::ShowRecord(int n) {
    if (n < 0 || n >= kCnxCount) {
        return;
    }
    SenderRowControls& row = Row(n);
    // Replaced before UpdatePortAndProtocol, which would otherwise write the old text's port over
    // the rewritten one.
    row.port = std::to_string(Record(n).port);
    m_rows.UpdateSender(n, [&](SenderRow& r) { r.portText = row.port; });
    row.protocolSelection = ProtocolSelectionOf(Record(n).protocol);
    ShowGeneratorText(n);
    UpdatePortAndProtocol(n);
}

void SenderPageState::SetIcmpState(int n, bool on) {
    if (n < 0 || n >= kCnxCount) {
        return;
    }
    SenderRowControls& row = Row(n);
    row.portEnabled = !on;
    row.saveFileEnabled = !on;
    row.browseEnabled = !on;
    if (on) {
        row.generatorText = "Ping";
    } else {
        ShowGeneratorText(n);
    }
    // The radio follows the last row switched.
    m_controls.automaticRadioEnabled = !on;
    // Comes last to override the assignments above: with `on` false, an SCTP row gets its port
    // enabled but neither the file nor the browse control.
    if (Record(n).protocol == kProtocolSctp) {
        row.saveFileEnabled = false;
        row.browseEnabled = false;
    }
    Changed(n);
}

void SenderPageState::ShowGeneratorText(int n) {
    SenderRowControls& row = Row(n);
    if (const char* text = GeneratorTypeText(Record(n).generator.generatorType)) {
        row.generatorText = text;
    }
    // Tested last, so "Ping" replaces the generator type whatever the record holds.
    if (Record(n).protocol == kProtocolIcmp) {
        row.generatorText = "Ping";
    }
}

void SenderPageState::EnableRow(int n, bool enable) {
    if (n < 0 || n >= kCnxCount) {
        return;
    }
    m_state.AutoCompleteActive.store(false);
    SenderRowControls& row = Row(n);
    const std::int32_t protocol = Record(n).protocol;
    row.browseEnabled = enable;
    row.addressEnabled = enable;
    row.portEnabled = enable;
    row.saveFileEnabled = enable;
    row.protocolEnabled = enable;
    row.interfaceEnabled = protocol != kProtocolSctp && enable;
    // Enabling everything above is too much for two protocols: ICMP loses port, file and browse
    // again, SCTP file and browse. Disabling needs no such correction.
    if (enable) {
        if (protocol == kProtocolIcmp) {
            SetIcmpState(n, true);
        }
        if (protocol == kProtocolSctp) {
            row.browseEnabled = false;
            row.saveFileEnabled = false;
        }
    }
    // Unitary mode opens the parameters and generator controls, automatic mode the On/Off choice;
    // the other side stays off even when the row is enabled.
    if (Unitary()) {
        row.onOffEnabled = false;
        row.parametersEnabled = enable;
        row.generatorEnabled = enable;
    } else {
        row.onOffEnabled = enable;
        row.parametersEnabled = false;
        row.generatorEnabled = false;
    }
    row.interfaceEnabled = protocol != kProtocolSctp && enable;
    // The header tooltips show only while nothing runs.
    if (!m_headerTooltipGuard) {
        // Keeps a nested call from working on the tooltips, should anything below lead back here.
        m_headerTooltipGuard = true;
        const bool quiet = enable && !IsAnySenderCnxActive(m_senders) && !m_host->AutomaticRunning();
        for (std::size_t i = 0; i < m_controls.headerTooltips.size(); ++i) {
            std::string& tooltip = m_controls.headerTooltips[i];
            // Texts are touched only on a transition. One active connection clears all three at
            // the next EnableRow; the first enabling call after everything has stopped loads them
            // again.
            if (quiet && tooltip.empty()) {
                tooltip = LoadString(kHeaderTooltipStrings[i]);
            } else if (!quiet && !tooltip.empty()) {
                tooltip.clear();
            }
        }
        m_headerTooltipGuard = false;
    }
    RestoreAutoComplete(m_state);
    Changed(n);
}

void SenderPageState::ApplyWorkingMode(bool unitary) {
    const bool automaticRunning = m_host->AutomaticRunning();
    for (int n = 0; n < kCnxCount; ++n) {
        const SenderRunState s = m_senders.RunState(n);
        // A connection in progress keeps its controls as they are, so a mode refresh caused by
        // another row's check does not open its settings.
        if (s.running || s.sctpStarted) {
            continue;
        }
        SenderRowControls& row = Row(n);
        row.parametersEnabled = unitary;
        row.generatorEnabled = unitary;
        // While the scheduler runs, the On/Off choices and the automatic parameters button stay as
        // they were.
        if (!automaticRunning) {
            row.onOffEnabled = !unitary;
        }
    }
    if (!automaticRunning) {
        m_controls.automaticParametersEnabled = !unitary;
    }
    for (int n = 0; n < kCnxCount; ++n) {
        if (unitary) {
            m_host->ShowStartButton(n, true, IsSenderCnxReady(n, m_image, m_rows, m_senders));
        } else {
            m_host->ShowStartButton(n, false, false);
        }
    }
    m_host->ShowWorkingModeLabels(unitary);
    const int ready = CountReadySenderCnx(m_image, m_rows, m_senders);
    // There is a third outcome: with 3 rows ready, no scheduler and one connection active, neither
    // branch applies and the button keeps its state.
    if (ready != 0 && !automaticRunning && !IsAnySenderCnxActive(m_senders)) {
        m_host->EnableStartAll(true);
    } else if (automaticRunning || ready == 0) {
        m_host->EnableStartAll(false);
    }
    Changed(-1);
}

void SenderPageState::OnUnitaryMode() {
    m_controls.unitaryChecked = true;
    m_view.FocusGeneratorCaption();
    // Stored before the calls below, so whatever reads the mode from the image during them finds
    // the new one.
    std::atomic_ref(m_image.unitaryMode).store(1);
    ApplyWorkingMode(true);
    m_host->RefreshStatisticsRows(true);
    Changed(-1);
}

void SenderPageState::OnAutomaticMode() {
    m_controls.unitaryChecked = false;
    m_view.FocusGeneratorCaption();
    std::atomic_ref(m_image.unitaryMode).store(0);
    ApplyWorkingMode(false);
    Changed(-1);
    m_host->RefreshStatisticsRows(true);
}

void SenderPageState::OnRecheckRows() {
    for (int n = 0; n < kCnxCount; ++n) {
        CheckDestination(n, false);
    }
}

void SenderPageState::EnableModeRadios(bool enable) {
    m_controls.unitaryRadioEnabled = enable;
    m_controls.automaticRadioEnabled = enable;
    Changed(-1);
}

void SenderPageState::EnableAutomaticParametersButton(bool enable) {
    m_controls.automaticParametersEnabled = enable;
    Changed(-1);
}

LabelClickResult SenderPageState::OnLabelClick(int n) {
    if (n < 0 || n >= kCnxCount) {
        return {};
    }
    const SenderRow r = m_rows.Sender(n);
    // A row drawn red or holding an invalid port cannot be picked. Whether the click picks, copies
    // or does nothing is decided in m_pick, which remembers the source between clicks.
    const bool pickable =
        m_rowCopyAllowed && !(r.invalidMark && r.unresolvedFlag) && Record(n).portInvalid == 0;
    const SenderRunState s = m_senders.RunState(n);
    const bool busy = s.running || s.state == kSenderWaitingEchoes;
    const LabelClickResult result = m_pick.Click(n, pickable, busy);
    if (result.outcome == LabelClickOutcome::Copy) {
        CopyRow(result.source, n);
    }
    m_controls.pickedSource = m_pick.Picked();
    Changed(-1);
    return result;
}

void SenderPageState::CopyRow(int from, int to) {
    m_state.AutoCompleteActive.store(false);
    CopyRowSettings(false, from, to, m_image, m_rows);
    // The first load only shows the copied settings; the target row alone is then checked, and
    // only if it is marked modified.
    m_skipRecheck = true;
    LoadRows();
    CheckDestination(to, false);
    // The copied summary names the source row.
    const std::string summary = RenumberSummary(m_rows.Sender(to).tooltipText, from, to);
    // Has to be stored before UpdateInterfaceTooltip, which builds the tooltip from it.
    m_rows.UpdateSender(to, [&](SenderRow& r) { r.tooltipText = summary; });
    UpdateInterfaceTooltip(to);
    m_host->RefreshStatisticsRow(to);
    // The first LoadRows cleared the flag. Without setting it again, this load would check all
    // rows and could replace the summary just renumbered.
    m_skipRecheck = true;
    LoadRows();
    RestoreAutoComplete(m_state);
}

std::optional<HeaderMenu> SenderPageState::HeaderMenuAt(const HeaderAreas& areas, int x, int y) const {
    if (!m_mouseReady) {
        return std::nullopt;
    }
    return ondara::HeaderMenuAt(areas, x, y, m_rows.senderFirstRowUsable.load());
}

std::array<bool, 3> SenderPageState::OnMouseMove(const HeaderAreas& areas, int x, int y) {
    if (!m_mouseReady) {
        return {};
    }
    const std::array<bool, 3> changed = m_hover.Update(areas, x, y, m_rows.senderFirstRowUsable.load());
    for (HeaderMenu header : {HeaderMenu::Addresses, HeaderMenu::Port, HeaderMenu::Protocol}) {
        m_controls.hotHeaders[static_cast<std::size_t>(header)] = m_hover.IsHot(header);
    }
    // The look is redrawn only when a header changed, so ordinary mouse travel costs no page
    // redraw.
    if (changed[0] || changed[1] || changed[2]) {
        Changed(-1);
    }
    return changed;
}

void SenderPageState::ExecuteEditCommand(EditCommand command) {
    if (command == EditCommand::CopyAddressToAll) {
        ondara::CopyAddressToAll(false, m_image, m_rows, m_state.ipv6SizeAnswers);
        // Every row's interface and destination are examined again, which rebuilds its summary.
        m_state.AutoCompleteActive.store(false);
        m_skipRecheck = false;
        LoadRows();
        RestoreAutoComplete(m_state);
        return;
    }
    for (int n : ApplyPortOrProtocolCommand(m_image.SenderCnx, command)) {
        m_view.RunPortCheck(n);
    }
    // Port and protocol commands leave the addresses alone, so the rows are shown again without
    // new destination checks.
    m_skipRecheck = true;
    LoadRows();
}

} // namespace ondara

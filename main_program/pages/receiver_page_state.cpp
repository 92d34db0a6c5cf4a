#include "main_program/pages/receiver_page_state.h"

#include "common/text_field.h"
#include "main_program/core/context_state.h"
#include "main_program/core/destination_check.h"
#include "main_program/core/interface_list.h"
#include "main_program/core/ipv6_packet_size.h"
#include "main_program/core/readiness.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/pages/row_check_hub.h"
#include "main_program/resources/strings.h"
#include "main_program/statistics/receiver_export_state.h"
#include "main_program/statistics/receiver_row_refresh.h"
#include "main_program/statistics/sender_statistics_state.h"

namespace ondara {

namespace {

constexpr int kHeaderTooltipStrings[] = {221, 222, 223};
constexpr int kStringFileNotDefined = 199;
constexpr int kStringFileDefined = 200;
constexpr int kStringGeneratorParameters = 201;
constexpr const char* kSystemInterfaceText = "Interface chosen by the system (IPv4 and IPv6 available)";
constexpr std::string_view kAnyAddressText = "ANY_ADDRESS";

bool IsFileMode(int mode) {
    return mode == kReceiverAbsorberFile || mode == kReceiverEchoerFile;
}

int ProtocolSelectionOf(std::int32_t protocol) {
    return protocol == kProtocolTcp || protocol == kProtocolUdp ? protocol : -1;
}

int ModeSelectionOf(std::int32_t mode) {
    return mode >= kReceiverAbsorber && mode <= kReceiverDisable ? mode : -1;
}

// The row model's protocol list selection, which the readiness checks read.
int RowProtocolOf(std::int32_t protocol) {
    switch (protocol) {
    case kProtocolTcp:
        return kRowTcp;
    case kProtocolUdp:
        return kRowUdp;
    case kProtocolSctp:
        return kRowSctp;
    default:
        return -1;
    }
}

} // namespace

std::string InterfaceDialogSummary(int n, const CnxParameters& record) {
    const std::string address = TextString(record.address);
    std::string summary =
        FormatText("Connection #%2.2d\n", n + 1) + "IP Address or Host Name: " + address + "\n";
    if (address != kAnyAddressText) {
        summary += "IP Address after resolution: Unspecified";
    } else if (record.ipVersion == kIpVersion6) {
        summary += "IP Address after resolution: ::0";
    } else {
        summary += "IP Address after resolution: 255.255.255.255";
    }
    if (record.ipVersion == kIpVersion4) {
        summary += "\nIP Version: IPv4";
    } else if (record.ipVersion == kIpVersion6) {
        summary += " \nIP Version: IPv6";
    }
    summary += "\nSelected Interface: ";
    summary +=
        IsInterfaceChosen(record) ? TextString(record.interfaceText) : std::string(kSystemInterfaceText);
    return summary;
}

ReceiverPageState::ReceiverPageState(ReceiverPageView& view, ReceiverPageHost& host, ContextState& state,
                                     const SenderStatusAccess& senders, const AddressResolver& resolver)
    : m_view(view), m_host(&host), m_state(state), m_senders(senders), m_image(state.LiveContextImage),
      m_rows(state.rows), m_resolver(resolver) {}

void ReceiverPageState::RestoreAutoComplete() {
    m_state.AutoCompleteActive.store(m_image.autoCompleteEnabled != 0);
}

void ReceiverPageState::Initialise() {
    m_skipRowChecks = false;
    m_rows.receivingStarted = false;
    m_rows.receivingFlag = false;
    SetHeaderTooltips(true);
    for (int n = 0; n < kCnxCount; ++n) {
        m_rows.UpdateReceiver(n, [](ReceiverRow& r) { r.modifiedFlag = true; });
    }
    m_pick.Drop();
    m_controls.pickedSource = -1;
    m_mouseReady = true;
    m_rows.receiverPageExists = true;
    if (ReceiverExportState* exportState = m_host->ReceiverExportGroup()) {
        exportState->UpdateExportButtons();
    }
    UpdateStartButtons();
    m_view.SetupColumns();
    Changed(-1);
}

void ReceiverPageState::SetHeaderTooltips(bool shown) {
    for (std::size_t i = 0; i < m_controls.headerTooltips.size(); ++i) {
        m_controls.headerTooltips[i] = shown ? LoadString(kHeaderTooltipStrings[i]) : std::string();
    }
}

void ReceiverPageState::LoadRows() {
    const bool receiving = Receiving();
    for (int n = 0; n < kCnxCount; ++n) {
        CnxParameters& record = Record(n);
        ReceiverRowControls& row = Row(n);
        const std::string address = TextString(record.address);
        row.address = address;
        row.port = std::to_string(record.port);
        m_view.SuppressCompletion(n, true);
        m_view.HideCompletionList(n);
        row.modeSelection = ModeSelectionOf(record.receiverMode);
        row.protocolSelection = ProtocolSelectionOf(record.protocol);
        m_rows.UpdateReceiver(n, [&](ReceiverRow& r) {
            r.suppressCompletion = true;
            r.addressText = address;
            r.portText = row.port;
            r.modeSelection = row.modeSelection;
            r.protocolSelection = RowProtocolOf(record.protocol);
        });
        ApplyWorkingMode(n);
        if (record.protocol == kProtocolSctp) {
            row.interfaceEnabled = false;
        } else if (!receiving) {
            row.interfaceEnabled = true;
        }
        if (!m_skipRowChecks) {
            if (TextOf(record.interfaceText).empty()) {
                CopyText(record.interfaceText, kUndefinedInterface);
            }
            if (IsInterfaceChosen(record)) {
                InterfaceBinding binding = m_rows.Binding(true, n);
                BuildInterfaceList(m_host->Interfaces(), record, binding, nullptr, m_state.ipv6Available);
                m_rows.SetBinding(true, n, binding);
            }
            m_rows.UpdateReceiver(n, [](ReceiverRow& r) { r.modifiedFlag = true; });
            CheckRowAddress(n, false);
        }
        RefreshRedMark(n);
        row.interfaceTooltip = m_rows.Receiver(n).interfaceTooltip;
    }
    if (ReceiverExportState* exportState = m_host->ReceiverExportGroup()) {
        ExportParameters& params = m_image.ReceiverExportParameters;
        if (params.enabled != 0) {
            if (exportState->ExportRunning()) {
                exportState->StopExport();
            }
            exportState->UpdateExportButtons();
            exportState->SetExportStatus(kExportEnabled);
        } else {
            params.defined = 0;
            exportState->SetExportStatus(kExportDisabled);
        }
    }
    m_skipRowChecks = false;
    UpdateStartButtons();
    m_view.SetupColumns();
    Changed(-1);
}

void ReceiverPageState::LoadRowsFromLoader() {
    m_rowsLoaded = false;
    LoadRows();
    m_rowsLoaded = true;
    UpdateStartButtons();
}

void ReceiverPageState::ReloadRows(bool skipChecks) {
    m_skipRowChecks = skipChecks;
    m_rowsLoaded = false;
    LoadRows();
    m_rowsLoaded = true;
}

void ReceiverPageState::RefreshRedMark(int n) {
    const ReceiverRow r = m_rows.Receiver(n);
    Row(n).red = r.invalidMark && r.unresolvedFlag;
}

// --- the user's edits ---

void ReceiverPageState::OnAddressTextChanged(int n, const std::string& text, bool byUser) {
    if (n < 0 || n >= kCnxCount) {
        return;
    }
    Row(n).address = text;
    m_rows.UpdateReceiver(n, [&](ReceiverRow& r) {
        r.addressText = text;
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

void ReceiverPageState::OnAddressKillFocus(int n) {
    if (n < 0 || n >= kCnxCount) {
        return;
    }
    const bool modified = m_rows.Receiver(n).modifiedFlag;
    CheckRowAddress(n, false);
    if (modified && Record(n).ipv6Destination != 0 && !m_rows.Receiver(n).unresolvedFlag) {
        AdjustPacketSizeForIPv6(Record(n), true, n, m_state.ipv6SizeAnswers);
    }
}

void ReceiverPageState::OnAddressEnter(int n) {
    if (n < 0 || n >= kCnxCount) {
        return;
    }
    CheckRowAddress(n, true);
    if (Record(n).ipv6Destination != 0 && !m_rows.Receiver(n).unresolvedFlag) {
        AdjustPacketSizeForIPv6(Record(n), true, n, m_state.ipv6SizeAnswers);
    }
}

void ReceiverPageState::OnPortTextChanged(int n, const std::string& text) {
    if (n < 0 || n >= kCnxCount) {
        return;
    }
    Row(n).port = text;
    m_rows.UpdateReceiver(n, [&](ReceiverRow& r) { r.portText = text; });
    CheckRowPort(n);
}

void ReceiverPageState::OnPortKillFocus(int n) {
    if (n >= 0 && n < kCnxCount) {
        CheckRowPort(n);
    }
}

void ReceiverPageState::OnProtocolChange(int n, int index) {
    if (n < 0 || n >= kCnxCount || index < 0) {
        return;
    }
    Row(n).protocolSelection = index;
    ApplyProtocol(n);
    CheckRowAddress(n, false);
}

void ReceiverPageState::OnModeChange(int n, int index) {
    if (n < 0 || n >= kCnxCount || ModeSelectionOf(index) < 0) {
        return;
    }
    Row(n).modeSelection = index;
    ApplyWorkingMode(n);
    UpdateStartButtons();
    if (Record(n).ipv6Destination != 0 && !m_rows.Receiver(n).unresolvedFlag) {
        AdjustPacketSizeForIPv6(Record(n), true, n, m_state.ipv6SizeAnswers);
    }
}

RowBrowseAction ReceiverPageState::OnRowBrowse(int n) const {
    if (n < 0 || n >= kCnxCount) {
        return RowBrowseAction::None;
    }
    const int mode = m_controls.rows[static_cast<std::size_t>(n)].modeSelection;
    return mode == kReceiverGenerator ? RowBrowseAction::GeneratorParameters : RowBrowseAction::ReceiveFile;
}

void ReceiverPageState::OnReceiveFileChosen(int n, const std::optional<std::string>& path) {
    if (n < 0 || n >= kCnxCount) {
        return;
    }
    if (path) {
        CopyText(Record(n).destinationFile, *path);
        UpdateStartButtons();
    }
    ApplyWorkingMode(n);
}

std::string ReceiverPageState::ReceiveFileDialogTitle(int n) {
    return FormatText("%s for connection #%2.2d", "Ondara V2 Vareveze - Receive File Name", n + 1);
}

void ReceiverPageState::OnExportParametersAccepted() {
    if (ReceiverExportState* exportState = m_host->ReceiverExportGroup()) {
        exportState->OnExportParametersConfirmed();
    }
}

void ReceiverPageState::OnGeneratorParametersClosed(int n, bool /*accepted*/) {
    if (n >= 0 && n < kCnxCount) {
        ApplyWorkingMode(n);
    }
}

void ReceiverPageState::OnInterfaceDialogClosed(int n, bool accepted, std::int32_t ipVersionBefore) {
    if (n < 0 || n >= kCnxCount || !accepted) {
        return;
    }
    CnxParameters& record = Record(n);
    m_rows.UpdateReceiver(n, [](ReceiverRow& r) { r.modifiedFlag = true; });
    record.isReceiverRecord = 1;
    CheckRowAddress(n, record.ipVersion == ipVersionBefore);
    // The summary then tells what the dialog chose, before the next check resolves the address.
    if (TextOf(record.address) == kAnyAddressText && record.ipVersion == kIpVersion6) {
        record.ipv6Destination = 1;
    }
    const std::string summary = InterfaceDialogSummary(n, record);
    const std::string tooltip = InterfaceButtonTooltip(n, summary);
    m_rows.UpdateReceiver(n, [&](ReceiverRow& r) {
        r.tooltipText = summary;
        r.interfaceTooltip = tooltip;
    });
    Row(n).interfaceTooltip = tooltip;
    Changed(n);
}

// --- row checks ---

void ReceiverPageState::CheckRowAddress(int n, bool forced) {
    if (n < 0 || n >= kCnxCount) {
        return;
    }
    m_view.HideCompletionList(n);
    if (!m_rows.Receiver(n).modifiedFlag && !forced) {
        return;
    }
    m_view.SetBusyCursor(true);
    // The core reports the end of the check through the page's row-check handler, which comes
    // back to AfterRowChecked on this thread.
    ondara::CheckRowAddress(n, forced, m_image, m_rows, m_state.AutoCompleteActive.load(),
                            m_host->RowChecks(), m_resolver);
    m_view.SetBusyCursor(false);
}

void ReceiverPageState::AfterRowChecked(int n, bool forced) {
    if (n < 0 || n >= kCnxCount) {
        return;
    }
    const ReceiverRow r = m_rows.Receiver(n);
    ReceiverRowControls& row = Row(n);
    row.address = r.addressText;
    row.interfaceTooltip = r.interfaceTooltip;
    row.red = r.invalidMark && r.unresolvedFlag;
    m_history = m_rows.History(true);
    m_view.SuppressCompletion(n, true);
    m_view.HideCompletionList(n);
    if (forced && !r.invalidMark) {
        m_host->FocusMainStartButton();
    }
    Changed(n);
    if (!Receiving()) {
        UpdateStartButtons();
    }
}

void ReceiverPageState::CheckRowPort(int n) {
    if (n < 0 || n >= kCnxCount) {
        return;
    }
    CnxParameters& record = Record(n);
    const std::string& text = Row(n).port;
    const std::int32_t value = LeadingPortNumber(text);
    record.portInvalid = !text.empty() && value >= 1 && value <= 65535 ? 0 : 1;
    m_view.RunPortCheck(n);
    // The typed value is kept, also when it cannot be used.
    record.port = value;
    UpdateStartButtons();
}

void ReceiverPageState::ApplyWorkingMode(int n) {
    if (n < 0 || n >= kCnxCount) {
        return;
    }
    ReceiverRowControls& row = Row(n);
    CnxParameters& record = Record(n);
    const int mode = row.modeSelection;
    // A list without a selection leaves the record's mode as it is.
    if (mode >= 0) {
        record.receiverMode = mode;
        m_rows.UpdateReceiver(n, [mode](ReceiverRow& r) { r.modeSelection = mode; });
    }
    const bool usable = IsFileMode(mode) || mode == kReceiverGenerator;
    row.browseText = mode == kReceiverGenerator ? kParametersText : kBrowseText;
    // While receiving the button stays disabled; Stop Receiving applies the mode again.
    row.browseEnabled = usable && !Receiving();
    if (mode == kReceiverGenerator) {
        row.browseTooltip = LoadString(kStringGeneratorParameters);
    } else if (mode != kReceiverAbsorber && mode != kReceiverEchoer) {
        const std::string file = TextString(record.destinationFile);
        row.browseTooltip = file.empty() ? std::string(LoadString(kStringFileNotDefined))
                                         : FormatText(LoadString(kStringFileDefined), file.c_str());
    }
    Changed(n);
}

void ReceiverPageState::ApplyProtocol(int n) {
    if (n < 0 || n >= kCnxCount) {
        return;
    }
    const int index = Row(n).protocolSelection;
    if (index < 0) {
        return;
    }
    Record(n).protocol = index == kRowSctp ? kProtocolSctp : index;
    LoadRows();
}

void ReceiverPageState::OnRecheckRows() {
    for (int n = 0; n < kCnxCount; ++n) {
        CheckRowAddress(n, false);
    }
}

// --- Start and Stop Receiving ---

void ReceiverPageState::EnableRowControls(int n, bool enable) {
    ReceiverRowControls& row = Row(n);
    row.addressEnabled = enable;
    row.portEnabled = enable;
    row.protocolEnabled = enable;
    row.modeEnabled = enable;
    row.interfaceEnabled = enable;
    if (!enable) {
        row.browseEnabled = false;
    }
}

void ReceiverPageState::ShowStopActive(bool active) {
    m_controls.stopEnabled = active;
    m_controls.stopActive = active;
}

bool ReceiverPageState::OnStartReceiving() {
    if (m_rows.receivingFlag.load()) {
        return false;
    }
    m_view.SetBusyCursor(true);
    m_state.AutoCompleteActive.store(false);
    m_host->RefreshSenderStatisticsRows();

    m_rows.receivingStarted = true;
    m_rows.receivingFlag = true;
    m_host->EvaluateMainButtons();
    for (int n = 0; n < kCnxCount; ++n) {
        CheckRowAddress(n, true);
    }
    m_rowCopyOn = false;
    for (int n = 0; n < kCnxCount; ++n) {
        m_view.SuppressCompletion(n, true);
        m_rows.UpdateReceiver(n, [](ReceiverRow& r) { r.suppressCompletion = true; });
        EnableRowControls(n, false);
    }
    SetHeaderTooltips(false);
    m_controls.startEnabled = false;
    ShowStopActive(true);
    Changed(-1);

    ReceiverExportState* exportState = m_host->ReceiverExportGroup();
    if (exportState != nullptr) {
        exportState->UpdateExportButtons();
    }
    m_host->EnableReceiverStatistics(true);
    // The export opens before the threads start, so their first rows find it open.
    if (exportState != nullptr && m_image.ReceiverExportParameters.enabled != 0 &&
        !exportState->ExportRunning()) {
        exportState->OnStartExport();
    }
    m_view.EnableExportParameters(false);

    m_host->StartReceiverThreads();
    m_host->RefreshReceiverStatistics();
    RestoreAutoComplete();
    m_view.SetBusyCursor(false);
    Changed(-1);
    return true;
}

void ReceiverPageState::OnStopReceiving() {
    m_state.AutoCompleteActive.store(false);
    m_rows.receivingStarted = false;
    m_rows.receivingFlag = false;
    for (int n = 0; n < kCnxCount; ++n) {
        m_view.SuppressCompletion(n, false);
        m_rows.UpdateReceiver(n, [](ReceiverRow& r) { r.suppressCompletion = false; });
        EnableRowControls(n, true);
        ApplyWorkingMode(n);
        ReceiverCnxStatus& status = m_host->Traffic().ReceiverStatus[static_cast<std::size_t>(n)];
        status.started = 0;
        status.problem = kProblemNone;
        status.waiting = 1;
        CheckRowAddress(n, true);
    }
    LoadRows();
    m_host->RefreshSenderStatisticsRows();
    SetHeaderTooltips(true);
    m_controls.resetEnabled = true;
    m_controls.startEnabled = true;
    ShowStopActive(false);
    m_host->StopReceiverThreads();
    m_rowCopyOn = true;
    m_host->RefreshReceiverStatistics();
    m_host->EnableReceiverStatistics(false);
    if (ReceiverExportState* exportState = m_host->ReceiverExportGroup();
        exportState != nullptr && m_image.ReceiverExportParameters.enabled != 0) {
        exportState->StopExport();
        exportState->SetExportStatus(kExportEnabled);
    }
    m_view.EnableExportParameters(true);
    RestoreAutoComplete();
    m_host->EvaluateMainButtons();
    Changed(-1);
}

void ReceiverPageState::OnResetDisplay() {
    ResetReceiverDisplay(m_host->Traffic());
    m_host->RefreshReceiverStatistics();
}

void ReceiverPageState::UpdateStartButtons() {
    if (!m_rowsLoaded) {
        return;
    }
    // While receiving, Stop stays the way out: only the main buttons are evaluated again.
    if (!Receiving()) {
        m_controls.startEnabled = IsAnyReceiverCnxReady(m_image, m_rows, m_senders);
        ShowStopActive(false);
    }
    m_host->EvaluateMainButtons();
    Changed(-1);
}

bool ReceiverPageState::StartIfAllowed() {
    if (!IsAnyReceiverCnxReady(m_image, m_rows, m_senders)) {
        return false;
    }
    return OnStartReceiving();
}

// --- mouse and keyboard ---

LabelClickResult ReceiverPageState::OnLabelClick(int n) {
    if (n < 0 || n >= kCnxCount || !m_rowCopyOn) {
        return {};
    }
    const ReceiverRow r = m_rows.Receiver(n);
    const bool pickable = !(r.invalidMark && r.unresolvedFlag) && Record(n).portInvalid == 0;
    const LabelClickResult result = m_pick.Click(n, pickable, false);
    if (result.outcome == LabelClickOutcome::Copy) {
        CopyRow(result.source, n);
    }
    m_controls.pickedSource = m_pick.Picked();
    if (result.outcome != LabelClickOutcome::Ignored) {
        Changed(-1);
    }
    return result;
}

void ReceiverPageState::CopyRow(int from, int to) {
    m_state.AutoCompleteActive.store(false);
    CopyRowSettings(true, from, to, m_image, m_rows);
    ReloadRows(true);
    CheckRowAddress(to, false);
    // Until the row is examined again its summary is the source row's, which names that row.
    const std::string tooltip = InterfaceButtonTooltip(to, m_rows.Receiver(to).tooltipText);
    m_rows.UpdateReceiver(to, [&](ReceiverRow& r) { r.interfaceTooltip = tooltip; });
    Row(to).interfaceTooltip = tooltip;
    ReloadRows(true);
    RestoreAutoComplete();
}

std::optional<HeaderMenu> ReceiverPageState::HeaderMenuAt(const HeaderAreas& areas, int x, int y) const {
    if (!m_mouseReady || !m_rowCopyOn) {
        return std::nullopt;
    }
    return ondara::HeaderMenuAt(areas, x, y, m_rows.receiverFirstRowUsable.load());
}

std::array<bool, 3> ReceiverPageState::OnMouseMove(const HeaderAreas& areas, int x, int y) {
    if (!m_mouseReady || !m_rowCopyOn) {
        return {};
    }
    const std::array<bool, 3> changed = m_hover.Update(areas, x, y, m_rows.receiverFirstRowUsable.load());
    for (HeaderMenu header : {HeaderMenu::Addresses, HeaderMenu::Port, HeaderMenu::Protocol}) {
        m_controls.hotHeaders[static_cast<std::size_t>(header)] = m_hover.IsHot(header);
    }
    if (changed[0] || changed[1] || changed[2]) {
        Changed(-1);
    }
    return changed;
}

void ReceiverPageState::OnCancel() {
    m_pick.Drop();
    m_controls.pickedSource = -1;
    Changed(-1);
}

void ReceiverPageState::ExecuteEditCommand(EditCommand command) {
    // The menus are off while receiving; a late command changes nothing.
    if (Receiving()) {
        return;
    }
    if (command == EditCommand::CopyAddressToAll) {
        m_state.AutoCompleteActive.store(false);
        ondara::CopyAddressToAll(true, m_image, m_rows, m_state.ipv6SizeAnswers);
        // Every row's interface and address are examined again, which gives each its own summary.
        ReloadRows(false);
        RestoreAutoComplete();
        return;
    }
    for (int n : ApplyPortOrProtocolCommand(m_image.ReceiverCnx, command)) {
        Row(n).port = std::to_string(Record(n).port);
        m_view.RunPortCheck(n);
    }
    ReloadRows(true);
}

} // namespace ondara

#pragma once

// The "Receiver - Traffic + Statistics" page without its widgets: what each of the 16 rows shows
// and which of its controls are usable, the address and port checks as the page runs them, the
// working mode, Start and Stop Receiving with Reset Display, the row copy, the column-header menus
// and the Edit-menu commands. The widget page forwards the user's actions here and draws what
// Controls() says; the rules run on the GUI thread.

#include "main_program/core/address.h"
#include "main_program/core/cnx_rows.h"
#include "main_program/core/context_image.h"
#include "main_program/core/context_state.h"
#include "main_program/core/readiness.h"
#include "main_program/pages/page_mouse_rules.h"
#include "main_program/pages/receiver_page_host.h"
#include "main_program/pages/row_edit_commands.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ondara {

inline constexpr const char* kReceiverAddressHeaderText = "Remote IP Address or Host Name";
inline constexpr const char* kReceiverModeTexts[] = {"Absorber",    "Absorber File", "Echoer",
                                                     "Echoer File", "Generator",     "Disable"};
inline constexpr const char* kBrowseText = "Browse";
inline constexpr const char* kParametersText = "Param.";

// What the controls of one row show.
struct ReceiverRowControls {
    std::string address;
    std::string port;
    int protocolSelection = kRowTcp;       // 0 TCP, 1 UDP; -1 no selection (SCTP)
    int modeSelection = kReceiverAbsorber; // 0 Absorber ... 5 Disable; -1 no selection
    std::string browseText = kBrowseText;  // "Browse" or "Param."
    std::string browseTooltip;
    std::string interfaceTooltip;
    bool red = false; // the address is drawn red: invalid and unresolved

    bool addressEnabled = true;
    bool portEnabled = true;
    bool protocolEnabled = true;
    bool modeEnabled = true;
    bool browseEnabled = false;
    bool interfaceEnabled = true;
};

struct ReceiverPageControls {
    std::array<ReceiverRowControls, kCnxCount> rows{};
    bool startEnabled = false;
    bool stopEnabled = false;
    bool stopActive = false; // face 0xFCFCF8 with navy text, else the system face
    bool resetEnabled = true;
    // Tooltips of the address, port and protocol headers; empty while receiving.
    std::array<std::string, 3> headerTooltips{};
    std::array<bool, 3> hotHeaders{};
    int pickedSource = -1;
};

// The effects that only the widgets can carry out.
class ReceiverPageView {
public:
    virtual ~ReceiverPageView() = default;
    // Row n's controls (-1: every row and the page's own controls) changed; draw them again.
    virtual void ControlsChanged(int /*n*/) {}
    virtual void SetBusyCursor(bool /*busy*/) {}
    virtual void HideCompletionList(int /*n*/) {}
    // The next text the program writes into row n's address opens no completion list (or does).
    virtual void SuppressCompletion(int /*n*/, bool /*suppress*/) {}
    // The port edit's leave-the-field check: nothing while it has the focus, else an emptied
    // field becomes "0" and an out-of-range value is marked.
    virtual void RunPortCheck(int /*n*/) {}
    virtual void FocusRowLabel(int /*n*/) {}
    // The export group's Parameters button.
    virtual void EnableExportParameters(bool /*enable*/) {}
    // The statistics list takes the chosen columns again.
    virtual void SetupColumns() {}
};

// What the Browse/Param. button of a row opens.
enum class RowBrowseAction { None, GeneratorParameters, ReceiveFile };

class ReceiverPageState final {
public:
    // senders: the run states of the program's sender connections, which outlive the page.
    ReceiverPageState(ReceiverPageView& view, ReceiverPageHost& host, ContextState& state,
                      const SenderStatusAccess& senders, const AddressResolver& resolver = SystemResolver());
    ReceiverPageState(const ReceiverPageState&) = delete;
    ReceiverPageState& operator=(const ReceiverPageState&) = delete;

    const ReceiverPageControls& Controls() const { return m_controls; }
    ContextState& Context() { return m_state; }
    // The address history the 16 address edits share.
    std::vector<std::string>& History() { return m_history; }
    void SetHost(ReceiverPageHost& host) { m_host = &host; }

    // Page initialisation: the header tooltips, the rows to be checked, the export group; the page
    // then exists for the readiness checks.
    void Initialise();

    // Fills the 16 rows from the records; unless told to skip them, every row's interface and
    // address are examined again. Then the export status and the Start buttons.
    void LoadRows();
    // The loaders' way (start-up pass, context loads, remote commands): LoadRows with the
    // rows-loaded flag cleared around it, then UpdateStartButtons.
    void LoadRowsFromLoader();
    bool RowsLoaded() const { return m_rowsLoaded; }

    // --- the user's edits ---
    void OnAddressTextChanged(int n, const std::string& text, bool byUser);
    void OnAddressKillFocus(int n);
    void OnAddressEnter(int n);
    // Every change of the port text and the leave-the-field check run CheckRowPort.
    void OnPortTextChanged(int n, const std::string& text);
    void OnPortKillFocus(int n);
    void OnProtocolChange(int n, int index);
    void OnModeChange(int n, int index);
    // The Browse/Param. button: what to open; then one of the two answers below.
    RowBrowseAction OnRowBrowse(int n) const;
    void OnReceiveFileChosen(int n, const std::optional<std::string>& path);
    // The title of the file dialog that Browse opens for row n.
    static std::string ReceiveFileDialogTitle(int n);
    void OnGeneratorParametersClosed(int n, bool accepted);
    // The interface dialog closed; ipVersionBefore is the record's IP version before it opened.
    void OnInterfaceDialogClosed(int n, bool accepted, std::int32_t ipVersionBefore);

    // --- row checks ---
    void CheckRowAddress(int n, bool forced);
    // The core's check of row n ended (on this thread): the row's texts, the focus, the buttons.
    void AfterRowChecked(int n, bool forced);
    void CheckRowPort(int n);
    void ApplyWorkingMode(int n);
    void ApplyProtocol(int n);
    void OnRecheckRows();

    // The export parameters dialog closed with OK: a running export stops (and is no longer
    // defined when the dialog left it disabled); an idle one becomes defined. Then the group.
    void OnExportParametersAccepted();

    // --- Start and Stop Receiving ---
    // False when receiving already runs.
    bool OnStartReceiving();
    void OnStopReceiving();
    void OnResetDisplay();
    void UpdateStartButtons();
    bool StartIfAllowed();
    bool Receiving() const { return m_rows.receivingStarted.load(); }

    // --- mouse and keyboard ---
    bool RowCopyOn() const { return m_rowCopyOn; }
    // A click on row n's label; the result says what happened (a copy is done already).
    LabelClickResult OnLabelClick(int n);
    // A click outside the labels: the header menu to open, if any.
    std::optional<HeaderMenu> HeaderMenuAt(const HeaderAreas& areas, int x, int y) const;
    // A mouse move: the header hover; returns the headers whose look changed.
    std::array<bool, 3> OnMouseMove(const HeaderAreas& areas, int x, int y);
    // Esc: the picked row is dropped.
    void OnCancel();

    // --- the twelve commands of the Edit menu and the header menus ---
    void ExecuteEditCommand(EditCommand command);

private:
    ReceiverRowControls& Row(int n) { return m_controls.rows[static_cast<std::size_t>(n)]; }
    CnxParameters& Record(int n) { return m_image.ReceiverCnx[n]; }
    void CopyRow(int from, int to);
    void ReloadRows(bool skipChecks);
    void EnableRowControls(int n, bool enable);
    void SetHeaderTooltips(bool shown);
    void ShowStopActive(bool active);
    void RefreshRedMark(int n);
    void RestoreAutoComplete();
    void Changed(int n) { m_view.ControlsChanged(n); }

    ReceiverPageView& m_view;
    ReceiverPageHost* m_host;
    ContextState& m_state;
    const SenderStatusAccess& m_senders;
    ContextImage& m_image;
    CnxRows& m_rows;
    const AddressResolver& m_resolver;
    ReceiverPageControls m_controls;
    std::vector<std::string> m_history;
    RowPick m_pick;
    HeaderHover m_hover;
    bool m_rowsLoaded = false;
    bool m_skipRowChecks = false;
    bool m_rowCopyOn = true;
    bool m_mouseReady = false;
};

// The summary of a row after its interface dialog: the record's address, interface and IP version.
std::string InterfaceDialogSummary(int n, const CnxParameters& record);

} // namespace ondara

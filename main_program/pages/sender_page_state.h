#pragma once

// The "Sender - Parameters" page without its widgets: what each of the 16 rows shows and which
// of its controls are usable, the destination checks as the page runs them, the working mode,
// the row drag-copy, the column-header menus and the Edit-menu commands. The widget page forwards
// the user's actions here and draws what Controls() says; the rules run on the GUI thread.

#include "main_program/core/address.h"
#include "main_program/core/cnx_rows.h"
#include "main_program/core/context_image.h"
#include "main_program/core/context_state.h"
#include "main_program/core/readiness.h"
#include "main_program/pages/page_mouse_rules.h"
#include "main_program/pages/row_edit_commands.h"
#include "main_program/pages/sender_page_host.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ondara {

inline constexpr const char* kAddressHeaderText = "IP Address or Host Name";
inline constexpr const char* kPortHeaderText = "Port";
inline constexpr const char* kProtocolHeaderText = "Protocol";

// What the controls of one row show.
struct SenderRowControls {
    std::string address;
    std::string port;
    int protocolSelection = kProtocolTcp; // 0 TCP, 1 UDP, 2 ICMP; -1 no selection (SCTP)
    std::string saveFile;
    std::string generatorText;
    int onOffSelection = 0; // 0 "On", 1 "Off"
    std::string interfaceTooltip;
    bool red = false; // the address is drawn red: invalid and unresolved

    bool addressEnabled = true;
    bool portEnabled = true;
    bool protocolEnabled = true;
    bool saveFileEnabled = true;
    bool browseEnabled = true;
    bool interfaceEnabled = true;
    bool parametersEnabled = true;
    bool generatorEnabled = true;
    bool onOffEnabled = false;
};

struct SenderPageControls {
    std::array<SenderRowControls, kCnxCount> rows{};
    bool unitaryChecked = true; // "Unitary Mode" ticked, else "Automatic Mode"
    bool unitaryRadioEnabled = true;
    bool automaticRadioEnabled = true;
    bool automaticParametersEnabled = false; // [P]
    // Tooltips of the address, port and protocol headers; empty while connections run.
    std::array<std::string, 3> headerTooltips{};
    std::array<bool, 3> hotHeaders{};
    int pickedSource = -1;
};

// The effects that only the widgets can carry out.
class SenderPageView {
public:
    virtual ~SenderPageView() = default;
    // Row n's controls (-1: every row and the page's own controls) changed; draw them again.
    virtual void ControlsChanged(int /*n*/) {}
    virtual void SetBusyCursor(bool /*busy*/) {}
    virtual void HideCompletionList(int /*n*/) {}
    // The port edit's leave-the-field check: nothing while it has the focus, else an emptied
    // field becomes "0" and an out-of-range value is marked.
    virtual void RunPortCheck(int /*n*/) {}
    // The caret just before the last character, so the end of a long path shows.
    virtual void ShowEndOfSaveFile(int /*n*/) {}
    // The focus moves to the "Traffic Generator" caption, or to row n's label.
    virtual void FocusGeneratorCaption() {}
    virtual void FocusRowLabel(int /*n*/) {}
};

class SenderPageState final {
public:
    // senders: the run states of the program's sender connections, which outlive the page.
    SenderPageState(SenderPageView& view, SenderPageHost& host, ContextState& state, SenderStatusAccess& senders,
                    const AddressResolver& resolver = SystemResolver());
    SenderPageState(const SenderPageState&) = delete;
    SenderPageState& operator=(const SenderPageState&) = delete;

    const SenderPageControls& Controls() const { return m_controls; }
    ContextState& Context() { return m_state; }
    SenderStatusAccess& Senders() { return m_senders; }
    // The address history the 16 address edits share.
    std::vector<std::string>& History() { return m_history; }
    void SetHost(SenderPageHost& host) { m_host = &host; }

    // Page initialisation: the header tooltips and the row defaults; the page then exists for the
    // readiness checks.
    void Initialise();

    void LoadRows();
    bool SkipRecheck() const { return m_skipRecheck; }

    // --- the user's edits ---
    void OnAddressTextChanged(int n, const std::string& text, bool byUser);
    void OnAddressKillFocus(int n);
    void OnAddressEnter(int n);
    void OnPortTextChanged(int n, const std::string& text);
    void OnPortKillFocus(int n);
    void OnProtocolChange(int n, int index);
    void OnSaveFileTextChanged(int n, const std::string& text);
    void OnSaveFileKillFocus(int n);
    void OnOnOffChange(int n, int index);
    void OnBrowseChosen(int n, const std::string& path);
    void OnParametersAccepted(int n);
    // The interface dialog closed; ipVersionBefore is the record's IP version before it opened.
    void OnInterfaceDialogClosed(int n, bool accepted, std::int32_t ipVersionBefore);

    // --- destination, row enabling and working mode ---
    void CheckDestination(int n, bool force);
    // The core's check of row n ended (on this thread): the row, the statistics page, the mode.
    void AfterRowChecked(int n, bool forced);
    void UpdatePortAndProtocol(int n);
    // A remote command rewrote row n's record: its port, protocol and traffic source follow it.
    void ShowRecord(int n);
    void SetIcmpState(int n, bool on);
    void ShowGeneratorText(int n);
    void EnableRow(int n, bool enable);
    void ApplyWorkingMode(bool unitary);
    void OnUnitaryMode();
    void OnAutomaticMode();
    void OnRecheckRows();

    // --- from the sender statistics page ---
    void EnableModeRadios(bool enable);
    void EnableAutomaticParametersButton(bool enable);
    void SetRowCopyAllowed(bool allowed) { m_rowCopyAllowed = allowed; }
    bool RowCopyAllowed() const { return m_rowCopyAllowed; }

    // --- mouse ---
    // A click on row n's label; the result says what happened (a copy is done already).
    LabelClickResult OnLabelClick(int n);
    // A click outside the labels: the header menu to open, if any.
    std::optional<HeaderMenu> HeaderMenuAt(const HeaderAreas& areas, int x, int y) const;
    // A mouse move: the header hover; returns the headers whose look changed.
    std::array<bool, 3> OnMouseMove(const HeaderAreas& areas, int x, int y);

    // --- the twelve commands of the Edit menu and the header menus ---
    void ExecuteEditCommand(EditCommand command);

private:
    SenderRowControls& Row(int n) { return m_controls.rows[static_cast<std::size_t>(n)]; }
    CnxParameters& Record(int n) { return m_image.SenderCnx[n]; }
    bool Running(int n) const;
    bool Unitary() const;
    void CopyRow(int from, int to);
    void UpdateInterfaceTooltip(int n);
    void RefreshRedMark(int n);
    void Changed(int n) { m_view.ControlsChanged(n); }

    SenderPageView& m_view;
    SenderPageHost* m_host;
    ContextState& m_state;
    SenderStatusAccess& m_senders;
    ContextImage& m_image;
    CnxRows& m_rows;
    const AddressResolver& m_resolver;
    SenderPageControls m_controls;
    std::vector<std::string> m_history;
    RowPick m_pick;
    HeaderHover m_hover;
    bool m_skipRecheck = false;
    bool m_mouseReady = false;
    bool m_rowCopyAllowed = true;
    bool m_headerTooltipGuard = false;
};

// The generator column's text for a generator type: "Law", "Generator", "File"; nullptr for
// another value (the column keeps its text).
const char* GeneratorTypeText(std::int32_t generatorType);

} // namespace ondara

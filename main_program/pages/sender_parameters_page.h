#pragma once

// The "Sender - Parameters" page: the 16 sender rows with their interface button, destination,
// protocol, port, received-data file, generator column, Parameters button and automatic-mode
// participation, the column headers with their menus, the Unitary/Automatic radios and [P]. The
// widget shows what its state object says and forwards the user's actions to it.

#include "main_program/pages/page_headers.h"
#include "main_program/pages/row_check_hub.h"
#include "main_program/pages/row_field_watch.h"
#include "main_program/pages/sender_page_calls.h"
#include "main_program/pages/sender_page_state.h"

#include <QWidget>

#include <array>
#include <memory>
#include <optional>

class QGridLayout;
class QLabel;
class QMenu;
class QPushButton;

namespace ondara {

class CArrow;
class CMetafile;
class CMyButton;
class CMyEdit;
class CSxGroupBox;
class DialogOpeners;
class HelpPageService;
class SenderRowWidgets;

class CSenderParameters final : public QWidget,
                                public SenderPageCalls,
                                private SenderPageView,
                                private RowCheckHandler {
    Q_OBJECT

public:
    // The page installs itself as the handler of the sender row checks; `openers` opens the
    // traffic parameter dialogs; `help` shows the guide from the interface dialog.
    CSenderParameters(ContextState& state, SenderPageHost& host, SenderStatusAccess& senders,
                      DialogOpeners& openers, HelpPageService& help, QWidget* parent,
                      const AddressResolver& resolver = SystemResolver());
    ~CSenderParameters() override;

    SenderPageState& State() { return m_state; }
    const SenderRowWidgets& RowWidgets(int n) const { return *m_rows[static_cast<std::size_t>(n)]; }
    CMyEdit* HeaderEdit(HeaderMenu header) const { return m_heads.edits[static_cast<std::size_t>(header)]; }
    CArrow* HeaderArrow(HeaderMenu header) const { return m_heads.arrows[static_cast<std::size_t>(header)]; }
    CMyButton* UnitaryRadio() const { return m_unitaryRadio; }
    CMyButton* AutomaticRadio() const { return m_automaticRadio; }
    QPushButton* AutomaticParametersButton() const { return m_automaticParameters; }
    // The pop-up menu of a header, while one is open.
    QMenu* OpenMenu() const { return m_heads.OpenMenu(); }

    // SenderPageCalls: any thread.
    bool Exists() const override { return true; }
    bool LoadRows() override;
    void CheckDestination(int n, bool force) override;
    void EnableRow(int n, bool enable) override;
    void ApplyWorkingMode(bool unitary) override;
    void SetIcmpState(int n, bool on) override;
    void ShowRecord(int n) override;
    void OnUnitaryMode() override;
    void OnAutomaticMode() override;
    void RecheckRows() override;
    bool ExecuteEditCommand(int id) override;
    void EnableModeRadios(bool enable) override;
    void EnableAutomaticParametersButton(bool enable) override;
    void SetRowCopyAllowed(bool allowed) override;
    void SkipNextCompletion(int n, bool skip) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // SenderPageView.
    void ControlsChanged(int n) override;
    void SetBusyCursor(bool busy) override;
    void HideCompletionList(int n) override;
    void RunPortCheck(int n) override;
    void ShowEndOfSaveFile(int n) override;
    void FocusGeneratorCaption() override;
    void FocusRowLabel(int n) override;
    // RowCheckHandler: from any thread.
    void RowChecked(int n, bool forced) override;
    void RefreshStatisticsRow(int n) override;

    void BuildControls();
    void ConnectRow(SenderRowWidgets& row);
    void Render(int n);
    void RenderPage();
    void OnLButtonDown(QPoint point);
    void OnMouseMove(QPoint point);
    void OnInterfaceButton(int n);
    void OnBrowse(int n);
    void OnParameters(int n);
    void OnAutomaticParameters();

    SenderPageHost* m_host;
    DialogOpeners& m_openers;
    HelpPageService& m_helpPages;
    ContextImage& m_image;
    CnxRows& m_rowModel;
    const AddressResolver& m_resolver;
    SenderPageState m_state;
    QGridLayout* m_grid = nullptr;
    std::array<std::unique_ptr<SenderRowWidgets>, kCnxCount> m_rows;
    PageHeaders m_heads;
    QLabel* m_generatorCaption = nullptr;
    QLabel* m_fileNameCaption = nullptr;
    CSxGroupBox* m_destinationGroup = nullptr;
    CSxGroupBox* m_saveGroup = nullptr;
    CSxGroupBox* m_generatorGroup = nullptr;
    CSxGroupBox* m_onOffGroup = nullptr;
    CMyButton* m_unitaryRadio = nullptr;
    CMyButton* m_automaticRadio = nullptr;
    CMetafile* m_brace = nullptr;
    QPushButton* m_automaticParameters = nullptr;
    bool m_rendering = false;
    // Last: it ends before the state its handlers reach.
    std::unique_ptr<RowFieldWatch> m_fieldWatch;
};

} // namespace ondara

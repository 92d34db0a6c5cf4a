#pragma once

// The "Receiver - Traffic + Statistics" page: the 16 receiver rows with their interface button,
// port, protocol, remote address, working mode and Browse/Param. button, the column headers with
// their menus, the receiver statistics list, Start/Stop Receiving with Reset Display, and the
// export group. The widget shows what its state object says and forwards the user's actions.

#include "main_program/pages/page_headers.h"
#include "main_program/pages/receiver_page_calls.h"
#include "main_program/pages/receiver_page_state.h"
#include "main_program/pages/row_check_hub.h"
#include "main_program/pages/row_field_watch.h"
#include "main_program/statistics/receiver_export_state.h"

#include <QWidget>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <string>

class QGridLayout;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;

namespace ondara {

class CArrow;
class CGradientProgressCtrl;
class CMyEdit;
class CMyListCtrl;
class CSxGroupBox;
class CxSkinButton;
class DialogOpeners;
class HelpPageService;
class ReceiverRowWidgets;
class StatisticsListsRegistry;

class CReceiver final : public QWidget,
                        public ReceiverPageCalls,
                        private ReceiverPageView,
                        private RowCheckHandler,
                        private ExportControls {
    Q_OBJECT

public:
    // The page installs itself as the handler of the receiver row checks and as the widgets of the
    // host's receiver export.
    // `openers` opens the generator parameters dialog; `help` shows the guide from the interface
    // and export dialogs; the statistics list and its column titles join `lists`.
    CReceiver(ContextState& state, ReceiverPageHost& host, DialogOpeners& openers, HelpPageService& help,
              StatisticsListsRegistry& lists, QWidget* parent,
              const AddressResolver& resolver = SystemResolver());
    ~CReceiver() override;

    ReceiverPageState& State() { return m_state; }
    const ReceiverRowWidgets& RowWidgets(int n) const { return *m_rows[static_cast<std::size_t>(n)]; }
    CMyEdit* HeaderEdit(HeaderMenu header) const { return m_heads.edits[static_cast<std::size_t>(header)]; }
    CArrow* HeaderArrow(HeaderMenu header) const { return m_heads.arrows[static_cast<std::size_t>(header)]; }
    CxSkinButton* StartButton() const { return m_start; }
    CxSkinButton* StopButton() const { return m_stop; }
    // The row below the connections: Start/Stop Receiving, the page buttons and the export group.
    // A window whose rows scroll may lay it below them, where it stays in view.
    QWidget* BottomRow() const { return m_bottom; }
    QPushButton* ResetDisplayButton() const { return m_resetDisplay; }
    QPushButton* ChooseColumnsButton() const { return m_chooseColumns; }
    QPushButton* ExportParametersButton() const { return m_exportParameters; }
    QPushButton* ExportStartButton() const { return m_exportStart; }
    CxSkinButton* ExportStopButton() const { return m_exportStop; }
    CMyEdit* ExportStatusText() const { return m_exportStatus; }
    CGradientProgressCtrl* ActivityBar() const { return m_activityBar; }
    CMyListCtrl* StatisticsList() const { return m_list; }
    QLabel* ColumnTitle(int k) const { return m_titles[static_cast<std::size_t>(k)]; }
    // The pop-up menu of a header, while one is open.
    QMenu* OpenMenu() const { return m_heads.OpenMenu(); }
    QMenu* HeaderMenuOf(HeaderMenu header) const { return m_heads.menus[static_cast<std::size_t>(header)]; }

    // ReceiverPageCalls: any thread.
    bool Exists() const override { return true; }
    bool LoadRows() override;
    bool StartReceiving() override;
    bool StartIfAllowed() override;
    void StopReceiving() override;
    void UpdateStartButtons() override;
    void RecheckRows() override;
    bool ExecuteEditCommand(int id) override;
    void RedrawStatisticsList() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // ReceiverPageView.
    void ControlsChanged(int n) override;
    void SetBusyCursor(bool busy) override;
    void HideCompletionList(int n) override;
    void SuppressCompletion(int n, bool suppress) override;
    void RunPortCheck(int n) override;
    void FocusRowLabel(int n) override;
    void EnableExportParameters(bool enable) override;
    void SetupColumns() override;
    // RowCheckHandler: from any thread.
    void RowChecked(int n, bool forced) override;
    // ExportControls.
    void SetExportButtons(bool startEnabled, bool stopEnabled) override;
    void ShowExportStatus(const std::string& text, ColorRef colour, bool activityBar) override;

    void BuildControls();
    QWidget* BuildBottom();
    void ConnectRow(ReceiverRowWidgets& row);
    void Render(int n);
    void RenderPage();
    void OnLButtonDown(QPoint point);
    void OnMouseMove(QPoint point);
    void OnInterfaceButton(int n);
    void OnBrowse(int n);
    void OnExportParameters();
    void OnTimer();

    ReceiverPageHost* m_host;
    DialogOpeners& m_openers;
    HelpPageService& m_helpPages;
    StatisticsListsRegistry& m_lists;
    ContextImage& m_image;
    const std::atomic<std::uint32_t>& m_usedUnit;
    const std::atomic<bool>& m_guiReady;
    CnxRows& m_rowModel;
    const AddressResolver& m_resolver;
    ReceiverPageState m_state;
    QGridLayout* m_grid = nullptr;
    std::array<std::unique_ptr<ReceiverRowWidgets>, kCnxCount> m_rows;
    PageHeaders m_heads;
    std::array<QLabel*, 5> m_titles{};
    CMyListCtrl* m_list = nullptr;
    QWidget* m_bottom = nullptr;
    CxSkinButton* m_start = nullptr;
    CxSkinButton* m_stop = nullptr;
    QPushButton* m_resetDisplay = nullptr;
    QPushButton* m_chooseColumns = nullptr;
    QPushButton* m_exportParameters = nullptr;
    QPushButton* m_exportStart = nullptr;
    CxSkinButton* m_exportStop = nullptr;
    CMyEdit* m_exportStatus = nullptr;
    CGradientProgressCtrl* m_activityBar = nullptr;
    QTimer* m_timer = nullptr;
    int m_busyDepth = 0;
    bool m_rendering = false;
    bool m_redrawPending = false;
    int m_stopLookShown = -1;
    // Last: it ends before the state its handlers reach.
    std::unique_ptr<RowFieldWatch> m_fieldWatch;
};

} // namespace ondara

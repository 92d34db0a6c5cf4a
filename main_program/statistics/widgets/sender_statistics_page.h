#pragma once

// "Sender - Traffic + Statistics": the 16 sender rows with their Start/Stop buttons beside the two
// statistics lists, the page buttons and the export group. The page is the window of the
// SenderStatisticsState: buttons go to the state, and the state's widget calls come back through
// the hub (queued to the GUI thread when they come from another thread).

#include "main_program/core/cnx_rows.h"
#include "main_program/core/context_image.h"
#include "main_program/statistics/statistics_services.h"

#include <QString>
#include <QWidget>

#include <array>
#include <atomic>
#include <memory>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTimer;

namespace ondara {

class CGradientProgressCtrl;
class DialogUnits;
class CMyEdit;
class CMyListCtrl;
class CMyListCtrl2;
class CMetafile;
class CxSkinButton;
class HelpPageService;
class SenderStatisticsHub;
class SenderStatisticsServices;
class SenderStatisticsState;
class StatisticsListsRegistry;

class CSenderStatistics final : public QWidget {
    Q_OBJECT

public:
    // `help` shows the guide from the export dialog; the page's list and column titles join `lists`.
    CSenderStatistics(SenderStatisticsState& state, SenderStatisticsHub& hub, QWidget* parent,
                      ContextImage& image, CnxRows& rows, const std::atomic<bool>& guiReady,
                      HelpPageService& help, StatisticsListsRegistry& lists);
    ~CSenderStatistics() override;

    CxSkinButton* RowButton(int n) const { return m_rowButtons[static_cast<std::size_t>(n)]; }
    CxSkinButton* StartAllButton() const { return m_startAll; }
    CxSkinButton* StopAllButton() const { return m_stopAll; }
    QPushButton* ResetDisplayButton() const { return m_resetDisplay; }
    QCheckBox* ClearOnStopBox() const { return m_clearOnStop; }
    QPushButton* ChooseColumnsButton() const { return m_chooseColumns; }
    QPushButton* ExportParametersButton() const { return m_exportParameters; }
    QPushButton* ExportStartButton() const { return m_exportStart; }
    CxSkinButton* ExportStopButton() const { return m_exportStop; }
    CMyEdit* ExportStatusText() const { return m_exportStatus; }
    CGradientProgressCtrl* ActivityBar() const { return m_activityBar; }
    CMyListCtrl* StatisticsList() const { return m_statisticsList; }
    CMyListCtrl2* DestinationList() const { return m_destinationList; }
    QLabel* ColumnTitle(int k) const { return m_titles[static_cast<std::size_t>(k)]; }
    QLabel* ModeLabel(bool unitary) const { return unitary ? m_unitaryLabel : m_automaticLabel; }

    // What the state shows; GUI thread.
    void SetRowButtonCaption(int n, const QString& caption);
    void SetRowButtonLook(int n, ButtonLook look);
    void EnableRowButton(int n, bool enable);
    void SetRowTooltip(int n, const QString& text);
    void EnableStartAll(bool enable);
    void SetStopAll(bool enable);
    void EnableResetDisplay(bool enable);
    void EnableClearOnStop(bool enable);
    void CheckClearOnStop(bool checked);
    // Both lists are rebuilt once the calls queued before have run (many rows ask at once).
    void RedrawLists();
    void SetupLists();
    void SetExportButtons(bool startEnabled, bool stopEnabled);
    void EnableExportParameters(bool enable);
    void ShowExportStatus(const QString& text, ColorRef colour, bool activityBar);
    void SetBusyCursor(bool busy);
    // The page's share of the main dialog's sender statistics switch.
    void OnSenderStatisticsEnabled(bool enable);
    // The working mode of the sender parameters page: Start #n hidden in automatic mode, else
    // shown and enabled when the row is ready; the mode labels, with the brace in automatic mode.
    void ShowStartButton(int n, bool visible, bool enabled);
    void ShowWorkingModeLabels(bool unitary);
    CMetafile* Brace() const { return m_brace; }

    // The export parameters dialog, as the Parameters button opens it.
    void OnExportParameters();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Services;

    void BuildLayout();
    QHBoxLayout* BuildTop(const DialogUnits& du);
    QWidget* BuildDestinationGroup(const DialogUnits& du, int rowsHeight, int titleHeight);
    QWidget* BuildStatisticsGroup(const DialogUnits& du, int rowsHeight, int titleHeight);
    QHBoxLayout* BuildBottom(const DialogUnits& du);
    QWidget* BuildExportGroup(const DialogUnits& du);
    void RefreshLists();
    void UpdateModeLabel();
    void OnTimer();

    SenderStatisticsState& m_state;
    SenderStatisticsHub& m_hub;
    ContextImage& m_image;
    CnxRows& m_rows;
    const std::atomic<bool>& m_guiReady;
    HelpPageService& m_helpPages;
    StatisticsListsRegistry& m_lists;
    std::shared_ptr<Services> m_services;

    std::array<CxSkinButton*, kCnxCount> m_rowButtons{};
    std::array<QLabel*, kCnxCount> m_rowLabels{};
    std::array<QLabel*, 7> m_titles{};
    CMyListCtrl* m_statisticsList = nullptr;
    CMyListCtrl2* m_destinationList = nullptr;
    CxSkinButton* m_startAll = nullptr;
    CxSkinButton* m_stopAll = nullptr;
    QPushButton* m_resetDisplay = nullptr;
    QCheckBox* m_clearOnStop = nullptr;
    QPushButton* m_chooseColumns = nullptr;
    QPushButton* m_exportParameters = nullptr;
    QPushButton* m_exportStart = nullptr;
    CxSkinButton* m_exportStop = nullptr;
    CMyEdit* m_exportStatus = nullptr;
    CGradientProgressCtrl* m_activityBar = nullptr;
    QLabel* m_unitaryLabel = nullptr;
    QLabel* m_automaticLabel = nullptr;
    CMetafile* m_brace = nullptr;
    QTimer* m_timer = nullptr;
    bool m_redrawPending = false;
    int m_busyDepth = 0;
};

} // namespace ondara

#pragma once

// "Throughput Graphics": the graph of the last 329 complete periods of the throughput histories,
// its scale labels and time-unit line, the curve selection (view, Tx/Rx, sum or single connections
// with their colours) and the display settings (period, fixed or user-defined scale). The page's
// rules are GraphPageState's; the graph is drawn from the graph model.

#include "main_program/core/context_image.h"
#include "main_program/statistics/graph_page_state.h"

#include <QWidget>

#include <array>
#include <functional>

class QCheckBox;
class QLabel;
class QLayout;
class QPushButton;
class QRadioButton;
class QTimer;

namespace ondara {

class CGradientProgressCtrl;
class CMyEdit;
class DialogUnits;
class HelpPageService;

// The graph area: black, with the grid and the curves of the current view.
class CGraphArea final : public QWidget {
    Q_OBJECT

public:
    // Draws traffic's histories in the installation's units.
    CGraphArea(const TrafficState& traffic, QWidget* parent, ContextImage& image,
               const std::atomic<std::uint32_t>& usedUnit);
    int PaintCount() const { return m_paints; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const TrafficState& m_traffic;
    ContextImage& m_image;
    const std::atomic<std::uint32_t>& m_usedUnit;
    int m_paints = 0;
};

class CThroughput final : public QWidget {
    Q_OBJECT

public:
    // usedUnit: the installation's units; `scenarioRunning` tells whether the scenario text and
    // bar show; `help` shows the guide.
    CThroughput(TrafficState& traffic, QWidget* parent, ContextImage& image,
                const std::atomic<std::uint32_t>& usedUnit, std::function<bool()> scenarioRunning,
                HelpPageService& help);

    // The page from the settings (after all pages exist, File New and a context load).
    void InitControls();
    // The unit system may have changed.
    void RefreshLabels();
    void UpdateScaleLabels();
    // Draws the graph again; shows the scenario text and bar while a scenario runs.
    void RedrawGraph(bool erase);
    void OnHelp();

    const GraphPageState& State() const { return m_state; }
    CGraphArea* GraphArea() const { return m_graph; }
    QLabel* ScaleLabel(int i) const { return m_scaleLabels[static_cast<std::size_t>(i)]; }
    QLabel* TimeUnitLine() const { return m_timeUnit; }
    CMyEdit* PeriodEdit() const { return m_period; }
    CMyEdit* MinimumEdit() const { return m_minimum; }
    CMyEdit* MaximumEdit() const { return m_maximum; }
    QRadioButton* ScaleButton(int i) const { return m_scaleButtons[static_cast<std::size_t>(i)]; }
    QRadioButton* ViewButton(int i) const { return m_viewButtons[static_cast<std::size_t>(i)]; }
    QRadioButton* TxButton() const { return m_tx; }
    QRadioButton* RxButton() const { return m_rx; }
    QCheckBox* ConnectionBox(int n) const { return m_connections[static_cast<std::size_t>(n)]; }
    QCheckBox* SumBox() const { return m_sum; }
    QPushButton* ResetDisplayButton() const { return m_reset; }
    QPushButton* HelpButton() const { return m_help; }
    QLabel* ScenarioText() const { return m_scenarioText; }
    CGradientProgressCtrl* ActivityBar() const { return m_bar; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildLayout();
    QLayout* BuildGraph(const DialogUnits& du);
    QWidget* BuildDisplayGroup();
    QWidget* BuildConfigurationGroup(const DialogUnits& du);
    void BuildScenarioNotice();
    void ConnectControls();
    // After each handler: the controls as the state says, the graph when it asked for it.
    void Apply();
    void PlaceScaleLabels();

    ContextImage& m_image;
    std::function<bool()> m_scenarioRunning;
    HelpPageService& m_helpPages;
    GraphPageState m_state;
    int m_appliedRedraws = 0;
    CGraphArea* m_graph = nullptr;
    QWidget* m_labelColumn = nullptr;
    std::array<QLabel*, kGraphLabels> m_scaleLabels{};
    QLabel* m_timeUnit = nullptr;
    std::array<QRadioButton*, 3> m_viewButtons{};
    QRadioButton* m_tx = nullptr;
    QRadioButton* m_rx = nullptr;
    std::array<QCheckBox*, kCnxCount> m_connections{};
    QCheckBox* m_sum = nullptr;
    QPushButton* m_reset = nullptr;
    CMyEdit* m_period = nullptr;
    std::array<QRadioButton*, kGraphScaleButtons> m_scaleButtons{};
    QLabel* m_minimumCaption = nullptr;
    QLabel* m_maximumCaption = nullptr;
    CMyEdit* m_minimum = nullptr;
    CMyEdit* m_maximum = nullptr;
    QPushButton* m_help = nullptr;
    QLabel* m_scenarioText = nullptr;
    CGradientProgressCtrl* m_bar = nullptr;
    QTimer* m_timer = nullptr;
};

} // namespace ondara

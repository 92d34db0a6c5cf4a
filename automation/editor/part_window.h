#pragma once

// A part window: one part of a scenario as a window of the frame's work area, its scenario
// list above its results pane. Closing it closes the whole scenario. In Exec Mode the window
// keeps the place the layout gave it.

#include "automation/editor/part_host.h"
#include "automation/editor/results_pane.h"
#include "automation/editor/scenario_view.h"

#include <QMdiSubWindow>
#include <QPointer>
#include <QRect>
#include <QTimer>

class QSplitter;

namespace ondara {

class PartWindow final : public QMdiSubWindow {
    Q_OBJECT

public:
    PartWindow(Scenario& scenario, bool sender, PartHost& host, QWidget* parent = nullptr);

    int ScenarioId() const { return m_scenarioId; }
    bool Sender() const { return m_sender; }
    ScenarioView* View() { return m_view; }
    ResultsPane* Results() { return m_results; }
    QSplitter* Splitter() { return m_splitter; }
    PartWindow* Partner() const { return m_partner; }
    void SetPartner(PartWindow* partner) { m_partner = partner; }

    // The scenario list, not the results pane, is the window's focus pane.
    bool ListIsFocusPane() const { return m_listFocusPane; }

    // Exec Mode windows have no system menu (no close or maximize button) and keep their place.
    void SetSystemMenu(bool shown);
    // The list takes 70 % of the window in Edit Mode and half of it in Exec Mode.
    void ApplySplit(bool editMode);

    // The place the Exec Mode layout gave the window: a move elsewhere is undone.
    void StoreRunPlacement();
    void ForgetRunPlacement();
    bool HasRunPlacement() const { return m_runPlacementStored; }
    QRect RunPlacement() const { return m_runPlacement; }
    // The layout moves the window itself: its next move passes.
    void AllowNextMove() { m_oneShotMove = true; }

    // Timer 1 of the window: the results' automatic save while the scenario runs.
    QTimer& AutoSaveTimer() { return m_autoSave; }

    void ShowTitle(const std::string& title);

signals:
    void closeRequested(int scenarioId);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    const int m_scenarioId;
    const bool m_sender;
    PartHost& m_host;
    QSplitter* m_splitter;
    ScenarioView* m_view;
    ResultsPane* m_results;
    QPointer<PartWindow> m_partner;
    bool m_listFocusPane = true;
    bool m_runPlacementStored = false;
    bool m_oneShotMove = false;
    bool m_restoring = false;
    QRect m_runPlacement;
    QTimer m_autoSave;
};

} // namespace ondara

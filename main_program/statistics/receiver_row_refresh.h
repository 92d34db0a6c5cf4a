#pragma once

// The receiver statistics refresh without the page: a running row's rates from its per-second
// rings, its display copy, the scenario page's row and the receiver export's START, END and
// periodic rows. It runs on the GUI thread: at every refresh period of the one-second tick, and
// for the receive threads' queued reports of a row that started or ended.

#include "main_program/core/context_image.h"
#include "main_program/statistics/receiver_export_state.h"
#include "main_program/statistics/scenario_pages_services.h"

#include <functional>

namespace ondara {

struct TrafficState;

// Row n runs: a TCP row while a listener or handler thread of it runs, any other row once its
// thread acknowledged its start.
bool ReceiverRowRuns(const TrafficState& traffic, int n, const ContextImage& image);

// While row n runs, its four rates from its Tx and Rx rings over the averaging period: bits/s and
// whole packets/s, -1 for a direction without traffic in the period. Returns false, leaving the
// rates as they were, when the row does not run.
bool RefreshReceiverRates(TrafficState& traffic, int n, const ContextImage& image);

// Reset Display: every receiver record's counters to 0, its rates and measurements to "not
// measured", its echo counter to 0 and both of its per-second rings emptied. Whether rows run,
// take part or were refused stays as it is.
void ResetReceiverDisplay(TrafficState& traffic);

class ReceiverRowRefresh final {
public:
    // `scenarioRunning` tells whether the scenario page follows the rows; `redrawList` repaints the
    // receiver statistics list (nothing without a page).
    ReceiverRowRefresh(TrafficState& traffic, ReceiverExportState& exportState, ScenarioPagesServices& scenarioPages,
                       std::function<bool()> scenarioRunning, std::function<void()> redrawList, ContextImage& image);
    ReceiverRowRefresh(const ReceiverRowRefresh&) = delete;
    ReceiverRowRefresh& operator=(const ReceiverRowRefresh&) = delete;

    // Rows 0-15; other values do nothing.
    void RefreshRow(int n);
    // Every row, then all display copies and, with periodicRows while the export runs, the periodic
    // rows: only the refresh period's tick writes them, so they stay one period apart.
    void RefreshStatistics(bool periodicRows = true);

private:
    void Refresh(int n);

    TrafficState& m_traffic;
    ReceiverExportState& m_export;
    ScenarioPagesServices& m_scenarioPages;
    std::function<bool()> m_scenarioRunning;
    std::function<void()> m_redrawList;
    ContextImage& m_image;
};

} // namespace ondara

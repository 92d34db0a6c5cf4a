/*
 * Refreshes the receiver rows in a fixed order: new rates while the row runs, the scenario page's
 * row if a scenario runs, the display copy, then the export. RefreshRow takes one row through
 * these steps and repaints the list, while RefreshStatistics takes the rows in turn, repaints once
 * and may add periodic export rows. Rates, counters and rings live in the shared TrafficState,
 * which ResetReceiverDisplay empties.
 */
#include "main_program/statistics/receiver_row_refresh.h"

#include "main_program/engine/cnx_status.h"
#include "main_program/engine/traffic_history.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/statistics/sender_statistics_state.h"

namespace ondara {

// An n outside 0 to kCnxCount - 1 counts as not running, and RefreshReceiverRates relies on that
// test before it indexes the arrays.
bool ReceiverRowRuns(const TrafficState& traffic, int n, const ContextImage& image) {
    if (n < 0 || n >= kCnxCount) {
        return false;
    }
    const ReceiverCnxStatus& s = traffic.ReceiverStatus[static_cast<std::size_t>(n)];
    // A TCP row's started byte only acknowledges its listener; the connections come and go.
    return image.ReceiverCnx[n].protocol == kProtocolTcp ? s.active.Load() != 0 : s.started.Load() != 0;
}

bool RefreshReceiverRates(TrafficState& traffic, int n, const ContextImage& image) {
    if (!ReceiverRowRuns(traffic, n, image)) {
        return false;
    }
    const auto index = static_cast<std::size_t>(n);
    StoreRatesOverPeriod(traffic, traffic.ReceiverHistories[index], traffic.ReceiverStatus[index]);
    return true;
}

void ResetReceiverDisplay(TrafficState& traffic) {
    for (std::size_t n = 0; n < traffic.ReceiverStatus.size(); ++n) {
        ReceiverCnxStatus& s = traffic.ReceiverStatus[n];
        s.SetNotMeasured();
        s.bytesSent = 0;
        s.bytesReceived = 0;
        s.packetsSent = 0;
        s.packetsReceived = 0;
        s.notEchoed = 0;
        // The rings go with the counters, because the next rates are worked out from them and
        // would bring old traffic back.
        traffic.ReceiverHistories[n].txRing.Clear();
        traffic.ReceiverHistories[n].rxRing.Clear();
    }
}

// Apart from the two callbacks only references are kept, so the objects passed in must outlive
// this one.
ReceiverRowRefresh::ReceiverRowRefresh(TrafficState& traffic, ReceiverExportState& exportState,
                                       ScenarioPagesServices& scenarioPages,
                                       std::function<bool()> scenarioRunning,
                                       std::function<void()> redrawList, ContextImage& image)
    : m_traffic(traffic), m_export(exportState), m_scenarioPages(scenarioPages),
      m_scenarioRunning(std::move(scenarioRunning)), m_redrawList(std::move(redrawList)), m_image(image) {}

// n is not checked here, so callers pass 0 to kCnxCount - 1. The rates come first so that the
// snapshot copies the new ones.
void ReceiverRowRefresh::Refresh(int n) {
    RefreshReceiverRates(m_traffic, n, m_image);
    if (m_scenarioRunning()) {
        m_scenarioPages.RefreshScenarioReceiverRow(n);
    }
    TakeReceiverSnapshot(m_traffic, n);
    if (!m_export.ExportRunning()) {
        return;
    }
    const ReceiverCnxStatus& s = m_traffic.ReceiverStatus[static_cast<std::size_t>(n)];
    const ExportParameters& params = m_image.ReceiverExportParameters;
    // The status turns to running only for an active row that is selected for an enabled export;
    // the run rows below are written without this test.
    if (s.active.Load() != 0 && params.enabled != 0 && params.connections[n] != 0) {
        m_export.SetExportStatus(kExportRunning);
    }
    // The rows the row's runs owe since the last look (START, ERROR, END), each once.
    m_export.Writer().WriteRunRows(n, m_image);
}

void ReceiverRowRefresh::RefreshRow(int n) {
    if (n < 0 || n >= kCnxCount) {
        return;
    }
    Refresh(n);
    // Calling an empty std::function throws, hence the test.
    if (m_redrawList) {
        m_redrawList();
    }
}

void ReceiverRowRefresh::RefreshStatistics(bool periodicRows) {
    for (int n = 0; n < kCnxCount; ++n) {
        Refresh(n);
    }
    if (m_redrawList) {
        m_redrawList();
    }
    TakeReceiverSnapshots(m_traffic);
    if (periodicRows && m_export.ExportRunning()) {
        m_export.Writer().WritePeriodicRows(m_image);
    }
}

} // namespace ondara

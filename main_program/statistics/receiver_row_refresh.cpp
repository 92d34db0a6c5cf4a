#include "main_program/statistics/receiver_row_refresh.h"

#include "main_program/core/context_services.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/traffic_history.h"
#include "main_program/statistics/scenario_pages_services.h"
#include "main_program/statistics/sender_statistics_state.h"

namespace ondara {

bool ReceiverRowRuns(int n, const ContextImage& image) {
    if (n < 0 || n >= kCnxCount) {
        return false;
    }
    const ReceiverCnxStatus& s = ReceiverStatus[static_cast<std::size_t>(n)];
    // A TCP row's started byte only acknowledges its listener; the connections come and go.
    return image.ReceiverCnx[n].protocol == kProtocolTcp ? s.active.Load() != 0 : s.started.Load() != 0;
}

bool RefreshReceiverRates(int n, const ContextImage& image) {
    if (!ReceiverRowRuns(n, image)) {
        return false;
    }
    ReceiverCnxStatus& s = ReceiverStatus[static_cast<std::size_t>(n)];
    const CnxTrafficHistory& h = ReceiverHistories[static_cast<std::size_t>(n)];
    if (const auto rx = AverageThroughput(h.rxRing, -1)) {
        s.rxThroughput = rx->bits;
        s.rxPacketRate = rx->packets;
    }
    if (const auto tx = AverageThroughput(h.txRing, -1)) {
        s.txThroughput = tx->bits;
        s.txPacketRate = tx->packets;
    }
    return true;
}

void ResetReceiverDisplay() {
    for (std::size_t n = 0; n < ReceiverStatus.size(); ++n) {
        ReceiverCnxStatus& s = ReceiverStatus[n];
        s.SetNotMeasured();
        s.bytesSent = 0;
        s.bytesReceived = 0;
        s.packetsSent = 0;
        s.packetsReceived = 0;
        s.notEchoed = 0;
        ReceiverHistories[n].txRing.Clear();
        ReceiverHistories[n].rxRing.Clear();
    }
}

ReceiverRowRefresh::ReceiverRowRefresh(ReceiverExportState& exportState, ContextImage& image,
                                       std::function<void()> redrawList)
    : m_export(exportState), m_redrawList(std::move(redrawList)), m_image(image) {}

void ReceiverRowRefresh::Refresh(int n) {
    RefreshReceiverRates(n, m_image);
    if (CurrentContextServices().ScenarioRunning()) {
        CurrentScenarioPagesServices().RefreshScenarioReceiverRow(n);
    }
    TakeReceiverSnapshot(n);
    if (!m_export.ExportRunning()) {
        return;
    }
    const ReceiverCnxStatus& s = ReceiverStatus[static_cast<std::size_t>(n)];
    const ExportParameters& params = m_image.ReceiverExportParameters;
    if (s.active.Load() != 0 && params.enabled != 0 && params.connections[n] != 0) {
        m_export.ShowExportStatus(kExportRunning);
    }
    // START or END when the row's running state changed since its last row; the writer records it.
    m_export.Writer().WriteEventRow(n, m_image);
}

void ReceiverRowRefresh::RefreshRow(int n) {
    if (n < 0 || n >= kCnxCount) {
        return;
    }
    Refresh(n);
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
    TakeReceiverSnapshots();
    if (periodicRows && m_export.ExportRunning()) {
        m_export.Writer().WritePeriodicRows(m_image);
    }
}

} // namespace ondara

#pragma once

// The sender statistics page without its widgets: the one toggle that starts and stops every sender
// connection (row buttons, Start All, Stop All, the duration limits, the remote commands, the
// command line and the automatic scheduler all go through it), the row refresh with its START/END
// export rows, Reset Display, Clear on Stop and the sender export.

#include "main_program/core/cnx_rows.h"
#include "main_program/core/context_image.h"
#include "main_program/core/context_state.h"
#include "main_program/statistics/cnx_toggle.h"
#include "main_program/statistics/page_export.h"
#include "main_program/statistics/statistics_services.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace ondara {

class SenderStatisticsState final : public PageExport {
public:
    using MsClock = std::function<std::uint64_t()>;

    // Works on the context's live image and rows; Stop All also holds its auto-complete switch.
    SenderStatisticsState(TrafficState& traffic, SendThreadLauncher& launcher,
                          SenderStatisticsServices& services, ContextState& context, MsClock clock = {},
                          UtcClock utcClock = SystemUtcTime);
    SenderStatisticsState(const SenderStatisticsState&) = delete;
    SenderStatisticsState& operator=(const SenderStatisticsState&) = delete;

    TrafficState& Traffic() { return m_traffic; }
    const std::atomic<std::uint32_t>& Units() const { return m_usedUnit; }

    // Starts connection n when it is idle, stops it otherwise. 0 (started, stopped, or a start
    // refused in automatic mode without a run), 27 (not acknowledged in time), 28 (no thread).
    // An index outside 0..15 gives 0 and changes nothing. Toggles of one row never overlap.
    int ToggleCnx(int n);
    // The send thread ended by itself (it has already cleared running and pendingStart).
    void OnCnxStopped(int n);
    void OnStartAll();
    void OnStopAll();
    // The 50 ms timer: stops the connections whose duration limit has passed.
    void OnTimer();
    // A duration limit in seconds for the next run of connection n (0: none).
    void SetDurationLimit(int n, std::int32_t seconds);
    std::int32_t DurationLimit(int n) const;

    void RefreshRow(int n);
    // All rows, or the running ones; for the running ones also the snapshots and, with
    // periodicRows (the refresh period's tick only), the export's periodic rows.
    void RefreshRows(bool all, bool periodicRows = true);
    void InitFromContext();
    void OnResetDisplay();
    void OnClearOnStop(bool ticked);

    // Export (OnStartExport, StartExport, StopExport, SetExportStatus, ... of PageExport).
    void UpdateExportButtons();
    // The export parameters dialog was confirmed with OK.
    void OnExportParametersConfirmed();
    // The engine met a failure of row n and kept it with the run it belongs to: its ERROR row (at
    // most one per run) goes out now, in its place among the run's rows.
    void ReportSenderError(int n);

    bool SenderStatisticsEnabled() const { return m_statisticsEnabled.load(); }

private:
    SenderCnxStatus& Status(int n);

    // before: the runs and failures of n the engine had marked before this start.
    void StartedSteps(int n, RunCounts before);
    void StopSteps(int n, bool restoreIdle);
    void RestoreIdle(int n);
    void EnableSenderStatistics(bool enable);
    bool Unitary() const;
    bool AutomaticRunning();
    std::uint64_t NowMs() const;

    struct DurationLimitState {
        std::atomic<std::int32_t> limitSeconds{0};
        std::atomic<std::int64_t> startSecond{-1}; // -1: not started
    };

    TrafficState& m_traffic;
    SendThreadLauncher& m_launcher;
    SenderStatisticsServices& m_services;
    ContextImage& m_image;
    CnxRows& m_rows;
    std::atomic<bool>& m_autoCompleteActive;
    const std::atomic<std::uint32_t>& m_usedUnit;
    MsClock m_clock;
    std::array<std::mutex, kCnxCount> m_toggleLocks;
    std::array<DurationLimitState, kCnxCount> m_limits;
    std::atomic<bool> m_statisticsEnabled{false};
};

} // namespace ondara

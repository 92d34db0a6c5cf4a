/*
 * Starts and stops the sender rows and keeps buttons, statistics and export in step with them.
 * ToggleCnx is the centre: the start-all and stop-all actions and the duration timer go through
 * it, and it continues in StartedSteps or StopSteps. A row with a thread is put back to idle later
 * by OnCnxStopped, while an SCTP row or a failed start is put back at once. RefreshRow recomputes
 * the widgets from the shared TrafficState and context image, so steps that need another button
 * state must come after it.
 */
#include "main_program/statistics/sender_statistics_state.h"

#include "common/program_names.h"
#include "common/prompt.h"
#include "common/trace.h"
#include "main_program/core/readiness.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/second_ring.h"
#include "main_program/engine/traffic_history.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/resources/strings.h"
#include "platform/clock.h"

#include <optional>
#include <utility>

namespace ondara {

namespace {

constexpr int kStringNoResource = 175;

// Rows count from 0 in the code and from 1 on screen, padded to two digits: "Stop" with n = 0
// gives "Stop #01", with n = 15 "Stop #16".
std::string RowCaption(const char* word, int n) {
    return FormatText("%s #%2.2d", word, n + 1);
}

const char* ProtocolSuffix(std::int32_t protocol) {
    switch (protocol) {
    case kProtocolTcp:
        return "\nProtocol: TCP";
    case kProtocolUdp:
        return "\nProtocol: UDP";
    case kProtocolSctp:
        return "\nProtocol: SCTP";
    // Any value other than the three above is shown as ICMP.
    default:
        return "\nProtocol: ICMP";
    }
}

bool Valid(int n) {
    return n >= 0 && n < kCnxCount;
}

} // namespace

// The PageExport base is built before the members, so it takes its arguments from context and
// services and not from m_image or m_services. Its callback holds services by reference, which
// must therefore outlive this object.
SenderStatisticsState::SenderStatisticsState(TrafficState& traffic, SendThreadLauncher& launcher,
                                             SenderStatisticsServices& services, ContextState& context,
                                             MsClock clock, UtcClock utcClock)
    // A run shows running once, when its START row is written, not at every refresh.
    : PageExport(
          traffic, context.LiveContextImage, context.usedUnit, false,
          ExportStatusKeeper::RunningAgain::Refused, std::move(utcClock),
          [&services] { return services.ScenarioRunning() || services.ProgramEnding(); }, &services),
      m_traffic(traffic), m_launcher(launcher), m_services(services), m_image(context.LiveContextImage),
      m_rows(context.rows), m_autoCompleteActive(context.AutoCompleteActive), m_usedUnit(context.usedUnit),
      m_clock(std::move(clock)) {}

// There is no range check here; callers have tested n or loop over 0 to kCnxCount - 1.
SenderCnxStatus& SenderStatisticsState::Status(int n) {
    return m_traffic.SenderStatus[static_cast<std::size_t>(n)];
}

// Start seconds and the timer's current second must both come from here, since OnTimer subtracts
// one from the other.
std::uint64_t SenderStatisticsState::NowMs() const {
    // 64-bit milliseconds: a run's start second never wraps like a 32-bit tick count.
    return m_clock ? m_clock() : platform::MonotonicNs() / 1000000u;
}

// The mode is a plain field of the context image; atomic_ref makes this read atomic without
// changing the field's type.
bool SenderStatisticsState::Unitary() const {
    return std::atomic_ref(m_image.unitaryMode).load() != 0;
}

bool SenderStatisticsState::AutomaticRunning() {
    return m_services.AutomaticRunning(m_image);
}

// The flag is stored before the windows are told, so that a window calling back into the state
// already reads the new value.
void SenderStatisticsState::EnableSenderStatistics(bool enable) {
    m_statisticsEnabled.store(enable);
    m_services.EnableSenderStatistics(enable);
}

// Starts an idle row and stops a running one, so callers that want only one of the two must test
// the row's state first. An n out of range changes nothing and returns kToggleOk.
int SenderStatisticsState::ToggleCnx(int n) {
    if (!Valid(n)) {
        return kToggleOk;
    }
    // Each row has its own lock: a click and the timer cannot toggle the same row at the same
    // time, and other rows are not held up.
    std::lock_guard toggle(m_toggleLocks[static_cast<std::size_t>(n)]);
    // Every way out below has to set this back to false, including the early return.
    m_services.SkipNextCompletion(n, true);
    SenderCnxStatus& s = Status(n);
    int result = kToggleOk;
    bool started = false;
    bool failedStart = false;
    // The run this toggle starts, or its failure, may come before the export opens for it: it is
    // still the session's.
    const RunCounts before = m_traffic.senderRuns[static_cast<std::size_t>(n)].Counts();
    // An SCTP row has no thread and never sets running: its started mark is what a stop ends.
    if (s.running.Load() != 0 || s.sctpStarted.Load() != 0) {
        StopSteps(n, s.sctpStarted.Load() != 0);
    } else {
        s.errorReported = 0;
        m_services.RefreshRowDestination(n);
        m_services.SetRowButtonCaption(n, RowCaption("Stop", n));
        m_services.SetRowButtonLook(n, ButtonLook::Active);
        m_services.SetRowCopyAllowed(false);
        // Outside unitary mode a row starts only while automatic mode runs. Otherwise nothing is
        // launched and the result is still kToggleOk.
        if (!Unitary() && !AutomaticRunning()) {
            // No thread will put the row back, so it goes back to idle at once.
            m_services.SetRowButtonCaption(n, RowCaption("Start", n));
            m_services.SetRowButtonLook(n, ButtonLook::Idle);
            m_services.SkipNextCompletion(n, false);
            return kToggleOk;
        }
        if (m_image.SenderCnx[n].protocol == kProtocolSctp) {
            // Cleared before the mark is set, so that the new run does not begin with the previous
            // run's values.
            s.Clear();
            s.sctpStarted = 1;
            started = true;
        } else {
            result = m_launcher.Start(n);
            if (result == kToggleNoThread) {
                Trace(kTraceGeneral, "Ondr:Can't start the send thread of cnx %d", n + 1);
                // While a scenario runs, the failure goes only to the trace and the return value,
                // and no prompt waits for an answer.
                if (!m_services.ScenarioRunning()) {
                    CurrentPrompt().Show(
                        {kProductTitle, LoadString(kStringNoResource), PromptIcon::Error, PromptButtons::Ok});
                }
            }
            // Any result other than kToggleOk counts as a failed start, but only kToggleNoThread
            // is reported above.
            started = result == kToggleOk;
            failedStart = !started;
        }
        if (started) {
            StartedSteps(n, before);
        } else {
            // failedStart is true whenever this branch is reached, so StopSteps restores the row
            // itself and asks no thread to stop.
            StopSteps(n, failedStart);
        }
    }
    RefreshRows(true);
    m_services.SkipNextCompletion(n, false);
    // This comes after RefreshRows because each RefreshRow sets the same button by a different
    // rule, and the last call wins.
    m_services.EnableStartAll(IsAnySenderCnxStartable(m_image, m_rows, m_traffic.senderAccess));
    return result;
}

void SenderStatisticsState::StartedSteps(int n, RunCounts before) {
    if (!m_statisticsEnabled.load()) {
        EnableSenderStatistics(true);
    }
    // The first start opens an enabled export. Only a session opened here has to be told to
    // include the runs since `before`; one already running needs no such call.
    if (!ExportRunning() && m_image.SenderExportParameters.enabled != 0 && OnStartExport() == kExportOpened) {
        Writer().IncludeRunsAfter(n, before);
    }
    DurationLimitState& limit = m_limits[static_cast<std::size_t>(n)];
    // The start second is noted only if a limit is already set, so SetDurationLimit has to come
    // before the start. While startSecond is still -1, OnTimer ignores a limit that is set later.
    if (limit.limitSeconds.load() != 0) {
        limit.startSecond.store(static_cast<std::int64_t>(NowMs() / 1000));
    }
    m_services.EnableParametersRow(n, false);
    m_services.EnableResetDisplay(false);
    const bool unitary = Unitary();
    if (unitary) {
        m_services.SetStopAll(IsAnySenderCnxRunning(m_image, m_traffic.senderAccess));
        m_services.EnableClearOnStop(!IsAnySenderCnxActive(m_traffic.senderAccess));
        m_services.EnableModeRadios(false);
    }
    // Looks for a row that could still be started; if there is none, starting all has nothing left
    // to do and its button is disabled.
    bool anyIdleReady = false;
    for (int i = 0; i < kCnxCount; ++i) {
        if (Status(i).running.Load() == 0 && IsSenderCnxReady(i, m_image, m_rows, m_traffic.senderAccess)) {
            anyIdleReady = true;
        }
    }
    if (!anyIdleReady) {
        m_services.EnableStartAll(false);
    } else if (unitary && !IsAnySenderCnxActive(m_traffic.senderAccess)) {
        m_services.SetRowCopyAllowed(true);
    } else if (!unitary && !AutomaticRunning() && !IsAnySenderCnxActive(m_traffic.senderAccess)) {
        m_services.EnableStartAll(true);
        m_services.EnableAutomaticParametersButton(true);
        m_services.SetRowCopyAllowed(true);
        m_services.EnableModeRadios(true);
    }
}

// restoreIdle is true when no thread will report the end. If it is false, the launcher is asked to
// stop the thread, and the caption stays until OnCnxStopped.
void SenderStatisticsState::StopSteps(int n, bool restoreIdle) {
    // Refreshed while running is still set, because RefreshRow stores rates only for a running
    // row; after the next lines the last rates would be lost.
    RefreshRow(n);
    SenderCnxStatus& s = Status(n);
    s.running = 0;
    // Read before the mark is cleared, so that the launcher is not asked to stop an SCTP row.
    const bool sctpRun = s.sctpStarted.Load() != 0;
    if (sctpRun) {
        s.sctpStarted = 0;
    } else if (!restoreIdle) {
        m_launcher.Stop(n);
        // The thread puts the caption back when it ends; the colours go back now.
        m_services.SetRowButtonLook(n, ButtonLook::Idle);
    }
    m_services.EnableMainStartButton();
    DurationLimitState& limit = m_limits[static_cast<std::size_t>(n)];
    // A stop also drops the limit, so it has to be set again for the next run.
    limit.limitSeconds.store(0);
    limit.startSecond.store(-1);
    if (restoreIdle) {
        // A failed start or an SCTP row: no thread will report an end, so the row is restored here.
        RestoreIdle(n);
    }
}

// The row's own widgets go back first. The controls shared by all rows follow only when no row is
// active any more, so with three active rows the first two ends leave them alone.
void SenderStatisticsState::RestoreIdle(int n) {
    m_services.SetRowButtonCaption(n, RowCaption("Start", n));
    m_services.SetRowButtonLook(n, ButtonLook::Idle);
    const bool automaticRunning = AutomaticRunning();
    // During automatic mode the row's parameters stay locked between its runs.
    if (!automaticRunning) {
        m_services.EnableParametersRow(n, true);
    }
    RefreshRow(n);
    if (IsAnySenderCnxActive(m_traffic.senderAccess)) {
        return;
    }
    const bool startable = IsAnySenderCnxStartable(m_image, m_rows, m_traffic.senderAccess);
    if (!automaticRunning) {
        m_services.EnableStartAll(startable);
    }
    const bool clearOnStop = m_image.clearOnStop != 0;
    const bool unitary = Unitary();
    // In unitary mode the shared controls always come back. Otherwise they come back only if
    // automatic mode has ended and some row can be started.
    if (unitary || (!automaticRunning && startable)) {
        if (!unitary) {
            m_services.EnableStartAll(true);
            m_services.EnableAutomaticParametersButton(true);
        }
        m_services.SetRowCopyAllowed(true);
        // Overrides what RefreshRow set above: with no row active it may have enabled the reset,
        // which must stay off while clearing on stop is ticked.
        m_services.EnableResetDisplay(!clearOnStop);
        m_services.SetStopAll(false);
        m_services.EnableClearOnStop(true);
        m_services.EnableModeRadios(true);
    }
}

// Completes the stop of a row that had a thread, for which StopSteps left the caption and the
// parameters row untouched.
void SenderStatisticsState::OnCnxStopped(int n) {
    if (Valid(n)) {
        RestoreIdle(n);
    }
}

void SenderStatisticsState::OnStartAll() {
    m_services.SetBusyCursor(true);
    if (!m_statisticsEnabled.load()) {
        EnableSenderStatistics(true);
    }
    if (Unitary()) {
        for (int n = 0; n < kCnxCount; ++n) {
            const SenderCnxStatus& s = Status(n);
            // Running and started rows are left out because ToggleCnx would stop them. The state
            // test also passes over a row that no longer runs but still waits for echoes.
            if (s.running.Load() == 0 && s.sctpStarted.Load() == 0 && s.state.Load() == kSenderIdle &&
                IsSenderCnxReady(n, m_image, m_rows, m_traffic.senderAccess)) {
                ToggleCnx(n);
            }
        }
    } else {
        m_services.StartAutomaticMode();
    }
    m_services.SetBusyCursor(false);
}

void SenderStatisticsState::OnStopAll() {
    m_services.ClearAutomaticRunning(m_image);
    // Held off while the rows are stopped, then set again from the saved setting after the loop.
    m_autoCompleteActive.store(false);
    m_services.SetStopAll(false);
    for (int n = 0; n < kCnxCount; ++n) {
        // Only rows that run are toggled, since a toggle would start an idle one.
        if (Status(n).running.Load() != 0 || Status(n).sctpStarted.Load() != 0) {
            ToggleCnx(n);
        }
    }
    // Has to follow the loop, because RefreshRow switches the statistics back on as long as a row
    // is active.
    EnableSenderStatistics(false);
    m_autoCompleteActive.store(m_image.autoCompleteEnabled != 0);
    m_services.SetCnxThreadStopEvent();
}

void SenderStatisticsState::SetDurationLimit(int n, std::int32_t seconds) {
    if (Valid(n)) {
        // 0 means no limit, and negative values are stored as 0 too.
        m_limits[static_cast<std::size_t>(n)].limitSeconds.store(seconds > 0 ? seconds : 0);
    }
}

std::int32_t SenderStatisticsState::DurationLimit(int n) const {
    return Valid(n) ? m_limits[static_cast<std::size_t>(n)].limitSeconds.load() : 0;
}

void SenderStatisticsState::OnTimer() {
    const auto nowSecond = static_cast<std::int64_t>(NowMs() / 1000);
    for (int n = 0; n < kCnxCount; ++n) {
        const DurationLimitState& limit = m_limits[static_cast<std::size_t>(n)];
        const std::int32_t seconds = limit.limitSeconds.load();
        const std::int64_t start = limit.startSecond.load();
        // The start is cut to a whole second, so the comparison is strict to give the run its full
        // time. A run begun at 100.9 s with a limit of 10 has start 100; at 110 the difference is
        // 10 and it goes on, at 111 it is stopped. The running test keeps the toggle from starting
        // a row that has already ended.
        if (seconds != 0 && start >= 0 && nowSecond - start > seconds && Status(n).running.Load() != 0) {
            ToggleCnx(n);
        }
    }
}

// Recomputes one row and the shared controls from the current state, then takes the snapshot and
// writes the export rows due. Later calls on the same widget overrule earlier ones, so their order
// matters.
void SenderStatisticsState::RefreshRow(int n) {
    if (!Valid(n)) {
        return;
    }
    if (m_services.ScenarioRunning()) {
        m_services.RefreshScenarioSenderRow(n);
    }
    SenderCnxStatus& s = Status(n);
    const bool unitary = Unitary();
    const std::int32_t state = s.state;
    // Enables the button for now; the readiness check below disables it again for a row that is
    // not ready.
    if (unitary && (state == kSenderIdle || state == kSenderSending)) {
        m_services.EnableRowButton(n, true);
        m_services.SetRowTooltip(n, m_rows.Sender(n).tooltipText +
                                        ProtocolSuffix(m_image.SenderCnx[n].protocol));
    }
    if (IsSenderCnxReady(n, m_image, m_rows, m_traffic.senderAccess)) {
        // A row that has stopped keeps its last rates.
        if (s.running.Load() != 0) {
            StoreRatesOverPeriod(m_traffic, m_traffic.SenderHistories[static_cast<std::size_t>(n)], s);
        }
        // The run is over but echoes are still due, so the button is disabled and cannot start the
        // row again yet.
        if (state == kSenderWaitingEchoes) {
            m_services.SetRowButtonCaption(n, RowCaption("...", n));
            m_services.EnableRowButton(n, false);
        }
    } else {
        m_services.EnableRowButton(n, false);
    }
    m_services.RedrawLists();
    m_services.EnableStartAll(CountReadySenderCnx(m_image, m_rows, m_traffic.senderAccess) > 0 && unitary);
    m_services.EnableMainStartButton();
    const bool active = IsAnySenderCnxActive(m_traffic.senderAccess);
    const bool automaticRunning = AutomaticRunning();
    if (unitary) {
        m_services.SetStopAll(IsAnySenderCnxRunning(m_image, m_traffic.senderAccess));
        m_services.EnableClearOnStop(!active);
        m_services.EnableResetDisplay(!active);
    } else {
        m_services.EnableClearOnStop(!automaticRunning && !active);
        m_services.EnableResetDisplay(!automaticRunning && !active);
    }
    UpdateExportButtons();
    // Taken after the rates were stored, so that the copy holds the new ones.
    TakeSenderSnapshot(m_traffic, n);
    const ExportParameters& params = m_image.SenderExportParameters;
    // The runs the engine marked since the last rows, however short: one START, one END each. A
    // run's start shows the export running once, not every refresh of the row.
    if (ExportRunning() && params.enabled != 0 && Writer().WriteRunRows(n, m_image) &&
        params.connections[n] != 0 && s.state.Load() == kSenderSending) {
        // In the condition WriteRunRows comes before the tests on the selection and the state, so
        // it is called for unselected rows as well. Moving it behind them would hold those calls
        // back.
        SetExportStatus(kExportRunning);
    }
    if (!IsAnySenderCnxActive(m_traffic.senderAccess) && !AutomaticRunning()) {
        EnableSenderStatistics(false);
    } else if (!m_statisticsEnabled.load()) {
        EnableSenderStatistics(true);
    }
}

// With `all` set, idle rows are refreshed too and no periodic rows are written, so the extra
// refresh after a toggle does not add any between two regular ones.
void SenderStatisticsState::RefreshRows(bool all, bool periodicRows) {
    for (int n = 0; n < kCnxCount; ++n) {
        if (all || Status(n).running.Load() != 0) {
            RefreshRow(n);
        }
    }
    TakeSenderSnapshots(m_traffic);
    if (ExportRunning() && !all && periodicRows) {
        Writer().WritePeriodicRows(m_image);
    }
}

void SenderStatisticsState::InitFromContext() {
    const bool unitary = Unitary();
    for (int n = 0; n < kCnxCount; ++n) {
        Status(n).state = kSenderIdle;
        // The button of a row still holding the placeholder address is left as it is.
        if (m_rows.Sender(n).addressText != "NO_ADDRESS") {
            m_services.EnableRowButton(n, IsSenderCnxReady(n, m_image, m_rows, m_traffic.senderAccess) &&
                                              unitary);
        }
    }
    UpdateExportButtons();
    m_services.EnableStartAll(IsAnySenderCnxStartable(m_image, m_rows, m_traffic.senderAccess));
    if (unitary) {
        m_services.SetStopAll(IsAnySenderCnxRunning(m_image, m_traffic.senderAccess));
        m_services.EnableClearOnStop(!IsAnySenderCnxActive(m_traffic.senderAccess));
    }
    m_services.SetupLists();
    m_services.CheckClearOnStop(m_image.clearOnStop != 0);
    m_services.EnableResetDisplay(m_image.clearOnStop == 0);
    ExportParameters& params = m_image.SenderExportParameters;
    if (params.enabled != 0) {
        if (ExportRunning()) {
            StopExport();
        }
        // Called again because StopExport may have ended the session since the first call, which
        // turns the start button on and the stop button off.
        UpdateExportButtons();
        SetExportStatus(kExportEnabled);
    } else {
        params.defined = 0;
        SetExportStatus(kExportDisabled);
    }
}

void SenderStatisticsState::OnResetDisplay() {
    ClearSenderStatus(m_traffic);
    // Refreshes idle rows as well, so that the cleared values show at once.
    RefreshRows(true);
}

void SenderStatisticsState::OnClearOnStop(bool ticked) {
    if (ticked) {
        m_image.clearOnStop = 1;
        m_services.EnableResetDisplay(false);
        return;
    }
    m_image.clearOnStop = 0;
    // This clears the record of each row, running or not. RefreshRow keeps the tick box disabled
    // while a row is active.
    for (SenderCnxStatus& s : m_traffic.SenderStatus) {
        s.Clear();
    }
    m_services.EnableResetDisplay(!IsAnySenderCnxActive(m_traffic.senderAccess));
}

// Start and stop are never enabled together: without defined parameters both are off, during a
// session only stop is on, otherwise only start. The parameters are locked while a session runs.
void SenderStatisticsState::UpdateExportButtons() {
    if (m_image.SenderExportParameters.defined == 0) {
        m_services.SetExportButtons(false, false);
    } else if (ExportRunning()) {
        m_services.SetExportButtons(false, true);
        m_services.EnableExportParameters(false);
    } else {
        m_services.SetExportButtons(true, false);
        m_services.EnableExportParameters(true);
    }
}

void SenderStatisticsState::OnExportParametersConfirmed() {
    ExportParameters& params = m_image.SenderExportParameters;
    if (ExportRunning()) {
        // The next connection start opens the file again.
        TraceSessionEnd(EndSessionForNewParameters(false), std::nullopt);
        // An enabled export only waits for the next start here, while a disabled one also loses
        // its defined mark, which turns both buttons off below.
        if (params.enabled != 0) {
            SetExportStatus(kExportEnabled);
        } else {
            params.defined = 0;
            SetExportStatus(kExportDisabled);
        }
    } else if (params.enabled != 0) {
        params.defined = 1;
        SetExportStatus(kExportEnabled);
    } else {
        params.defined = 0;
        SetExportStatus(kExportDisabled);
    }
    // Comes last because it reads the defined mark and the session state changed above.
    UpdateExportButtons();
}

// Writes the run rows that are due at once, without the widget and snapshot steps of RefreshRow. n
// is passed on unchecked.
void SenderStatisticsState::ReportSenderError(int n) {
    Writer().WriteRunRows(n, m_image);
}

} // namespace ondara

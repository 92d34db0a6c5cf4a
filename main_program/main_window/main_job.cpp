/*
 * Starts and stops the program's traffic (the receiver, the sender connections and the automatic
 * mode) and refreshes its statistics on a tick. Receiver calls go to the receiver page when it
 * exists; otherwise the steps are carried out here on the shared context state. The sender and
 * receiver controls get this object at construction, and the row and status callbacks at the end
 * post their work instead of doing it in place. Shutdown ends the scheduler and the threads before
 * the export files are closed.
 */
#include "main_program/main_window/main_job.h"

#include "common/prompt.h"
#include "common/trace.h"
#include "main_program/core/cnx_rows.h"
#include "main_program/core/context_state.h"
#include "main_program/core/destination_check.h"
#include "main_program/core/interface_list.h"
#include "main_program/core/readiness.h"
#include "main_program/core/settings.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/receiver_control.h"
#include "main_program/engine/traffic_history.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/pages/receiver_page_calls.h"
#include "main_program/remote/automation_state.h"
#include "main_program/statistics/widgets/scenario_pages.h"

#include <algorithm>
#include <atomic>

namespace ondara {

namespace {

// How long a stop waits for the threads to end and report their last counts.
constexpr std::chrono::milliseconds kThreadEndBound{3000};

} // namespace

// m_ownedTraffic and m_scenarioPages are dereferenced in this list, so they have to be initialized
// before m_traffic and m_receiverRefresh; members are initialized in the order the class declares
// them, not in the order written here. The lambdas ask for the running and ending states at each
// call, so the parts see the current state and not the one at construction.
MainJob::MainJob(ContextState& state, const MainSettings& settings, const AutomationState& automation,
                 InterfaceSource& interfaces, platform::NetworkRights& rights)
    : m_state(state), m_settings(settings), m_automation(automation), m_interfaces(interfaces),
      m_traffic(*m_ownedTraffic), m_senderControl(m_traffic, *this, rights),
      m_receiverControl(m_traffic, *this, rights),
      m_launcher(m_senderControl, state.LiveContextImage, state.rows, state.usedUnit, settings),
      m_senderStatistics(std::make_unique<SenderStatisticsState>(m_traffic, m_launcher, *this, state)),
      m_receiverExport(
          m_traffic, state.LiveContextImage, state.usedUnit, SystemUtcTime,
          [this] { return m_receiverControl.Running(); },
          [this] { return ScenarioRunning() || ProgramEnding(); }),
      m_scenarioPages(std::make_unique<ScenarioPagesLink>()),
      m_receiverRefresh(
          m_traffic, m_receiverExport, *m_scenarioPages, [this] { return ScenarioRunning(); },
          [this] { ReceiverPage().RedrawStatisticsList(); }, state.LiveContextImage) {}

MainJob::~MainJob() {
    // Does the work only when Shutdown was not called before; otherwise it returns at once.
    Shutdown();
}

// An existing page loads its own rows. Without one, the rows are loaded here from the context's
// records, and each is checked as it is loaded.
void MainJob::LoadRows(bool senderSide) {
    if (senderSide && SenderPage().Exists()) {
        SenderPage().LoadRows();
        return;
    }
    if (!senderSide && ReceiverPage().Exists()) {
        ReceiverPage().LoadRows();
        return;
    }
    // The flag of the chosen side is set although no page exists, and before the first row is
    // loaded.
    CnxRows& rows = m_state.rows;
    (senderSide ? rows.senderPageExists : rows.receiverPageExists) = true;
    for (int n = 0; n < kCnxCount; ++n) {
        LoadRowFromRecord(!senderSide, n, m_state.LiveContextImage, rows);
        if (senderSide) {
            CheckDestination(n, true, m_state.LiveContextImage, m_state.rows,
                             m_state.AutoCompleteActive.load(), m_rowChecks, m_traffic.senderAccess);
        } else {
            CheckRowAddress(n, true, m_state.LiveContextImage, m_state.rows,
                            m_state.AutoCompleteActive.load(), m_rowChecks);
        }
    }
}

void MainJob::RefreshRowDestination(int n) {
    // The base class gets the call even for a row out of range; only the lookup below needs a
    // valid index.
    SenderStatisticsHub::RefreshRowDestination(n);
    if (n < 0 || n >= kCnxCount) {
        return;
    }
    // A chosen interface is looked up again first; either way the destination is resolved anew.
    if (IsInterfaceChosen(m_state.LiveContextImage.SenderCnx[n])) {
        RefreshCnxInterface(m_state, m_rowChecks, m_interfaces, false, n, m_traffic.senderAccess);
    } else {
        CheckDestination(n, true, m_state.LiveContextImage, m_state.rows, m_state.AutoCompleteActive.load(),
                         m_rowChecks, m_traffic.senderAccess);
    }
}

// False means that nothing was started here: the receiver was already receiving or its threads
// could not start. With a page, the page's own result is returned.
bool MainJob::StartReceiver() {
    if (ReceiverPage().Exists()) {
        return ReceiverPage().StartReceiving();
    }
    if (m_state.rows.receivingFlag.load()) {
        return false;
    }
    // The export opens before the threads start, so their first rows find it open.
    m_receiverExport.UpdateExportButtons();
    if (m_state.LiveContextImage.ReceiverExportParameters.enabled != 0 && !m_receiverExport.ExportRunning()) {
        m_receiverExport.OnStartExport();
    }
    if (!m_receiverControl.Start(m_state, m_rowChecks, m_settings, {&m_interfaces})) {
        return false;
    }
    // The rows and the window are updated only after a successful start; the return above skips
    // both.
    m_senderStatistics->RefreshRows(false, false);
    m_window->EnableReceiverStatistics(true);
    return true;
}

bool MainJob::StartReceiverIfAllowed() {
    if (ReceiverPage().Exists()) {
        return ReceiverPage().StartIfAllowed();
    }
    // StartReceiver is reached only when at least one receiver row is ready, so without a ready
    // row neither the export nor a thread is started.
    return IsAnyReceiverCnxReady(m_state.LiveContextImage, m_state.rows, m_traffic.senderAccess) &&
           StartReceiver();
}

bool MainJob::StartReceiverThreads() {
    return m_receiverControl.Start(m_state, m_rowChecks, m_settings, {&m_interfaces});
}

void MainJob::StopReceiverThreads() {
    // The order matters: the threads are told to stop, given up to 3000 ms to end, and only then
    // are the rows written, so that the totals include what was counted on the way out.
    m_receiverControl.Stop(m_state.rows);
    // The rows' END rows carry the totals the threads count until they end.
    if (m_receiverControl.WaitThreadsEnded(kThreadEndBound)) {
        // Joined only once the wait has succeeded; joining a thread that is still running would
        // block past the bound.
        m_receiverControl.JoinThreads();
    }
    for (int n = 0; n < kCnxCount; ++n) {
        if (m_receiverExport.ExportRunning()) {
            m_receiverExport.Writer().WriteRunRows(n, m_state.LiveContextImage);
        }
    }
}

void MainJob::EvaluateMainButtons() {
    PostAndForget(this, [this] { m_window->EvaluateMainButtons(); });
}

void MainJob::StopReceiver() {
    if (ReceiverPage().Exists()) {
        ReceiverPage().StopReceiving();
        return;
    }
    // This writes the rows' last export rows, so it has to come before StopExport below.
    StopReceiverThreads();
    m_window->EnableReceiverStatistics(false);
    m_senderStatistics->RefreshRows(false, false);
    if (m_state.LiveContextImage.ReceiverExportParameters.enabled != 0) {
        m_receiverExport.StopExport();
        m_receiverExport.SetExportStatus(kExportEnabled);
    }
}

bool MainJob::StartSenderCnxIfReady(int n) {
    if (!IsSenderCnxReady(n, m_state.LiveContextImage, m_state.rows, m_traffic.senderAccess)) {
        return false;
    }
    // True only when the toggle itself reports success; a row that was ready can still give false.
    return m_senderStatistics->ToggleCnx(n) == kToggleOk;
}

void MainJob::SelectUnitaryMode() {
    // unitaryMode is a plain field reached through std::atomic_ref. While such a reference exists,
    // every other access to the field must go through one too, or the accesses may race.
    std::atomic_ref(m_state.LiveContextImage.unitaryMode).store(1);
    // The page's radios and rows follow the switch.
    SenderPage().OnUnitaryMode();
}

void MainJob::StartAutomaticIfReady() {
    // The mode is switched first and stays switched even when no row can be started.
    std::atomic_ref(m_state.LiveContextImage.unitaryMode).store(0);
    SenderPage().OnAutomaticMode();
    if (IsAnySenderCnxStartable(m_state.LiveContextImage, m_state.rows, m_traffic.senderAccess)) {
        StartAutomaticMode();
    }
}

// The receiver comes first, and its result is not looked at: the sender part goes on even when the
// receiver did not start.
void MainJob::MainStartAll() {
    if (!m_state.rows.receivingFlag.load() &&
        IsAnyReceiverCnxReady(m_state.LiveContextImage, m_state.rows, m_traffic.senderAccess)) {
        StartReceiver();
    }
    // Read once, so that both tests below see the same mode and at most one of the two sender
    // starts is carried out.
    const bool unitary = std::atomic_ref(m_state.LiveContextImage.unitaryMode).load() != 0;
    if (CountReadySenderCnx(m_state.LiveContextImage, m_state.rows, m_traffic.senderAccess) != 0 && unitary) {
        m_senderStatistics->OnStartAll();
    }
    // The automatic mode starts only from rest: no sender connection active, no automatic run
    // under way and at least one row ready.
    if (!IsAnySenderCnxActive(m_traffic.senderAccess) && !unitary && !m_scheduler.AutomaticRunning() &&
        CountReadySenderCnx(m_state.LiveContextImage, m_state.rows, m_traffic.senderAccess) != 0) {
        StartAutomaticMode();
    }
}

// Stops the receiver before the senders, the reverse of StopAll, and asks the receiver control
// whether it runs where StopAll reads the receiving flag.
void MainJob::OnStopRequest() {
    Trace(kTraceNetwork, "Stop requested");
    if (m_receiverControl.Running()) {
        StopReceiver();
    }
    // A pending automatic start counts as running.
    if (IsAnySenderCnxRunning(m_state.LiveContextImage, m_traffic.senderAccess) ||
        m_scheduler.AutomaticRunning()) {
        m_senderStatistics->OnStopAll();
    }
}

void MainJob::StopAll() {
    // The automatic mode is tested as well as the count, because it can be running while no sender
    // is, for instance while its start is pending.
    if (CountRunningSenderCnx(m_traffic.senderAccess) > 0 || m_scheduler.AutomaticRunning()) {
        m_senderStatistics->OnStopAll();
    }
    if (m_state.rows.receivingFlag.load()) {
        StopReceiver();
    }
}

bool MainJob::AnyTrafficRunning() {
    return IsAnySenderCnxActive(m_traffic.senderAccess) || m_scheduler.AutomaticRunning() ||
           m_state.rows.receivingFlag.load();
}

void MainJob::RefreshReceiverStatistics() {
    // Start, Stop and Reset Display show the rows at once; the periodic rows wait for the tick.
    m_receiverRefresh.RefreshStatistics(false);
}

MainJob::TickOutcome MainJob::Tick(std::uint64_t nowMs) {
    TickOutcome outcome;
    if (!m_lastRefreshTick) {
        m_lastRefreshTick = nowMs; // the first tick only starts the count
    } else {
        ++m_ticksSinceRefresh;
        // The period is held between 1 and 60: 0 refreshes on every tick, and 500 on every 60th.
        const std::int64_t period = std::clamp<std::int32_t>(m_state.LiveContextImage.refreshPeriod, 1, 60);
        // One tick a second: every period-th tick refreshes, however early or late each one came.
        // The time is the fallback after a stalled loop; 15 ms of slack count a tick that comes a
        // little early as a whole second.
        const bool ticksDue = m_ticksSinceRefresh >= period;
        // With a period of 3, a single tick 4200 ms after the last refresh is due by time, as 4215
        // / 1000 gives 4, though only one tick was counted. With a period of 2, a tick after 1985
        // ms gives exactly 2. nowMs must not run backwards, since the difference is unsigned and
        // would wrap.
        const bool timeDue = static_cast<std::int64_t>((nowMs - *m_lastRefreshTick + 15) / 1000) >= period;
        if (ticksDue || timeDue) {
            // Both measures restart together; if one were left as it was, it could bring on the
            // next refresh too early.
            m_lastRefreshTick = nowMs;
            m_ticksSinceRefresh = 0;
            // The rates of the running rows come first: the list, the snapshots and the export
            // rows show them.
            m_receiverRefresh.RefreshStatistics(true);
            m_senderStatistics->RefreshRows(false);
            m_window->UpdateStatusCounters();
            TakeSenderSnapshots(m_traffic);
            outcome.refreshed = true;
        }
    }
    if (!m_sampling) {
        m_sampling = true; // the first tick only starts the clock
        return outcome;
    }
    // Samples do not depend on the refresh period: every tick after the first takes one.
    RecordThroughputSample(m_traffic, m_state.LiveContextImage);
    outcome.sampled = true;
    return outcome;
}

void MainJob::StopScheduler() {
    // The stop has to come before the join, which would otherwise wait for a run that nobody told
    // to end.
    m_scheduler.StopAll();
    m_scheduler.Join();
}

// Returns true when the sender and receiver threads all ended within their bounds. Later calls do
// nothing and return the same result.
bool MainJob::Shutdown() {
    // A second call would wait the bound again for a thread already let go.
    if (m_shutDown) {
        return !m_threadsLetGo;
    }
    m_shutDown = true;
    BeginEnding();
    // The receiver is told to stop here but waited for only further down, so it can wind down
    // while the scheduler and the senders end.
    m_receiverControl.Stop(m_state.rows);
    // The scheduler goes before the senders, so that it cannot start one while they are being shut
    // down.
    StopScheduler();
    // Both parts end together, each within the bound; what their threads counted until then goes
    // into the END rows before the files close.
    const bool sendersEnded = m_senderControl.Shutdown(kThreadEndBound);
    const bool receiversEnded = m_receiverControl.Shutdown(kThreadEndBound);
    m_threadsLetGo = !sendersEnded || !receiversEnded;
    m_senderStatistics->StopExport();
    m_receiverExport.Writer().CloseWithEndRows(m_state.LiveContextImage);
    return !m_threadsLetGo;
}

// The 3000 ms are shared by all rows, not given to each. If the first two rows took 1200 ms, the
// third gets at most 1800 ms; once the time is used up, the remaining rows get a wait of 0. The
// first row that has not ended stops the loop with false.
bool MainJob::WaitSendersEnded() {
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < kCnxCount; ++n) {
        const auto spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (!m_senderControl.WaitEnded(n, std::max(kThreadEndBound - spent, std::chrono::milliseconds(0)))) {
            Trace(kTraceGeneral, "Ondr:Send thread of cnx %d did not end within %d ms", n + 1,
                  static_cast<int>(kThreadEndBound.count()));
            return false;
        }
    }
    return true;
}

// Like the callbacks after it, this captures plain values by copy, because the posted work may run
// after the call has returned.
void MainJob::RefreshSenderRow(int cnx) {
    Post([this, cnx] { m_senderStatistics->RefreshRow(cnx); });
}

void MainJob::SetSenderExportStatus(int kind) {
    Post([this, kind] { m_senderStatistics->SetExportStatus(kind); });
}

void MainJob::SenderCnxStopped(int cnx) {
    Post([this, cnx] { m_senderStatistics->OnCnxStopped(cnx); });
}

void MainJob::SenderErrorRow(int cnx, const std::string& /*message*/) {
    Post([this, cnx] { m_senderStatistics->ReportSenderError(cnx); });
}

void MainJob::SetSenderMulticastFlags(int cnx, bool multicast, bool ipv6Multicast) {
    Post([this, cnx, multicast, ipv6Multicast] {
        // The range is checked where the array is indexed, so a row number out of range changes
        // nothing.
        if (cnx >= 0 && cnx < kCnxCount) {
            m_state.LiveContextImage.SenderCnx[cnx].multicastDestination = multicast ? 1 : 0;
            m_state.LiveContextImage.SenderCnx[cnx].ipv6MulticastDestination = ipv6Multicast ? 1 : 0;
        }
    });
}

void MainJob::RefreshReceiverRow(int cnx) {
    Post([this, cnx] { m_receiverRefresh.RefreshRow(cnx); });
}

void MainJob::ShowReceiverExportStatus(int state) {
    Post([this, state] {
        // Tested when the posted work runs, not when it is posted: an export disabled in between
        // keeps its status.
        if (m_state.LiveContextImage.ReceiverExportParameters.enabled != 0) {
            m_receiverExport.SetExportStatus(state);
        }
    });
}

void MainJob::ReceiverErrorRow(int cnx, const std::string& /*message*/) {
    // The engine kept the failure with the run it belongs to: its row goes in its place.
    Post([this, cnx] {
        if (m_receiverExport.ExportRunning()) {
            m_receiverExport.Writer().WriteRunRows(cnx, m_state.LiveContextImage);
        }
    });
}

void MainJob::ShowMessage(const std::string& title, const std::string& text) {
    // The strings are captured by copy, as the references may no longer be valid when the box is
    // shown.
    Post([title, text] { CurrentPrompt().Show({title, text, PromptIcon::Error, PromptButtons::Ok}); });
}

void MainJob::StartAutomaticMode() {
    if (m_scheduler.AutomaticRunning()) {
        return;
    }
    // A run that has ended may still have a thread to join. That is done before its services are
    // replaced, and the new ones are in place before the next run starts.
    m_scheduler.Join();
    m_runServices.Replace(std::make_unique<ToggleAutomaticModeServices>(
        MakeEngineAutomaticModeServices(m_senderControl, m_state.LiveContextImage, m_state.rows,
                                        m_state.usedUnit, m_settings),
        *m_senderStatistics));
    m_scheduler.StartAutomaticMode(m_state.LiveContextImage.StartTimeLaws,
                                   m_state.LiveContextImage.automaticStartLaw);
}

bool MainJob::AutomaticRunning(const ContextImage& /*image*/) {
    // The scheduler's own state is the answer; the image passed in is not looked at.
    return m_scheduler.AutomaticRunning();
}

void MainJob::ClearAutomaticRunning(ContextImage& /*image*/) {
    // Stops the scheduler without joining it, and leaves the image as it is. The join follows at
    // the next automatic start or in StopScheduler.
    m_scheduler.StopAll();
}

void MainJob::SetCnxThreadStopEvent() {
    m_scheduler.StopAll();
}

bool MainJob::ScenarioRunning() {
    return m_automation.ScenarioRunning() != 0;
}

} // namespace ondara

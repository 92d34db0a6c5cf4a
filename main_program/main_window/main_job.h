#pragma once

// The main program's work behind its window: one sender control shared by every starter, the
// sender statistics state, the automatic scheduler, the receiver with its export, and the
// one-second tick. Engine threads report through the observer, whose calls are queued to the
// thread that owns this object; they never wait for it.

#include "common/gui_thread_call.h"
#include "main_program/core/context_state.h"
#include "main_program/core/runtime_reset.h"
#include "main_program/engine/automatic_scheduler.h"
#include "main_program/engine/engine_hooks.h"
#include "main_program/engine/engine_observer.h"
#include "main_program/engine/receiver_control.h"
#include "main_program/engine/sender_control.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/pages/receiver_page_calls.h"
#include "main_program/pages/receiver_page_host.h"
#include "main_program/pages/row_check_hub.h"
#include "main_program/pages/sender_page_calls.h"
#include "main_program/pages/sender_page_host.h"
#include "main_program/remote/automation_state.h"
#include "main_program/statistics/automatic_mode_toggle.h"
#include "main_program/statistics/cnx_toggle.h"
#include "main_program/statistics/export_writer.h"
#include "main_program/statistics/receiver_export_state.h"
#include "main_program/statistics/receiver_row_refresh.h"
#include "main_program/statistics/sender_statistics_hub.h"
#include "main_program/statistics/sender_statistics_state.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace ondara {

class InterfaceSource;
class ScenarioPagesLink;

// What the work asks of the main window and of the pages it holds; GUI thread. Every call does
// nothing until the window installs itself.
class MainWindowCalls {
public:
    virtual ~MainWindowCalls() = default;
    virtual void EnableReceiverStatistics(bool /*enable*/) {}
    // The status groups' counters, at each refresh.
    virtual void UpdateStatusCounters() {}
    // The sender statistics page's share of the sender parameters page's calls.
    virtual void RedrawStatisticsAddressList() {}
    virtual void ShowStartButton(int /*n*/, bool /*visible*/, bool /*enabled*/) {}
    virtual void ShowWorkingModeLabels(bool /*unitary*/) {}
    virtual void FocusMainStartButton() {}
    virtual void ContinuePageChain() {}
    // The main Start/Stop buttons' captions and enabling, evaluated anew.
    virtual void EvaluateMainButtons() {}
};

// The widget calls of the sender statistics state go to the windows that join the hub, and to
// the sender parameters page. The receiver page asks the engine and the refresh through it.
class MainJob final : public QObject,
                      public EngineObserver,
                      public SenderStatisticsHub,
                      public SenderPageHost,
                      public ReceiverPageHost {
    Q_OBJECT

public:
    // The work acts on the program's context, starts traffic with `settings`, reads Automation's
    // marks, lists the machine's interfaces from `interfaces` and opens raw ICMP sockets and binds
    // through `rights`; all five must outlive the job.
    MainJob(ContextState& state, const MainSettings& settings, const AutomationState& automation,
            InterfaceSource& interfaces, platform::NetworkRights& rights);
    ~MainJob() override;

    ContextState& State() { return m_state; }
    const AutomationState& Automation() const { return m_automation; }

    SenderStatisticsState& SenderStatistics() { return *m_senderStatistics; }
    TrafficState& Traffic() override { return m_traffic; }
    // What loads and File New call to clear the run-time status of this job's traffic.
    const RunTimeResetFunction& RunTimeStatusReset() const { return m_runTimeReset; }
    SenderControl& Senders() { return m_senderControl; }
    ReceiverControl& Receivers() { return m_receiverControl; }
    ExportWriter& ReceiverExport() { return m_receiverExport.Writer(); }
    // The receiver page's export group.
    ReceiverExportState& ReceiverExportPage() { return m_receiverExport; }

    // The pages load their rows; without a page: fields from the records, then a forced check.
    void LoadRows(bool senderSide);

    // Start Receiving with the receiver export when enabled (the receiver page's, once it
    // exists); false when it did not start.
    bool StartReceiver();
    // The "-R" switch: Start Receiving only when some receiver row can start.
    bool StartReceiverIfAllowed();
    // Stop Receiving; an enabled receiver export is closed and shows "Export is enabled".
    void StopReceiver();
    bool StartSenderCnxIfReady(int n);
    // Selects the automatic mode and starts it when a connection can start.
    void StartAutomaticIfReady();
    void SelectUnitaryMode();

    // A second instance asked for the traffic to stop; the program goes on.
    void OnStopRequest();
    // Stops the receiver and every sender connection and the automatic mode.
    void StopAll();
    // Anything of either part runs.
    bool AnyTrafficRunning();
    bool AutomaticRunning() override { return m_scheduler.AutomaticRunning(); }

    // The main Start button's work: the receiver when it can start, then every ready connection
    // in unitary mode or the automatic mode.
    void MainStartAll();

    // The pages as the window attaches them (nullptr detaches); until then their calls do nothing.
    // SenderPage and ReceiverPage: any thread.
    void AttachSenderPage(SenderPageCalls* page) { m_senderPage.Attach(page); }
    void AttachReceiverPage(ReceiverPageCalls* page) { m_receiverPage.Attach(page); }
    SenderPageCalls& SenderPage() { return m_senderPage.Get(); }
    ReceiverPageCalls& ReceiverPage() { return m_receiverPage.Get(); }
    // Where every row check reports; the pages register with it. Any thread.
    RowCheckHub& RowChecks() override { return m_rowChecks; }

    void SetWindowCalls(MainWindowCalls* calls) { m_window = calls != nullptr ? calls : &m_noWindow; }
    MainWindowCalls& WindowCalls() { return *m_window; }

    // One tick of the one-second timer; `nowMs` from a monotonic clock. Ticks are counted: the
    // statistics refresh every refresh period's number of ticks, or sooner when that much time
    // has passed (a stalled loop).
    struct TickOutcome {
        bool refreshed = false;
        bool sampled = false;
    };
    TickOutcome Tick(std::uint64_t nowMs);

    // Stops the receiver, the scheduler and every sender connection, waits a few seconds at most
    // for their threads, writes the END rows and closes both exports. A late thread is traced and
    // let go: it holds what it still uses (the traffic, the units) and its reports are dropped.
    // False when one was (the process must then end without running its static destructors:
    // EndProgram). Done once: a later call (the destructor's) only answers again.
    bool Shutdown();
    // Waits (a few seconds at most) until every sender connection's thread has ended, so their
    // END rows carry the final totals; false, traced, when one did not.
    bool WaitSendersEnded();

    // EngineObserver.
    void RefreshSenderRow(int cnx) override;
    void SetSenderExportStatus(int kind) override;
    void SenderCnxStopped(int cnx) override;
    void SenderErrorRow(int cnx, const std::string& message) override;
    void SetSenderMulticastFlags(int cnx, bool multicast, bool ipv6Multicast) override;
    void RefreshReceiverRow(int cnx) override;
    void ShowReceiverExportStatus(int state) override;
    void ReceiverErrorRow(int cnx, const std::string& message) override;
    void ShowMessage(const std::string& title, const std::string& text) override;

    // SenderStatisticsServices: what is not a widget's.
    void StartAutomaticMode() override;
    bool AutomaticRunning(const ContextImage& image) override;
    void ClearAutomaticRunning(ContextImage& image) override;
    void SetCnxThreadStopEvent() override;
    bool ScenarioRunning() override;
    bool ProgramEnding() override { return m_ending.load(); }
    // The program ends from now on (its close accepted, a termination signal, the session's end):
    // the exports' boxes go to the trace, since nobody may be there to close them.
    void BeginEnding() { m_ending.store(true); }
    // The sender parameters page's part of them.
    void SkipNextCompletion(int n, bool skip) override {
        SenderStatisticsHub::SkipNextCompletion(n, skip);
        SenderPage().SkipNextCompletion(n, skip);
    }
    void SetRowCopyAllowed(bool allowed) override {
        SenderStatisticsHub::SetRowCopyAllowed(allowed);
        SenderPage().SetRowCopyAllowed(allowed);
    }
    void EnableParametersRow(int n, bool enable) override {
        SenderStatisticsHub::EnableParametersRow(n, enable);
        SenderPage().EnableRow(n, enable);
    }
    void EnableModeRadios(bool enable) override {
        SenderStatisticsHub::EnableModeRadios(enable);
        SenderPage().EnableModeRadios(enable);
    }
    void EnableAutomaticParametersButton(bool enable) override {
        SenderStatisticsHub::EnableAutomaticParametersButton(enable);
        SenderPage().EnableAutomaticParametersButton(enable);
    }
    void RefreshRowDestination(int n) override;

    // SenderPageHost: the statistics state, and the window for its widgets.
    void RefreshStatisticsRow(int n) override { m_senderStatistics->RefreshRow(n); }
    void RefreshStatisticsRows(bool all) override { m_senderStatistics->RefreshRows(all); }
    void RedrawStatisticsAddressList() override { m_window->RedrawStatisticsAddressList(); }
    void ShowStartButton(int n, bool visible, bool enabled) override {
        m_window->ShowStartButton(n, visible, enabled);
    }
    void ShowWorkingModeLabels(bool unitary) override { m_window->ShowWorkingModeLabels(unitary); }
    // Both the page and the statistics state ask for it; it reaches the statistics page.
    void EnableStartAll(bool enable) override { SenderStatisticsHub::EnableStartAll(enable); }
    void FocusMainStartButton() override { m_window->FocusMainStartButton(); }
    void ContinuePageChain() override { m_window->ContinuePageChain(); }

    // ReceiverPageHost: the engine, the refresh and the export behind the receiver page.
    bool StartReceiverThreads() override;
    void StopReceiverThreads() override;
    void RefreshReceiverStatistics() override;
    ReceiverExportState* ReceiverExportGroup() override { return &m_receiverExport; }
    // SenderPageHost and ReceiverPageHost.
    InterfaceSource& Interfaces() override { return m_interfaces; }
    void RefreshSenderStatisticsRows() override { m_senderStatistics->RefreshRows(false, false); }
    void EvaluateMainButtons() override;
    void EnableReceiverStatistics(bool enable) override { m_window->EnableReceiverStatistics(enable); }
    ReceiverRowRefresh& ReceiverRefresh() { return m_receiverRefresh; }
    // The scenario pages, reached from any thread; the window attaches them once it has made them.
    ScenarioPagesLink& ScenarioPages() { return *m_scenarioPages; }

private:
    // Engine threads never wait; even from the GUI thread the work runs after the current event.
    template <typename F> void Post(F&& f) { PostBehind(this, std::forward<F>(f)); }
    void StopScheduler();

    std::atomic<bool> m_ending{false};
    ContextState& m_state;
    const MainSettings& m_settings;
    const AutomationState& m_automation;
    InterfaceSource& m_interfaces;
    // Shared with the engine threads: one that Shutdown lets go frees it as it ends.
    std::shared_ptr<TrafficState> m_ownedTraffic = TrafficState::Make();
    TrafficState& m_traffic;
    RunTimeResetFunction m_runTimeReset = RunTimeResetFor(m_traffic, m_state.LiveContextImage);
    // First in, last out: engine threads reach the pages until Shutdown has ended them.
    SenderPageSlot m_senderPage;
    ReceiverPageSlot m_receiverPage;
    RowCheckHub m_rowChecks;
    SenderControl m_senderControl;
    ReceiverControl m_receiverControl;
    EngineSendThreadLauncher m_launcher;
    std::unique_ptr<SenderStatisticsState> m_senderStatistics;
    ReceiverExportState m_receiverExport;
    std::unique_ptr<ScenarioPagesLink> m_scenarioPages;
    ReceiverRowRefresh m_receiverRefresh;
    // The scheduler keeps one services object; the engine part behind it is made afresh for
    // every run, because it copies the configuration of that moment.
    class RunServices final : public AutomaticModeServices {
    public:
        explicit RunServices(SenderPageSlot& page) : m_page(page) {}
        void Replace(std::unique_ptr<AutomaticModeServices> base) { m_base = std::move(base); }
        bool UnitaryMode() override { return !m_base || m_base->UnitaryMode(); }
        bool IsSenderCnxReady(int n) override { return m_base && m_base->IsSenderCnxReady(n); }
        bool IsIdle(int n) override { return m_base && m_base->IsIdle(n); }
        bool Participates(int n) override { return m_base && m_base->Participates(n); }
        void ToggleCnx(int n) override {
            if (m_base) {
                m_base->ToggleCnx(n);
            }
        }
        bool RowLocked(int n) override { return !m_base || m_base->RowLocked(n); }
        void EnableRow(int n, bool enable) override { m_page.Get().EnableRow(n, enable); }
        void EnableModeRadios(bool enable) override { m_page.Get().EnableModeRadios(enable); }
        void ApplyWorkingMode(bool unitary) override { m_page.Get().ApplyWorkingMode(unitary); }

    private:
        SenderPageSlot& m_page;
        std::unique_ptr<AutomaticModeServices> m_base;
    };
    RunServices m_runServices{m_senderPage};
    AutomaticScheduler m_scheduler{m_runServices, *this};
    MainWindowCalls m_noWindow;
    MainWindowCalls* m_window = &m_noWindow;
    std::optional<std::uint64_t> m_lastRefreshTick;
    std::int64_t m_ticksSinceRefresh = 0;
    bool m_sampling = false;
    bool m_shutDown = false;
    bool m_threadsLetGo = false;
};

} // namespace ondara

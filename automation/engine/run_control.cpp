#include "automation/engine/run_control.h"

#include "automation/engine/automation_strings.h"
#include "automation/engine/keep_alive.h"
#include "automation/engine/readiness_poll.h"
#include "common/trace.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <system_error>

#include <unistd.h>

namespace ondara {
namespace {

constexpr const char* kCantFindMainProgram =
    "Error: can't find The OndaraV2 Vareveze software on your computer. "
    "Please verify that this software is installed.";
constexpr const char* kIncompatible = "Error: impossible to run the scenario. Your version of The OndaraV2 "
                                      "Vareveze software is not compatible with the Automation Tool. Please "
                                      "contact Corvane for upgrade.";
constexpr const char* kBusyConnections =
    "Can't run the scenario. The OndaraV2 Vareveze application must be in "
    "the idle state before running the scenario (no active incoming or "
    "outgoing connections).";
constexpr const char* kBusyDownload =
    "Can't run the scenario. The OndaraV2 Vareveze application must be in the "
    "idle state before running the scenario (file downloading is in progress) "
    "Please retry later.";
constexpr const char* kStepBusyConnections =
    "Error: can't run the scenario. The OndaraV2 Vareveze application "
    "must be in the idle state before running the scenario (no active "
    "incoming or outgoing connections).";
constexpr const char* kStepBusyDownload =
    "Error: can't run the scenario. The OndaraV2 Vareveze application must "
    "be in the idle state before running the scenario (file downloading is "
    "in progress). Please wait the end of the file downloading and then "
    "retry.";
constexpr const char* kCantRunSender = "Error: can't run the scenario for the Sender part.";
constexpr const char* kCantRunReceiver = "Error: can't run the scenario for the Receiver part.";
constexpr const char* kCantStepSender =
    "Error: can't run the scenario (step by step mode) for the Sender part.";
constexpr const char* kCantStepReceiver =
    "Error: can't run the scenario (step by step mode) for the Receiver part.";
constexpr const char* kCantLaunchPolling = "Error: can't launch the polling thread.";

// How long a stopped part may take to report its end before the results are saved without it.
constexpr std::chrono::milliseconds kPartEndBound{3000};

unsigned ThreadId() {
    return static_cast<unsigned>(::gettid());
}

} // namespace

RunControl::RunControl(ToolState& state, MainProgramClient& client, FrameServices& services,
                       std::function<bool()> findOrLaunch, ToolClock& clock, UtcClock utcNow)
    : m_state(state), m_client(client), m_services(services), m_findOrLaunch(std::move(findOrLaunch)),
      m_clock(clock), m_utcNow(utcNow), m_senderLocal(true, state, client, services, clock, utcNow),
      m_receiverLocal(false, state, client, services, clock, utcNow) {}

RunControl::~RunControl() {
    m_senderLocal.Abandon();
    m_receiverLocal.Abandon();
    if (m_state.State() != kRunIdle || m_state.runningFlag.load()) {
        StopScenario();
    }
    JoinAll();
}

void RunControl::Message(const std::string& text) {
    if (!m_state.silentFlag.load()) {
        ShowAutomationMessage(text);
    }
}

void RunControl::ReportRpcError(std::int32_t code) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    int hour = -1;
    int minute = 0;
    int second = 0;
    if (localtime_r(&now, &local) != nullptr) {
        hour = local.tm_hour;
        minute = local.tm_min;
        second = local.tm_sec;
    }
    Trace(kTraceGeneral, "RPC Error %d at %2.2d:%2.2d:%2.2d", code, hour, minute, second);
    Message(FormatAutomationText(AutomationString(kStrDataLinkFailed), code, hour, minute, second));
}

void RunControl::SetBothStates(int state) {
    m_services.SetPartWindowState(true, state);
    m_services.SetPartWindowState(false, state);
}

bool RunControl::ThreadsAlive() const {
    return m_senderThread.Alive() || m_receiverThread.Alive() || m_keepAliveThread.Alive() ||
           m_pollThread.Alive();
}

void RunControl::JoinFinished() {
    for (Worker* worker : {&m_senderThread, &m_receiverThread, &m_keepAliveThread, &m_pollThread}) {
        if (worker->thread.joinable() && worker->done->load()) {
            worker->thread.join();
        }
    }
}

void RunControl::JoinAll() {
    m_waker.Notify();
    for (Worker* worker : {&m_senderThread, &m_receiverThread, &m_keepAliveThread, &m_pollThread}) {
        if (worker->thread.joinable()) {
            worker->thread.join();
        }
    }
}

bool RunControl::StartWorker(Worker& worker, std::function<void()> body) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
        worker.thread = std::thread([body = std::move(body), done] {
            body();
            done->store(true);
        });
    } catch (const std::system_error&) {
        return false;
    }
    worker.done = std::move(done);
    return true;
}

void RunControl::WaitWorkers(std::initializer_list<const Worker*> workers,
                             std::chrono::milliseconds bound) const {
    const auto alive = [&workers] {
        for (const Worker* worker : workers) {
            if (worker->Alive() && worker->thread.get_id() != std::this_thread::get_id()) {
                return true;
            }
        }
        return false;
    };
    const auto until = std::chrono::steady_clock::now() + bound;
    while (alive() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool RunControl::PrepareThreads(bool stepMode) {
    // The polling thread only has its last trace left once it asked for the retry, or a moment
    // once the run's end stopped it.
    if (m_pollThread.thread.joinable()) {
        m_pollThread.thread.join();
    }
    // Threads of a run just stopped end within a moment, unless a call or an external
    // application holds them; such a thread would share the parts' state with the new run.
    WaitWorkers({&m_senderThread, &m_receiverThread, &m_keepAliveThread}, std::chrono::milliseconds(1000));
    JoinFinished();
    if (m_senderThread.thread.joinable()) {
        Message(stepMode ? kCantStepSender : kCantRunSender);
        return false;
    }
    if (m_receiverThread.thread.joinable()) {
        Message(stepMode ? kCantStepReceiver : kCantRunReceiver);
        return false;
    }
    if (m_keepAliveThread.thread.joinable()) {
        Message(kCantLaunchPolling);
        return false;
    }
    return true;
}

void RunControl::StartPolling() {
    if (m_pollThread.thread.joinable()) {
        m_pollThread.thread.join();
    }
    m_pollStop.Reset();
    if (!StartWorker(m_pollThread, [this] { WaitMainProgramReady(); })) {
        Message(kCantLaunchPolling);
    }
}

void RunControl::WaitMainProgramReady() {
    Trace(kTraceGeneral, "Starting thread (x%x)", ThreadId());
    const ReadyPoll poll = PollMainProgramReady(m_client, m_state, m_clock, m_pollStop);
    const std::int32_t state = m_state.State();
    // Once stopped, the run's end is under way: it asks for nothing more.
    if (!m_pollStop.IsSet() && (state == kRunStepWaitingMainProgram || state == kRunWaitingMainProgram)) {
        if (poll.elapsedMs >= kReadyPollLimitMs) {
            m_services.StopRun();
            if (!m_state.silentFlag.load()) {
                const std::string port = std::to_string(m_client.PortText());
                m_services.ShowMessageFromWorker(FormatAutomationText(AutomationString(kStrCantConnectRpc),
                                                                      port.c_str(), poll.lastException));
            }
        } else if (state == kRunStepWaitingMainProgram) {
            m_services.RetryStep();
        } else {
            m_services.RetryRun();
        }
    }
    Trace(kTraceGeneral, "End of Polling(x%x) state %d", ThreadId(), m_state.State());
}

void RunControl::StartRunThreads(bool stepMode) {
    m_senderLocal.ClearRepeats();
    m_receiverLocal.ClearRepeats();
    m_state.runningFlag.store(true);
    for (const bool sender : {true, false}) {
        auto executor = std::make_shared<PartExecutor>(sender, sender ? m_senderLines : m_receiverLines,
                                                       m_state, m_client, m_services, Local(sender),
                                                       Marks(sender), m_waker, m_utcNow);
        const bool started = StartWorker(sender ? m_senderThread : m_receiverThread, [executor, stepMode] {
            if (stepMode) {
                executor->RunStepByStep();
            } else {
                executor->RunContinuous();
            }
        });
        if (!started) {
            Message(sender ? (stepMode ? kCantStepSender : kCantRunSender)
                           : (stepMode ? kCantStepReceiver : kCantRunReceiver));
        }
    }
    if (!StartWorker(m_keepAliveThread, [this] { KeepAlive(m_state, m_client, m_waker); })) {
        Message(kCantLaunchPolling);
    }
}

void RunControl::RunScenario() {
    if (m_finishing) {
        return;
    }
    m_state.runIssuedFlag.store(true);
    const std::int32_t state = m_state.State();
    if (state == kRunStepping) {
        // Go: the step-by-step executors run on without waiting.
        m_state.runState.store(kRunRunning);
        m_senderMarks.stepFlag.store(true);
        m_receiverMarks.stepFlag.store(true);
        SetBothStates(kPartRunning);
        m_services.StartProgress(true);
        m_services.StartProgress(false);
        m_waker.Notify();
        return;
    }
    if (!m_services.SaveResultsBeforeRun()) {
        return;
    }
    if (state != kRunPaused && !m_findOrLaunch()) {
        Message(kCantFindMainProgram);
        return;
    }
    SetBothStates(state == kRunWaitingMainProgram ? kPartWaitingMainProgram
                  : state == kRunPaused           ? kPartRunning
                                                  : kPartEdit);
    if (state == kRunPaused) {
        m_state.runState.store(kRunRunning);
        m_waker.Notify();
        return;
    }
    if (!EnterScenarioMode(false)) {
        return;
    }
    // The marks of the last run go first: a part window shows this run's state, not its end.
    m_senderMarks.finished.store(false);
    m_receiverMarks.finished.store(false);
    SetBothStates(kPartRunning);
    for (const bool sender : {true, false}) {
        m_services.ClearResults(sender);
        m_services.StartProgress(sender);
    }
    m_services.StartAutoSaveTimer();
    // Before the threads start: a WAIT on the first line reads the run state at once.
    m_state.runState.store(kRunRunning);
    StartRunThreads(false);
}

bool RunControl::EnterScenarioMode(bool stepMode) {
    m_senderLines = m_services.PartLines(true);
    m_receiverLines = m_services.PartLines(false);
    m_services.SetCurrentLine(true, 0);
    m_services.SetCurrentLine(false, 0);
    if (!PrepareThreads(stepMode)) {
        return false;
    }
    // The GUI thread waits for the main program within one quick bound, however many calls.
    const MainProgramClient::Until until = m_client.QuickDeadline();
    switch (m_client.CheckMainProgramReady(m_state, until)) {
    case kCheckNotUp:
        m_state.runState.store(stepMode ? kRunStepWaitingMainProgram : kRunWaitingMainProgram);
        StartPolling();
        SetBothStates(kPartWaitingMainProgram);
        return false;
    case kCheckIncompatible:
        Message(kIncompatible);
        return false;
    case kCheckConnectionActive:
        Message(stepMode ? kStepBusyConnections : kBusyConnections);
        return false;
    case kCheckFileTransfer:
        Message(stepMode ? kStepBusyDownload : kBusyDownload);
        return false;
    default:
        break;
    }
    if (const AutomationCall call = m_client.PrepareODV2ForExecution(1, 0, until); !call.Ok()) {
        ReportRpcError(RpcExceptionCode(call));
        StopScenario();
        return false;
    }
    return true;
}

void RunControl::RunScenarioStepByStep(bool activeSender) {
    if (m_finishing) {
        return;
    }
    m_state.runIssuedFlag.store(true);
    const std::int32_t state = m_state.State();
    if (state == kRunStepping) {
        Marks(activeSender).stepFlag.store(true);
        m_waker.Notify();
        return;
    }
    if (!m_services.SaveResultsBeforeRun()) {
        return;
    }
    if (!m_findOrLaunch()) {
        Message(kCantFindMainProgram);
        return;
    }
    SetBothStates(state == kRunStepWaitingMainProgram ? kPartWaitingMainProgram : kPartEdit);
    m_stepStartSender = activeSender;
    Marks(activeSender).stepFlag.store(true);
    Marks(!activeSender).stepFlag.store(false);
    if (!EnterScenarioMode(true)) {
        return;
    }
    m_senderMarks.finished.store(false);
    m_receiverMarks.finished.store(false);
    m_state.runState.store(kRunStepping);
    SetBothStates(kPartStepRunning);
    for (const bool sender : {true, false}) {
        m_services.ClearResults(sender);
    }
    m_services.StartAutoSaveTimer();
    StartRunThreads(true);
}

void RunControl::PauseScenario() {
    SetBothStates(kPartPaused);
    m_state.runState.store(kRunPaused);
}

void RunControl::FinishRun(bool stopAll) {
    if (m_finishing) {
        return;
    }
    m_finishing = true;
    // A poll waiting on a main program that does not answer ends at once: the next run joins it.
    m_pollStop.Set();
    // The keep-alive's call in progress and the leaving of scenario mode share one quick bound.
    const MainProgramClient::Until until = m_client.QuickDeadline();
    m_state.runningFlag.store(false);
    m_waker.Notify();
    // The keep-alive's last PoolServer must not reach the main program after scenario mode is left.
    if (m_keepAliveThread.thread.joinable() &&
        m_keepAliveThread.thread.get_id() != std::this_thread::get_id()) {
        m_keepAliveThread.thread.join();
    }
    // Leaving scenario mode may fail with the main program gone: the tool returns to idle anyway.
    m_client.PrepareODV2ForExecution(0, stopAll ? 1 : 0, until);
    if (stopAll) {
        m_senderMarks.finished.store(false);
        m_receiverMarks.finished.store(false);
    }
    if (m_state.State() == kRunRunning) {
        m_services.StopProgress(true);
        m_services.StopProgress(false);
    }
    m_services.ActivateFirstPartWindow();
    SetBothStates(kPartEdit);
    m_client.Unbind();
    m_state.runIssuedFlag.store(false);
    m_state.runState.store(kRunIdle);
    m_waker.Notify();
    // The parts end once they see the idle state, queuing their last lines (a stopped part's stop
    // line) as they go: the save follows those lines.
    // A part held by a main program that does not answer keeps the GUI thread no longer.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - platform::rpc::IoClock::now());
    WaitWorkers({&m_senderThread, &m_receiverThread},
                std::clamp(left, std::chrono::milliseconds(0), kPartEndBound));
    m_services.DeliverQueuedCalls();
    m_services.SaveResultsAtRunEnd();
    m_services.StopAutoSaveTimer();
    JoinFinished();
    m_finishing = false;
}

void RunControl::StopScenario() {
    FinishRun(true);
}

bool RunControl::CheckRunEnd() {
    const std::int32_t state = m_state.State();
    if (!m_finishing && (state == kRunRunning || state == kRunStepping) && m_senderMarks.finished.load() &&
        m_receiverMarks.finished.load()) {
        FinishRun(false);
        return true;
    }
    JoinFinished();
    return false;
}

void RunControl::ShowPartBreak(bool sender) {
    m_services.ActivateFirstPartWindow();
    m_services.SetPartWindowState(sender, kPartBreak);
}

void RunControl::RewindScenario() {
    m_services.ActivateFirstPartWindow();
    SetBothStates(kPartEdit);
    m_senderMarks.finished.store(false);
    m_receiverMarks.finished.store(false);
    m_services.SetCurrentLine(true, 0);
    m_services.SetCurrentLine(false, 0);
}

} // namespace ondara

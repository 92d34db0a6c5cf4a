/*
 * Takes a two-part scenario from a Run or Step request to its saved results. A request saves the
 * old results and loads the lines, then a call thread waits for the last run's threads and
 * questions the main program; the answer returns to the GUI thread, where the part threads start,
 * polling begins or the request is refused. Each end goes through FinishRun, MakeRunEndCalls and
 * CompleteEnd, in that order. The threads follow the run through the atomics in m_state and the
 * part marks, and m_waker is notified after changes they may be waiting for. Work posted back
 * carries the value of m_runsEnded it was asked under, so an answer that arrives after a Stop is
 * dropped.
 */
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
// Also shown when the keep-alive thread can't be started, or when the last run's keep-alive is
// still going and refuses a new run.
constexpr const char* kCantLaunchPolling = "Error: can't launch the polling thread.";

// How long a stopped part may take to report its end before the results are saved without it.
constexpr std::chrono::milliseconds kPartEndBound{3000};

unsigned ThreadId() {
    return static_cast<unsigned>(::gettid());
}

} // namespace

// The state, client, services and clock are kept by reference and are still used while the
// destructor ends a run, so they must outlive this object.
RunControl::RunControl(ToolState& state, MainProgramClient& client, FrameServices& services,
                       std::function<bool()> findOrLaunch, ToolClock& clock, UtcClock utcNow)
    : m_state(state), m_client(client), m_services(services), m_findOrLaunch(std::move(findOrLaunch)),
      m_clock(clock), m_utcNow(utcNow), m_senderLocal(true, state, client, services, clock, utcNow),
      m_receiverLocal(false, state, client, services, clock, utcNow) {}

// JoinAll comes last because the threads use the members: destroying a std::thread that is still
// joinable terminates the process.
RunControl::~RunControl() {
    m_senderLocal.Abandon();
    m_receiverLocal.Abandon();
    EndRunWithTool();
    JoinAll();
}

// Setting m_toolEnding first makes FinishRun do its calls on this thread instead of posting them,
// and clearing m_afterEnd keeps a waiting Run from starting after the end. Busy() is needed in the
// test because an end already under way has set the state to kRunIdle and cleared runningFlag;
// StopScenario then settles that end.
void RunControl::EndRunWithTool() {
    m_toolEnding = true;
    m_afterEnd = nullptr;
    if (m_state.State() != kRunIdle || m_state.runningFlag.load() || Busy()) {
        StopScenario();
    }
}

// The count is compared when the work runs, not when it is posted. A start asked for at count 4
// and stopped meanwhile finds 5 and does nothing. m_runsEnded is read and changed on the GUI
// thread only, so it needs no lock; a worker must carry a copy.
void RunControl::PostUnlessRunEnded(std::uint64_t run, std::function<void()> work) {
    m_services.PostToGuiThread([this, run, work = std::move(work)] {
        if (run == m_runsEnded) {
            work();
        }
    });
}

void RunControl::CallAfterRunCalls(std::function<void()> call) {
    // The previous thread is moved into a shared pointer because std::function needs a copyable
    // closure and std::thread can only be moved. This also leaves m_callThread free for the new
    // thread. Each call joins the one before it, so joining the newest thread waits for the whole
    // chain.
    auto previous = std::make_shared<std::thread>(std::move(m_callThread.thread));
    const auto inOrder = [previous, call] {
        if (previous->joinable()) {
            previous->join();
        }
        call();
    };
    if (!StartWorker(m_callThread, inOrder)) {
        // Without a thread to be had the call is made here.
        inOrder();
    }
}

void RunControl::Message(const std::string& text) {
    if (!m_state.silentFlag.load() && !m_silentStart) {
        ShowAutomationMessage(text);
    }
}

void RunControl::ReportRpcError(std::int32_t code) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // If localtime_r fails, the trace shows the time as -01:00:00.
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

// `state` is the state from before the refused request. A first Run passes kRunIdle and nothing is
// ended; a retry passes one of the waiting states and its run is stopped.
void RunControl::EndRefusedRetry(std::int32_t state, const char* why) {
    // A retry's refusal leaves nothing polling: the run that waited ends here, or nothing ever would.
    if (state == kRunWaitingMainProgram || state == kRunStepWaitingMainProgram) {
        Trace(kTraceGeneral, "The run waiting for Ondara V2 ends: %s", why);
        StopScenario();
    }
}

void RunControl::SetBothStates(int state) {
    m_services.SetPartWindowState(true, state);
    m_services.SetPartWindowState(false, state);
}

bool RunControl::ThreadsAlive() const {
    return m_senderThread.Alive() || m_receiverThread.Alive() || m_keepAliveThread.Alive() ||
           m_pollThread.Alive() || m_callThread.Alive();
}

void RunControl::JoinFinished() {
    for (Worker* worker :
         {&m_senderThread, &m_receiverThread, &m_keepAliveThread, &m_pollThread, &m_callThread}) {
        // joinable() is tested first because `done` is null until the worker has been started
        // once. With the flag set the body is over, so the join waits only for the thread to exit.
        if (worker->thread.joinable() && worker->done->load()) {
            worker->thread.join();
        }
    }
}

// Waits without a bound, so the run must have been told to end before this is called.
void RunControl::JoinAll() {
    m_waker.Notify();
    for (Worker* worker :
         {&m_senderThread, &m_receiverThread, &m_keepAliveThread, &m_pollThread, &m_callThread}) {
        if (worker->thread.joinable()) {
            worker->thread.join();
        }
    }
}

// The worker's thread must have been joined or moved away, since assigning over a joinable
// std::thread terminates the process. Each start makes a new flag, so whoever holds the flag of an
// earlier thread still reads about that thread. When no thread can be created the worker is left
// as it was and false is returned.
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

namespace {

// Waits at most `bound` for every flag to be set (null: a thread that never started).
void WaitDone(std::initializer_list<std::shared_ptr<const std::atomic<bool>>> flags,
              std::chrono::milliseconds bound) {
    const auto alive = [&flags] {
        return std::any_of(flags.begin(), flags.end(),
                           [](const auto& done) { return done != nullptr && !done->load(); });
    };
    const auto until = std::chrono::steady_clock::now() + bound;
    // The flags are read before the time, so a bound of 0 looks once and returns without sleeping.
    // A flag is noticed up to about 10 ms after it was set.
    while (alive() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

// Hands out the end flags rather than the workers, so the call thread can watch them while the GUI
// thread joins or replaces the threads. A thread already joined gives null, which counts as ended.
RunControl::LastRunThreads RunControl::LastRunThreadsOf() const {
    const auto flag = [](const Worker& worker) {
        return worker.thread.joinable() ? std::shared_ptr<const std::atomic<bool>>(worker.done) : nullptr;
    };
    return {flag(m_senderThread), flag(m_receiverThread), flag(m_keepAliveThread)};
}

RunControl::ThreadStill RunControl::WaitLastRunThreads(const LastRunThreads& threads) {
    // Threads of a run just stopped end within a moment, unless a call or an external
    // application holds them; such a thread would share the parts' state with the new run.
    WaitDone({threads.sender, threads.receiver, threads.keepAlive}, std::chrono::milliseconds(1000));
    const auto alive = [](const std::shared_ptr<const std::atomic<bool>>& done) {
        return done != nullptr && !done->load();
    };
    // The flags are read again after the wait, and the first thread still going decides which
    // refusal is shown: with the receiver and the keep-alive both going, the answer is kReceiver.
    return alive(threads.sender)      ? ThreadStill::kSender
           : alive(threads.receiver)  ? ThreadStill::kReceiver
           : alive(threads.keepAlive) ? ThreadStill::kKeepAlive
                                      : ThreadStill::kNone;
}

void RunControl::StartPolling() {
    if (m_pollThread.thread.joinable()) {
        m_pollThread.thread.join();
    }
    // Reset only after the join: the old polling thread could otherwise miss its stop. It also has
    // to precede the new thread, which would find the stop of the last end still set.
    m_pollStop.Reset();
    if (!StartWorker(m_pollThread, [this, run = m_runsEnded] { WaitMainProgramReady(run); })) {
        Message(kCantLaunchPolling);
    }
}

// Runs on the polling thread and changes nothing of the run itself: it posts either a stop, at the
// time limit or when another program answers, or a retry of the command that waited. The waiting
// state tells which command that was.
void RunControl::WaitMainProgramReady(std::uint64_t run) {
    Trace(kTraceGeneral, "Starting thread (x%x)", ThreadId());
    // The parts say whether the program on the port answers as the main program does.
    const auto refusing = [this, run](bool notMainProgram) {
        PostUnlessRunEnded(run, [this, notMainProgram] {
            // The state is read again here because the run may have left its waiting state between
            // the post and this call.
            const std::int32_t state = m_state.State();
            if (state == kRunWaitingMainProgram || state == kRunStepWaitingMainProgram) {
                SetBothStates(notMainProgram ? kPartNotMainProgram : kPartWaitingMainProgram);
            }
        });
    };
    const ReadyPoll poll = PollMainProgramReady(m_client, m_state, m_clock, m_pollStop, refusing);
    const std::int32_t state = m_state.State();
    // Once stopped, the run's end is under way: it asks for nothing more.
    if (!m_pollStop.IsSet() && (state == kRunStepWaitingMainProgram || state == kRunWaitingMainProgram)) {
        if (poll.elapsedMs >= kReadyPollLimitMs || poll.notMainProgram) {
            const std::string port = std::to_string(m_client.PortText());
            if (poll.notMainProgram) {
                Trace(kTraceGeneral, "The program on port %s does not answer as Ondara V2 does: the run ends",
                      port.c_str());
            }
            // Posted before the message is shown, so the run's end does not depend on how long the
            // message takes. The silent flag is read directly because m_silentStart is a plain
            // bool that belongs to the GUI thread.
            PostUnlessRunEnded(run, [this] { StopScenario(); });
            if (!m_state.silentFlag.load()) {
                m_services.ShowMessageFromWorker(FormatAutomationText(AutomationString(kStrCantConnectRpc),
                                                                      port.c_str(), poll.lastException));
            }
        } else if (state == kRunStepWaitingMainProgram) {
            PostUnlessRunEnded(run, [this] { RetryStep(); });
        } else {
            PostUnlessRunEnded(run, [this] { RunScenario(); });
        }
    }
    Trace(kTraceGeneral, "End of Polling(x%x) state %d", ThreadId(), m_state.State());
}

// The three workers must have been joined and runState set before this is called; StartAnswered
// sees to the joins.
void RunControl::StartRunThreads(bool stepMode) {
    m_senderLocal.ClearRepeats();
    m_receiverLocal.ClearRepeats();
    m_state.runningFlag.store(true);
    for (const bool sender : {true, false}) {
        // Each part has its own executor, lines, local commands and marks, while the state, client
        // and waker are shared. The thread's closure holds the executor, which therefore lives as
        // long as its thread needs it.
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

// The state decides what Run means: a stepped run goes on continuously, a paused one resumes on
// its existing threads, and an idle or waiting one goes through the full start. A request during a
// start is dropped, and one during an end is kept for later.
void RunControl::RunScenario() {
    if (m_starting) {
        return;
    }
    if (m_finishing) {
        if (!m_toolEnding) {
            // There is one slot, so the latest request wins: Run followed by Step during the same
            // end carries out only the Step.
            m_afterEnd = [this] { RunScenario(); };
        }
        return;
    }
    m_state.runIssuedFlag.store(true);
    const std::int32_t state = m_state.State();
    if (state == kRunStepping) {
        // Go: the step-by-step executors run on without waiting.
        m_state.runState.store(kRunRunning);
        // Both parts get their step, since either may be waiting for one. The new state is stored
        // before the notify so that a woken executor finds it.
        m_senderMarks.stepFlag.store(true);
        m_receiverMarks.stepFlag.store(true);
        SetBothStates(kPartRunning);
        m_services.StartProgress(true);
        m_services.StartProgress(false);
        m_waker.Notify();
        return;
    }
    // Saving comes before the start because StartContinuous clears the results. A resume passes
    // here too: if the save fails, the run stays paused.
    if (!m_services.SaveResultsBeforeRun()) {
        EndRefusedRetry(state, "the results could not be saved");
        return;
    }
    // A paused run skips the search, as `&&` stops at the first test.
    if (state != kRunPaused && !m_findOrLaunch()) {
        Message(kCantFindMainProgram);
        EndRefusedRetry(state, kCantFindMainProgram);
        return;
    }
    SetBothStates(state == kRunWaitingMainProgram ? kPartWaitingMainProgram
                  : state == kRunPaused           ? kPartRunning
                                                  : kPartEdit);
    // The threads of a paused run still exist, so the state and a notify are enough; lines, marks
    // and results stay as they are.
    if (state == kRunPaused) {
        m_state.runState.store(kRunRunning);
        m_waker.Notify();
        return;
    }
    EnterScenarioMode(false);
}

void RunControl::StartContinuous() {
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

void RunControl::EnterScenarioMode(bool stepMode) {
    m_senderLines = m_services.PartLines(true);
    m_receiverLines = m_services.PartLines(false);
    m_services.SetCurrentLine(true, 0);
    m_services.SetCurrentLine(false, 0);
    // The polling thread only has its last trace left once it asked for the retry, or a moment
    // once the run's end stopped it.
    if (m_pollThread.thread.joinable()) {
        m_pollThread.thread.join();
    }
    // Until the answer the run waits for the main program: Stop ends it, Run adds nothing.
    const std::int32_t before = m_state.State();
    m_state.runState.store(stepMode ? kRunStepWaitingMainProgram : kRunWaitingMainProgram);
    m_starting = true;
    m_silentStart = m_state.silentFlag.load();
    m_services.ShowWaitingForMainProgram(true);
    // What the thread needs from the GUI thread's members is copied here, before it starts: the
    // run count and the end flags must be those of the moment of the request.
    CallAfterRunCalls([this, stepMode, before, run = m_runsEnded, last = LastRunThreadsOf()] {
        StartAnswer answer;
        answer.still = WaitLastRunThreads(last);
        // With a thread of the last run still going the main program is asked nothing. `check`
        // then keeps its default kCheckNotUp, which starts no polling because StartAnswered looks
        // at `still` first.
        if (answer.still == ThreadStill::kNone) {
            // The check and the start share one quick bound, however many calls.
            const MainProgramClient::Until until = m_client.QuickDeadline();
            answer.check = m_client.CheckMainProgramReady(m_state, until);
            if (answer.check == kCheckReady) {
                answer.prepare = m_client.PrepareODV2ForExecution(1, 0, until);
            }
        }
        PostUnlessRunEnded(run, [this, stepMode, before, answer] { StartChecked(stepMode, before, answer); });
    });
}

// m_silentStart is cleared only after StartAnswered, whose messages depend on it.
void RunControl::StartChecked(bool stepMode, std::int32_t stateBefore, const StartAnswer& answer) {
    m_starting = false;
    m_services.ShowWaitingForMainProgram(false);
    StartAnswered(stepMode, stateBefore, answer);
    m_silentStart = false;
}

void RunControl::StartAnswered(bool stepMode, std::int32_t stateBefore, const StartAnswer& answer) {
    const auto refuse = [this, stateBefore](const char* text) {
        m_state.runState.store(stateBefore);
        // The message goes before EndRefusedRetry because that may reach FinishRun, which clears
        // m_silentStart; in the other order a silent start could show its refusal.
        Message(text);
        EndRefusedRetry(stateBefore, text);
    };
    // The last run's threads that ended are joined at once; one still going refuses the run.
    JoinFinished();
    switch (answer.still) {
    case ThreadStill::kSender:
        refuse(stepMode ? kCantStepSender : kCantRunSender);
        return;
    case ThreadStill::kReceiver:
        refuse(stepMode ? kCantStepReceiver : kCantRunReceiver);
        return;
    case ThreadStill::kKeepAlive:
        refuse(kCantLaunchPolling);
        return;
    case ThreadStill::kNone:
        break;
    }
    switch (answer.check) {
    case kCheckReady:
        break;
    case kCheckIncompatible:
        refuse(kIncompatible);
        return;
    case kCheckConnectionActive:
        refuse(stepMode ? kStepBusyConnections : kBusyConnections);
        return;
    case kCheckFileTransfer:
        refuse(stepMode ? kStepBusyDownload : kBusyDownload);
        return;
    // Other answers, such as kCheckNotUp, are no refusal: the run keeps the waiting state set by
    // EnterScenarioMode until polling retries or ends it.
    default:
        StartPolling();
        SetBothStates(kPartWaitingMainProgram);
        return;
    }
    // No thread of the run exists yet, but a full stop is made: its end calls
    // PrepareODV2ForExecution with 0, so scenario mode is left even if the failed call had taken
    // effect. The error is reported first, while m_silentStart still holds.
    if (!answer.prepare.Ok()) {
        ReportRpcError(RpcExceptionCode(answer.prepare));
        StopScenario();
        return;
    }
    if (stepMode) {
        StartStepping();
    } else {
        StartContinuous();
    }
}

// During a stepped run this only releases the given part for a step; the other part's flag is
// untouched. In other states it starts a run as RunScenario does.
void RunControl::RunScenarioStepByStep(bool activeSender) {
    if (m_starting) {
        return;
    }
    if (m_finishing) {
        if (!m_toolEnding) {
            m_afterEnd = [this, activeSender] { RunScenarioStepByStep(activeSender); };
        }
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
        EndRefusedRetry(state, "the results could not be saved");
        return;
    }
    if (!m_findOrLaunch()) {
        Message(kCantFindMainProgram);
        EndRefusedRetry(state, kCantFindMainProgram);
        return;
    }
    SetBothStates(state == kRunStepWaitingMainProgram ? kPartWaitingMainProgram : kPartEdit);
    // Kept for RetryStep, which the polling thread posts without knowing the part.
    m_stepStartSender = activeSender;
    // The active part begins with a step granted and the other without one. The flags are set
    // before any executor exists, so a new thread never reads those of the last run.
    Marks(activeSender).stepFlag.store(true);
    Marks(!activeSender).stepFlag.store(false);
    EnterScenarioMode(true);
}

void RunControl::StartStepping() {
    // Both marks left over from the last run would make CheckRunEnd end this run at once, as it
    // looks at them whenever the state is kRunStepping.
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

// The threads stay alive until RunScenario resumes them or a stop ends them. CheckRunEnd ignores a
// paused run, even with both parts finished, until it is resumed.
void RunControl::PauseScenario() {
    SetBothStates(kPartPaused);
    m_state.runState.store(kRunPaused);
}

// `stopAll` is true for a stop and false when both parts finished by themselves; only a stop
// clears the finished marks. A second call during an end does nothing, unless the tool is going:
// then the end under way is completed on the spot.
void RunControl::FinishRun(bool stopAll) {
    if (m_finishing) {
        if (m_toolEnding) {
            SettleCalls();
        }
        return;
    }
    m_finishing = true;
    m_endPending = true;
    m_starting = false;
    m_silentStart = false;
    // A retry, or the answer of a start still in flight, finds the run ended.
    ++m_runsEnded;
    // A poll waiting on a main program that does not answer ends at once: the next run joins it.
    m_pollStop.Set();
    m_state.runningFlag.store(false);
    m_waker.Notify();
    m_services.ShowWaitingForMainProgram(true);
    if (stopAll) {
        m_senderMarks.finished.store(false);
        m_receiverMarks.finished.store(false);
    }
    // Progress is started together with kRunRunning, so a run that was only stepped has none to
    // stop. This test must come before the state goes idle below.
    if (m_state.State() == kRunRunning) {
        m_services.StopProgress(true);
        m_services.StopProgress(false);
    }
    m_services.ActivateFirstPartWindow();
    SetBothStates(kPartEdit);
    m_state.runState.store(kRunIdle);
    // The parts end once they see the idle state, queuing their last lines (a stopped part's stop
    // line) as they go: the save follows those lines.
    m_waker.Notify();
    const LastRunThreads threads = LastRunThreadsOf();
    if (m_toolEnding) {
        // A start still in flight could otherwise enter scenario mode after the calls below have
        // left it.
        JoinCalls();
        MakeRunEndCalls(stopAll, threads);
        CompleteEnd();
        return;
    }
    // The chain puts these calls after those of a start still in flight, so entering scenario mode
    // precedes leaving it. The count is copied after its increment, so CompleteEnd passes the test
    // that the start's answer fails.
    CallAfterRunCalls([this, stopAll, threads, run = m_runsEnded] {
        MakeRunEndCalls(stopAll, threads);
        PostUnlessRunEnded(run, [this] { CompleteEnd(); });
    });
}

void RunControl::MakeRunEndCalls(bool stopAll, const LastRunThreads& threads) {
    // The keep-alive's call in progress, the leaving of scenario mode and the parts' end share one
    // quick bound.
    const MainProgramClient::Until until = m_client.QuickDeadline();
    const auto left = [&until] {
        // Rounded up so that a remainder of 0.4 ms still gives a wait of 1 ms; a deadline already
        // passed gives 0, and WaitDone then only looks at the flags.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*until - platform::rpc::IoClock::now());
        return std::max(ms, std::chrono::milliseconds(0));
    };
    // The keep-alive's last PoolServer must not reach the main program after scenario mode is left.
    WaitDone({threads.keepAlive}, left());
    // Leaving scenario mode may fail with the main program gone: the tool returns to idle anyway.
    m_client.PrepareODV2ForExecution(0, stopAll ? 1 : 0, until);
    m_client.Unbind();
    // A part held by a main program that does not answer holds the end no longer.
    WaitDone({threads.sender, threads.receiver}, std::min(left(), kPartEndBound));
}

void RunControl::CompleteEnd() {
    // The end can be completed twice: SettleCalls may do it while the posted call is still queued.
    // Both belong to the same run count, so this flag, not m_runsEnded, stops the second one.
    if (!m_endPending) {
        return;
    }
    m_endPending = false;
    m_state.runIssuedFlag.store(false);
    m_services.DeliverQueuedCalls();
    m_services.SaveResultsAtRunEnd();
    m_services.StopAutoSaveTimer();
    JoinFinished();
    // Cleared before the waiting request is called, or RunScenario would see an end under way and
    // put itself off again.
    m_finishing = false;
    m_services.ShowWaitingForMainProgram(false);
    if (m_afterEnd) {
        // Taken out of the slot first, so a request stored during next() is not wiped and the
        // function is not replaced while it runs.
        const std::function<void()> next = std::move(m_afterEnd);
        m_afterEnd = nullptr;
        next();
    }
}

void RunControl::JoinCalls() {
    if (m_callThread.thread.joinable()) {
        m_callThread.thread.join();
    }
}

// Once the join returns, the end's calls are over, but the CompleteEnd they posted can't run while
// the GUI thread is here, so it is called directly.
void RunControl::SettleCalls() {
    JoinCalls();
    CompleteEnd();
}

void RunControl::StopScenario() {
    FinishRun(true);
}

// While the run goes on, this also joins threads that have ended: with the sender done and the
// receiver still working, the sender's thread is joined and false is returned.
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

// Resets only the windows, the finished marks and the current lines; runState and the threads are
// left as they are.
void RunControl::RewindScenario() {
    m_services.ActivateFirstPartWindow();
    SetBothStates(kPartEdit);
    m_senderMarks.finished.store(false);
    m_receiverMarks.finished.store(false);
    m_services.SetCurrentLine(true, 0);
    m_services.SetCurrentLine(false, 0);
}

} // namespace ondara

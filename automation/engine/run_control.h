#pragma once

// Run control: the Run, Go, Step by step, Pause, Stop and Rewind commands of the active
// scenario as a state machine on the GUI thread, with the threads of a run, which it owns. The
// GUI thread never waits on the main program: a run's start and end make their calls on a thread
// of their own and hand the answer back through FrameServices::PostToGuiThread.

#include "automation/engine/date_time.h"
#include "automation/engine/frame_services.h"
#include "automation/engine/local_commands.h"
#include "automation/engine/part_executor.h"
#include "automation/engine/rpc_client.h"
#include "automation/engine/tool_clock.h"
#include "automation/engine/tool_state.h"
#include "automation/engine/waker.h"
#include "platform/wait_delay.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ondara {

class RunControl final {
public:
    // `findOrLaunch` finds the main program and starts it when it does not run.
    RunControl(ToolState& state, MainProgramClient& client, FrameServices& services,
               std::function<bool()> findOrLaunch, ToolClock& clock = SystemToolClock(),
               UtcClock utcNow = SystemUtcNow);
    // Stops a run still going, as EndRunWithTool does, and joins every thread.
    ~RunControl();
    RunControl(const RunControl&) = delete;
    RunControl& operator=(const RunControl&) = delete;

    // Run, Go and the retry once the main program is ready.
    void RunScenario();
    // Step by step, started from the active part window's part; also its retry.
    void RunScenarioStepByStep(bool activeSender);
    void RetryStep() { RunScenarioStepByStep(m_stepStartSender); }
    void PauseScenario();
    void StopScenario();
    // The tool is going: a run still going, or its start or end under way, ends here and now, its
    // results saved. Its calls end within the bound the tool's end (MainProgramClient::EndCallsWithTool,
    // asked for first) gives every call.
    void EndRunWithTool();
    // Runs `call` off the GUI thread, after the run's calls asked for before it.
    void CallAfterRunCalls(std::function<void()> call);
    void RewindScenario();
    void ShowPartBreak(bool sender);
    // Ends the run when both parts carry their finished mark; true when it did.
    bool CheckRunEnd();

    bool Finished(bool sender) const { return Marks(sender).finished.load(); }
    bool StepFlag(bool sender) const { return Marks(sender).stepFlag.load(); }
    // Some thread of a run has not ended yet.
    bool ThreadsAlive() const;
    // A run's start or end waits for the main program's answer.
    bool Busy() const { return m_starting || m_finishing; }

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
        bool Alive() const { return thread.joinable() && !done->load(); }
    };

    PartMarks& Marks(bool sender) { return sender ? m_senderMarks : m_receiverMarks; }
    const PartMarks& Marks(bool sender) const { return sender ? m_senderMarks : m_receiverMarks; }
    LocalCommands& Local(bool sender) { return sender ? m_senderLocal : m_receiverLocal; }

    void Message(const std::string& text);
    void ReportRpcError(std::int32_t code);
    // A Run or Step retried once the main program was ready is refused (`why`): a run in `state`
    // that waited for the main program ends.
    void EndRefusedRetry(std::int32_t state, const char* why);
    void SetBothStates(int state);
    void FinishRun(bool stopAll);
    // GUI thread, once MakeRunEndCalls is over: the parts' last lines delivered and the results saved.
    void CompleteEnd();
    // Waits for the calls in flight (bounded by the tool's end), and carries out the end they lead to.
    void JoinCalls();
    void SettleCalls();
    // The end flags of the last run's threads that were started (null: none).
    struct LastRunThreads {
        std::shared_ptr<const std::atomic<bool>> sender, receiver, keepAlive;
    };
    enum class ThreadStill { kNone, kSender, kReceiver, kKeepAlive };
    struct StartAnswer {
        ThreadStill still = ThreadStill::kNone;
        std::int32_t check = kCheckNotUp;
        AutomationCall prepare;
    };
    LastRunThreads LastRunThreadsOf() const;
    // Off the GUI thread (on it once the tool is going): the keep-alive's end, scenario mode
    // left, the binding dropped, and a moment for the parts to queue their last lines.
    void MakeRunEndCalls(bool stopAll, const LastRunThreads& threads);
    // Off the GUI thread: waits a moment for the last run's threads; the first one still going.
    static ThreadStill WaitLastRunThreads(const LastRunThreads& threads);
    // Lines loaded: off the GUI thread, once the last run's threads have ended, the main program's
    // check and scenario mode are asked for, and StartChecked follows with the answer.
    void EnterScenarioMode(bool stepMode);
    void StartChecked(bool stepMode, std::int32_t stateBefore, const StartAnswer& answer);
    void StartAnswered(bool stepMode, std::int32_t stateBefore, const StartAnswer& answer);
    void StartContinuous();
    void StartStepping();
    // Runs `work` on the GUI thread unless the run it was asked for (m_runsEnded then) has ended by then.
    void PostUnlessRunEnded(std::uint64_t run, std::function<void()> work);
    bool StartWorker(Worker& worker, std::function<void()> body);
    void StartPolling();
    // The polling thread of run `run`.
    void WaitMainProgramReady(std::uint64_t run);
    void JoinFinished();
    void JoinAll();
    void StartRunThreads(bool stepMode);

    ToolState& m_state;
    MainProgramClient& m_client;
    FrameServices& m_services;
    std::function<bool()> m_findOrLaunch;
    ToolClock& m_clock;
    UtcClock m_utcNow;
    PartMarks m_senderMarks;
    PartMarks m_receiverMarks;
    LocalCommands m_senderLocal;
    LocalCommands m_receiverLocal;
    Waker m_waker;
    std::vector<CommandRecord> m_senderLines;
    std::vector<CommandRecord> m_receiverLines;
    bool m_stepStartSender = true;
    // A run's start waits for the main program's answer: a second Run adds nothing.
    bool m_starting = false;
    // The start's answer is shown as silently as the Run that asked for it (a silent -START run).
    bool m_silentStart = false;
    // A run is being ended: a Run or Step asked for meanwhile follows the end.
    bool m_finishing = false;
    // The end's last step (CompleteEnd) has yet to run.
    bool m_endPending = false;
    // The tool is going: the run's end is carried out on the GUI thread.
    bool m_toolEnding = false;
    // A Run or Step asked for while the last run's end was under way: it follows that end.
    std::function<void()> m_afterEnd;
    // The runs ended so far: a retry, or a start's answer, posted for a run that has ended does
    // nothing. (The frame's run scenario generation moves on only when the run's scenario changes.)
    std::uint64_t m_runsEnded = 0;
    Worker m_senderThread;
    Worker m_receiverThread;
    Worker m_keepAliveThread;
    Worker m_pollThread;
    // The start's and end's calls, each thread joining the one before it.
    Worker m_callThread;
    // Set by the run's end: the polling thread's call and loop end at once.
    platform::AbortEvent m_pollStop;
};

} // namespace ondara

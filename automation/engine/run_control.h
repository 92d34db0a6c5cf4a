#pragma once

// Run control: the Run, Go, Step by step, Pause, Stop and Rewind commands of the active
// scenario as a state machine on the GUI thread, with the threads of a run, which it owns.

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

namespace ondara {

class RunControl final {
public:
    // `findOrLaunch` finds the main program and starts it when it does not run.
    RunControl(ToolState& state, MainProgramClient& client, FrameServices& services,
               std::function<bool()> findOrLaunch, ToolClock& clock = SystemToolClock(),
               UtcClock utcNow = SystemUtcNow);
    // Stops a run still going and joins every thread.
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
    void RewindScenario();
    void ShowPartBreak(bool sender);
    // Ends the run when both parts carry their finished mark; true when it did.
    bool CheckRunEnd();

    bool Finished(bool sender) const { return Marks(sender).finished.load(); }
    bool StepFlag(bool sender) const { return Marks(sender).stepFlag.load(); }
    // Some thread of a run has not ended yet.
    bool ThreadsAlive() const;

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
    void SetBothStates(int state);
    void FinishRun(bool stopAll);
    // Waits at most `bound` for the given threads (never the calling one) to end.
    void WaitWorkers(std::initializer_list<const Worker*> workers, std::chrono::milliseconds bound) const;
    // False when a thread of the previous run still lives (its start-failure text is shown).
    bool PrepareThreads(bool stepMode);
    // Lines loaded, threads free, main program checked and put in scenario mode: true when the run
    // may start; otherwise the refusal, or the wait for the main program, is already under way.
    bool EnterScenarioMode(bool stepMode);
    bool StartWorker(Worker& worker, std::function<void()> body);
    void StartPolling();
    void WaitMainProgramReady();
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
    // A run is being ended: what its threads queued is delivered, and starts no run or end.
    bool m_finishing = false;
    Worker m_senderThread;
    Worker m_receiverThread;
    Worker m_keepAliveThread;
    Worker m_pollThread;
    // Set by the run's end: the polling thread's call and loop end at once.
    platform::AbortEvent m_pollStop;
};

} // namespace ondara

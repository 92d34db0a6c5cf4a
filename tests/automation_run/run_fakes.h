#pragma once

// Test peers of the run: a scripted main program on the real DCE/RPC runtime, a frame that
// queues its GUI-thread calls, a clock whose sleeps only move its time, a prompt that records.

#include "automation/engine/frame_services.h"
#include "automation/engine/run_control.h"
#include "automation/engine/tool_clock.h"
#include "automation_interface/automation_servant.h"
#include "automation_interface/automation_skeleton.h"
#include "common/prompt.h"
#include "platform/rpc/rpc_server.h"
#include "tests/support/recording_prompt.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ondara::test {

struct ServerCall {
    int opnum;
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::vector<std::uint8_t> message; // the 604 bytes of procedures 0 and 1
};

// The main program as the tool sees it: every answer scripted, every call recorded.
class ScriptedMainProgram final : public AutomationServant {
public:
    // A main program that answers late, or takes calls and stays silent (stopped, or not ours):
    // each call of a held procedure waits without an answer, every other one `delay`, until Answer.
    void Hold(std::initializer_list<int> opnums) {
        std::lock_guard lock(m_holdMutex);
        m_held.insert(opnums);
    }
    void HoldAll() { Hold({0, 1, 2, 3, 4, 5, 6}); }
    void AnswerAfter(std::chrono::milliseconds delay) {
        std::lock_guard lock(m_holdMutex);
        m_delay = delay;
    }
    // Every call waiting answers, and every later one at once.
    void Answer() {
        std::lock_guard lock(m_holdMutex);
        m_held.clear();
        m_delay = std::chrono::milliseconds(0);
        ++m_answers;
        m_holdChanged.notify_all();
    }

    std::int32_t version = 0x20700000;
    std::deque<std::int32_t> readyAnswers; // consumed one per call; then `ready`
    std::int32_t ready = 0;
    // Answer per command code: severity and text; missing codes succeed with an empty text.
    std::map<std::int32_t, std::pair<std::string, std::string>> answers;

    std::int32_t ExecuteSenderCommand(const CommandMessage& message, CommandResult& result,
                                      const RpcCallContext&) override {
        return Execute(0, message, result);
    }
    std::int32_t ExecuteReceiverCommand(const CommandMessage& message, CommandResult& result,
                                        const RpcCallContext&) override {
        return Execute(1, message, result);
    }
    std::int32_t VersionOfODV2() override {
        Record({2});
        return version;
    }
    std::int32_t IsODV2ReadyToExecuteScenario(const RpcCallContext&) override {
        Record({3});
        std::lock_guard lock(m_mutex);
        if (!readyAnswers.empty()) {
            const std::int32_t answer = readyAnswers.front();
            readyAnswers.pop_front();
            return answer;
        }
        return ready;
    }
    std::int32_t PrepareODV2ForExecution(std::int32_t begin, std::int32_t stopAll,
                                         const RpcCallContext&) override {
        Record({4, begin, stopAll});
        return 0;
    }
    std::int32_t PoolServer() override {
        Record({5});
        return 1;
    }
    std::int32_t RegisterAutomationWindow(std::int32_t window, std::int32_t flag,
                                          const RpcCallContext&) override {
        Record({6, window, flag});
        return 4242;
    }

    std::vector<ServerCall> Calls() {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    // The calls of one procedure, in order.
    std::vector<ServerCall> CallsOf(int opnum) {
        std::vector<ServerCall> found;
        for (const ServerCall& call : Calls()) {
            if (call.opnum == opnum) {
                found.push_back(call);
            }
        }
        return found;
    }
    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }

private:
    std::int32_t Execute(int opnum, const CommandMessage& message, CommandResult& result) {
        ServerCall call{opnum};
        call.message.resize(sizeof message);
        std::memcpy(call.message.data(), &message, sizeof message);
        Record(std::move(call));
        std::lock_guard lock(m_mutex);
        std::memset(&result, 0, sizeof result);
        result.severity[0] = '0';
        if (const auto answer = answers.find(message.code); answer != answers.end()) {
            std::strncpy(result.severity, answer->second.first.c_str(), sizeof result.severity - 1);
            std::strncpy(result.text, answer->second.second.c_str(), sizeof result.text - 1);
        }
        return 0;
    }
    // Records the call, then waits as scripted before its answer.
    void Record(ServerCall call) {
        const int opnum = call.opnum;
        {
            std::lock_guard lock(m_mutex);
            m_calls.push_back(std::move(call));
        }
        std::unique_lock lock(m_holdMutex);
        const int answers = m_answers;
        const auto answered = [&] { return m_answers != answers; };
        if (m_held.count(opnum) != 0) {
            m_holdChanged.wait(lock, answered);
        } else if (m_delay.count() > 0) {
            m_holdChanged.wait_for(lock, m_delay, answered);
        }
    }

    std::mutex m_mutex;
    std::vector<ServerCall> m_calls;
    std::mutex m_holdMutex;
    std::condition_variable m_holdChanged;
    std::set<int> m_held;
    std::chrono::milliseconds m_delay{0};
    int m_answers = 0;
};

// The scripted main program served on a free loopback port.
class FakeMainProgram final {
public:
    FakeMainProgram() { m_server.RegisterInterface(std::make_shared<AutomationSkeleton>(servant)); }
    ~FakeMainProgram() { Stop(); }
    bool Listen() { return m_server.Listen(0) == 0; }
    std::uint16_t Port() const { return m_server.Port(); }
    // The calls it holds answer first: the server joins the threads that run them.
    void Stop() {
        servant.Answer();
        m_server.Stop(std::chrono::milliseconds(1000));
    }

    ScriptedMainProgram servant;

private:
    platform::rpc::RpcServer m_server{test::OwnRights()};
};

// A frame whose worker-thread notices become events for the test's "GUI thread".
class QueuedFrame final : public FrameServices {
public:
    // kWork: work posted to the GUI thread, which the test's GUI thread runs (Take).
    enum class Event { kWork, kPartEnded, kPartBreak, kPartFinished };

    std::vector<CommandRecord> sender;
    std::vector<CommandRecord> receiver;

    std::vector<CommandRecord> PartLines(bool isSender) override { return isSender ? sender : receiver; }
    void SetPartWindowState(bool isSender, int state) override {
        std::lock_guard lock(m_mutex);
        (isSender ? senderStates : receiverStates).push_back(state);
    }
    void AddResultLine(bool isSender, const ResultLine& line) override {
        std::lock_guard lock(m_mutex);
        (isSender ? senderResults : receiverResults).push_back(line);
        m_changed.notify_all();
    }
    void SetFailedLine(bool isSender, int line) override {
        std::lock_guard lock(m_mutex);
        (isSender ? senderFailed : receiverFailed) = line;
    }
    void SetWaitCountdown(bool, bool shown, std::int32_t, std::int32_t) override {
        if (shown) {
            std::lock_guard lock(m_mutex);
            countdowns.fetch_add(1);
            m_changed.notify_all();
        }
    }
    void ActivateFirstPartWindow() override {}
    void StartProgress(bool) override {}
    void ClearResults(bool) override {}
    bool SaveResultsBeforeRun() override { return true; } // no automatic save in these runs
    void StartAutoSaveTimer() override {}
    void StopAutoSaveTimer() override {}
    void StopProgress(bool) override {}
    void SetCurrentLine(bool, int) override {}
    void PartWaitingStep(bool) override {}
    void SaveResultsAtRunEnd() override {
        std::lock_guard lock(m_mutex);
        endSaves.fetch_add(1);
        savedAtEnd = {senderResults.size(), receiverResults.size()};
    }
    // Lines come in at once here: nothing waits in a queue.
    void DeliverQueuedCalls() override {}
    void PartFinished(bool) override { Push(Event::kPartFinished); }
    void PartBreak(bool) override { Push(Event::kPartBreak); }
    void PartEnded(bool) override { Push(Event::kPartEnded); }
    void PostToGuiThread(std::function<void()> work) override {
        std::lock_guard lock(m_mutex);
        m_work.push_back(std::move(work));
        m_events.push_back(Event::kWork);
        m_changed.notify_all();
    }
    void ShowWaitingForMainProgram(bool shown) override { waiting.store(shown); }
    void ShowMessageFromWorker(const std::string& text) override {
        std::lock_guard lock(m_mutex);
        workerMessages.push_back(text);
        m_changed.notify_all();
    }

    // Takes the next event, waiting at most `timeout`; posted work comes with it in `work`.
    bool Next(Event& event, std::chrono::milliseconds timeout = std::chrono::seconds(20),
              std::function<void()>* work = nullptr) {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, timeout, [&] { return !m_events.empty(); })) {
            return false;
        }
        event = m_events.front();
        m_events.pop_front();
        if (event == Event::kWork) {
            std::function<void()> taken = std::move(m_work.front());
            m_work.pop_front();
            if (work != nullptr) {
                *work = std::move(taken);
            }
        }
        return true;
    }
    // The number of events not taken yet.
    std::size_t Waiting() {
        std::lock_guard lock(m_mutex);
        return m_events.size();
    }
    // Waits until `ready` holds (checked under the frame's lock).
    bool WaitFor(const std::function<bool()>& ready,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, ready);
    }

    std::vector<int> senderStates, receiverStates;
    std::vector<ResultLine> senderResults, receiverResults;
    int senderFailed = -1, receiverFailed = -1;
    std::vector<std::string> workerMessages;
    std::atomic<int> countdowns{0};
    std::atomic<int> endSaves{0};
    // The window says that it waits for the main program.
    std::atomic<bool> waiting{false};
    // How many sender and receiver lines the last save at run end held.
    std::pair<std::size_t, std::size_t> savedAtEnd{0, 0};
    std::mutex& Mutex() { return m_mutex; }

private:
    void Push(Event event) {
        std::lock_guard lock(m_mutex);
        m_events.push_back(event);
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Event> m_events;
    std::deque<std::function<void()>> m_work;
};

// The test thread as the tool's GUI thread: runs what was posted to it and acts on the parts'
// notices as the frame does, until `done` holds. False when it did not within `bound`.
inline bool PumpRunUntil(QueuedFrame& frame, RunControl& run, const std::function<bool()>& done,
                         std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        QueuedFrame::Event event;
        std::function<void()> work;
        if (!frame.Next(event, std::chrono::milliseconds(20), &work)) {
            continue;
        }
        if (event == QueuedFrame::Event::kWork) {
            work();
        } else if (event == QueuedFrame::Event::kPartEnded) {
            run.CheckRunEnd();
        }
    }
    return true;
}

// Until the run is idle and its end is over.
inline bool PumpRunUntilIdle(QueuedFrame& frame, RunControl& run, const ToolState& state,
                             std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    return PumpRunUntil(
        frame, run, [&] { return state.State() == kRunIdle && !run.Busy(); }, bound);
}

// Sleeps move the time at once (with a real pause of a millisecond so other threads run).
class SteppingClock final : public ToolClock {
public:
    std::uint64_t NowMs() override { return m_now.load(); }
    void SleepMs(std::uint32_t ms) override {
        m_now.fetch_add(ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

private:
    std::atomic<std::uint64_t> m_now{1000000};
};

} // namespace ondara::test

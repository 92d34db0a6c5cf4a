/*
 * Stands in for the running program so that command handlers can be tested without a main window.
 * Work handed to FakeProgram goes into a queue that its own thread empties one item at a time,
 * while the caller blocks until its item is done. The fake launcher writes the status records a
 * send thread would write, and page rows are refilled from the configuration records. CommandsTest
 * joins these parts and passes messages straight to the server's execute methods, turning each
 * result into strings.
 */
#include "tests/remote_commands/remote_commands_support.h"

#include "common/text_field.h"
#include "main_program/core/context_state.h"
#include "main_program/core/default_context.h"
#include "main_program/core/destination_check.h"
#include "main_program/core/readiness.h"
#include "main_program/core/settings.h"
#include "main_program/core/units.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/receiver_control.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/remote/automation_state.h"
#include "tests/support/quiet_context.h"

#include <future>

namespace ondara::test {

// Counts the attempt even when the result is a failure; in that case the record stays cleared and
// nothing looks as if it runs.
int FakeLauncher::Start(int n) {
    ++starts;
    SenderCnxStatus& s = m_traffic.SenderStatus[static_cast<std::size_t>(n)];
    s.Clear();
    if (result.load() == kToggleOk) {
        // The thread's acknowledgement, and it sends at once.
        s.running = 1;
        m_traffic.senderRunsAcknowledged[static_cast<std::size_t>(n)].Add(1);
        s.state = kSenderSending;
        MarkRunStarted(m_traffic, RowPart::Sender, n, WallClockNow());
    }
    return result.load();
}

// Leaves running alone. With holdEnds set it changes nothing, so the state stays as it was until
// EndHeldRuns.
void FakeLauncher::Stop(int n) {
    // The thread ends: running is already clear, state 0 is its last act.
    if (!holdEnds.load()) {
        m_traffic.SenderStatus[static_cast<std::size_t>(n)].state = kSenderIdle;
        MarkRunEnded(m_traffic, RowPart::Sender, n, WallClockNow());
    }
}

void FakeLauncher::EndHeldRuns() {
    for (SenderCnxStatus& s : m_traffic.SenderStatus) {
        if (s.running.Load() == 0) {
            s.state = kSenderIdle;
            // The row number is the record's distance from the start of the array, so the sixth
            // record gives 5.
            MarkRunEnded(m_traffic, RowPart::Sender, static_cast<int>(&s - m_traffic.SenderStatus.data()),
                         WallClockNow());
        }
    }
}

void FakeProgram::LoadPageRows(bool senderSide) {
    ContextImage& live = state.LiveContextImage;
    CnxRows& rows = state.rows;
    (senderSide ? rows.senderPageExists : rows.receiverPageExists) = true;
    for (int n = 0; n < kCnxCount; ++n) {
        // The first argument selects the receiver side, hence the inversion.
        LoadRowFromRecord(!senderSide, n, live, rows);
        if (senderSide) {
            CheckDestination(n, true, live, rows, state.AutoCompleteActive.load(), pages,
                             traffic->senderAccess);
        } else {
            CheckRowAddress(n, true, live, rows, state.AutoCompleteActive.load(), pages);
        }
    }
}

// m_thread is the last member declared, so the mutex, the queue and the rest exist before Loop
// runs. The hooks are set after the thread has started, which works because Loop only waits until
// something is queued.
FakeProgram::FakeProgram() : m_thread([this] { Loop(); }) {
    context.connectionActive = [this] {
        return IsAnySenderCnxActive(traffic->senderAccess) || receiver.Running();
    };
    context.scenario = true;
    context.loadRowsHook = [this](bool senderSide) { LoadPageRows(senderSide); };
}

FakeProgram::~FakeProgram() {
    {
        // Setting the flag under the mutex keeps the loop from missing the wake-up between its
        // check and its wait.
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void FakeProgram::Loop() {
    std::unique_lock lock(m_mutex);
    state.gui.Adopt();
    for (;;) {
        m_changed.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        // Work still queued at the stop is run first; the thread leaves only with an empty queue.
        if (m_queue.empty()) {
            return;
        }
        std::function<void()> work = std::move(m_queue.front());
        m_queue.pop_front();
        // The lock is released while the work runs, so other threads can queue more meanwhile.
        lock.unlock();
        work();
        lock.lock();
    }
}

// Must not be called from the program thread itself, which would then wait for work that only it
// can run.
bool FakeProgram::RunOnProgramThread(const std::function<void()>& work) {
    if (!takesWork.load()) {
        return false;
    }
    std::promise<void> done;
    {
        std::lock_guard lock(m_mutex);
        // Capturing references to the caller's locals holds because the caller waits below until
        // the work has run.
        m_queue.push_back([&work, &done] {
            work();
            done.set_value();
        });
    }
    m_changed.notify_all();
    done.get_future().wait();
    return true;
}

void FakeProgram::SelectUnitaryMode() {
    // A call from the wrong thread is only noted here; tests check the flag at their end.
    if (!OnProgramThread()) {
        workOffProgramThread = true;
    }
    ++unitarySelections;
    state.LiveContextImage.unitaryMode = 1;
}

void FakeProgram::StartReceiving() {
    if (!OnProgramThread()) {
        workOffProgramThread = true;
    }
    receiver.Start(state, pages, settings);
}

void FakeProgram::StopReceiving() {
    if (!OnProgramThread()) {
        workOffProgramThread = true;
    }
    receiver.Stop(state.rows);
}

CommandsTest::CommandsTest() {
    ClearSenderStatus(traffic);
    ClearReceiverStatus(traffic);
    // The records must be filled before the rows are loaded, since the rows are taken from them.
    InitDefaultContext(live, 0, program.context, runTimeReset);
    rows.senderPageExists = true;
    rows.receiverPageExists = true;
    automation.EnterScenario(platform::UniqueFd(), 0); // no process to follow
    // The rows as the pages show them after a load.
    program.context.LoadRows(false);
    program.context.LoadRows(true);
}

CommandsTest::~CommandsTest() {
    // The receiver is stopped and its threads joined before its export writer is closed.
    program.receiver.Stop(rows);
    program.receiver.JoinThreads();
    program.receiverExport.Writer().Close();
    program.statistics.StopExport();
}

Answer CommandsTest::Sender(const CommandMessage& message) {
    CommandResult result{};
    const platform::rpc::RpcCallContext call(stopping);
    Answer answer;
    answer.code = server.ExecuteSenderCommand(message, result, call);
    answer.severity = TextString(result.severity);
    answer.text = TextString(result.text);
    return answer;
}

Answer CommandsTest::Receiver(const CommandMessage& message) {
    CommandResult result{};
    const platform::rpc::RpcCallContext call(stopping);
    Answer answer;
    answer.code = server.ExecuteReceiverCommand(message, result, call);
    answer.severity = TextString(result.severity);
    answer.text = TextString(result.text);
    return answer;
}

// Counts from 0, unlike the message flags: ReadySender(0) prepares connection #01.
void CommandsTest::ReadySender(int n) {
    CnxParameters& r = live.SenderCnx[n];
    CopyText(r.address, "127.0.0.1");
    r.protocol = kProtocolUdp;
    r.port = 5001;
    LoadRowFromRecord(false, n, live, rows);
    CheckDestination(n, true, live, rows, program.state.AutoCompleteActive.load(), program.pages,
                     program.traffic->senderAccess);
}

void CommandsTest::DisableReceivers() {
    DisableReceiverRows(live);
}

// Connections count from 1, so {1, 3} sets flags[0] and flags[2]; a number outside 1 to
// kCommandCnxCount would write outside the array.
void SetFlags(std::int32_t (&flags)[kCommandCnxCount], std::initializer_list<int> connections) {
    for (int n : connections) {
        flags[n - 1] = 1;
    }
}

CommandMessage Message(std::int32_t code) {
    CommandMessage message{};
    message.code = code;
    return message;
}

CommandMessage StartMessage(std::initializer_list<int> connections) {
    CommandMessage message = Message(kSenderSetAndStart);
    SetFlags(message.params.startCnx.cnxFlags, connections);
    // Zero is a real delay, so "unchanged" needs -1 instead of the zero Message leaves.
    message.params.startCnx.interPacketDelay = -1;
    message.params.startCnx.dscp = -1;
    return message;
}

CommandMessage SetCnxMessage(std::initializer_list<int> connections) {
    CommandMessage message = Message(kReceiverSetCnx);
    SetFlags(message.params.setCnx.cnxFlags, connections);
    message.params.setCnx.interPacketDelay = -1;
    message.params.setCnx.mode = -1;
    return message;
}

} // namespace ondara::test

/*
 * Makes the automation calls to the main program on the local machine, bounds each in time and
 * traces why it failed. A call takes its own reference to the shared binding, runs under a
 * deadline through Traced, and ends in TraceFailure, which folds repeated failures into a count.
 * Bind must succeed before calls through the shared binding can reach the program; until then they
 * report a failed connection. All bindings share one stop event and end deadline, which
 * EndCallsWithTool sets once when the tool goes.
 */
#include "automation/engine/rpc_client.h"

#include "common/text_field.h"
#include "common/trace.h"

#include <cstdio>

namespace ondara {

using platform::rpc::RpcStatus;

// Gives one number for both kinds of failure: a fault passes on the status the server sent, while
// a failure of the connection is mapped to a fixed code, so a timeout becomes 1818. The return
// after the switch covers a status value outside the enumeration.
std::int32_t RpcExceptionCode(const AutomationCall& call) {
    switch (call.status) {
    case RpcStatus::kOk:
        return 0;
    case RpcStatus::kConnectFailed:
        return kRpcServerUnavailable;
    case RpcStatus::kBindRejected:
        return kRpcUnknownInterface;
    case RpcStatus::kFault:
        return static_cast<std::int32_t>(call.faultStatus);
    case RpcStatus::kProtocolError:
        return kRpcProtocolError;
    case RpcStatus::kTimeout:
        return kRpcCallTimedOut;
    case RpcStatus::kConnectionLost:
    case RpcStatus::kStopped:
        return kRpcCallFailed;
    }
    return kRpcCallFailed;
}

// A refused connection or a timeout does not count, since neither tells which program is on the
// port.
bool NotTheMainProgram(const AutomationCall& call) {
    return call.status == RpcStatus::kProtocolError || call.status == RpcStatus::kBindRejected;
}

void SetRpcFailureResult(CommandResult& result, std::int32_t exceptionCode) {
    // Sized like the result's own field, so snprintf cuts an overlong text to what fits there,
    // terminator included.
    char text[sizeof result.text];
    std::snprintf(text, sizeof text, "%s. Return code %d",
                  "RPC connection with ODV2 failed. Can't send command", exceptionCode);
    CopyText(result.severity, "2");
    CopyText(result.text, text);
}

MainProgramClient::MainProgramClient(std::function<std::int32_t()> portSource, MainProgramCallBounds bounds)
    : m_portSource(std::move(portSource)), m_bounds(bounds) {
    m_options.timeout = m_bounds.quick;
    // Each proxy is made with these options, so one event and one deadline reach all bindings.
    // They refer to members of this client, which must therefore outlive every call.
    m_options.stopFd = m_end.Fd();
    m_options.stopDeadlineNs = &m_endDeadlineNs;
}

MainProgramClient::~MainProgramClient() {
    // Reads the map without the lock: no other thread may still be calling when the client is
    // destroyed. An entry with 0 repeats has already been traced in full.
    for (const auto& [procedure, failure] : m_repeats) {
        if (failure.repeats > 0) {
            Trace(kTraceGeneral, "%s (then %u more)", failure.text.c_str(), failure.repeats);
        }
    }
}

MainProgramClient::Until MainProgramClient::QuickDeadline() const {
    return platform::rpc::IoClock::now() + m_bounds.quick;
}

// An empty deadline becomes the quick bound counted from now, so pass a fixed one to make several
// calls share it.
MainProgramClient::Until MainProgramClient::Bounded(Until until) const {
    return until ? until : QuickDeadline();
}

void MainProgramClient::EndCallsWithTool() {
    const auto deadline = std::chrono::duration_cast<std::chrono::nanoseconds>(
        (platform::rpc::IoClock::now() + m_bounds.quick).time_since_epoch());
    // 0 means that no end has been asked for, so the exchange succeeds for the first caller only.
    // The deadline is stored before the event is set, so a call woken by the event already finds
    // it.
    std::int64_t none = 0;
    // The first end counts: a later one must not give the calls more time.
    if (m_endDeadlineNs.compare_exchange_strong(none, deadline.count())) {
        m_end.Set();
    }
}

// A fault gives no text, like a success, because the server did answer; its status still reaches
// the caller in the call.
std::string MainProgramClient::FailureText(const char* procedure, const AutomationCall& call,
                                           std::chrono::milliseconds bound, StoppedBy by) const {
    // Rounds up, so a bound of 1500 ms is told as 2 s and one below a second never as 0 s.
    const auto seconds = [](std::chrono::milliseconds ms) {
        return static_cast<long long>(std::chrono::ceil<std::chrono::seconds>(ms).count());
    };
    // An answer that began and went on past the bound or the size cap: a peer that keeps sending.
    const bool unended = call.answerBytes != 0;
    const std::int32_t port = m_lastPort.load();
    char text[256];
    switch (call.status) {
    case RpcStatus::kOk:
    case RpcStatus::kFault:
        return {};
    case RpcStatus::kTimeout:
        if (unended) {
            std::snprintf(text, sizeof text,
                          "%s failed: the answer of Ondara V2 on port %d did not end within %lld s",
                          procedure, port, seconds(bound));
        } else {
            std::snprintf(text, sizeof text, "%s failed: Ondara V2 did not answer on port %d within %lld s",
                          procedure, port, seconds(bound));
        }
        return text;
    case RpcStatus::kStopped:
        if (by == StoppedBy::kItsOwnStop) {
            // The call's own stop: its caller no longer waits for the answer.
            std::snprintf(text, sizeof text, "%s on port %d given up: the run no longer waits for it",
                          procedure, port);
        } else if (by == StoppedBy::kEndBeforeItBegan) {
            // Asked for once the time the tool's end gives every call was over: nothing was waited for.
            std::snprintf(text, sizeof text, "%s on port %d not made: the tool's end left no time for it",
                          procedure, port);
        } else if (unended) {
            std::snprintf(
                text, sizeof text,
                "%s failed: the answer of Ondara V2 on port %d did not end within %lld s of the tool's end",
                procedure, port, seconds(m_bounds.quick));
        } else {
            std::snprintf(text, sizeof text,
                          "%s failed: Ondara V2 did not answer on port %d within %lld s of the tool's end",
                          procedure, port, seconds(m_bounds.quick));
        }
        return text;
    case RpcStatus::kProtocolError:
        // Only an answer over the size cap gets this wording; other protocol errors fall through
        // to the general text.
        if (call.answerBytes > m_options.maxResponseSize) {
            std::snprintf(text, sizeof text,
                          "%s failed: the answer of Ondara V2 on port %d did not end within %zu bytes",
                          procedure, port, m_options.maxResponseSize);
            return text;
        }
        [[fallthrough]];
    default:
        std::snprintf(text, sizeof text, "%s failed on port %d: %s", procedure, port,
                      platform::rpc::RpcStatusText(call.status));
        return text;
    }
}

// Traced asks this before it makes the call, to tell a call begun too late from one the end cut
// short.
bool MainProgramClient::EndHasPassed() const {
    const std::int64_t end = m_endDeadlineNs.load();
    return end != 0 && platform::rpc::IoClock::now().time_since_epoch() >= std::chrono::nanoseconds(end);
}

// Repeats are kept per procedure. If VersionOfODV2 fails five times with the same unsuitable
// answer and then succeeds, the first failure is traced, the next four are only counted, and the
// success traces the text again with "(then 4 more)".
AutomationCall MainProgramClient::TraceFailure(const char* procedure, AutomationCall call,
                                               std::chrono::milliseconds bound, StoppedBy by) const {
    const std::string text = FailureText(procedure, call, bound, by);
    std::string told;
    std::uint32_t repeats = 0;
    {
        // The lock covers only the bookkeeping; what must be told is moved out and traced after it
        // is released.
        std::lock_guard lock(m_repeatsMutex);
        RepeatedFailure& last = m_repeats[procedure];
        // The text contains the port, so the same failure on another port is traced as a new one.
        if (NotTheMainProgram(call) && text == last.text) {
            ++last.repeats;
            return call;
        }
        told = std::move(last.text);
        repeats = last.repeats;
        // Other failures are remembered as an empty text, so they never match and are traced each
        // time.
        last = {NotTheMainProgram(call) ? text : std::string(), 0};
    }
    if (repeats > 0) {
        Trace(kTraceGeneral, "%s (then %u more)", told.c_str(), repeats);
    }
    if (!text.empty()) {
        Trace(kTraceGeneral, "%s", text.c_str());
    }
    return call;
}

std::shared_ptr<AutomationProxy> MainProgramClient::MakeProxy() {
    const std::int32_t port = m_portSource ? m_portSource() : 1002;
    // Stored before the range check, so PortText also reports a port that was refused.
    m_lastPort.store(port);
    // Must come before the cast to 16 bits, which would turn 65537 into port 1.
    if (port < 1 || port > 65535) {
        Trace(kTraceGeneral, "RCP binding failed cause %d", port);
        return nullptr;
    }
    return std::make_shared<AutomationProxy>("127.0.0.1", static_cast<std::uint16_t>(port), m_options);
}

int MainProgramClient::Bind() {
    // Made before the lock is taken, so the port source never runs under it. A failed bind also
    // drops the earlier binding, because the null proxy replaces it.
    std::shared_ptr<AutomationProxy> proxy = MakeProxy();
    std::lock_guard lock(m_mutex);
    m_proxy = std::move(proxy);
    return m_proxy ? 1 : 0;
}

void MainProgramClient::Unbind() {
    // Declared outside the locked block, so that if this is the last reference the proxy is
    // destroyed after the lock is released.
    std::shared_ptr<AutomationProxy> old;
    {
        std::lock_guard lock(m_mutex);
        old.swap(m_proxy);
    }
    // Calls still running keep their copy; the binding goes with the last of them.
}

bool MainProgramClient::Bound() {
    std::lock_guard lock(m_mutex);
    return m_proxy != nullptr;
}

// Returns a counted reference. Each caller holds it for its whole call, so a Bind or Unbind on
// another thread cannot destroy the proxy under it.
std::shared_ptr<AutomationProxy> MainProgramClient::Proxy() {
    std::lock_guard lock(m_mutex);
    return m_proxy;
}

namespace {

// Looks like a refused connection, so RpcExceptionCode gives 1722. It does not go through Traced,
// so a call without a binding leaves no failure trace.
AutomationCall Unreachable() {
    AutomationCall call;
    call.status = RpcStatus::kConnectFailed;
    return call;
}

} // namespace

AutomationCall MainProgramClient::ExecuteCommand(bool sender, const CommandMessage& message,
                                                 CommandResult& result) {
    const std::shared_ptr<AutomationProxy> proxy = Proxy();
    if (!proxy) {
        return Unreachable();
    }
    // Commands take the long bound, not the quick one that Bounded would give.
    const Until until = platform::rpc::IoClock::now() + m_bounds.command;
    const char* procedure = sender ? "ExecuteSenderCommand" : "ExecuteReceiverCommand";
    return Traced(procedure, m_bounds.command, [&] {
        return sender ? proxy->ExecuteSenderCommand(message, result, until)
                      : proxy->ExecuteReceiverCommand(message, result, until);
    });
}

AutomationCall MainProgramClient::VersionOfODV2(Until until) {
    const std::shared_ptr<AutomationProxy> proxy = Proxy();
    return proxy
               ? Traced("VersionOfODV2", m_bounds.quick, [&] { return proxy->VersionOfODV2(Bounded(until)); })
               : Unreachable();
}

AutomationCall MainProgramClient::IsODV2ReadyToExecuteScenario(Until until,
                                                               const platform::AbortEvent* stop) {
    const std::shared_ptr<AutomationProxy> proxy = Proxy();
    return proxy ? Traced(
                       "IsODV2ReadyToExecuteScenario", m_bounds.quick,
                       [&] {
                           // -1 is passed when the caller has no stop of its own; the tool's end
                           // still applies through the binding's options.
                           return proxy->IsODV2ReadyToExecuteScenario(Bounded(until), stop ? stop->Fd() : -1);
                       },
                       stop)
                 : Unreachable();
}

AutomationCall MainProgramClient::PrepareODV2ForExecution(std::int32_t begin, std::int32_t stopAll,
                                                          Until until) {
    const std::shared_ptr<AutomationProxy> proxy = Proxy();
    return proxy ? Traced("PrepareODV2ForExecution", m_bounds.quick,
                          [&] { return proxy->PrepareODV2ForExecution(begin, stopAll, Bounded(until)); })
                 : Unreachable();
}

AutomationCall MainProgramClient::PoolServer() {
    const std::shared_ptr<AutomationProxy> proxy = Proxy();
    return proxy ? Traced("PoolServer", m_bounds.quick, [&] { return proxy->PoolServer(QuickDeadline()); })
                 : Unreachable();
}

AutomationCall MainProgramClient::RegisterAutomationWindow(std::int32_t window, std::int32_t registerWindow) {
    const std::shared_ptr<AutomationProxy> proxy = Proxy();
    return proxy ? Traced("RegisterAutomationWindow", m_bounds.quick,
                          [&] {
                              return proxy->RegisterAutomationWindow(window, registerWindow, QuickDeadline());
                          })
                 : Unreachable();
}

// Goes from binding to version to readiness and leaves at the first step that fails. A failed call
// counts as not up, which can be tried again, while a different version is reported as
// incompatible before any window is registered.
std::int32_t MainProgramClient::CheckMainProgramReady(ToolState& state, Until until) {
    // Fixes one deadline for the three calls below. Left empty, each would start its own quick
    // bound, up to 15 s in all instead of 5 s with the default bounds.
    until = Bounded(until);
    if (Bind() == 0) {
        return kCheckNotUp;
    }
    const AutomationCall version = VersionOfODV2(until);
    if (!version.Ok()) {
        return kCheckNotUp;
    }
    if (version.value != kExpectedMainProgramVersion) {
        return kCheckIncompatible;
    }
    const AutomationCall ready = IsODV2ReadyToExecuteScenario(until);
    if (!ready.Ok()) {
        return kCheckNotUp;
    }
    // Done even when the program reports that it is busy, and its outcome does not change the
    // readiness returned.
    RegisterToolWindow(state, until);
    switch (ready.value) {
    case kCheckReady:
    case kCheckConnectionActive:
    case kCheckFileTransfer:
        return ready.value;
    default:
        // Anything else the run cannot use yet: keep polling.
        return kCheckNotUp;
    }
}

// Flag 1 registers and keeps the returned value as the main program's window; flag 0 unregisters
// and leaves the stored window as it was.
AutomationCall MainProgramClient::RegisterWith(AutomationProxy& proxy, ToolState& state, std::int32_t flag,
                                               Until until) {
    const AutomationCall call = Traced("RegisterAutomationWindow", m_bounds.quick, [&] {
        return proxy.RegisterAutomationWindow(state.toolWindow.load(), flag, Bounded(until));
    });
    if (call.Ok() && flag == 1) {
        state.mainProgramWindow.store(call.value);
    }
    return call;
}

AutomationCall MainProgramClient::RegisterToolWindow(ToolState& state, Until until) {
    // The private proxy is never put into m_proxy and is released on return. A set runIssuedFlag
    // selects the shared binding even while the state is still idle.
    const bool ownBinding = state.State() == kRunIdle && !state.runIssuedFlag.load();
    std::shared_ptr<AutomationProxy> proxy = ownBinding ? MakeProxy() : Proxy();
    if (!proxy) {
        if (ownBinding) {
            Trace(kTraceGeneral, "Can't bind ODV2 RPC Server");
        }
        return Unreachable();
    }
    return RegisterWith(*proxy, state, 1, until);
}

void MainProgramClient::UnregisterToolWindow(ToolState& state) {
    const bool ownBinding = state.State() == kRunIdle;
    std::shared_ptr<AutomationProxy> proxy = ownBinding ? MakeProxy() : Proxy();
    if (proxy) {
        // The empty deadline gives the quick bound. A failure is only traced, since the caller
        // gets no result.
        RegisterWith(*proxy, state, 0, {});
    }
}

} // namespace ondara

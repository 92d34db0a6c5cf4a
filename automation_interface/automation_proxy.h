#pragma once

// Automation's side of the interface: one typed call per procedure over a binding to the main
// program's port.

#include "automation_interface/command_message.h"
#include "platform/rpc/rpc_client.h"

#include <cstdint>
#include <string>

namespace ondara {

struct AutomationCall {
    platform::rpc::RpcStatus status = platform::rpc::RpcStatus::kOk;
    std::uint32_t faultStatus = 0; // with RpcStatus::kFault
    std::int32_t value = 0;        // the procedure's result when status is kOk
    std::size_t answerBytes = 0;   // as RpcCallResult::answerBytes

    bool Ok() const { return status == platform::rpc::RpcStatus::kOk; }
};

class AutomationProxy final {
public:
    // `host` is a numeric address (the main program listens on 127.0.0.1 and ::1).
    AutomationProxy(std::string host, std::uint16_t port, platform::rpc::RpcBindingOptions options = {});

    // `result` is filled only when the call succeeds. `until` bounds the whole call (none: the
    // binding's timeout for each step); `stopFd`, readable, ends it at once.
    using Until = platform::rpc::CallDeadline;
    AutomationCall ExecuteSenderCommand(const CommandMessage& message, CommandResult& result,
                                        Until until = {});
    AutomationCall ExecuteReceiverCommand(const CommandMessage& message, CommandResult& result,
                                          Until until = {});
    AutomationCall VersionOfODV2(Until until = {});
    AutomationCall IsODV2ReadyToExecuteScenario(Until until = {}, int stopFd = -1);
    AutomationCall PrepareODV2ForExecution(std::int32_t begin, std::int32_t stopAll, Until until = {});
    AutomationCall PoolServer(Until until = {});
    AutomationCall RegisterAutomationWindow(std::int32_t window, std::int32_t registerWindow,
                                            Until until = {});

private:
    AutomationCall Call(std::uint16_t opnum, const platform::rpc::NdrWriter& in, CommandResult* result,
                        const Until& until, int stopFd = -1);

    platform::rpc::RpcBinding m_binding;
};

} // namespace ondara

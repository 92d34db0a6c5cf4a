#pragma once

// The Sender and Receiver commands of a scenario: they change the same records and rows as the
// pages and start connections through the same toggle and receiver start, so the pages show what
// a scenario did. They run on RPC call threads and reach the program only through the remote
// command services; commands of one part from several call threads run one after the other.

#include "main_program/core/context_services.h"
#include "main_program/core/context_state.h"
#include "main_program/core/interface_list.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/remote/command_handlers.h"
#include "main_program/remote/remote_command_services.h"

#include <mutex>

namespace ondara {

class RemoteCommands final : public CommandHandlers {
public:
    // The services, the context and the interface source must outlive the handlers.
    RemoteCommands(RemoteCommandServices& services, ContextServices& contextServices, ContextState& context,
                   TrafficState& traffic, InterfaceSource& interfaces)
        : m_services(services), m_contextServices(contextServices), m_context(context), m_traffic(traffic),
          m_interfaces(interfaces) {}

    // nullopt when the program could not take the command (its thread did not answer in time, or
    // it shuts down): the result then reads "Error: command not available".
    std::optional<HandledCommand> ExecuteSender(const CommandMessage& message,
                                                const platform::rpc::RpcCallContext& call) override;
    std::optional<HandledCommand> ExecuteReceiver(const CommandMessage& message,
                                                  const platform::rpc::RpcCallContext& call) override;

private:
    RemoteCommandServices& m_services;
    ContextServices& m_contextServices;
    ContextState& m_context;
    TrafficState& m_traffic;
    InterfaceSource& m_interfaces;
    std::mutex m_senderLock;
    std::mutex m_receiverLock;
};

} // namespace ondara

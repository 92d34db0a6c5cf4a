#pragma once

// The steps the command handlers share: running work on the program's thread, the waits of the
// call thread, the outcome lists, and the handlers both parts use.

#include "automation_interface/command_message.h"
#include "automation_interface/command_result.h"
#include "main_program/core/context_services.h"
#include "main_program/core/context_state.h"
#include "main_program/core/interface_list.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/remote/command_handlers.h"
#include "main_program/remote/remote_command_services.h"
#include "main_program/statistics/export_writer.h"
#include "platform/rpc/rpc_interface.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>

namespace ondara::remote {

class CommandRun final {
public:
    CommandRun(RemoteCommandServices& services, ContextServices& contextCalls, ContextState& context,
               TrafficState& traffic, InterfaceSource& interfaces, const platform::rpc::RpcCallContext& call,
               CommandOutcome& outcome)
        : m_services(services), m_contextCalls(contextCalls), m_context(context), m_traffic(traffic),
          m_interfaces(interfaces), m_call(call), m_outcome(outcome) {}

    RemoteCommandServices& Services() { return m_services; }
    // What the context-file operations and the row reloads call.
    ContextServices& ContextCalls() { return m_contextCalls; }
    // The program's context; its image and rows only from work run on the program's thread.
    ContextState& Context() { return m_context; }
    TrafficState& Traffic() { return m_traffic; }
    InterfaceSource& Interfaces() { return m_interfaces; }
    CommandOutcome& Outcome() { return m_outcome; }

    // Runs work on the program's thread; once that fails, nothing more runs and Lost() is true.
    bool OnProgram(const std::function<void()>& work);
    bool Lost() const { return m_lost; }

    // Polls every 500 ms, without a time limit, until `done` holds; false when the server stops
    // (the command is then lost).
    bool PollUntil(const std::function<bool()>& done);

private:
    RemoteCommandServices& m_services;
    ContextServices& m_contextCalls;
    ContextState& m_context;
    TrafficState& m_traffic;
    InterfaceSource& m_interfaces;
    const platform::rpc::RpcCallContext& m_call;
    CommandOutcome& m_outcome;
    bool m_lost = false;
};

// Connection n is selected: only the value 1 selects.
inline bool Selected(const std::int32_t (&flags)[kCommandCnxCount], int n) {
    return flags[n] == 1;
}

// A protocol name runs on past its 3-byte field (ICMP ends in the next field): read it as a
// zero-ended text within the rest of the arm.
template <typename Arm> std::string_view ProtocolText(const Arm& arm) {
    const std::size_t room = sizeof(Arm) - offsetof(Arm, protocol);
    const char* begin = reinterpret_cast<const char*>(&arm) + offsetof(Arm, protocol);
    const void* zero = std::memchr(begin, '\0', room);
    return {begin, zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - begin) : room};
}

// The longest address the records hold (char[90]); a longer host is refused, not cut short
// (cut, it would name another host).
inline constexpr std::size_t kRecordAddressLimit = 89;

// Shared handlers, run on the program's thread. LoadContext leaves a failed load's reason in
// the outcome.
CommandErrorCode LoadContext(CommandRun& run, std::string_view path, std::int32_t newContext,
                             bool senderPart);
// nullopt-free: a column outside -1..12 refuses the whole command (12 sender, 13 receiver).
CommandErrorCode SelectColumns(CommandRun& run, bool senderPart, const std::int32_t (&columns)[7]);
CommandErrorCode SetDelayRS(ContextImage& live, std::int32_t refreshPeriod, std::int32_t averagingPeriod);
// SelectInterfaceOnSenderCnx / SelectInterfaceOnReceiverCnx.
CommandErrorCode SelectInterfaceOnCnx(ContextState& context, CnxPageServices& pages,
                                      InterfaceSource& interfaces, bool receiverPart, int n,
                                      std::string_view ipVersion, std::string_view address,
                                      const SenderStatusAccess& senders);
// REGISTER STATISTICS after its part's checks: rewrites the part's export parameters and
// creates the file. 0, or cannotOpen.
CommandErrorCode RegisterExportParameters(ContextImage& live, bool receiverPart,
                                          const RegisterStatisticsParams& params,
                                          CommandErrorCode cannotOpen);
// The failed write of the writer's part that no remote caller was told of yet (kept across the
// export's reopening): its file and cause go into the outcome's text, under 39 (sender) or 40
// (receiver). 0 when none.
CommandErrorCode TellExportWriteFailure(CommandRun& run, ExportWriter& writer);

// The parts' commands; codes the part does not act on give 0.
CommandErrorCode SenderCommand(CommandRun& run, const CommandMessage& message);
CommandErrorCode ReceiverCommand(CommandRun& run, const CommandMessage& message);

} // namespace ondara::remote

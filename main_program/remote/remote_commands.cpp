/*
 * Carries a sender or receiver command from its RPC call thread to the program's thread and brings
 * the result back. ExecuteSender and ExecuteReceiver take their part's lock, set up a CommandRun
 * over a fresh outcome and pass it to the part's command function, which works through OnProgram
 * and PollUntil. Once either of these fails, the run is lost, later steps are skipped and the
 * caller gets nullopt in place of a code. The other functions are steps both parts use; they
 * change the live image and rows, so they belong inside work given to OnProgram, and they return 0
 * or an error code.
 */
#include "main_program/remote/remote_commands.h"

#include "common/text_field.h"
#include "common/trace.h"
#include "main_program/core/address.h"
#include "main_program/core/cnx_rows.h"
#include "main_program/core/context_file.h"
#include "main_program/core/context_image.h"
#include "main_program/core/interface_list.h"
#include "main_program/engine/engine_hooks.h"
#include "main_program/remote/remote_command_steps.h"
#include "main_program/resources/strings.h"
#include "platform/text_trim.h"
#include "platform/unique_fd.h"
#include "platform/user_file.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netdb.h>
#include <thread>
#include <unistd.h>

namespace ondara {

namespace remote {

namespace {

// This is also about the longest a waiting command takes to notice that the server is stopping.
constexpr auto kPollStep = std::chrono::milliseconds(500);
constexpr CommandErrorCode kSenderColumnsRefused = 12;
constexpr CommandErrorCode kReceiverColumnsRefused = 13;
constexpr CommandErrorCode kSenderLoadFailed = 4;
constexpr CommandErrorCode kReceiverLoadFailed = 5;
constexpr CommandErrorCode kIPv4NotFound = 1;
constexpr CommandErrorCode kIPv6NotFound = 2;
constexpr CommandErrorCode kSenderExportWriteFailed = 39;
constexpr CommandErrorCode kReceiverExportWriteFailed = 40;

} // namespace

bool CommandRun::OnProgram(const std::function<void()>& work) {
    // The loss is permanent for this run: a later step must not run when an earlier one was
    // skipped, as it may build on it.
    if (m_lost) {
        return false;
    }
    // Stopping is tested first, so no work is handed to the program's thread once the server is
    // going down.
    if (m_call.Stopping() || !m_services.RunOnProgramThread(work)) {
        Trace(kTraceGeneral, "From Automation:the program did not take the command");
        m_lost = true;
        return false;
    }
    return true;
}

bool CommandRun::PollUntil(const std::function<bool()>& done) {
    // The condition is tested before the stop, so one that already holds gives true even during
    // shut-down. It runs on the calling thread and must read only what is allowed there. A
    // condition that comes true after 1.2 seconds is seen at about 1.5.
    while (!done()) {
        if (m_call.Stopping()) {
            m_lost = true;
            return false;
        }
        std::this_thread::sleep_for(kPollStep);
    }
    return true;
}

CommandErrorCode LoadContext(CommandRun& run, std::string_view path, std::int32_t newContext,
                             bool senderPart) {
    Trace(kTraceGeneral, "From Automation:LoadContext ");
    RemoteCommandServices& services = run.Services();
    const RunTimeResetFunction reset = RunTimeResetFor(run.Traffic(), run.Context().LiveContextImage);
    // Any value but 0 makes a new context, and the path is then ignored. The part has to be set
    // before OnFileNew, which resets the part named there.
    if (newContext != 0) {
        services.SetAutomationPart(senderPart);
        OnFileNew(run.Context(), run.ContextCalls(), reset);
    } else {
        ReadContextFile(run.Context(), run.ContextCalls(), std::string(path), true, true, senderPart, reset);
    }
    Trace(kTraceThreads, "LoadContext 2 ");
    // The error text is the only sign of failure used here. It is fetched after each load because
    // fetching empties it; a text left behind would be blamed on the next load.
    const std::string error = services.TakeAutomationError(senderPart);
    if (!error.empty()) {
        CopyText(run.Outcome().automationError, error);
        return senderPart ? kSenderLoadFailed : kReceiverLoadFailed;
    }
    Trace(kTraceThreads, "LoadContext 3 ");
    return 0;
}

CommandErrorCode SelectColumns(CommandRun& run, bool senderPart, const std::int32_t (&columns)[7]) {
    Trace(kTraceGeneral, "From Automation:SelectColumns");
    // The command always carries seven columns; for the receiver the last two are neither checked
    // nor stored.
    const int count = senderPart ? 7 : 5;
    // A column is a statistic of a table of 13 names, or -1: anything else is never stored.
    for (int k = 0; k < count; ++k) {
        if (columns[k] < -1 || columns[k] >= kStatisticCount) {
            Trace(kTraceGeneral, "From Automation:column %d refused (%d)", k + 1, columns[k]);
            return senderPart ? kSenderColumnsRefused : kReceiverColumnsRefused;
        }
    }
    ContextImage& live = run.Context().LiveContextImage;
    std::int32_t* stored = senderPart ? live.SenderStatsColumns : live.ReceiverStatsColumns;
    // Storing waits until the whole list has passed. With 0, 1, 13 the third column is refused and
    // the earlier choice stays complete, not half replaced.
    for (int k = 0; k < count; ++k) {
        stored[k] = columns[k];
    }
    run.Services().SetupStatisticsColumns(senderPart);
    return 0;
}

// A period of zero or less means unchanged, so 2 and 0 set the refresh period and keep the
// averaging one. Nothing is refused and the result is always 0.
CommandErrorCode SetDelayRS(ContextImage& live, std::int32_t refreshPeriod, std::int32_t averagingPeriod) {
    Trace(kTraceGeneral, "From Automation:SetDelayRS");
    if (refreshPeriod > 0) {
        live.refreshPeriod = refreshPeriod;
    }
    if (averagingPeriod > 0) {
        live.samplingPeriod = averagingPeriod;
    }
    return 0;
}

CommandErrorCode SelectInterfaceOnCnx(ContextState& context, CnxPageServices& pages,
                                      InterfaceSource& interfaces, bool receiverPart, int n,
                                      std::string_view ipVersion, std::string_view address,
                                      const SenderStatusAccess& senders) {
    Trace(kTraceGeneral, receiverPart ? "From Automation:SelectInterfaceOnReceiverCnx"
                                      : "From Automation:SelectInterfaceOnSenderCnx");
    CnxRows& rows = context.rows;
    ContextImage& live = context.LiveContextImage;
    CnxParameters& record = receiverPart ? live.ReceiverCnx[n] : live.SenderCnx[n];
    auto table = std::make_unique<InterfaceTable>();
    InterfaceBinding binding = rows.Binding(receiverPart, n);
    BuildInterfaceList(interfaces, record, binding, table.get(), context.ipv6Available);
    // Stored back at once, so that what building the list leaves in the binding is kept even if
    // the address below is not found.
    rows.SetBinding(receiverPart, n, binding);
    // Only the exact text IPv6 selects version 6; anything else, an empty text included, selects
    // version 4.
    const bool v6 = ipVersion == "IPv6";
    record.ipVersion = v6 ? kIpVersion6 : kIpVersion4;
    // Without an address only the IP version changes, and the row is refreshed below with the
    // binding it has.
    if (!address.empty()) {
        InterfaceBinding key;
        if (v6) {
            const std::string text(platform::TrimBlanks(address));
            addrinfo hints{};
            hints.ai_family = AF_INET6;
            // Only a numeric address is accepted: a host name fails here instead of starting a
            // name lookup that would hold up the program's thread.
            hints.ai_flags = AI_NUMERICHOST;
            addrinfo* found = nullptr;
            const int rc = ::getaddrinfo(text.c_str(), nullptr, &hints, &found);
            if (rc != 0 || found == nullptr) {
                Trace(kTraceGeneral, "Scenario mode : Problem with IPv6 name resolution. Return code %d", rc);
                if (found != nullptr) {
                    ::freeaddrinfo(found);
                }
                return kIPv6NotFound;
            }
            const auto* a = reinterpret_cast<const sockaddr_in6*>(found->ai_addr);
            // The address is copied before the list is freed, because a points into it. The family
            // hint makes the cast to sockaddr_in6 valid.
            std::memcpy(key.ipv6Address.data(), &a->sin6_addr, key.ipv6Address.size());
            ::freeaddrinfo(found);
        } else {
            key.ipv4Address = ParseIPv4(std::string(address));
        }
        const int entry = FormatInterfaceEntry(*table, record.ipVersion, key);
        // A well-formed address that belongs to no listed interface ends here, before the binding
        // and the interface text are replaced.
        if (entry < 0) {
            return v6 ? kIPv6NotFound : kIPv4NotFound;
        }
        const InterfaceEntry& e = table->entries[entry];
        // The binding takes the addresses of both families and the zones from the one entry, so
        // that its parts describe the same interface.
        binding.ipv6IfIndex = e.ipv6IfIndex;
        binding.ipv4Address = e.ipv4Address;
        binding.ipv6Address = e.ipv6Address;
        std::memcpy(binding.zoneIndices, e.zoneIndices, sizeof binding.zoneIndices);
        rows.SetBinding(receiverPart, n, binding);
        CopyText(record.interfaceText, TextOf(e.text));
    }
    RefreshCnxRow(context, pages, receiverPart, n, senders);
    return 0;
}

CommandErrorCode RegisterExportParameters(ContextImage& live, bool receiverPart,
                                          const RegisterStatisticsParams& params,
                                          CommandErrorCode cannotOpen) {
    ExportParameters& e = receiverPart ? live.ReceiverExportParameters : live.SenderExportParameters;
    // Saved because the next line resets the whole structure. Registering must not switch an
    // enabled export off, so the flag is put back at the end.
    const std::uint8_t enabled = e.enabled;
    e = ExportParameters{};
    e.defined = 1;
    e.part = receiverPart ? 1 : 0;
    for (int n = 0; n < kCnxCount; ++n) {
        // Stored as strictly 0 or 1: a flag of 2 in the command counts as not selected.
        e.connections[n] = Selected(params.cnxFlags, n) ? 1 : 0;
    }
    for (int i = 0; i < kStatisticCount; ++i) {
        e.statistics[i] = params.statisticFlags[i] == 1 ? 1 : 0;
    }
    const std::string file(TextOf(params.file));
    CopyText(e.fileName, file);
    // Created where it is missing, then closed at once; never a call that could block on a FIFO
    // or a device.
    if (!platform::UniqueFd(platform::OpenUserFile(file, O_WRONLY | O_CREAT)).Valid()) {
        Trace(kTraceGeneral, "From Automation:can't create the export file '%s' (%d)", file.c_str(), errno);
        // Returns before the size limit and the enabled flag are set, so both stay at their
        // defaults, while the file name and the selections are already the new ones.
        return cannotOpen;
    }
    e.maxSizeMB = params.maxSizeMB;
    e.enabled = enabled;
    return 0;
}

// Taking the failure removes it from the writer, so it is told once. The text shares the outcome
// field with load errors, and the code follows the writer's own part.
CommandErrorCode TellExportWriteFailure(CommandRun& run, ExportWriter& writer) {
    const std::optional<ExportWriteFailure> failure = writer.TakeWriteFailure();
    if (!failure) {
        return 0;
    }
    CopyText(run.Outcome().automationError,
             FormatText("'%s' (%s)", failure->path.c_str(), std::strerror(failure->error)));
    return writer.ReceiverPart() ? kReceiverExportWriteFailed : kSenderExportWriteFailed;
}

} // namespace remote

std::optional<HandledCommand> RemoteCommands::ExecuteSender(const CommandMessage& message,
                                                            const platform::rpc::RpcCallContext& call) {
    // Held for the whole command, waits included. The receiver has its own lock, so a long wait in
    // one part does not block commands of the other.
    std::lock_guard lock(m_senderLock);
    HandledCommand handled;
    remote::CommandRun run(m_services, m_contextServices, m_context, m_traffic, m_interfaces, call,
                           handled.outcome);
    handled.code = remote::SenderCommand(run, message);
    // A lost run drops its code and outcome, but steps that already ran on the program's thread
    // are not undone.
    if (run.Lost()) {
        return std::nullopt;
    }
    return handled;
}

std::optional<HandledCommand> RemoteCommands::ExecuteReceiver(const CommandMessage& message,
                                                              const platform::rpc::RpcCallContext& call) {
    std::lock_guard lock(m_receiverLock);
    // Declared before the run, which keeps a reference to its outcome and writes the result lists
    // and texts straight into it.
    HandledCommand handled;
    remote::CommandRun run(m_services, m_contextServices, m_context, m_traffic, m_interfaces, call,
                           handled.outcome);
    handled.code = remote::ReceiverCommand(run, message);
    // A Stop whose wait was broken off also ends here, although receiving has already been told to
    // stop.
    if (run.Lost()) {
        return std::nullopt;
    }
    return handled;
}

} // namespace ondara

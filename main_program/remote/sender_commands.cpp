// The Sender commands of a scenario.

#include "common/text_field.h"
#include "common/trace.h"
#include "main_program/core/cnx_rows.h"
#include "main_program/core/context_image.h"
#include "main_program/core/destination_check.h"
#include "main_program/core/readiness.h"
#include "main_program/core/units.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/remote/remote_command_steps.h"
#include "main_program/statistics/cnx_toggle.h"
#include "main_program/statistics/sender_statistics_state.h"

#include <algorithm>
#include <limits>
#include <string>

namespace ondara::remote {

namespace {

// SenderCnxOutcome values.
constexpr std::int32_t kOutcomeInvalid = 1; // invalid destination, or already stopped
constexpr std::int32_t kOutcomeNotStarted = 2;
constexpr std::int32_t kOutcomeActive = 3;

// Error codes returned for a whole command, where 0 means success. The result of a single
// connection goes into the outcome array instead.
constexpr CommandErrorCode kRegisterWhileActive = 6;
constexpr CommandErrorCode kExportAlreadyEnabled = 8;
constexpr CommandErrorCode kExportAlreadyStopped = 10;
constexpr CommandErrorCode kCannotCreateSenderFile = 16;
constexpr CommandErrorCode kInvalidDestination = 20;
constexpr CommandErrorCode kAlreadyStoppedAll = 26;
constexpr CommandErrorCode kCannotStart = 27;
constexpr CommandErrorCode kNoResource = 28;
constexpr CommandErrorCode kLoadWhileRunning = 29;
constexpr CommandErrorCode kAlreadyActive = 30;
constexpr CommandErrorCode kAlreadyStopped = 32;
constexpr CommandErrorCode kDisableWhileActive = 38;

// A stored fixed size of 0 means the default size.
constexpr std::int32_t kDefaultPacketSize = 1460;

// Connections count from 0 here, up to kCnxCount - 1, and the index is not checked; only the trace
// texts show n + 1.
SenderCnxStatus& Status(TrafficState& traffic, int n) {
    return traffic.SenderStatus[static_cast<std::size_t>(n)];
}

bool Running(TrafficState& traffic, int n) {
    return Status(traffic, n).running.Load() != 0;
}

bool AnyRunning(TrafficState& traffic) {
    for (int n = 0; n < kCnxCount; ++n) {
        if (Running(traffic, n)) {
            return true;
        }
    }
    return false;
}

// The value a volume in `unit` stands for in bytes (64 bits: 2 "GB" do not wrap), or nullopt
// when the unit counts packets.
std::optional<std::int64_t> VolumeBytes(std::uint32_t usedUnit, std::int32_t volume, std::string_view unit,
                                        bool* smallUnit) {
    // A usedUnit of 1 selects 1024 and any other value 1000, so 2 "MB" is 2,097,152 or 2,000,000
    // bytes.
    const std::int64_t base = usedUnit == 1 ? 1024 : 1000;
    std::int64_t factor = 0;
    if (unit == "B") {
        factor = 1;
    } else if (unit == "KB") {
        factor = base;
    } else if (unit == "MB") {
        factor = base * base;
    } else if (unit == "GB") {
        factor = base * base * base;
    } else {
        // Unit names are compared exactly, so "kB" also lands here and its volume is taken as a
        // number of packets. *smallUnit is left untouched, which is why the caller sets it
        // beforehand.
        return std::nullopt;
    }
    *smallUnit = factor <= base;
    // The product cannot overflow: the largest 32-bit volume times 1024 * 1024 * 1024 stays below
    // 2^61, well inside 64 bits.
    return static_cast<std::int64_t>(volume) * factor;
}

// SetSenderCnx. False when the host was refused (too long for the record): the connection then
// counts as having an invalid destination.
bool SetSenderCnx(RemoteCommandServices& services, ContextState& context, const SenderStatusAccess& senders, int n,
                  const StartCnxParams& p) {
    Trace(kTraceGeneral, "From Automation:SetSenderCnx ");
    CnxRows& rows = context.rows;
    // Parameters that were not given leave the record as it is: an empty text, a number of 0 or
    // less, or -1 for the delay and the DSCP, where 0 is a real value. The exception is
    // useBitRate, which is written on every call.
    CnxParameters& record = context.LiveContextImage.SenderCnx[n];
    TrafficGeneratorParameters& g = record.generator;
    bool hostAccepted = true;
    const std::string_view host = TextOf(p.host);
    if (!host.empty()) {
        if (host.size() > kRecordAddressLimit) {
            Trace(kTraceGeneral, "From Automation:host of cnx %d refused (%zu characters)", n + 1,
                  host.size());
            // The old address stays in the row and the record, and the remaining parameters are
            // still applied. Only the return value tells the caller that the host was not taken.
            hostAccepted = false;
        } else {
            // The row holds the text and the record the stored value. Both are written before
            // CheckDestination, which is given both and must not see the old host in either.
            rows.UpdateSender(n, [&](SenderRow& r) {
                r.addressText = std::string(host);
                r.modifiedFlag = true;
            });
            CopyText(record.address, host);
            CheckDestination(n, true, context.LiveContextImage, rows, context.AutoCompleteActive.load(),
                             services.RowChecks(), senders);
        }
    }
    if (p.port > 0) {
        rows.UpdateSender(n, [&](SenderRow& r) { r.portText = std::to_string(p.port); });
        record.port = p.port;
    }
    const std::string_view protocol = ProtocolText(p);
    if (!protocol.empty()) {
        // Any text other than the three compared here selects SCTP.
        record.protocol = protocol == "TCP"    ? kProtocolTcp
                          : protocol == "UDP"  ? kProtocolUdp
                          : protocol == "ICMP" ? kProtocolIcmp
                                               : kProtocolSctp;
    }
    // With a mean throughput, only one of packet size and delay is taken from the message. A
    // nonzero dataSizeAdjustable takes the size and ignores the delay, and zero does the reverse.
    // For example, throughput 500, dataSizeAdjustable 1, size 200 and delay 10 store the size 200
    // and drop the 10. Without a throughput both are taken.
    const bool sizeGiven = p.meanThroughput <= 0 || p.dataSizeAdjustable != 0;
    const bool delayGiven = p.meanThroughput <= 0 || p.dataSizeAdjustable == 0;
    if (p.packetSize > 0 && sizeGiven) {
        g.sizeMode = 0;
        g.sizeFixed = p.packetSize;
    }
    // Has to follow the packet size step, since the division below uses the size that step may
    // just have stored.
    if (p.volume > 0) {
        g.sizeMode = 0;
        g.generatorType = 1;
        // Provisional: a mean throughput in the same message sets adjustDelay again further down.
        g.adjustDelay = 1;
        bool smallUnit = false;
        const std::optional<std::int64_t> bytes =
            VolumeBytes(context.usedUnit.load(), p.volume, TextOf(p.unit), &smallUnit);
        std::int64_t packets = p.volume;
        if (bytes) {
            const std::int64_t size = g.sizeFixed > 0 ? g.sizeFixed : kDefaultPacketSize;
            // Rounds down to whole packets: 1 "MB" at 1,000,000 bytes and 1460 bytes a packet
            // gives 684 packets, 998,640 bytes in all.
            packets = *bytes / size;
            // A volume in "B" or "KB" smaller than one packet would round to nothing. It becomes a
            // single packet of exactly that size: 500 "B" with 1460-byte packets is sent as one
            // packet of 500 bytes.
            if (smallUnit && packets == 0) {
                packets = 1;
                g.sizeFixed = static_cast<std::int32_t>(*bytes); // below the packet size: fits
            }
        }
        // The count field has 32 bits: a larger volume sends as many packets as it can hold.
        g.packetCount = static_cast<std::int32_t>(
            std::min<std::int64_t>(packets, std::numeric_limits<std::int32_t>::max()));
    }
    // Comes after the volume so that a duration wins when both are given: the packet count just
    // worked out is cleared. The time limit itself is set by SetAndStart, through
    // SetDurationLimit.
    if (p.duration > 0) {
        g.packetCount = 0;
    }
    if (p.interPacketDelay != -1 && delayGiven) {
        g.delayMode = 0;
        g.delayFixed = p.interPacketDelay;
        g.usePacketRate = 0;
    }
    if (p.dscp != -1) {
        g.dscp = p.dscp;
    }
    if (p.meanThroughput > 0) {
        g.useBitRate = 1;
        g.bitRate = p.meanThroughput;
        g.adjustDelay = p.dataSizeAdjustable != 0 ? 1 : 0;
    } else {
        // A message without a throughput switches off a bit rate left by an earlier command or by
        // the loaded context; the stored bitRate value is kept.
        g.useBitRate = 0;
    }
    // Before any start: the page derives the port's validity from what its field shows.
    services.ShowSenderRecord(n);
    return hostAccepted;
}

CommandErrorCode SetSenderStatsParam(CommandRun& run, const RegisterStatisticsParams& p) {
    Trace(kTraceGeneral, "From Automation:SetSenderStatsParam");
    SenderStatisticsState* statistics = run.Services().SenderStatistics();
    // The export parameters are not changed under a running connection or in automatic operation.
    // The check comes first so that a refusal leaves a running export session alone.
    if (IsAnySenderCnxActive(run.Traffic().senderAccess) || run.Services().AutomaticRunning()) {
        return kRegisterWhileActive;
    }
    if (statistics != nullptr && statistics->ExportRunning()) {
        // The running session is ended before the new parameters are written into the image.
        statistics->StopExport();
    }
    return RegisterExportParameters(run.Context().LiveContextImage, false, p, kCannotCreateSenderFile);
}

// Handles all selected connections in a single call on the program's thread. Active ones are
// marked and skipped, the others get the interface.
CommandErrorCode SelectInterface(CommandRun& run, const SelectInterfaceParams& p) {
    std::int32_t* outcome = run.Outcome().sender.data();
    CommandErrorCode failure = 0;
    bool active = false;
    run.OnProgram([&] {
        SenderStatisticsState* statistics = run.Services().SenderStatistics();
        for (int n = 0; n < kCnxCount; ++n) {
            if (!Selected(p.cnxFlags, n)) {
                continue;
            }
            if (Running(run.Traffic(), n)) {
                outcome[n] = kOutcomeActive;
                active = true;
            } else {
                failure = SelectInterfaceOnCnx(run.Context(), run.Services().RowChecks(), run.Interfaces(), false, n,
                                               TextOf(p.ipVersion), TextOf(p.address), run.Traffic().senderAccess);
                if (failure != 0) {
                    // The first failure ends the loop without undoing anything: with connections
                    // 0, 1 and 2 selected and 1 failing, 0 keeps its new interface and 2 is
                    // untouched.
                    break;
                }
            }
            if (statistics != nullptr) {
                statistics->RefreshRow(n);
            }
        }
    });
    // A failed selection is an error; it is not hidden behind the warning of the active ones.
    return failure != 0 ? failure : active ? kAlreadyActive : 0;
}

// Works in two passes. The first marks what is already running, and the second configures and
// starts the selected idle connections one after the other. Each connection's result goes into the
// outcome array, and the return value sums them up.
CommandErrorCode SetAndStart(CommandRun& run, const StartCnxParams& p) {
    std::int32_t* outcome = run.Outcome().sender.data();
    bool anyActive = false;
    run.OnProgram([&] {
        // The mode is switched only while no sender connection is active.
        if (!IsAnySenderCnxActive(run.Traffic().senderAccess)) {
            run.Services().SelectUnitaryMode();
        }
        for (int n = 0; n < kCnxCount; ++n) {
            // Looks at every connection, selected or not. The mark keeps the second pass from
            // changing the parameters of one that was running before the command.
            if (Running(run.Traffic(), n)) {
                outcome[n] = kOutcomeActive;
                anyActive = true;
            }
        }
    });
    bool invalid = false;
    bool anyIdleListed = false;
    bool notStarted = false;
    bool noResource = false;
    for (int n = 0; n < kCnxCount && !run.Lost(); ++n) {
        if (outcome[n] == kOutcomeActive || !Selected(p.cnxFlags, n)) {
            continue;
        }
        anyIdleListed = true;
        // One connection at a time on the program's thread: the start waits up to 4,000 ms for
        // its acknowledgement and the pages go on between two starts.
        run.OnProgram([&] {
            SenderStatisticsState* statistics = run.Services().SenderStatistics();
            const bool hostAccepted = SetSenderCnx(run.Services(), run.Context(), run.Traffic().senderAccess, n, p);
            if (p.duration > 0 && statistics != nullptr) {
                // Before the start, which notes the start second of a limited run.
                statistics->SetDurationLimit(n, p.duration);
            }
            // The new parameters are already in the record at this point, so a connection refused
            // here keeps them although it is not started.
            if (!hostAccepted || run.Context().rows.Sender(n).unresolvedFlag) {
                outcome[n] = kOutcomeInvalid;
                invalid = true;
            } else if (IsSenderCnxReady(n, run.Context().LiveContextImage, run.Context().rows, run.Traffic().senderAccess)) {
                const SharedField<std::uint64_t>& acknowledged =
                    run.Traffic().senderRunsAcknowledged[static_cast<std::size_t>(n)];
                // Must be read before the toggle. If the count goes from 7 to 8 a run did start,
                // even if it was so short that the running flag is clear again.
                const std::uint64_t runsBefore = acknowledged.Load();
                const int started = statistics != nullptr ? statistics->ToggleCnx(n) : kToggleNoThread;
                // A toggle that returns 0 without a run (automatic mode) did not start anything. The
                // engine's count tells a run that started from none, also when it has already ended.
                const SenderCnxStatus& status = Status(run.Traffic(), n);
                const bool running = acknowledged.Load() != runsBefore || status.sctpStarted.Load() != 0;
                // Also covers a missing statistics object, since the value is preset to
                // kToggleNoThread in that case.
                if (started == kToggleNoThread) {
                    outcome[n] = kOutcomeNotStarted;
                    noResource = true;
                } else if (started != kToggleOk || !running) {
                    outcome[n] = kOutcomeNotStarted;
                    notStarted = true;
                }
            } else {
                outcome[n] = kOutcomeNotStarted;
                notStarted = true;
            }
            if (statistics != nullptr) {
                statistics->RefreshRow(n);
            }
        });
    }
    // The worst outcome stands: a start that failed is never hidden behind a later success.
    if (noResource) {
        // The order of these tests sets the precedence: a missing thread outranks an invalid
        // destination, which outranks a failed start. The outcome array still tells them apart for
        // each connection.
        return kNoResource;
    }
    if (invalid) {
        return kInvalidDestination;
    }
    if (notStarted) {
        return kCannotStart;
    }
    // The warning is given only when the command had no idle connection to work on. If 0 is
    // running and 1 is idle, both are selected and 1 starts, the result is 0 and only outcome[0]
    // tells that 0 was active.
    return anyActive && !anyIdleListed ? kAlreadyActive : 0;
}

// Stops the selected connections one by one, each being waited for before the next is touched. The
// waiting is done outside OnProgram so that the program's thread stays free.
CommandErrorCode StopCnx(CommandRun& run, const StopCnxParams& p) {
    std::int32_t* outcome = run.Outcome().sender.data();
    bool alreadyStopped = false;
    for (int n = 0; n < kCnxCount && !run.Lost(); ++n) {
        if (!Selected(p.cnxFlags, n)) {
            continue;
        }
        run.OnProgram([&] {
            // ToggleCnx is also what starts a connection, so the running test has to sit in the
            // same call on the program's thread: toggling an idle connection would start it.
            if (Running(run.Traffic(), n)) {
                if (SenderStatisticsState* statistics = run.Services().SenderStatistics()) {
                    statistics->ToggleCnx(n);
                }
            } else {
                outcome[n] = kOutcomeInvalid;
                alreadyStopped = true;
            }
        });
        // Until the thread has ended: the late-echo wait and the close are part of the stop.
        run.PollUntil([&traffic = run.Traffic(), n] {
            return !Running(traffic, n) && Status(traffic, n).state.Load() == kSenderIdle;
        });
    }
    // One connection that was already stopped is enough for this code, even if others were stopped
    // by the command; the outcome array shows which one it was.
    return alreadyStopped ? kAlreadyStopped : 0;
}

} // namespace

// Picks the handler by message code and returns 0 on success. The short commands are wrapped in
// OnProgram here, while SelectInterface, SetAndStart and StopCnx make that call themselves, the
// last two once for each connection. The lambdas write to locals by reference, so the code relies
// on them being finished when OnProgram returns.
CommandErrorCode SenderCommand(CommandRun& run, const CommandMessage& message) {
    const CommandParams& params = message.params;
    RemoteCommandServices& services = run.Services();
    ContextState& context = run.Context();
    CommandErrorCode code = 0;
    switch (message.code) {
    case kSenderLoadContext:
        run.OnProgram([&] {
            Trace(kTraceThreads, "S_LOAD_CONTEXT deb");
            if (AnyRunning(run.Traffic())) {
                code = kLoadWhileRunning;
                Trace(kTraceThreads, "S_LOAD_CONTEXT after for");
                Trace(kTraceThreads, "S_LOAD_CONTEXT end");
                // Leaves only the lambda; the refusal travels out through code.
                return;
            }
            Trace(kTraceThreads, "S_LOAD_CONTEXT after for");
            code = LoadContext(run, TextOf(params.loadContext.path), params.loadContext.newContext, true);
            if (code == 0) {
                Trace(kTraceThreads, "S_LOAD_CONTEXT end");
            }
        });
        break;
    case kSenderRegisterStatistics:
        run.OnProgram([&] { code = SetSenderStatsParam(run, params.registerStatistics); });
        break;
    case kSenderSelectColumns:
        run.OnProgram([&] { code = SelectColumns(run, true, params.selectColumns.columns); });
        break;
    case kSenderSelectInterface:
        code = SelectInterface(run, params.selectInterface);
        break;
    case kSenderSpecificParameters:
        run.OnProgram(
            [&] { code = SetDelayRS(context.LiveContextImage, params.specific.refreshPeriod, params.specific.averagingPeriod); });
        break;
    case kSenderSetAndStart:
        code = SetAndStart(run, params.startCnx);
        break;
    case kSenderEnableExport:
        run.OnProgram([&] {
            ExportParameters& e = context.LiveContextImage.SenderExportParameters;
            if (e.enabled != 0) {
                code = kExportAlreadyEnabled;
                return;
            }
            e.enabled = 1;
            SenderStatisticsState* statistics = services.SenderStatistics();
            code = statistics != nullptr ? statistics->StartExport() : kCannotCreateSenderFile;
            if (statistics != nullptr) {
                statistics->SetExportStatus(kExportEnabled);
                // The writer is asked only after a successful start, so that the error of a failed
                // start is not overwritten.
                if (code == 0) {
                    code = TellExportWriteFailure(run, statistics->Writer());
                }
            }
        });
        break;
    case kSenderStopAll: {
        // Carries the finding out of the lambda: with nothing running there is nothing to wait
        // for, and the command reports that instead.
        bool running = false;
        run.OnProgram([&] {
            running = AnyRunning(run.Traffic());
            if (running) {
                if (SenderStatisticsState* statistics = services.SenderStatistics()) {
                    statistics->OnStopAll();
                }
            }
        });
        if (!running) {
            code = kAlreadyStoppedAll;
            break;
        }
        // Polled outside OnProgram, so the program's thread can go on while the connections end.
        run.PollUntil([&senders = run.Traffic().senderAccess] { return !IsAnySenderCnxActive(senders); });
        break;
    }
    case kSenderStopCnx:
        code = StopCnx(run, params.stopCnx);
        break;
    case kSenderDisableExport:
        run.OnProgram([&] {
            SenderStatisticsState* statistics = services.SenderStatistics();
            if (statistics == nullptr) {
                code = kExportAlreadyStopped;
                return;
            }
            // Tested before the activity check, so a session that is already over is reported as
            // such even while connections are active.
            if (!statistics->ExportRunning()) {
                // A session that ended on its own still tells its failed write first.
                code = TellExportWriteFailure(run, statistics->Writer());
                code = code != 0 ? code : kExportAlreadyStopped;
                return;
            }
            if (IsAnySenderCnxActive(run.Traffic().senderAccess) || services.AutomaticRunning()) {
                code = kDisableWhileActive;
                return;
            }
            context.LiveContextImage.SenderExportParameters.enabled = 0;
            statistics->StopExport();
            statistics->SetExportStatus(kExportDisabled);
            // Asked after StopExport, when the session is over, so the command's result covers its
            // writes up to the end.
            code = TellExportWriteFailure(run, statistics->Writer());
        });
        break;
    // A message code without a case changes nothing and returns 0.
    default:
        break;
    }
    return code;
}

} // namespace ondara::remote

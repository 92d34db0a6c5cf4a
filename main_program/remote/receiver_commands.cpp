// The Receiver commands of a scenario. The receiver part runs as a whole: most commands are
// refused while it receives.

#include "common/text_field.h"
#include "common/trace.h"
#include "main_program/core/cnx_rows.h"
#include "main_program/core/context_image.h"
#include "main_program/core/context_services.h"
#include "main_program/core/destination_check.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/remote/remote_command_steps.h"
#include "main_program/statistics/receiver_export_state.h"
#include "main_program/statistics/sender_statistics_state.h"

#include <array>
#include <string>

namespace ondara::remote {

namespace {

// A receiver command can also end with 1, 2, 5, 13 or 40, which come from the handlers shared with
// the sender. A new code here must avoid those numbers too, or a caller could not tell the two
// causes apart.
constexpr CommandErrorCode kRegisterWhileReceiving = 7;
constexpr CommandErrorCode kExportAlreadyEnabled = 8;
constexpr CommandErrorCode kExportAlreadyStopped = 15;
constexpr CommandErrorCode kCannotCreateReceiverFile = 17;
constexpr CommandErrorCode kReceiverRunning = 21;
constexpr CommandErrorCode kStartWhileReceiving = 22;
constexpr CommandErrorCode kInvalidAddress = 23;
constexpr CommandErrorCode kNotStarted = 24;
constexpr CommandErrorCode kNoneStarted = 25;
constexpr CommandErrorCode kAlreadyStopped = 34;
constexpr CommandErrorCode kDisableWhileReceiving = 35;

// The command steps test this inside the same work on the program's thread as the change it
// guards. A Start command runs on that thread too, so it cannot come between the test and the
// change.
bool Receiving(const ContextState& context) {
    return context.rows.receivingFlag.load();
}

// Hands out a reference, not a copy, so a caller that polls sees the flags change. The index
// counts from zero and is not checked here; callers stay below kCnxCount.
ReceiverCnxStatus& Status(TrafficState& traffic, int n) {
    return traffic.ReceiverStatus[static_cast<std::size_t>(n)];
}

void LoadReceiverRows(CommandRun& run) {
    run.ContextCalls().LoadRows(false);
}

// SetCnx. False when the peer was refused (too long for the record).
bool SetCnx(CommandRun& run, int n, const SetCnxParams& p) {
    ContextState& context = run.Context();
    Trace(kTraceGeneral, "From Automation:SetCnx");
    CnxParameters& record = context.LiveContextImage.ReceiverCnx[n];
    TrafficGeneratorParameters& g = record.generator;
    bool peerAccepted = true;
    const std::string_view peer = TextOf(p.peer);
    if (!peer.empty()) {
        // A peer of 89 characters is stored and one of 90 is refused. After a refusal the record
        // keeps its earlier address, and the port, protocol and mode of the same command are still
        // applied.
        if (peer.size() > kRecordAddressLimit) {
            Trace(kTraceGeneral, "From Automation:peer of cnx %d refused (%zu characters)", n + 1,
                  peer.size());
            peerAccepted = false;
        } else {
            CopyText(record.address, peer);
            // The address goes into the record first, then the rows are reloaded, and only then is
            // the row checked. With the check moved up, it would judge the row as it was before
            // this command.
            LoadReceiverRows(run);
            CheckRowAddress(n, true, context.LiveContextImage, context.rows,
                            context.AutoCompleteActive.load(), run.Services().RowChecks());
        }
    }
    // Zero or a negative port counts as not given and leaves the stored one alone.
    if (p.port > 0) {
        record.port = p.port;
    }
    const std::string_view protocol = ProtocolText(p);
    if (!protocol.empty()) {
        // The names are compared exactly, capitals included. A non-empty text other than these two
        // selects SCTP, while an empty one leaves the protocol unchanged.
        const int selection = protocol == "TCP" ? kRowTcp : protocol == "UDP" ? kRowUdp : kRowSctp;
        // The row and the record hold the protocol in separate encodings, so both are written from
        // the one selection to keep them in step.
        context.rows.UpdateReceiver(n, [&](ReceiverRow& r) { r.protocolSelection = selection; });
        record.protocol = selection == kRowTcp   ? kProtocolTcp
                          : selection == kRowUdp ? kProtocolUdp
                                                 : kProtocolSctp;
    }
    // A mode outside the six is not applied, and neither are the values that go with a mode.
    const bool modeNamed = p.mode >= kReceiverAbsorber && p.mode <= kReceiverDisable;
    // Only a mode above the range is traced. One below it passes silently, and neither changes the
    // error code the caller gets.
    if (p.mode > kReceiverDisable) {
        Trace(kTraceGeneral, "From Automation:mode %d of cnx %d refused", p.mode, n + 1);
    }
    if (modeNamed) {
        context.rows.UpdateReceiver(n, [&](ReceiverRow& r) { r.modeSelection = p.mode; });
        record.receiverMode = p.mode;
    }
    if (modeNamed && p.mode == kReceiverGenerator) {
        // With a mean throughput, one of size and delay is taken from the command and the other is
        // ignored. A throughput of 500 with dataSizeAdjustable 1 stores the size and sets
        // adjustDelay to 1; with 0 it stores the delay and sets adjustDelay to 0. Without a
        // throughput both can be stored.
        const bool sizeGiven = p.meanThroughput <= 0 || p.dataSizeAdjustable != 0;
        const bool delayGiven = p.meanThroughput <= 0 || p.dataSizeAdjustable == 0;
        if (p.dataSize > 0 && sizeGiven) {
            g.sizeMode = 0;
            g.sizeFixed = p.dataSize;
        }
        // Only -1 stands for a delay that was not given, since 0 is a usable delay. Storing a
        // fixed delay also switches the packet rate off, so that the two settings do not compete.
        if (p.interPacketDelay != -1 && delayGiven) {
            g.delayMode = 0;
            g.delayFixed = p.interPacketDelay;
            g.usePacketRate = 0;
        }
        if (p.meanThroughput > 0) {
            g.useBitRate = 1;
            g.bitRate = p.meanThroughput;
            g.adjustDelay = p.dataSizeAdjustable != 0 ? 1 : 0;
        } else {
            // The old bitRate stays in the record; only the flag says that it is not in use.
            g.useBitRate = 0;
        }
    }
    // Unlike the peer, the file name is not tested for being empty: in these two modes it replaces
    // the stored name whatever it holds. In the other modes it is ignored.
    if (modeNamed && (p.mode == kReceiverAbsorberFile || p.mode == kReceiverEchoerFile)) {
        CopyText(record.destinationFile, TextOf(p.destinationFile));
    }
    return peerAccepted;
}

CommandErrorCode SetReceiverStatsParam(CommandRun& run, const RegisterStatisticsParams& p) {
    Trace(kTraceGeneral, "From Automation:SetReceiverStatsParam");
    if (Receiving(run.Context())) {
        return kRegisterWhileReceiving;
    }
    ReceiverExportState* exportState = run.Services().ReceiverExport();
    // The registration below rewrites the export parameters and may name another file, so a
    // running export is ended first.
    if (exportState != nullptr && exportState->ExportRunning()) {
        exportState->StopExport();
    }
    return RegisterExportParameters(run.Context().LiveContextImage, true, p, kCannotCreateReceiverFile);
}

CommandErrorCode SelectInterface(CommandRun& run, const SelectInterfaceParams& p) {
    if (Receiving(run.Context())) {
        return kReceiverRunning;
    }
    // Every listed connection is handled; a failure is not hidden by a later success.
    CommandErrorCode failure = 0;
    for (int n = 0; n < kCnxCount; ++n) {
        if (Selected(p.cnxFlags, n)) {
            const CommandErrorCode code =
                SelectInterfaceOnCnx(run.Context(), run.Services().RowChecks(), run.Interfaces(), true, n,
                                     TextOf(p.ipVersion), TextOf(p.address), run.Traffic().senderAccess);
            if (code != 0) {
                // Among several failures the last one wins: connections ending with 1, 0 and 2
                // give 2. The loop goes on after a failure, so the remaining connections still get
                // their interface.
                failure = code;
            }
        }
    }
    run.Services().FillScenarioReceiverPage();
    return failure;
}

CommandErrorCode SetCnxCommand(CommandRun& run, const SetCnxParams& p) {
    if (Receiving(run.Context())) {
        return kReceiverRunning;
    }
    std::uint8_t* outcome = run.Outcome().receiver.data();
    CommandErrorCode code = 0;
    for (int n = 0; n < kCnxCount; ++n) {
        if (!Selected(p.cnxFlags, n)) {
            continue;
        }
        const bool peerAccepted = SetCnx(run, n, p);
        const ReceiverRow row = run.Context().rows.Receiver(n);
        // The row is read again after SetCnx because the address check reports through its marks,
        // and both marks must be set to count as invalid. This is done for each selected
        // connection, so marks that a row still carries count even when the command named no peer.
        if (!peerAccepted || (row.unresolvedFlag && row.invalidMark)) {
            code = kInvalidAddress;
            outcome[n] = 1;
        }
    }
    // SetCnx reloads the rows only when it stored a peer. This reload brings ports and other
    // record values into the rows in the remaining cases, before the page is filled from them.
    LoadReceiverRows(run);
    run.Services().FillScenarioReceiverPage();
    return code;
}

CommandErrorCode StartReceiver(CommandRun& run) {
    if (Receiving(run.Context())) {
        return kStartWhileReceiving;
    }
    // Rows and page are brought up to date with the records before the start, so that changes made
    // by earlier commands are in them.
    LoadReceiverRows(run);
    run.Services().FillScenarioReceiverPage();
    run.Services().StartReceiving();
    std::uint8_t* outcome = run.Outcome().receiver.data();
    CommandErrorCode code = 0;
    int count = 0;
    for (int n = 0; n < kCnxCount; ++n) {
        outcome[n] = 0;
        const ReceiverCnxStatus& s = Status(run.Traffic(), n);
        // A connection has failed when it is neither started nor waiting; a disabled one is passed
        // over. This relies on StartReceiving having settled the flags by the time it returns.
        if (run.Context().LiveContextImage.ReceiverCnx[n].receiverMode != kReceiverDisable &&
            s.started.Load() == 0 && s.waiting.Load() == 0) {
            code = kNotStarted;
            outcome[n] = 1;
            ++count;
        }
    }
    // Disabled connections are not counted, so kNoneStarted needs all kCnxCount connections
    // enabled and failed. With one disabled and the others failed the result is kNotStarted, and
    // with all disabled it is 0.
    return count == kCnxCount ? kNoneStarted : code;
}

// The TCP rows, as the program's thread reads them; the call thread then polls their flags.
std::array<bool, kCnxCount> TcpRows(const ContextImage& live) {
    std::array<bool, kCnxCount> tcp{};
    for (int n = 0; n < kCnxCount; ++n) {
        tcp[static_cast<std::size_t>(n)] = live.ReceiverCnx[n].protocol == kProtocolTcp;
    }
    return tcp;
}

// Looks only at the rows marked in the snapshot, so a started connection of another protocol does
// not hold up the stop. It touches nothing but status flags, which lets the call thread use it.
bool AnyStarted(TrafficState& traffic, const std::array<bool, kCnxCount>& rows) {
    for (int n = 0; n < kCnxCount; ++n) {
        if (rows[static_cast<std::size_t>(n)] && Status(traffic, n).started.Load() != 0) {
            return true;
        }
    }
    return false;
}

} // namespace

// The lambdas capture code and other locals by reference, which holds because OnProgram waits for
// the work to end. If the work did not run, code is still 0, but the run is then lost and
// ExecuteReceiver drops the code.
CommandErrorCode ReceiverCommand(CommandRun& run, const CommandMessage& message) {
    const CommandParams& params = message.params;
    RemoteCommandServices& services = run.Services();
    ContextState& context = run.Context();
    CommandErrorCode code = 0;
    switch (message.code) {
    case kReceiverLoadContext:
        run.OnProgram([&] {
            if (Receiving(context)) {
                code = kReceiverRunning;
                return;
            }
            code = LoadContext(run, TextOf(params.loadContext.path), params.loadContext.newContext, false);
            if (code == 0) {
                services.FillScenarioReceiverPage();
            }
        });
        break;
    case kReceiverRegisterStatistics:
        run.OnProgram([&] { code = SetReceiverStatsParam(run, params.registerStatistics); });
        break;
    case kReceiverSelectColumns:
        run.OnProgram([&] { code = SelectColumns(run, false, params.selectColumns.columns); });
        break;
    case kReceiverSelectInterface:
        run.OnProgram([&] { code = SelectInterface(run, params.selectInterface); });
        break;
    case kReceiverSetCnx:
        run.OnProgram([&] { code = SetCnxCommand(run, params.setCnx); });
        break;
    case kReceiverSpecificParameters:
        run.OnProgram([&] {
            code = SetDelayRS(context.LiveContextImage, params.specific.refreshPeriod,
                              params.specific.averagingPeriod);
        });
        break;
    case kReceiverStart:
        // The start waits for each row's acknowledgement on the program's thread, as Start
        // Receiving does on the page.
        run.OnProgram([&] { code = StartReceiver(run); });
        break;
    case kReceiverEnableExport:
        run.OnProgram([&] {
            ExportParameters& e = context.LiveContextImage.ReceiverExportParameters;
            if (e.enabled != 0) {
                code = kExportAlreadyEnabled;
                return;
            }
            e.enabled = 1;
            ReceiverExportState* exportState = services.ReceiverExport();
            code = exportState != nullptr ? exportState->StartExport() : kCannotCreateReceiverFile;
            if (exportState != nullptr) {
                exportState->SetExportStatus(kExportEnabled);
                // An earlier write failure not yet told is reported now. It is asked for only
                // after a good start, so it cannot replace the start's own error.
                if (code == 0) {
                    code = TellExportWriteFailure(run, exportState->Writer());
                }
            }
        });
        break;
    case kReceiverStop: {
        std::array<bool, kCnxCount> tcp{};
        run.OnProgram([&] {
            if (!Receiving(context)) {
                code = kAlreadyStopped; // the stop runs all the same
            }
            services.StopReceiving();
            services.RefreshScenarioReceiverRows();
            // Taken while still on the program's thread, since the live image must not be read
            // from the call thread that polls below.
            tcp = TcpRows(context.LiveContextImage);
        });
        if (!run.Lost()) {
            // The wait is on the call thread, so the program's thread stays free to finish the
            // connections. It has no time limit and ends early only when the server stops, which
            // makes the command lost.
            run.PollUntil([&traffic = run.Traffic(), &tcp] { return !AnyStarted(traffic, tcp); });
        }
        break;
    }
    case kReceiverDisableExport:
        run.OnProgram([&] {
            ReceiverExportState* exportState = services.ReceiverExport();
            if (exportState == nullptr) {
                code = kExportAlreadyStopped;
                return;
            }
            if (!exportState->ExportRunning()) {
                // A session that Stop Receiving ended still tells its failed write first.
                code = TellExportWriteFailure(run, exportState->Writer());
                // A write failure takes precedence over the plain answer that the export was
                // already stopped.
                code = code != 0 ? code : kExportAlreadyStopped;
                return;
            }
            // Tested after the export's own state: a stopped export gives kExportAlreadyStopped
            // even during reception, and this code is kept for one that is running.
            if (Receiving(context)) {
                code = kDisableWhileReceiving;
                return;
            }
            context.LiveContextImage.ReceiverExportParameters.enabled = 0;
            exportState->StopExport();
            exportState->SetExportStatus(kExportDisabled);
            // Asked after StopExport, so that whatever the writer has recorded up to the end of
            // the export is included.
            code = TellExportWriteFailure(run, exportState->Writer());
        });
        break;
    default:
        break;
    }
    return code;
}

} // namespace ondara::remote

/*
 * Prepares what one sender run works from and reports its failures. MakeSenderRunSettings gathers
 * the values from the configuration image and the main settings into one SenderRunSettings, which
 * the SendContext constructor copies next to the run's buffers and signals. ReportSenderError then
 * uses that context to pass a failure to the trace, the traffic state and the observer.
 */
#include "main_program/engine/send_context.h"

#include "common/trace.h"
#include "main_program/core/settings.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/engine_observer.h"
#include "main_program/engine/traffic_state.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace ondara {

namespace {

// An index below 0 selects the first law and one past the end the last, so the array accesses
// below stay in range.
int ClampLawIndex(std::int32_t index) {
    return std::clamp<std::int32_t>(index, 0, kLawCount - 1);
}

} // namespace

SenderRunSettings MakeSenderRunSettings(const ContextImage& image, int n, const InterfaceBinding& binding,
                                        const MainSettings& settings, std::uint32_t usedUnit) {
    SenderRunSettings run;
    // An n out of range takes the nearest row; binding is passed separately and must belong to
    // that same row.
    const int row = std::clamp(n, 0, kCnxCount - 1);
    // The send loop changes this copy, for example raising a bit rate of 5 to 8, and the image
    // keeps its own value.
    run.record = image.SenderCnx[row];
    run.binding = binding;
    run.interfaceChosen = IsInterfaceChosen(run.record);
    run.unitaryMode = image.unitaryMode != 0;
    run.automaticRunning = image.automaticRunning != 0;
    run.automaticPacketSize = image.automaticPacketSize;
    // Unitary mode uses the connection's own law, otherwise the one set for automatic mode;
    // run.unitaryMode must be set before this.
    const int volumeLaw = run.unitaryMode ? run.record.generator.volumeLaw : image.automaticVolumeLaw;
    run.volumeLaw = image.VolumeLaws[ClampLawIndex(volumeLaw)].parameters;
    for (int i = 0; i < kLawCount; ++i)
        run.delayLaws[static_cast<std::size_t>(i)] = image.InterPacketDelayLaws[i].parameters;
    run.tcpEchoWait = image.tcpEchoWait;
    run.udpEchoWait = image.udpEchoWait;
    run.shaperWindow = image.shaperWindow;
    run.shaperMaxPacket = image.shaperMaxPacket;
    run.usedUnit = usedUnit;
    run.sendBufferSize = image.sendBufferSize;
    run.receiveBufferSize = image.receiveBufferSize;
    run.exportEnabled = image.SenderExportParameters.enabled != 0;
    // std::copy does not check the destination: the image's list must not be longer than
    // kCnxCount.
    std::copy(std::begin(image.SenderExportParameters.connections),
              std::end(image.SenderExportParameters.connections), run.exportConnections.begin());
    run.sendTimeoutMs = settings.sendTimeoutMs;
    run.tcpConnectRetryCounter = settings.tcpConnectRetryCounter;
    run.tcpNoDelay = settings.tcpNoDelay;
    return run;
}

// Settings are copied, but the observer, the traffic state and the rights are kept as references
// and must outlive the context.
SendContext::SendContext(int n, const SenderRunSettings& runSettings, EngineObserver& engineObserver,
                         RunSignals runStop, TrafficState& trafficState,
                         platform::NetworkRights& networkRights)
    : cnx(n), settings(runSettings), observer(engineObserver), runSignals(runStop), traffic(trafficState),
      rights(networkRights), sendBuffer(MakeIoBuffer(kBatchArenaSize, kSendPageOffset)),
      receiveBuffer(MakeIoBuffer(kReceiveBufferSize)), checker(n), abort(runStop.stop) {
    // These sizes must match the ones given to MakeIoBuffer above.
    std::memset(sendBuffer.get(), 0, kBatchArenaSize);
    std::memset(receiveBuffer.get(), 0, kReceiveBufferSize);
}

SendContext::~SendContext() = default;

void ReportSenderError(SendContext& ctx, const std::string& message) {
    // Passed as an argument, so a percent sign in the message is not read as a format.
    Trace(kTraceGeneral, "%s", message.c_str());
    // Kept with the run it belongs to now: the page writes its row when it gets to it.
    MarkRunFailed(ctx.traffic, RowPart::Sender, ctx.cnx, message, WallClockNow);
    ctx.observer.SenderErrorRow(ctx.cnx, message);
}

std::string FileNameOf(const std::string& text) {
    // "/data/in.bin" gives "in.bin", a name without a slash comes back unchanged, and a path
    // ending in a slash gives an empty string.
    const std::size_t slash = text.find_last_of('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

} // namespace ondara

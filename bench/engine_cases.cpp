/*
 * Runs one named case against the engine's receiver and sender on loopback and takes the results
 * from the counters in a shared TrafficState. RunEngineCase turns the name into a CaseShape, fills
 * the context from it and starts the receiver before anything sends. It then goes one of three
 * ways: udp64cap probes with the bench's own sender, echo waits while an outside client sends, and
 * the other cases start an engine sender and measure over a timed window. Once the receiver has
 * been asked to start, each return stops it and joins its threads first.
 */
#include "bench/engine_cases.h"

#include "bench/receive_capacity.h"

#include "common/text_field.h"
#include "main_program/core/cnx_rows.h"
#include "main_program/core/context_state.h"
#include "main_program/core/default_context.h"
#include "main_program/core/settings.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/engine_observer.h"
#include "main_program/engine/receiver_control.h"
#include "main_program/engine/send_context.h"
#include "main_program/engine/sender_control.h"
#include "main_program/engine/traffic_state.h"
#include "platform/clock.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace ondara::bench {

namespace {

// The bench has no pages: what a row check would show goes nowhere.
class NoPages final : public CnxPageServices {
public:
    void SenderRowChecked(int, bool) override {}
    void ReceiverRowChecked(int, bool) override {}
    void RefreshSenderStatisticsRow(int) override {}
};

// Time for the traffic to get going before the first counter reading of the window.
constexpr double kWarmUpSeconds = 0.3;
constexpr std::int32_t kTcpBufferSize = 64 * 1024;

// What sets one case apart from another. delayMs and packetRate are separate ways to slow the
// sender; a case uses one at most, and with both 0 no pace is set.
struct CaseShape {
    std::int32_t protocol;
    std::int32_t size;
    std::int32_t delayMs;
    std::int32_t packetRate; // 0: no packets/s target
    int receiverMode;
};

// An unknown name leaves shape as it was and gives false. udp64 and udp64cap have the same shape
// and part only in RunEngineCase, which tests the name again. The echo size of 0 is never sent, as
// that case starts no engine sender.
bool ShapeOf(const std::string& name, CaseShape& shape) {
    if (name == "udp64")
        shape = {kProtocolUdp, 64, 0, 0, kReceiverAbsorber};
    else if (name == "udp1472")
        shape = {kProtocolUdp, 1472, 0, 0, kReceiverAbsorber};
    else if (name == "tcp1460")
        shape = {kProtocolTcp, 1460, 0, 0, kReceiverAbsorber};
    else if (name == "tcp65535")
        shape = {kProtocolTcp, 65535, 0, 0, kReceiverAbsorber};
    else if (name == "pace1ms")
        shape = {kProtocolUdp, 512, 1, 0, kReceiverAbsorber};
    else if (name == "rate10k")
        shape = {kProtocolUdp, 512, 0, 10000, kReceiverAbsorber};
    else if (name == "echo")
        shape = {kProtocolUdp, 0, 0, 0, kReceiverEchoer};
    else if (name == "udp64cap")
        shape = {kProtocolUdp, 64, 0, 0, kReceiverAbsorber};
    else
        return false;
    return true;
}

// The receiver is described twice, in the context image and in the row, and the two must agree on
// address, protocol and mode. The row has its own protocol constants, so the value is mapped and
// not copied.
void SetReceiverRow(ContextState& context, int port, const CaseShape& shape) {
    CnxParameters& r = context.LiveContextImage.ReceiverCnx[0];
    CopyText(r.address, "ANY_ADDRESS");
    CopyText(r.interfaceText, "Undefined");
    CopyText(r.destinationFile, "");
    r.protocol = shape.protocol;
    r.port = port;
    r.receiverMode = shape.receiverMode;
    r.ipVersion = kIpVersion4;
    r.ipv6Destination = 0;
    context.rows.UpdateReceiver(0, [&](ReceiverRow& row) {
        row.addressText = "ANY_ADDRESS";
        row.protocolSelection = shape.protocol == kProtocolTcp ? kRowTcp : kRowUdp;
        row.modeSelection = shape.receiverMode;
        row.unresolvedFlag = false;
        row.binding = {};
    });
}

// Fills connection 0 of the image only; MakeSenderRunSettings is given that image afterwards, so a
// value set later would not be in the run's settings.
void SetSenderRow(ContextImage& image, int port, const CaseShape& shape) {
    CnxParameters& s = image.SenderCnx[0];
    CopyText(s.address, "127.0.0.1");
    CopyText(s.interfaceText, "Undefined");
    s.port = port;
    s.protocol = shape.protocol;
    s.ipVersion = kIpVersion4;
    TrafficGeneratorParameters& g = s.generator;
    g.generatorType = 1; // packets filled with one byte
    g.packetCount = 0;   // until stopped
    g.contentMode = 0;
    g.contentFixed = 'A';
    g.sizeMode = 0;
    g.sizeFixed = shape.size;
    g.delayMode = 0;
    g.delayFixed = shape.delayMs;
    g.rttHeader = 0;
    g.useBitRate = 0;
    // The flag follows the rate: rate10k gives 1 with 10000, udp64 gives 0 with 0.
    g.usePacketRate = shape.packetRate != 0 ? 1 : 0;
    g.packetRate = shape.packetRate;
    g.dscp = 0;
}

double SecondsSince(std::uint64_t startNs) {
    return static_cast<double>(platform::MonotonicNs() - startNs) / 1e9;
}

void Sleep(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Waits until the receiver's packet count stops moving (the socket is drained).
void WaitReceiverSettled(const TrafficState& traffic) {
    // No real count equals this start value, so even an idle receiver is read twice, 20 ms apart.
    // The loop gives up after 50 rounds, about 1 s, if packets keep coming.
    std::uint64_t last = ~0ull;
    for (int i = 0; i < 50; ++i) {
        const std::uint64_t now = traffic.ReceiverStatus[0].packetsReceived.Load();
        if (now == last)
            return;
        last = now;
        Sleep(0.02);
    }
}

// The receiver row alone, at the context's default buffers, fed by the bench's own sender.
void MeasureReceiveCapacity(const EngineCaseOptions& options, const CaseShape& shape,
                            const TrafficState& traffic, Metrics& metrics) {
    // A third of the case's time, kept within 0.1 to 1 s: 3 s gives probes of 1 s, 0.15 s gives
    // 0.1 s.
    const double probeSeconds = std::clamp(options.seconds / 3.0, 0.1, 1.0);
    const int maxProbes = options.seconds < 0.5 ? 1 : 20;
    // The receiver's counter runs on across probes, so each probe takes the difference from its
    // own starting value.
    const Probe probe = [&](double pps) {
        const std::uint64_t before = traffic.ReceiverStatus[0].packetsReceived.Load();
        const double sent = static_cast<double>(SendAtRate(options.port, pps, probeSeconds, shape.size));
        // Packets still queued in the socket would otherwise count as lost.
        WaitReceiverSettled(traffic);
        const double received =
            static_cast<double>(traffic.ReceiverStatus[0].packetsReceived.Load() - before);
        ProbeOutcome outcome;
        outcome.ran = sent > 0;
        outcome.sentPps = sent / probeSeconds;
        // 1000 sent and 990 received give 1 %. A probe that sent nothing is marked as not run, and
        // the test avoids dividing by zero.
        outcome.lossPct = sent > 0 ? 100.0 * (sent - received) / sent : 0.0;
        return outcome;
    };
    // Held until the function returns, so the whole search runs on the sender's CPU.
    const PinnedThread pinned(options.cores.sender);
    const CapacityResult result = SearchCapacity(probe, maxProbes);
    metrics["capacity_pps"] = result.capacityPps;
    metrics["loss_pct"] = result.lossPct;
    metrics["sender_limited"] = result.senderLimited ? 1.0 : 0.0;
}

} // namespace

bool RunEngineCase(const EngineCaseOptions& options, Metrics& metrics) {
    CaseShape shape{};
    if (!ShapeOf(options.name, shape))
        return false;
    const auto traffic = TrafficState::Make();
    ClearAllCnxStatus(*traffic);
    auto context = std::make_unique<ContextState>();
    context->rows.receiverPageExists = true;
    ContextImage* image = &context->LiveContextImage;
    FillDefaultContext(*image, 0);
    image->unitaryMode = 1;
    image->fileTransferPort = 1;
    image->udpEchoWait = 50;
    image->tcpEchoWait = 50;
    if (shape.protocol == kProtocolTcp) {
        // 64 KiB socket buffers, as iperf3 -w 64K sets them. The context's default of 65,535 B
        // leaves the connection without window scaling: a window of at most 65,535 B and segments
        // of half that, where 65,536 B gives iperf3 a scaled window of twice as much.
        image->sendBufferSize = kTcpBufferSize;
        image->receiveBufferSize = kTcpBufferSize;
    }
    // Blanks the address of each receiver in both places. SetReceiverRow must come after this
    // loop, which would otherwise wipe the address it gives row 0.
    for (int n = 0; n < kCnxCount; ++n) {
        CopyText(image->ReceiverCnx[n].address, "");
        context->rows.UpdateReceiver(n, [](ReceiverRow& row) { row.addressText.clear(); });
    }
    MainSettings settings;
    // The largest packets are read as they were written, as iperf3 -l does on its server side.
    if (shape.protocol == kProtocolTcp &&
        shape.size > static_cast<std::int32_t>(settings.tcpReceiverPacketSize))
        settings.tcpReceiverPacketSize = static_cast<std::uint32_t>(shape.size);
    SetReceiverRow(*context, options.port, shape);
    EngineObserver observer;
    // The bench runs on ports of its own above 1023: the process's own rights serve.
    platform::OwnNetworkRights rights;
    ReceiverControl receiver{*traffic, observer, rights};
    NoPages pages;
    bool started = false;
    {
        // The receiver's threads start on its CPU and keep it; so do the sender's below.
        const PinnedThread pinned(options.cores.receiver);
        started = receiver.Start(*context, pages, settings);
    }
    // A true result from Start is not enough: a problem noted in the receiver's status also counts
    // as a refusal. Stop and JoinThreads run here too, since some threads may have started.
    if (!started || traffic->ReceiverStatus[0].problem.Load() != kProblemNone) {
        receiver.Stop(context->rows);
        receiver.JoinThreads();
        return false;
    }
    if (options.name == "udp64cap") {
        MeasureReceiveCapacity(options, shape, *traffic, metrics);
        receiver.Stop(context->rows);
        receiver.JoinThreads();
        return true;
    }
    if (options.name == "echo") {
        // The client of the parent process drives the Echoer.
        Sleep(options.seconds);
        receiver.Stop(context->rows);
        receiver.JoinThreads();
        // Read after the join, when the receiver's threads can no longer add to it.
        metrics["echoed"] = static_cast<double>(traffic->ReceiverStatus[0].packetsSent.Load());
        return true;
    }

    SetSenderRow(*image, options.port, shape);
    // Takes connection 0 from the image, so the sender row has to be filled first.
    const SenderRunSettings run = MakeSenderRunSettings(*image, 0, InterfaceBinding{}, settings, 0);
    SenderControl control{*traffic, observer, rights};
    {
        const PinnedThread pinned(options.cores.sender);
        started = control.Start(0, run) == kStartResultOk;
    }
    if (!started) {
        receiver.Stop(context->rows);
        receiver.JoinThreads();
        return false;
    }
    Sleep(kWarmUpSeconds);
    const std::uint64_t startNs = platform::MonotonicNs();
    const std::uint64_t rxPackets0 = traffic->ReceiverStatus[0].packetsReceived.Load();
    const std::uint64_t rxBytes0 = traffic->ReceiverStatus[0].bytesReceived.Load();
    Sleep(options.seconds);
    const std::uint64_t rxPackets1 = traffic->ReceiverStatus[0].packetsReceived.Load();
    const std::uint64_t rxBytes1 = traffic->ReceiverStatus[0].bytesReceived.Load();
    // The measured time is used in place of options.seconds because a sleep can overrun, and the
    // counters go on meanwhile.
    const double window = SecondsSince(startNs);
    // The order matters for the loss: the sender stops, its end is awaited, the receiver drains
    // its socket, and only then are the totals read. Read earlier, packets on their way would look
    // lost.
    control.Stop(0);
    control.WaitEnded(0, std::chrono::seconds(10));
    WaitReceiverSettled(*traffic);
    const double sentPackets = static_cast<double>(traffic->SenderStatus[0].packetsSent.Load());
    const double receivedPackets = static_cast<double>(traffic->ReceiverStatus[0].packetsReceived.Load());
    metrics["bytes_sent"] = static_cast<double>(traffic->SenderStatus[0].bytesSent.Load());
    metrics["pps"] = static_cast<double>(rxPackets1 - rxPackets0) / window;
    // Bytes to gigabits: 125,000,000 bytes in 1 s give 1 Gb/s.
    metrics["gbps"] = static_cast<double>(rxBytes1 - rxBytes0) * 8.0 / window / 1e9;
    // Loss compares the totals of the whole run, warm-up included, while pps and gbps cover the
    // window alone. TCP cases get no loss_pct entry, nor does a UDP run that sent nothing.
    if (shape.protocol == kProtocolUdp && sentPackets > 0)
        metrics["loss_pct"] = 100.0 * (sentPackets - receivedPackets) / sentPackets;
    control.Shutdown();
    receiver.Stop(context->rows);
    receiver.JoinThreads();
    return true;
}

} // namespace ondara::bench

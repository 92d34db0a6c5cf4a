#include "bench/peer_cases.h"

#include "bench/child_process.h"
#include "bench/echo_client.h"
#include "bench/receive_capacity.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace ondara::bench {

namespace {

constexpr int kPacingPacketSize = 512;
constexpr int kCapacityPacketSize = 64;

void Pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The memory figure adds two separate peaks, which need not have occurred at the same moment.
void AddProcessUse(const ChildProcess& a, const ChildProcess& b, Metrics& metrics) {
    metrics["cpu_s"] = a.CpuSeconds() + b.CpuSeconds();
    metrics["rss_mb"] = a.PeakRssMb() + b.PeakRssMb();
}

// Rounds to the nearest second but gives at least 1: 2.5 becomes "3" and 0.2 becomes "1".
std::string WholeSeconds(double seconds) {
    return std::to_string(std::max(1L, std::lround(seconds)));
}

bool RunIperf(const std::string& caseName, int port, double seconds, const CorePair& cores,
              Metrics& metrics) {
    const std::string p = std::to_string(port);
    std::vector<std::string> client = {"iperf3", "-c", "127.0.0.1",           "-p",
                                       p,        "-t", WholeSeconds(seconds), "-J"};
    bool udp = true;
    if (caseName == "udp64" || caseName == "udp1472") {
        // A bit rate of 0 lifts iperf3's UDP limit, so these cases send as fast as they can.
        client.insert(client.end(), {"-u", "-b", "0", "-l", caseName == "udp64" ? "64" : "1472"});
    } else if (caseName == "tcp1460" || caseName == "tcp65535") {
        udp = false;
        client.insert(client.end(), {"-l", caseName == "tcp1460" ? "1460" : "65535", "-w", "64K"});
    } else if (caseName == "pace1ms" || caseName == "rate10k") {
        const int rate = caseName == "pace1ms" ? 1000 : 10000;
        // The rate is given in payload bits per second: 1000 packets of 512 bytes make 4,096,000.
        client.insert(client.end(), {"-u", "-l", std::to_string(kPacingPacketSize), "-b",
                                     std::to_string(rate * kPacingPacketSize * 8)});
    } else {
        return false;
    }
    // With -1 the server exits after one test; Terminate below covers a client that never reached
    // it.
    ChildProcess server({"iperf3", "-s", "-1", "-p", p}, false, cores.receiver);
    // The client fails if nothing listens yet, and the server's output is not read to learn when
    // it does.
    Pause(300);
    ChildProcess run(client, true, cores.sender);
    const bool ok = run.Wait();
    server.Terminate();
    AddProcessUse(run, server, metrics);
    const QJsonObject end =
        QJsonDocument::fromJson(QByteArray::fromStdString(run.Output())).object().value("end").toObject();
    // Output that is not valid JSON parses to an empty object, so it ends here too, with the
    // process figures already stored.
    if (!ok || end.isEmpty())
        return false;
    if (udp) {
        const QJsonObject sum = end.value("sum").toObject();
        const double secondsRun = sum.value("seconds").toDouble();
        const double packets = sum.value("packets").toDouble();
        const double lost = sum.value("lost_packets").toDouble();
        metrics["bytes_sent"] = sum.value("bytes").toDouble();
        // Counts delivered packets: 10,000 sent with 500 lost over 2 s give 4750 per second and a
        // loss of 5 %.
        if (secondsRun > 0)
            metrics["pps"] = (packets - lost) / secondsRun;
        if (packets > 0)
            metrics["loss_pct"] = 100.0 * lost / packets;
    } else {
        metrics["bytes_sent"] = end.value("sum_sent").toObject().value("bytes").toDouble();
        // Throughput is taken from the receiving side, while bytes_sent is the sender's count.
        metrics["gbps"] = end.value("sum_received").toObject().value("bits_per_second").toDouble() / 1e9;
    }
    return true;
}

// iperf3's receiver fed by iperf3's client at each rate of the search, 1 s a probe.
bool RunIperfCapacity(int port, const CorePair& cores, Metrics& metrics) {
    // Summed over all probes, so it is the cost of the whole search and not of the rate found.
    double cpu = 0.0;
    const Probe probe = [&](double pps) {
        ProbeOutcome outcome;
        const std::string p = std::to_string(port);
        ChildProcess server({"iperf3", "-s", "-1", "-p", p}, false, cores.receiver);
        Pause(300);
        ChildProcess run({"iperf3", "-c", "127.0.0.1", "-p", p, "-t", "1", "-J", "-u", "-l",
                          std::to_string(kCapacityPacketSize), "-b",
                          std::to_string(std::llround(pps * kCapacityPacketSize * 8))},
                         true, cores.sender);
        const bool ok = run.Wait();
        server.Terminate();
        cpu += run.CpuSeconds() + server.CpuSeconds();
        const QJsonObject sum = QJsonDocument::fromJson(QByteArray::fromStdString(run.Output()))
                                    .object()
                                    .value("end")
                                    .toObject()
                                    .value("sum")
                                    .toObject();
        const double secondsRun = sum.value("seconds").toDouble();
        const double packets = sum.value("packets").toDouble();
        // A failed probe goes back as it was constructed, without ran being set; this also keeps
        // the divisions below from a zero divisor.
        if (!ok || secondsRun <= 0 || packets <= 0)
            return outcome;
        outcome.ran = true;
        // The rate the client achieved, which can be lower than the pps asked for.
        outcome.sentPps = packets / secondsRun;
        outcome.lossPct = 100.0 * sum.value("lost_packets").toDouble() / packets;
        return outcome;
    };
    const CapacityResult result = SearchCapacity(probe, 20);
    metrics["capacity_pps"] = result.capacityPps;
    metrics["loss_pct"] = result.lossPct;
    metrics["sender_limited"] = result.senderLimited ? 1.0 : 0.0;
    metrics["cpu_s"] = cpu;
    return result.capacityPps > 0;
}

bool RunItg(const std::string& caseName, int port, int signalPort, double seconds, const CorePair& cores,
            Metrics& metrics) {
    // The two paced cases are supported; 0 marks any other and returns before a process is
    // started.
    const int rate = caseName == "pace1ms" ? 1000 : caseName == "rate10k" ? 10000 : 0;
    if (rate == 0)
        return false;
    const std::string s = std::to_string(signalPort);
    ChildProcess server({"ITGRecv", "-Sp", s}, false, cores.receiver);
    Pause(300);
    // The signal port carries the control connection and port the measured datagrams. The duration
    // is in milliseconds, so 2.5 s is passed as 2500 without rounding to whole seconds.
    ChildProcess run({"ITGSend", "-T", "UDP", "-a", "127.0.0.1", "-Sdp", s, "-rp", std::to_string(port), "-c",
                      std::to_string(kPacingPacketSize), "-C", std::to_string(rate), "-t",
                      std::to_string(std::lround(seconds * 1000))},
                     false, cores.sender);
    const bool ok = run.Wait();
    server.Terminate();
    AddProcessUse(run, server, metrics);
    // Nominal and not measured: 10 s at 1000 packets per second count as 5,120,000 bytes, even if
    // fewer were sent.
    metrics["bytes_sent"] = seconds * rate * kPacingPacketSize;
    return ok;
}

bool RunSockperf(int port, double seconds, const CorePair& cores, Metrics& metrics) {
    const std::string p = std::to_string(port);
    ChildProcess server({"sockperf", "server", "-i", "127.0.0.1", "-p", p}, false, cores.receiver);
    Pause(300);
    // The bench's own client, as for the Echoer.
    long echoes = 0;
    {
        const PinnedThread pinned(cores.sender);
        echoes = RunEchoClient(port, seconds, kEchoMessageSize, kEchoMessagesPerSecond);
    }
    server.Terminate();
    // Only the server's side compares with the Echoer.
    metrics["rss_mb"] = server.PeakRssMb();
    // A server that answered nothing makes the run fail; the count itself is not stored.
    return echoes > 0;
}

} // namespace

bool PeerAvailable(const std::string& tool) {
    if (tool == "iperf3")
        return HaveProgram("iperf3");
    // Sender and receiver are separate programs here, and a run needs both.
    if (tool == "itg")
        return HaveProgram("ITGSend") && HaveProgram("ITGRecv");
    if (tool == "sockperf")
        return HaveProgram("sockperf");
    return false;
}

bool RunPeerCase(const std::string& caseName, const std::string& tool, int port, int signalPort,
                 double seconds, const CorePair& cores, Metrics& metrics) {
    // Must come before the general iperf3 branch, as RunIperf does not know this case and would
    // return false.
    if (tool == "iperf3" && caseName == "udp64cap")
        return RunIperfCapacity(port, cores, metrics);
    if (tool == "iperf3")
        return RunIperf(caseName, port, seconds, cores, metrics);
    if (tool == "itg")
        return RunItg(caseName, port, signalPort, seconds, cores, metrics);
    if (tool == "sockperf")
        return RunSockperf(port, seconds, cores, metrics);
    return false;
}

} // namespace ondara::bench

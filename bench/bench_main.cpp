// ondara_bench: the engine against iperf3, D-ITG and sockperf on loopback, several rounds, one
// table of medians. The pacing cases run the tools of a round at the same time, the others in
// turn; a tool's sender and receiver run on the same two CPUs in every round. Benchmarks never
// fail the command; --smoke only proves that the engine's cases still run.

#include "bench/background_load.h"
#include "bench/bench_case.h"
#include "bench/child_process.h"
#include "bench/echo_client.h"
#include "bench/engine_cases.h"
#include "bench/host_wakeups.h"
#include "bench/lo_capture.h"
#include "bench/machine.h"
#include "bench/peer_cases.h"
#include "bench/result_table.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ondara::bench {

namespace {

struct Options {
    int rounds = 0; // 0: each case's own
    double seconds = 3.0;
    std::string json; // no file unless asked for
    std::vector<std::string> cases;
    bool smoke = false;
    bool peers = true;
    bool pin = true;        // each tool's sender and receiver on CPUs of their own
    std::vector<int> cpus;  // --cpus: the pairs' CPUs in order; empty: CasePair's
    std::string engineCase; // child mode
    int port = 0;
    double captureRate = 0.0; // --capture: only measure what another program sends to --port
    std::string dump;         // --capture: the arrival times (ns), one a line
    int loadWorkers = 0;      // load mode: lead the background load's workers
    CorePair cores;           // child mode: the sender's and the receiver's CPUs
};

std::string ProgramBenchPath() {
    const std::string self = SelfPath("ondara_bench");
    return self.substr(0, self.rfind('/') + 1) + "ondara_bench_gui";
}

Metrics ParseMetrics(const std::string& text) {
    Metrics metrics;
    std::istringstream in(text);
    std::string key;
    double value = 0;
    while (in >> key >> value)
        metrics[key] = value;
    return metrics;
}

bool NeedsCapture(const std::string& name) {
    return name == "pace1ms" || name == "rate10k" || name == "echo";
}

// The pacing cases run every tool at the same time, each at its rate on its own port, so that a
// stall of the host lands on all of them alike and their figures compare.
bool RunsSimultaneously(const CaseSpec& spec) {
    return spec.packetRate > 0.0;
}

void AddCaptureMetrics(const CaseSpec& spec, const std::vector<CapturedDatagram>& seen, Metrics& metrics) {
    const std::string name = RunnableCase(spec);
    if (name == "echo")
        AnalyseTurnaround(seen, metrics);
    else
        AnalysePacing(seen, spec.packetRate, name == "rate10k", metrics);
}

void AddCpuPerGb(Metrics& metrics, double cpuSeconds) {
    const auto bytes = metrics.find("bytes_sent");
    if (bytes != metrics.end() && bytes->second > 0)
        metrics["cpu_s_per_gb"] = cpuSeconds / (bytes->second / 1e9);
}

// One tool's run in a round, on ports of its own and its CPUs.
struct ToolRun {
    std::string tool;
    int port = 0;
    int signalPort = 0;
    CorePair cores;
    Metrics metrics;
    bool ok = false;
};

bool RunOndara(const CaseSpec& spec, const Options& options, int port, const CorePair& cores,
               Metrics& metrics) {
    const std::string name = RunnableCase(spec);
    const bool echo = name == "echo";
    // The Echoer outlives the client's run.
    const double childSeconds = echo ? options.seconds + 0.6 : options.seconds;
    ChildProcess child({SelfPath("ondara_bench"), "--engine-case", name, "--port", std::to_string(port),
                        "--seconds", std::to_string(childSeconds), "--cores",
                        std::to_string(cores.sender) + "," + std::to_string(cores.receiver)},
                       true);
    if (echo) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const PinnedThread pinned(cores.sender);
        RunEchoClient(port, options.seconds, kEchoMessageSize, kEchoMessagesPerSecond);
    }
    const bool ok = child.Wait();
    metrics = ParseMetrics(child.Output());
    metrics["rss_mb"] = child.PeakRssMb();
    AddCpuPerGb(metrics, child.CpuSeconds());
    return ok;
}

void RunTool(const CaseSpec& spec, const Options& options, ToolRun& run) {
    if (run.tool == kOndara) {
        run.ok = RunOndara(spec, options, run.port, run.cores, run.metrics);
        return;
    }
    run.ok = RunPeerCase(RunnableCase(spec), run.tool, run.port, run.signalPort, options.seconds, run.cores,
                         run.metrics);
    const auto cpu = run.metrics.find("cpu_s");
    if (cpu != run.metrics.end())
        AddCpuPerGb(run.metrics, cpu->second);
}

// Ports free now and not given to another tool of the round.
int DistinctFreePort(std::vector<int>& taken) {
    for (;;) {
        const int port = FreePort();
        if (port == 0 || std::find(taken.begin(), taken.end(), port) == taken.end()) {
            taken.push_back(port);
            return port;
        }
    }
}

// The engine 0, its peers from 1 in the case's order, whatever order a round runs them in.
int ToolIndex(const CaseSpec& spec, const std::string& tool) {
    const auto peer = std::find(spec.peers.begin(), spec.peers.end(), tool);
    return tool == kOndara || peer == spec.peers.end() ? 0 : 1 + static_cast<int>(peer - spec.peers.begin());
}

// The index-th pair of the CPUs given with --cpus, wrapping round.
CorePair ListedPair(const std::vector<int>& cpus, int index) {
    const auto at = [&](int k) { return cpus[static_cast<std::size_t>(k) % cpus.size()]; };
    return {at(index * 2), at(index * 2 + 1)};
}

// A CPU the bench may use that no tool of the round is pinned to, nor the first (the bench's own);
// -1 when every one is taken.
int SpareCpu(const std::vector<ToolRun>& runs) {
    const std::vector<int> cpus = AllowedCpus();
    for (auto cpu = cpus.rbegin(); cpus.size() > 1 && cpu != cpus.rend() - 1; ++cpu) {
        const bool taken = std::any_of(runs.begin(), runs.end(), [cpu](const ToolRun& run) {
            return run.cores.sender == *cpu || run.cores.receiver == *cpu;
        });
        if (!taken)
            return *cpu;
    }
    return -1;
}

// The round's tools, in turn or at the same time, measured by one capture on lo. Pinned tools
// that run at the same time have a plain sleeper beside them on a spare CPU, whose figures go to
// host.
void RunRound(const CaseSpec& spec, const Options& options, std::vector<ToolRun>& runs, Metrics& host) {
    std::vector<int> taken;
    std::vector<int> watched;
    // Tools that run in turn all use the same two CPUs; tools that run at the same time each have
    // two of their own. Either way a tool has the same CPUs in every round.
    for (ToolRun& run : runs) {
        run.port = DistinctFreePort(taken);
        run.signalPort = DistinctFreePort(taken);
        // Under the background load a pinned tool could not leave a CPU the load holds: the
        // scheduler's placement of the load, not the tool, would decide its round.
        if (options.pin && !spec.underLoad) {
            const int index = RunsSimultaneously(spec) ? ToolIndex(spec, run.tool) : 0;
            run.cores = options.cpus.empty() ? CasePair(index) : ListedPair(options.cpus, index);
        }
        watched.push_back(run.port);
    }
    std::unique_ptr<LoCapture> capture;
    if (NeedsCapture(RunnableCase(spec)))
        capture = std::make_unique<LoCapture>(watched);
    std::unique_ptr<HostWakeups> sleeper;
    const int spare = options.pin && !spec.underLoad && RunsSimultaneously(spec) ? SpareCpu(runs) : -1;
    if (spare >= 0)
        sleeper = std::make_unique<HostWakeups>(spare);
    if (RunsSimultaneously(spec)) {
        std::vector<std::thread> threads;
        for (ToolRun& run : runs)
            threads.emplace_back([&spec, &options, &run] { RunTool(spec, options, run); });
        for (std::thread& t : threads)
            t.join();
    } else {
        for (ToolRun& run : runs)
            RunTool(spec, options, run);
    }
    if (sleeper)
        sleeper->Finish(host);
    if (capture == nullptr || !capture->Available())
        return;
    const std::vector<CapturedDatagram> seen = capture->Finish();
    for (ToolRun& run : runs) {
        run.metrics["capture_drops"] = capture->Drops();
        AddCaptureMetrics(spec, OfPort(seen, run.port), run.metrics);
    }
}

// A whole program's case, measured by ondara_bench_gui beside this program (when built).
bool RunProgramCase(const CaseSpec& spec, Metrics& metrics) {
    ChildProcess child({ProgramBenchPath(), "--case", spec.name}, true);
    const bool ok = child.Wait();
    metrics = ParseMetrics(child.Output());
    return ok;
}

std::string Summary(const Metrics& metrics, const CaseSpec& spec) {
    std::string text;
    for (const std::string& m : spec.metrics) {
        const auto it = metrics.find(m);
        if (it == metrics.end())
            continue;
        char part[64];
        std::snprintf(part, sizeof part, " %s=%.4g", m.c_str(), it->second);
        text += part;
    }
    return text;
}

int RunAll(const Options& options) {
    std::vector<const CaseSpec*> cases;
    const bool programs = ::access(ProgramBenchPath().c_str(), X_OK) == 0;
    for (const CaseSpec& spec : AllCases()) {
        const bool asked = options.cases.empty() ? !(spec.program && options.smoke)
                                                 : std::find(options.cases.begin(), options.cases.end(),
                                                             spec.name) != options.cases.end();
        if (asked && spec.program && !programs) {
            std::fprintf(stderr, "note: %s needs ondara_bench_gui (a build with the GUI)\n",
                         spec.name.c_str());
            continue;
        }
        if (asked)
            cases.push_back(&spec);
    }
    if (::geteuid() != 0)
        std::fprintf(stderr, "note: pacing and turnaround need CAP_NET_RAW for the capture on lo\n");
    ResultTable table;
    bool allRan = true;
    // --rounds gives every case the same number; without it each case has its own.
    const int runRounds = options.rounds > 0 ? options.rounds : kDefaultRounds;
    const auto roundsOf = [&options](const CaseSpec& spec) {
        return options.rounds > 0 ? options.rounds : spec.rounds;
    };
    int rounds = 0;
    for (const CaseSpec* spec : cases)
        rounds = std::max(rounds, roundsOf(*spec));
    for (int round = 0; round < rounds; ++round) {
        for (const CaseSpec* spec : cases) {
            if (round >= roundsOf(*spec))
                continue;
            // Who goes first alternates from round to round.
            std::vector<std::string> order;
            if (options.peers && !spec->program)
                for (const std::string& peer : spec->peers)
                    if (PeerAvailable(peer))
                        order.push_back(peer);
            if (round % 2 == 0)
                order.insert(order.begin(), kOndara);
            else
                order.push_back(kOndara);
            // Every tool of the round runs under the same load, started and ended here.
            std::unique_ptr<BackgroundLoad> load;
            if (spec->underLoad)
                load = std::make_unique<BackgroundLoad>();
            std::vector<ToolRun> runs;
            for (const std::string& tool : order)
                runs.push_back({tool});
            Metrics host;
            if (spec->program)
                runs.front().ok = RunProgramCase(*spec, runs.front().metrics);
            else
                RunRound(*spec, options, runs, host);
            for (ToolRun& run : runs) {
                if (load)
                    run.metrics["load_avg"] = LoadAverage();
                std::fprintf(stderr, "round %d %-15s %-8s %s%s\n", round + 1, spec->name.c_str(),
                             run.tool.c_str(), run.ok ? "ok  " : "FAIL", Summary(run.metrics, *spec).c_str());
                if (!run.ok && run.tool == kOndara)
                    allRan = false;
                if (run.ok)
                    table.Add(spec->name, run.tool, round, run.metrics);
            }
            if (!host.empty()) {
                std::fprintf(stderr, "round %d %-15s %-8s host_late_p99_us=%.4g host_stall_pct=%.4g\n",
                             round + 1, spec->name.c_str(), kHost, host["host_late_p99_us"],
                             host["host_stall_pct"]);
                table.Add(spec->name, kHost, round, host);
            }
        }
    }
    std::string roundsText = std::to_string(runRounds) + " round(s)";
    if (options.rounds == 0) {
        std::string more;
        for (const CaseSpec* spec : cases)
            if (spec->rounds != kDefaultRounds)
                more += (more.empty() ? "" : ", ") + spec->name + " " + std::to_string(spec->rounds);
        if (!more.empty())
            roundsText += " (" + more + ")";
    }
    const Machine machine = ThisMachine();
    std::printf("\nOndara V2 engine vs peers on loopback (%.1f s each), and the whole programs: medians of "
                "%s\non %s\n\n",
                options.seconds, roundsText.c_str(), Describe(machine).c_str());
    std::fputs(table.Format().c_str(), stdout);
    if (!options.json.empty()) {
        if (table.WriteJson(options.json, runRounds, options.seconds, machine))
            std::printf("\nJSON: %s\n", options.json.c_str());
        else
            std::fprintf(stderr, "cannot write %s\n", options.json.c_str());
    }
    // Only the smoke run has a verdict: every engine case must have run.
    return options.smoke && !allRan ? 1 : 0;
}

int RunChild(const Options& options) {
    Metrics metrics;
    if (!RunEngineCase({options.engineCase, options.port, options.seconds, options.cores}, metrics))
        return 1;
    for (const auto& [key, value] : metrics)
        std::printf("%s %.17g\n", key.c_str(), value);
    return 0;
}

// Measures the pacing of whatever sends to the port for the given time.
int RunCapture(const Options& options) {
    LoCapture capture({options.port});
    if (!capture.Available())
        return 1;
    std::this_thread::sleep_for(std::chrono::duration<double>(options.seconds));
    Metrics metrics;
    const std::vector<CapturedDatagram> seen = capture.Finish();
    metrics["capture_drops"] = capture.Drops();
    if (!options.dump.empty()) {
        if (FILE* out = std::fopen(options.dump.c_str(), "w")) {
            for (const CapturedDatagram& d : seen)
                if (d.towardsPort)
                    std::fprintf(out, "%lld\n", static_cast<long long>(d.timeNs));
            std::fclose(out);
        }
    }
    AnalysePacing(seen, options.captureRate, true, metrics);
    for (const auto& [key, value] : metrics)
        std::printf("%s %.6g\n", key.c_str(), value);
    return 0;
}

void Usage() {
    std::fputs(
        "usage: ondara_bench [--rounds N] [--seconds S] [--json FILE] [--cases a,b,...] [--no-peers]\n"
        "                    [--no-pin] [--cpus SENDER,RECEIVER,...] [--smoke]\n"
        "       ondara_bench --capture PACKETS_PER_S --port P --seconds S [--dump FILE]\n"
        "       ondara_bench --load WORKERS (the background load's group leader)\n"
        "--cpus: each tool's sender and receiver CPUs in turn (the engine, then the case's peers)\n"
        "cases: udp64 udp1472 tcp1460 tcp65535 pace1ms rate10k pace1ms_load rate10k_load echo udp64cap\n"
        "       idle_main idle_auto start_offscreen start_xvfb gui_load (whole programs)\n",
        stderr);
}

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--rounds" && hasValue)
            options.rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--seconds" && hasValue)
            options.seconds = std::max(0.2, std::atof(argv[++i]));
        else if (a == "--json" && hasValue)
            options.json = argv[++i];
        else if (a == "--cases" && hasValue) {
            std::stringstream list(argv[++i]);
            for (std::string name; std::getline(list, name, ',');) {
                if (FindCase(name) == nullptr)
                    return false;
                options.cases.push_back(name);
            }
        } else if (a == "--no-peers")
            options.peers = false;
        else if (a == "--no-pin")
            options.pin = false;
        else if (a == "--cpus" && hasValue) {
            std::stringstream list(argv[++i]);
            for (std::string cpu; std::getline(list, cpu, ',');) {
                char* end = nullptr;
                const long n = std::strtol(cpu.c_str(), &end, 10);
                if (cpu.empty() || *end != '\0' || n < 0 || n >= CPU_SETSIZE)
                    return false;
                options.cpus.push_back(static_cast<int>(n));
            }
            if (options.cpus.empty())
                return false;
        } else if (a == "--smoke")
            options.smoke = true;
        else if (a == "--engine-case" && hasValue)
            options.engineCase = argv[++i];
        else if (a == "--dump" && hasValue)
            options.dump = argv[++i];
        else if (a == "--capture" && hasValue)
            options.captureRate = std::atof(argv[++i]);
        else if (a == "--port" && hasValue)
            options.port = std::atoi(argv[++i]);
        else if (a == "--cores" && hasValue)
            std::sscanf(argv[++i], "%d,%d", &options.cores.sender, &options.cores.receiver);
        else if (a == "--load" && hasValue)
            options.loadWorkers = std::max(1, std::atoi(argv[++i]));
        else
            return false;
    }
    if (options.smoke) {
        options.rounds = 1;
        options.seconds = 0.3;
        options.peers = false;
        options.json.clear();
    }
    return true;
}

} // namespace

} // namespace ondara::bench

int main(int argc, char** argv) {
    using namespace ondara::bench;
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        Usage();
        return 2;
    }
    if (options.loadWorkers > 0)
        RunLoadLeader(options.loadWorkers);
    if (!options.engineCase.empty())
        return RunChild(options);
    if (options.captureRate > 0)
        return RunCapture(options);
    return RunAll(options);
}

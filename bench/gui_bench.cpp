// ondara_bench_gui: the whole main program, offscreen, with 16 sender connections sending to 16
// receiver connections on loopback as fast as they can, while the window shows each tab in turn.
// It reports how much of one core the GUI thread uses and the process's peak memory. Like the
// other benchmarks it never fails the command; --smoke only proves that the case still runs.
//
// The parent writes a private profile and a context, starts this same program as the main program
// (--program), samples the GUI thread's CPU time in /proc, and ends it with SIGINT.

#include "bench/child_process.h"
#include "common/text_field.h"
#include "main_program/core/context_file.h"
#include "main_program/core/default_context.h"
#include "main_program/main_window/program_run.h"

#include <QApplication>
#include <QTabWidget>
#include <QTimer>

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ondara::bench {

namespace {

constexpr double kGuiCpuTarget = 10.0; // % of one core
constexpr double kRssTarget = 200.0;   // MB

// Shows the next tab of the main window every second, so that every page draws in turn.
void CycleTabs() {
    if (std::getenv("ONDARA_BENCH_CYCLE_TABS") == nullptr) {
        return;
    }
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(1000);
    QObject::connect(timer, &QTimer::timeout, [] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            for (QTabWidget* tabs : top->findChildren<QTabWidget*>()) {
                tabs->setCurrentIndex((tabs->currentIndex() + 1) % tabs->count());
            }
        }
    });
    timer->start();
}

int FreePort(int type) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0) {
        port = ntohs(a.sin_port);
    }
    ::close(fd);
    return port;
}

std::string SelfPath() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        return "ondara_bench_gui";
    }
    path[n] = '\0';
    return path;
}

// 16 UDP senders, each to its own UDP receiver (Absorber) on 127.0.0.1; exports off.
bool WriteContext(const std::string& path, int delayMs) {
    auto image = std::make_unique<ContextImage>();
    FillDefaultContext(*image);
    image->refreshPeriod = 1;
    image->samplingPeriod = 1;
    image->graphRefreshPeriod = 1;
    image->udpEchoWait = 1;
    image->fileTransferPort = FreePort(SOCK_STREAM);
    for (int n = 0; n < kCnxCount; ++n) {
        const int port = FreePort(SOCK_DGRAM);
        CnxParameters& rx = image->ReceiverCnx[n];
        CopyText(rx.address, "ANY_ADDRESS");
        CopyText(rx.interfaceText, "Undefined");
        rx.ipVersion = kIpVersion4;
        rx.protocol = kProtocolUdp;
        rx.port = port;
        rx.receiverMode = kReceiverAbsorber;
        CnxParameters& tx = image->SenderCnx[n];
        CopyText(tx.address, "127.0.0.1");
        CopyText(tx.interfaceText, "Undefined");
        tx.ipVersion = kIpVersion4;
        tx.protocol = kProtocolUdp;
        tx.port = port;
        tx.generator.generatorType = 1;
        tx.generator.packetCount = 0;
        tx.generator.sizeMode = 0;
        tx.generator.sizeFixed = 1400;
        tx.generator.delayMode = 0;
        tx.generator.delayFixed = delayMs;
        image->graphCnxSender[n] = 1;
    }
    image->graphView = 1;
    // Both exports write a row per connection every second: proof that all 32 run, and part of
    // the GUI thread's work.
    for (ExportParameters* e : {&image->SenderExportParameters, &image->ReceiverExportParameters}) {
        const bool receiver = e == &image->ReceiverExportParameters;
        e->part = receiver ? 1 : 0;
        e->enabled = 1;
        e->defined = 1;
        e->maxSizeMB = 100;
        CopyText(e->fileName,
                 std::filesystem::path(path).replace_filename(receiver ? "rx.log" : "tx.log").string());
        for (std::uint8_t& c : e->connections) {
            c = 1;
        }
        e->statistics[receiver ? 7 : 3] = 1; // packets received / sent
    }
    return SaveContextFile(path, *image);
}

// utime + stime in seconds from a /proc stat file (a process's or one of its threads').
double CpuSecondsOf(const std::string& statPath) {
    std::ifstream in(statPath);
    std::string line;
    if (!std::getline(in, line) || line.rfind(')') == std::string::npos) {
        return -1.0;
    }
    // The command name may hold blanks; field 3 starts after its ')'.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14) {
            ticks += std::stoull(field);
        }
    }
    return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The GUI thread is the process's first thread: its id is the process id.
double GuiThreadCpuSeconds(pid_t pid) {
    return CpuSecondsOf("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat");
}

double ProcessCpuSeconds(pid_t pid) {
    return CpuSecondsOf("/proc/" + std::to_string(pid) + "/stat");
}

// The connections in the last periodic rows of an export file and the packets they counted.
struct ExportTail {
    int connections = 0;
    unsigned long long packets = 0;
};
ExportTail LastPeriodicRows(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Connection #", 0) == 0 && line.rfind("Connection #i", 0) != 0 &&
            line.find(") START") == std::string::npos && line.find(") END") == std::string::npos &&
            line.find(") ERROR") == std::string::npos) {
            rows.push_back(line);
        }
    }
    ExportTail tail;
    for (std::size_t i = rows.size() > kCnxCount ? rows.size() - kCnxCount : 0; i < rows.size(); ++i) {
        ++tail.connections;
        const std::size_t tab = rows[i].rfind('\t');
        tail.packets += std::strtoull(rows[i].c_str() + tab + 1, nullptr, 10);
    }
    return tail;
}

double PeakRssMb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return -1.0;
}

int RunParent(bool smoke) {
    const double warmup = smoke ? 2.5 : 4.0; // the first periodic export rows come after 2 s
    const double measure = smoke ? 1.5 : 10.0;
    const int delayMs = smoke ? 1 : 0; // 0: as fast as the senders can

    // A private home for the program: its profile, instance socket and files.
    char pattern[] = "/tmp/ondara-bench-gui-XXXXXX";
    const char* home = ::mkdtemp(pattern);
    if (home == nullptr) {
        std::perror("mkdtemp");
        return 0;
    }
    const std::string root = home;
    for (const char* sub : {"/config/Corvane", "/runtime", "/xdg"}) {
        std::filesystem::create_directories(root + sub);
    }
    ::chmod((root + "/runtime").c_str(), 0700);
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (root + "/xdg").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("ONDARA_BENCH_CYCLE_TABS", "1", 1);
    {
        std::ofstream ini(root + "/config/Corvane/OndaraV2Darivovi.ini");
        ini << "[Settings]\nRPCPort=" << FreePort(SOCK_STREAM) << "\nDebugLevel=0\n";
    }
    const std::string context = root + "/bench.ctx";
    if (!WriteContext(context, delayMs)) {
        std::fprintf(stderr, "cannot write the context\n");
        return 0;
    }

    ChildProcess program({SelfPath(), "--program", "-CONTEXT:" + context, "-R", "-SALL"}, false);
    if (!program.Started()) {
        std::fprintf(stderr, "cannot start the main program\n");
        return 0;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(warmup));
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = program.Pid();
    const double guiStart = GuiThreadCpuSeconds(child);
    const double allStart = ProcessCpuSeconds(child);
    std::this_thread::sleep_for(std::chrono::duration<double>(measure));
    const double guiEnd = GuiThreadCpuSeconds(child);
    const double allEnd = ProcessCpuSeconds(child);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double rss = PeakRssMb(child);
    program.Terminate();
    const ExportTail sent = LastPeriodicRows(root + "/tx.log");
    const ExportTail received = LastPeriodicRows(root + "/rx.log");
    if (std::getenv("ONDARA_BENCH_KEEP") == nullptr) {
        std::filesystem::remove_all(root);
    } else {
        std::printf("kept %s\n", root.c_str());
    }

    if (guiStart < 0 || guiEnd < 0) {
        std::printf("gui: the main program ended early\n");
        return 0;
    }
    const double guiPercent = 100.0 * (guiEnd - guiStart) / wall;
    const double allPercent = 100.0 * (allEnd - allStart) / wall;
    std::printf("case gui: whole main program offscreen, 16 UDP senders -> 16 UDP receivers on loopback%s,\n"
                "          tabs shown in turn every second, measured over %.1f s after %.1f s\n",
                delayMs == 0 ? " at full rate" : " (1 ms pacing)", measure, warmup);
    std::printf("  %-28s %8.2f %%   (target < %.0f %% of one core) %s\n", "gui_thread_cpu", guiPercent,
                kGuiCpuTarget, guiPercent < kGuiCpuTarget ? "ok" : "OVER");
    std::printf("  %-28s %8.2f %%   (all threads, for reference)\n", "process_cpu", allPercent);
    std::printf("  %-28s %8.1f MB  (target < %.0f MB) %s\n", "peak_rss", rss, kRssTarget,
                rss < kRssTarget ? "ok" : "OVER");
    std::printf("  %-28s %8d / %d  (%llu packets sent, %llu received, as last exported)\n",
                "connections_exporting", sent.connections + received.connections, 2 * kCnxCount, sent.packets,
                received.packets);
    return 0;
}

} // namespace

} // namespace ondara::bench

namespace {
void CycleTabsAtStart() {
    ondara::bench::CycleTabs();
}
} // namespace
Q_COREAPP_STARTUP_FUNCTION(CycleTabsAtStart)

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--program") {
        // The main program itself, with its own command line after the marker.
        std::vector<char*> args{argv[0]};
        for (int i = 2; i < argc; ++i) {
            args.push_back(argv[i]);
        }
        return ondara::RunMainProgram(static_cast<int>(args.size()), args.data());
    }
    const bool smoke = argc > 1 && std::string(argv[1]) == "--smoke";
    return ondara::bench::RunParent(smoke);
}

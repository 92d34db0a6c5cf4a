// ondara_bench_gui: the whole programs, measured from outside in a private home. ondara_bench runs
// one case at a time and puts its figures in its table:
//   idle_main, idle_auto   OndaraV2 idle on its first tab, Automation idle with one scenario open:
//                          CPU over the measure and resident memory at its end, from /proc
//   start_offscreen/_xvfb  OndaraV2 from its start to the trace line that ends the main window's
//                          start-up, offscreen and on an X server of its own (Xvfb)
//   gui_load               this same program as the main program (--program), 16 senders at full
//                          rate to 16 receivers on loopback while the window shows each tab in
//                          turn: the GUI thread's share of one core and the peak memory

#include "bench/child_process.h"
#include "bench/engine_cases.h"
#include "common/text_field.h"
#include "main_program/core/context_file.h"
#include "main_program/core/default_context.h"
#include "main_program/main_window/program_run.h"
#include "platform/network_rights.h"

#include <QApplication>
#include <QTabWidget>
#include <QTimer>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// 16 UDP senders, each to its own UDP receiver (Absorber) on 127.0.0.1; exports off.
bool WriteContext(const std::string& path, int delayMs) {
    auto image = std::make_unique<ContextImage>();
    FillDefaultContext(*image, 0);
    image->refreshPeriod = 1;
    image->samplingPeriod = 1;
    image->graphRefreshPeriod = 1;
    image->udpEchoWait = 1;
    image->fileTransferPort = FreePort();
    for (int n = 0; n < kCnxCount; ++n) {
        const int port = FreePort();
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

// A private home for a program under measure: its profile, instance sockets, trace and files.
// The profile skips the Getting Started wizard, so the main window stays idle on its first tab.
struct PrivateHome {
    std::string root;
    bool Make();
    ~PrivateHome() {
        if (!root.empty() && std::getenv("ONDARA_BENCH_KEEP") == nullptr) {
            std::filesystem::remove_all(root);
        }
    }
    std::string Trace() const { return root + "/trace.log"; }
    // The tool's own profile: its recent scenarios.
    std::string ToolProfile() const { return root + "/config/Corvane/Automaton.ini"; }
};

bool PrivateHome::Make() {
    char pattern[] = "/tmp/ondara-bench-gui-XXXXXX";
    const char* home = ::mkdtemp(pattern);
    if (home == nullptr) {
        std::perror("mkdtemp");
        return false;
    }
    root = home;
    for (const char* sub : {"/config/Corvane", "/runtime", "/xdg"}) {
        std::filesystem::create_directories(root + sub);
    }
    ::chmod((root + "/runtime").c_str(), 0700);
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (root + "/xdg").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
    std::ofstream ini(root + "/config/Corvane/OndaraV2Darivovi.ini");
    // The general trace goes to the file: the start-up's end.
    ini << "[Settings]\nRPCPort=" << FreePort()
        << "\nStartingMode=1\nDebugLevel=65537\nDebugFileName=" << Trace() << "\n";
    return static_cast<bool>(ini);
}

bool FileHolds(const std::string& path, const char* text) {
    std::ifstream in(path);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return content.find(text) != std::string::npos;
}

// Seconds until the file holds text (polled every millisecond); negative when it never came or the
// program ended first.
double SecondsUntilWritten(ChildProcess& program, const std::string& file, const char* text, double limit) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (FileHolds(file, text)) {
            return elapsed;
        }
        if (elapsed > limit || ::kill(program.Pid(), 0) != 0) {
            return -1.0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

double RssMb(pid_t pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(field, 0) == 0) {
            return std::stod(line.substr(std::strlen(field))) / 1024.0;
        }
    }
    return -1.0;
}

std::string ProgramPath(const char* name) {
    return std::filesystem::path(SelfPath("ondara_bench_gui")).replace_filename(name).string();
}

// The trace line that ends the main window's start-up: its pages are built and the window is
// shown; its first paint is the next thing its event loop does.
constexpr char kMainWindowReady[] = "Ondr:Main window ready";
constexpr double kStartLimitSeconds = 30.0;
constexpr double kSettleSeconds = 2.0;

// The default context with the file serving and the receiver rows on ports free now.
std::string WriteIdleContext(const std::string& root) {
    auto image = std::make_unique<ContextImage>();
    FillDefaultContext(*image, 0);
    image->fileTransferPort = FreePort();
    for (CnxParameters& rx : image->ReceiverCnx) {
        rx.port = FreePort();
    }
    const std::string path = root + "/idle.ctx";
    return SaveContextFile(path, *image) ? path : std::string();
}

// Starts the real OndaraV2 with the idle context and returns how long it took to its ready line.
double StartMainProgram(std::unique_ptr<ChildProcess>& program, const PrivateHome& home) {
    const std::string context = WriteIdleContext(home.root);
    if (context.empty()) {
        return -1.0;
    }
    program = std::make_unique<ChildProcess>(
        std::vector<std::string>{ProgramPath("OndaraV2"), "-CONTEXT:" + context}, false);
    if (!program->Started()) {
        return -1.0;
    }
    return SecondsUntilWritten(*program, home.Trace(), kMainWindowReady, kStartLimitSeconds);
}

// CPU (% of one core) and resident memory of an idle program over the given time.
void MeasureIdle(ChildProcess& program, double seconds, Metrics& metrics) {
    std::this_thread::sleep_for(std::chrono::duration<double>(kSettleSeconds));
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ProcessCpuSeconds(program.Pid());
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double cpuEnd = ProcessCpuSeconds(program.Pid());
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (cpuStart < 0 || cpuEnd < 0) {
        return;
    }
    metrics["cpu_pct"] = 100.0 * (cpuEnd - cpuStart) / wall;
    metrics["rss_mb"] = RssMb(program.Pid(), "VmRSS:");
}

bool IdleMain(double seconds, Metrics& metrics) {
    PrivateHome home;
    if (!home.Make()) {
        return false;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::unique_ptr<ChildProcess> program;
    if (StartMainProgram(program, home) < 0) {
        return false;
    }
    MeasureIdle(*program, seconds, metrics);
    return metrics.count("cpu_pct") != 0;
}

// A scenario of a few lines in each part (the fuzzers' seed of the current file version).
bool WriteScenario(const std::string& path) {
    std::error_code error;
    return std::filesystem::copy_file(ONDARA_BENCH_SCENARIO, path, error);
}

bool IdleAutomation(double seconds, Metrics& metrics) {
    PrivateHome home;
    if (!home.Make()) {
        return false;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string scenario = home.root + "/idle.scn";
    if (!WriteScenario(scenario)) {
        return false;
    }
    ChildProcess tool({ProgramPath("Automation"), scenario}, false);
    // The tool has opened the scenario once it lists it among its recent ones.
    if (!tool.Started() ||
        SecondsUntilWritten(tool, home.ToolProfile(), scenario.c_str(), kStartLimitSeconds) < 0) {
        return false;
    }
    MeasureIdle(tool, seconds, metrics);
    return metrics.count("cpu_pct") != 0;
}

// An X server of its own on a display number nobody uses; ended by its process.
class XServer final {
public:
    bool Start() {
        for (int display = 90; display < 190; ++display) {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(display);
            const std::string lock = "/tmp/.X" + std::to_string(display) + "-lock";
            if (std::filesystem::exists(socket) || std::filesystem::exists(lock)) {
                continue;
            }
            m_server = std::make_unique<ChildProcess>(
                std::vector<std::string>{"Xvfb", ":" + std::to_string(display), "-screen", "0",
                                         "1920x1080x24", "-nolisten", "tcp"},
                false);
            for (int i = 0; i < 500 && m_server->Started() && ::kill(m_server->Pid(), 0) == 0; ++i) {
                if (std::filesystem::exists(socket)) {
                    m_display = ":" + std::to_string(display);
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            m_server.reset(); // taken meanwhile: the next number
        }
        return false;
    }
    const std::string& Display() const { return m_display; }

private:
    std::unique_ptr<ChildProcess> m_server;
    std::string m_display;
};

// Start-up to the main window's ready line, offscreen or on an X server of its own.
bool StartUp(bool onX, Metrics& metrics) {
    PrivateHome home;
    if (!home.Make()) {
        return false;
    }
    XServer x;
    if (onX) {
        if (!HaveProgram("Xvfb") || !x.Start()) {
            std::fprintf(stderr, "no Xvfb\n");
            return false;
        }
        ::setenv("DISPLAY", x.Display().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    } else {
        ::unsetenv("DISPLAY");
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    std::unique_ptr<ChildProcess> program;
    const double seconds = StartMainProgram(program, home);
    if (seconds < 0) {
        return false;
    }
    metrics["start_s"] = seconds;
    return true;
}

// 16 senders at full rate to 16 receivers, the tabs shown in turn: the GUI thread's share of one
// core and the peak memory.
bool FullLoad(bool smoke, Metrics& metrics) {
    const double warmup = smoke ? 2.5 : 4.0; // the first periodic export rows come after 2 s
    const double measure = smoke ? 1.5 : 10.0;
    const int delayMs = smoke ? 1 : 0; // 0: as fast as the senders can
    PrivateHome home;
    if (!home.Make()) {
        return false;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("ONDARA_BENCH_CYCLE_TABS", "1", 1);
    const std::string root = home.root;
    const std::string context = root + "/bench.ctx";
    if (!WriteContext(context, delayMs)) {
        std::fprintf(stderr, "cannot write the context\n");
        return false;
    }

    ChildProcess program({SelfPath("ondara_bench_gui"), "--program", "-CONTEXT:" + context, "-R", "-SALL"},
                         false);
    if (!program.Started()) {
        std::fprintf(stderr, "cannot start the main program\n");
        return false;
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
    const double rss = RssMb(child, "VmHWM:");
    program.Terminate();
    const ExportTail sent = LastPeriodicRows(root + "/tx.log");
    const ExportTail received = LastPeriodicRows(root + "/rx.log");
    if (guiStart < 0 || guiEnd < 0) {
        std::fprintf(stderr, "gui: the main program ended early\n");
        return false;
    }
    metrics["gui_cpu_pct"] = 100.0 * (guiEnd - guiStart) / wall;
    metrics["process_cpu_pct"] = 100.0 * (allEnd - allStart) / wall;
    metrics["rss_mb"] = rss;
    metrics["cnx_exporting"] = sent.connections + received.connections;
    metrics["packets_sent"] = static_cast<double>(sent.packets);
    metrics["packets_received"] = static_cast<double>(received.packets);
    return true;
}

} // namespace

} // namespace ondara::bench

namespace {
void CycleTabsAtStart() {
    ondara::bench::CycleTabs();
}
} // namespace
Q_COREAPP_STARTUP_FUNCTION(CycleTabsAtStart)

// --case NAME [--seconds S]: one measure, printed as "name value" lines for ondara_bench.
// --smoke: a short full-load run and a start-up. --program ...: the main program itself.
int main(int argc, char** argv) {
    using namespace ondara::bench;
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--program") {
        // The main program itself, with its own command line after the marker.
        std::vector<char*> programArgs{argv[0]};
        for (int i = 2; i < argc; ++i) {
            programArgs.push_back(argv[i]);
        }
        ondara::platform::OwnNetworkRights rights;
        return ondara::RunMainProgram(static_cast<int>(programArgs.size()), programArgs.data(), rights);
    }
    Metrics metrics;
    bool ok = false;
    if (args.size() == 1 && args[0] == "--smoke") {
        ok = FullLoad(true, metrics) && StartUp(false, metrics);
    } else if ((args.size() == 2 || args.size() == 4) && args[0] == "--case") {
        const double seconds = args.size() == 4 && args[2] == "--seconds" ? std::atof(args[3].c_str()) : 30.0;
        const std::string& name = args[1];
        if (name == "idle_main") {
            ok = IdleMain(seconds, metrics);
        } else if (name == "idle_auto") {
            ok = IdleAutomation(seconds, metrics);
        } else if (name == "start_offscreen" || name == "start_xvfb") {
            ok = StartUp(name == "start_xvfb", metrics);
        } else if (name == "gui_load") {
            ok = FullLoad(false, metrics);
        }
    } else {
        std::fputs("usage: ondara_bench_gui --case idle_main|idle_auto|start_offscreen|start_xvfb|gui_load "
                   "[--seconds S] | --smoke\n",
                   stderr);
        return 2;
    }
    for (const auto& [key, value] : metrics) {
        std::printf("%s %.17g\n", key.c_str(), value);
    }
    return ok ? 0 : 1;
}

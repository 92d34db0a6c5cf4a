/*
 * Runs the main program as a child process and prepares what it reads at start. The settings file
 * and the context file have to be written before a MainProgramProcess is built, because the child
 * inherits the environment and opens them itself. After that a test follows the child through its
 * pid and exit status, through /proc, or through the instance socket and the automation interface.
 * ElevatedStartFor and StderrInto change state of the whole test process, so they must be alive
 * when the child is started.
 */
#include "tests/app_e2e/main_program_process.h"

#include "automation_interface/automation_proxy.h"
#include "common/program_names.h"
#include "common/text_field.h"
#include "main_program/core/context_file.h"
#include "main_program/core/default_context.h"
#include "platform/instance_socket.h"
#include "platform/user_identity.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <memory>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace ondara::test {

// Without a user the child comes from posix_spawn, and a failed start leaves m_pid at -1. With a
// user it comes from fork, so a refused identity change or exec appears later, as exit status 127
// from WaitExit.
MainProgramProcess::MainProgramProcess(const std::vector<std::string>& arguments, const std::string& program,
                                       std::optional<uid_t> user, const std::vector<int>& closed) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::vector<std::string> args{program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv holds pointers into the strings of args, so args must be complete before this loop and
    // stay unchanged until the start.
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    if (user) {
        // The child only makes system calls: the test process may run other threads.
        m_pid = ::fork();
        if (m_pid == 0) {
            const gid_t group = static_cast<gid_t>(*user);
            // The order matters: once the uid is no longer root, the process may not change its
            // groups, so the uid goes last. Setting real, effective and saved ids together leaves
            // no way back to root.
            if (::setgroups(0, nullptr) == 0 && ::setresgid(group, group, group) == 0 &&
                ::setresuid(*user, *user, *user) == 0) {
                for (const int fd : closed) {
                    ::close(fd);
                }
                ::execve(program.c_str(), argv.data(), environ);
            }
            ::_exit(127);
        }
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These closes happen in the child only; the test keeps its own streams.
    for (const int fd : closed) {
        posix_spawn_file_actions_addclose(&actions, fd);
    }
    if (::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        m_pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
}

std::vector<std::string> StandardStreamsOf(pid_t pid) {
    std::vector<std::string> streams;
    for (int fd = 0; fd <= 2; ++fd) {
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(
            "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), error);
        // An unreadable link still adds an empty entry, so the index in the result stays equal to
        // the descriptor number.
        streams.push_back(error ? std::string() : target.string());
    }
    return streams;
}

MainProgramProcess::~MainProgramProcess() {
    // Both conditions guard the kill: a pid of -1 would signal every process the test may signal,
    // and a reaped pid may already belong to another process.
    if (m_pid > 0 && !m_status) {
        ::kill(m_pid, SIGKILL);
        WaitExit(std::chrono::seconds(10));
    }
}

// Polls with WNOHANG every 20 ms, so a timeout of 0 makes exactly one check. The child can be
// reaped only once, so the status is kept in m_status and later calls return it without waiting.
std::optional<int> MainProgramProcess::WaitExit(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (m_pid > 0 && !m_status) {
        int status = 0;
        const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            // An exit with 3 gives 3; a death by SIGKILL (9) gives 128 + 9 = 137.
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (r < 0 || std::chrono::steady_clock::now() >= end) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return m_status;
}

// This can reap the child as a side effect; the status then stays available from WaitExit.
bool MainProgramProcess::Running() {
    return m_pid > 0 && !WaitExit(std::chrono::milliseconds(0));
}

std::optional<int> RunMainProgram(const std::vector<std::string>& arguments,
                                  std::chrono::milliseconds timeout) {
    // When the timeout passes first, the destructor of this local kills and reaps the program on
    // return.
    MainProgramProcess process(arguments);
    return process.WaitExit(timeout);
}

void WriteMainSettings(int rpcPort, unsigned debugLevel, const std::string& extraLines,
                       const std::string& lastSessionContext) {
    // XDG_CONFIG_HOME must be set, since a std::string cannot be built from a null pointer.
    const std::string folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Corvane";
    std::filesystem::create_directories(folder);
    // extraLines follows the [Settings] keys directly and must end with a newline if a
    // lastSessionContext is given, or the [LastSession] header would join its last line.
    std::string text = "[Settings]\nRPCPort=" + std::to_string(rpcPort) +
                       "\nDebugLevel=" + std::to_string(debugLevel) + "\nDebugFileName=" + ProcessTempDir() +
                       "/trace.log\n" + extraLines;
    if (!lastSessionContext.empty())
        text += "[LastSession]\nContext=" + lastSessionContext + "\n";
    WriteFile(folder + "/OndaraV2Darivovi.ini", text);
}

FreePortsContext WriteFreePortsContext() {
    auto image = std::make_unique<ContextImage>();
    FillDefaultContext(*image, 0);
    FreePortsContext out{ProcessTempDir() + "/free-ports.ctx", FreePort()};
    image->fileTransferPort = out.fileTransferPort;
    // Every receiver row takes part by default, all on one port: one listener.
    const int receiverPort = FreePort();
    for (CnxParameters& row : image->ReceiverCnx)
        row.port = receiverPort;
    // An empty path tells the caller that the context could not be saved.
    if (!SaveContextFile(out.path, *image))
        out.path.clear();
    return out;
}

// Members are initialised in declaration order: the temporary folder, the paths in it, then the
// environment. XDG_CONFIG_HOME is therefore in place when the body calls WriteMainSettings.
ElevatedStartFor::ElevatedStartFor(uid_t user, int rpcPort, unsigned debugLevel)
    : m_user(user), m_home(m_dir.file("home")), m_runtime(m_dir.file("run")), m_homeEnv("HOME", m_home),
      m_configEnv("XDG_CONFIG_HOME", m_home + "/.config"), m_runtimeEnv("XDG_RUNTIME_DIR", m_runtime),
      m_launcher("PKEXEC_UID", std::to_string(user)), m_sudo("SUDO_UID", std::nullopt) {
    // Execute permission for others lets the user pass through these folders to their home without
    // being able to list them.
    for (const std::string& folder : {ProcessTempDir(), m_dir.path()}) {
        std::filesystem::permissions(folder, std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add);
    }
    std::filesystem::create_directories(m_home);
    std::filesystem::create_directories(m_runtime);
    std::filesystem::permissions(m_runtime, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    // The settings are written before ownership is handed over, so the loops below cover the new
    // files too.
    WriteMainSettings(rpcPort, debugLevel);
    // The recursive iterator below does not yield its starting folder, so the tops are handed over
    // here.
    for (const std::string& path : {m_home, m_runtime}) {
        [[maybe_unused]] const int rc = ::chown(path.c_str(), user, user);
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_home)) {
        [[maybe_unused]] const int rc = ::chown(entry.path().c_str(), user, user);
    }
}

// Builds the path part by part: for "a/b", a missing "a" is made with 0755 and given to the user,
// while an existing one is left as it is. The last folder gets the requested group and mode even
// if it existed.
std::string ElevatedStartFor::MakeFolder(const std::string& name, mode_t mode, gid_t group) const {
    std::string folder = m_home;
    for (const auto& part : std::filesystem::path(name)) {
        folder += "/" + part.string();
        if (::mkdir(folder.c_str(), 0755) == 0) {
            [[maybe_unused]] const int owned = ::chown(folder.c_str(), m_user, m_user);
        }
    }
    [[maybe_unused]] const int owned =
        ::chown(folder.c_str(), m_user, group == static_cast<gid_t>(-1) ? m_user : group);
    // chmod comes after chown, which may clear set-id bits, and unlike the mode given to mkdir it
    // is not reduced by the umask.
    [[maybe_unused]] const int moded = ::chmod(folder.c_str(), mode);
    return folder;
}

std::vector<std::string> ElevatedStartFor::RootsEntries() const {
    std::vector<std::string> roots;
    for (const std::string& top : {m_home, m_runtime}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
            struct stat st {};
            // lstat looks at a symbolic link itself, so a link made by root is reported whoever
            // owns its target.
            if (::lstat(entry.path().c_str(), &st) == 0 && (st.st_uid == 0 || st.st_gid == 0)) {
                roots.push_back(entry.path().string());
            }
        }
    }
    return roots;
}

std::int32_t VersionSeenBy(int rpcPort) {
    platform::rpc::RpcBindingOptions options;
    options.timeout = std::chrono::seconds(5);
    AutomationProxy proxy("127.0.0.1", static_cast<std::uint16_t>(rpcPort), options);
    const AutomationCall call = proxy.VersionOfODV2();
    return call.Ok() ? call.value : -1;
}

bool MainInstanceRunning() {
    return platform::InstanceSocket::IsRunning(kMainProgramInstanceName);
}

bool SendMainRequest(const std::string& request) {
    return platform::InstanceSocket::SendRequest(kMainProgramInstanceName, request);
}

// Descriptor 2 is duplicated before dup2 replaces it, so the destructor can put it back. m_file is
// close-on-exec, but its copy on descriptor 2 is not, which lets started programs inherit the
// redirection.
StderrInto::StderrInto(const std::string& path)
    : m_saved(::dup(STDERR_FILENO)),
      m_file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {
    ::fflush(stderr);
    ::dup2(m_file, STDERR_FILENO);
}

StderrInto::~StderrInto() {
    ::dup2(m_saved, STDERR_FILENO);
    ::close(m_saved);
    ::close(m_file);
}

// Both rows share index, protocol and port, which is what pairs them. With size 1000 and delayMs
// 10 the sender offers about 100 packets a second, or 800 kb/s, and a packetCount of 800 lasts
// about 8 seconds.
void SetLoopbackPair(ContextImage& image, int n, std::int32_t protocol, int port, std::int32_t size,
                     std::int32_t delayMs, std::int32_t packetCount) {
    CnxParameters& rx = image.ReceiverCnx[n];
    CopyText(rx.address, "ANY_ADDRESS");
    rx.ipVersion = kIpVersion4;
    rx.protocol = protocol;
    rx.port = port;
    rx.receiverMode = kReceiverAbsorber;
    CnxParameters& tx = image.SenderCnx[n];
    CopyText(tx.address, "127.0.0.1");
    tx.ipVersion = kIpVersion4;
    tx.protocol = protocol;
    tx.port = port;
    tx.generator.generatorType = 1;
    tx.generator.packetCount = packetCount;
    tx.generator.sizeMode = 0;
    tx.generator.sizeFixed = size;
    tx.generator.delayMode = 0;
    tx.generator.delayFixed = delayMs;
    tx.generator.rttHeader = 0;
}

} // namespace ondara::test

#pragma once

// The main program run as a child process of a test, with the test's private settings, and what
// the tests ask of it from outside.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "main_program/core/context_image.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"

namespace ondara::test {

class MainProgramProcess final {
public:
    // Starts OndaraV2 (or a copy of it at program) offscreen with the arguments; Pid() is -1 when
    // it could not start. With a user (it needs root), started by that user as from their shell:
    // their uid, the group of the same number, no other group, no capability before the exec. The
    // standard streams in `closed` (0, 1, 2) are closed at its start.
    explicit MainProgramProcess(const std::vector<std::string>& arguments,
                                const std::string& program = ONDARA_MAIN_PROGRAM_PATH,
                                std::optional<uid_t> user = std::nullopt,
                                const std::vector<int>& closed = {});
    // Kills the process when it still runs and reaps it.
    ~MainProgramProcess();
    MainProgramProcess(const MainProgramProcess&) = delete;
    MainProgramProcess& operator=(const MainProgramProcess&) = delete;

    pid_t Pid() const { return m_pid; }
    // The exit status (WEXITSTATUS, or 128 + signal) once it ended within the timeout.
    std::optional<int> WaitExit(std::chrono::milliseconds timeout);
    bool Running();

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

// What descriptors 0, 1 and 2 of `pid` name (readlink of /proc/<pid>/fd/N; empty for one that is
// closed).
std::vector<std::string> StandardStreamsOf(pid_t pid);

// Runs the program to its end (bounded); its exit status, nullopt when it did not end.
std::optional<int> RunMainProgram(const std::vector<std::string>& arguments,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(20));

// The section "Settings" of this test's profile.
// The trace goes to ProcessTempDir()/trace.log; extraLines are added as they stand. With a
// lastSessionContext, the program opens that context at start when no other is given.
void WriteMainSettings(int rpcPort, unsigned debugLevel = 1, const std::string& extraLines = "",
                       const std::string& lastSessionContext = "");

// The default context with the file serving and every receiver row on ports that are free now,
// saved in the process folder: a program started with it binds no fixed port once it has read it
// (other programs on the machine may hold the defaults 2500 and 2009).
struct FreePortsContext {
    std::string path;
    int fileTransferPort = 0;
};
FreePortsContext WriteFreePortsContext();

// Receiver row n absorbs on `port` and sender row n sends to it on loopback with the generator:
// fixed size and delay, no RTT header, `packetCount` packets (0: until stopped).
void SetLoopbackPair(ContextImage& image, int n, std::int32_t protocol, int port, std::int32_t size,
                     std::int32_t delayMs, std::int32_t packetCount);

// The places of the user a main program is started elevated for, theirs as on a real machine: a
// home (HOME, XDG_CONFIG_HOME below it) with the test's settings (WriteMainSettings) and a runtime
// folder (XDG_RUNTIME_DIR). While it lives the environment points at them, and PKEXEC_UID names
// the user, as the launcher's start has it. The test's folders above may be passed through.
class ElevatedStartFor final {
public:
    ElevatedStartFor(uid_t user, int rpcPort, unsigned debugLevel = 1);
    ElevatedStartFor(const ElevatedStartFor&) = delete;
    ElevatedStartFor& operator=(const ElevatedStartFor&) = delete;

    const std::string& Home() const { return m_home; }
    const std::string& Runtime() const { return m_runtime; }
    // A folder of the user's below the home, made now.
    std::string MakeFolder(const std::string& name, mode_t mode = 0755,
                           gid_t group = static_cast<gid_t>(-1)) const;
    // Every file and folder in the home and the runtime folder owned by root or root's group.
    std::vector<std::string> RootsEntries() const;

private:
    uid_t m_user;
    TempDir m_dir;
    std::string m_home;
    std::string m_runtime;
    ScopedEnv m_homeEnv;
    ScopedEnv m_configEnv;
    ScopedEnv m_runtimeEnv;
    ScopedEnv m_launcher;
    ScopedEnv m_sudo;
};

// The version the program answers through the automation interface on `rpcPort`, -1 when none.
inline constexpr std::int32_t kMainProgramVersion = 0x20700000;
std::int32_t VersionSeenBy(int rpcPort);

bool MainInstanceRunning();
bool SendMainRequest(const std::string& request);

// The standard error of this process, and so of the programs started while it lives, goes to
// `path`.
class StderrInto final {
public:
    explicit StderrInto(const std::string& path);
    ~StderrInto();
    StderrInto(const StderrInto&) = delete;
    StderrInto& operator=(const StderrInto&) = delete;

private:
    int m_saved;
    int m_file;
};

} // namespace ondara::test

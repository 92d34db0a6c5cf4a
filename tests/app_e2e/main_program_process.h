#pragma once

// The main program run as a child process of a test, with the test's private settings, and what
// the tests ask of it from outside.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace ondara::test {

class MainProgramProcess final {
public:
    // Starts OndaraV2 offscreen with the arguments; Pid() is -1 when it could not start.
    explicit MainProgramProcess(const std::vector<std::string>& arguments);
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

// Runs the program to its end (bounded); its exit status, nullopt when it did not end.
std::optional<int> RunMainProgram(const std::vector<std::string>& arguments,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(20));

// A TCP or UDP port nothing is bound to on 127.0.0.1 right now.
int FreePort(int type);
// The section "Settings" of this test's profile.
// The trace goes to ProcessTempDir()/trace.log; extraLines are added as they stand.
void WriteMainSettings(int rpcPort, unsigned debugLevel = 1, const std::string& extraLines = "");
// Polls every 20 ms until cond holds or the timeout passes.
bool WaitUntil(const std::function<bool()>& cond,
               std::chrono::milliseconds timeout = std::chrono::seconds(15));
bool MainInstanceRunning();
bool SendMainRequest(const std::string& request);

} // namespace ondara::test

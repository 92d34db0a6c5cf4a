#include "tests/app_e2e/main_program_process.h"

#include "common/program_names.h"
#include "platform/instance_socket.h"
#include "tests/support/test_env.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace ondara::test {

MainProgramProcess::MainProgramProcess(const std::vector<std::string>& arguments) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::vector<std::string> args{ONDARA_MAIN_PROGRAM_PATH};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    if (::posix_spawn(&m_pid, ONDARA_MAIN_PROGRAM_PATH, nullptr, nullptr, argv.data(), environ) != 0) {
        m_pid = -1;
    }
}

MainProgramProcess::~MainProgramProcess() {
    if (m_pid > 0 && !m_status) {
        ::kill(m_pid, SIGKILL);
        WaitExit(std::chrono::seconds(10));
    }
}

std::optional<int> MainProgramProcess::WaitExit(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (m_pid > 0 && !m_status) {
        int status = 0;
        const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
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

bool MainProgramProcess::Running() {
    return m_pid > 0 && !WaitExit(std::chrono::milliseconds(0));
}

std::optional<int> RunMainProgram(const std::vector<std::string>& arguments,
                                  std::chrono::milliseconds timeout) {
    MainProgramProcess process(arguments);
    return process.WaitExit(timeout);
}

int FreePort(int type) {
    const int fd = ::socket(AF_INET, type, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return port;
}

void WriteMainSettings(int rpcPort, unsigned debugLevel, const std::string& extraLines) {
    const std::string folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Corvane";
    std::filesystem::create_directories(folder);
    WriteFile(folder + "/OndaraV2Darivovi.ini", "[Settings]\nRPCPort=" + std::to_string(rpcPort) +
                                                    "\nDebugLevel=" + std::to_string(debugLevel) +
                                                    "\nDebugFileName=" + ProcessTempDir() + "/trace.log\n" +
                                                    extraLines);
}

bool WaitUntil(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool MainInstanceRunning() {
    return platform::InstanceSocket::IsRunning(kMainProgramInstanceName);
}

bool SendMainRequest(const std::string& request) {
    return platform::InstanceSocket::SendRequest(kMainProgramInstanceName, request);
}

} // namespace ondara::test

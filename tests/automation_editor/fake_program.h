#pragma once

// A scripted main program that the tool finds installed and running: its RPC server on a free
// loopback port, its instance socket held by the test, its port and path in the settings.

#include "automation/engine/tool_application.h"
#include "common/program_names.h"
#include "platform/instance_socket.h"
#include "tests/automation_run/run_fakes.h"
#include "tests/support/test_env.h"

#include <filesystem>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace ondara::test {

class InstalledFakeProgram final {
public:
    // True when the program listens and the tool reads its port.
    bool Start(const TempDir& folder, ToolApplication& app) {
        if (!program.Listen()) {
            return false;
        }
        const std::string installed = folder.file("OndaraV2");
        WriteFile(installed, "");
        const std::string ini = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Corvane/OndaraV2Darivovi.ini";
        std::filesystem::create_directories(std::filesystem::path(ini).parent_path());
        WriteFile(ini,
                  "[Settings]\nRPCPort=" + std::to_string(program.Port()) + "\nODV2Path=" + installed + "\n");
        app.LoadSettings();
        return marker.ClaimMarker(
                   kMainProgramInstanceName,
                   [this](const std::string& request, pid_t) {
                       std::lock_guard lock(m_mutex);
                       m_requests.push_back(request);
                   },
                   nullptr, ::getuid()) == platform::InstanceSocket::Claim::kClaimed;
    }
    // The requests its instance socket took (CLOSE, RAISE), in order.
    std::vector<std::string> Requests() {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

    FakeMainProgram program;

private:
    std::mutex m_mutex;
    std::vector<std::string> m_requests;

public:
    platform::InstanceSocket marker;
};

} // namespace ondara::test

#include "main_program/remote/rpc_server_thread.h"

#include "common/program_names.h"
#include "common/prompt.h"
#include "common/trace.h"
#include "main_program/core/context_file.h"
#include "main_program/resources/strings.h"

#include <string>

namespace ondara {

namespace {

constexpr int kStringInterfaceFailed = 124;
constexpr int kStringEndpointFailed = 125;

void ShowError(const std::string& text) {
    PromptRequest request;
    request.title = kProductTitle;
    request.text = text;
    request.icon = PromptIcon::Error;
    CurrentPrompt().Show(request);
}

} // namespace

RpcServerThread::RpcServerThread(const AutomationServerServices& services, platform::NetworkRights& rights)
    : m_servant(services), m_skeleton(std::make_shared<AutomationSkeleton>(m_servant)), m_server(rights) {}

RpcServerThread::~RpcServerThread() {
    Stop(std::chrono::milliseconds(0));
}

void RpcServerThread::Start(std::uint32_t rpcPort) {
    if (m_thread.joinable()) {
        return;
    }
    m_thread = std::thread([this, rpcPort] { Run(rpcPort); });
}

void RpcServerThread::Run(std::uint32_t rpcPort) {
    Trace(kTraceGeneral, "Starting RPC Server");
    const std::string endpoint = std::to_string(rpcPort);
    // The interface is in place before the first connection can arrive; the failures are still
    // reported endpoint first.
    const bool registered = m_server.RegisterInterface(m_skeleton);
    bool listening = false;
    if (rpcPort >= 1 && rpcPort <= 65535) {
        listening = m_server.Listen(static_cast<std::uint16_t>(rpcPort)) == 0;
    }
    if (StopRequested()) {
        Trace(kTraceGeneral, "Ending RPC Server");
        return; // the program ended while starting: nothing to report
    }
    if (!listening) {
        ShowError(FormatText(LoadString(kStringEndpointFailed), endpoint.c_str()));
    }
    if (!registered) {
        ShowError(LoadString(kStringInterfaceFailed));
    }
    {
        std::unique_lock lock(m_mutex);
        m_serving = listening && registered && !m_stopRequested;
        m_started = true;
        m_changed.notify_all();
        // Serves until the program ends; without an endpoint there is nothing to wait for.
        if (listening) {
            m_changed.wait(lock, [this] { return m_stopRequested; });
        }
    }
    Trace(kTraceGeneral, "Ending RPC Server");
}

void RpcServerThread::Stop(std::chrono::milliseconds bound) {
    {
        std::lock_guard lock(m_mutex);
        m_stopRequested = true;
        m_serving = false;
        m_changed.notify_all();
    }
    m_server.Stop(bound);
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

bool RpcServerThread::StopRequested() {
    std::lock_guard lock(m_mutex);
    return m_stopRequested;
}

bool RpcServerThread::Serving() {
    std::lock_guard lock(m_mutex);
    return m_serving;
}

void RpcServerThread::WaitStarted() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_started || m_stopRequested; });
}

} // namespace ondara

/*
 * Runs the automation endpoint on a thread of its own: Run registers the interface, opens the
 * port, reports what failed and then sleeps until Stop wakes it. m_mutex guards the state flags
 * and the held texts, and m_changed wakes those waiting on them. During the start-up phase failure
 * texts are parked in m_heldBoxes and shown by EndStartUp on its caller's thread; outside it the
 * server thread shows them itself. BeginStartUp has to come before Start, or a quick failure is
 * shown from the server thread.
 */
#include "main_program/remote/rpc_server_thread.h"

#include "common/program_names.h"
#include "common/prompt.h"
#include "common/trace.h"
#include "main_program/core/context_file.h"
#include "main_program/resources/strings.h"

#include <cerrno>
#include <string>

namespace ondara {

namespace {

constexpr int kStringInterfaceFailed = 124;
constexpr int kStringEndpointFailed = 125;

// A port below 1024 refused for want of the right: what gives it, or where to choose another.
constexpr char kPortNeedsRightText[] =
    "The dialog with Automation Tool is impossible. Automation Tool for Ondara V2 will not work properly.\n"
    "The TCP/IP port %s (used by RPC Stack) is below 1024, and Ondara V2 was started without the right to "
    "use such a port. Start Ondara V2 through ElevateOndaraV2 or use a build that holds the "
    "cap_net_bind_service capability, or set RPCPort to a port above 1023 in the settings file %s.";

} // namespace

std::string PortNeedsRightText(const std::string& port, const std::string& settingsFile) {
    return FormatText(kPortNeedsRightText, port.c_str(), settingsFile.c_str());
}

namespace {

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
    // A zero bound gives calls in progress no extra time. The join inside Stop is needed because
    // destroying a joinable std::thread terminates the program.
    Stop(std::chrono::milliseconds(0));
}

void RpcServerThread::Start(std::uint32_t rpcPort, const std::string& settingsFile) {
    // A second Start is ignored: assigning to a std::thread that is still joinable would terminate
    // the program.
    if (m_thread.joinable()) {
        return;
    }
    m_thread = std::thread([this, rpcPort, settingsFile] { Run(rpcPort, settingsFile); });
}

void RpcServerThread::BeginStartUp() {
    std::lock_guard lock(m_mutex);
    m_startUp = true;
}

void RpcServerThread::EndStartUp() {
    std::vector<std::string> held;
    {
        std::unique_lock lock(m_mutex);
        // Not started (the multiple-instance mode): nothing to wait for.
        if (m_thread.joinable()) {
            // m_stopRequested belongs in the condition because Run can return early on a stop
            // without ever setting m_started.
            m_changed.wait(lock, [this] { return m_started || m_stopRequested; });
        }
        m_startUp = false;
        // Taken out under the lock but shown after it, so that no box is up while the mutex is
        // held.
        held.swap(m_heldBoxes);
    }
    for (const std::string& text : held) {
        ShowError(text);
    }
}

void RpcServerThread::Run(std::uint32_t rpcPort, const std::string& settingsFile) {
    Trace(kTraceGeneral, "Starting RPC Server");
    const std::string endpoint = std::to_string(rpcPort);
    // The interface is in place before the first connection can arrive; the failures are still
    // reported endpoint first.
    const bool registered = m_server.RegisterInterface(m_skeleton);
    // Stands when the port is out of range: 0 or 70000 never reaches Listen and ends in the
    // general endpoint text.
    int listenError = EINVAL;
    if (rpcPort >= 1 && rpcPort <= 65535) {
        listenError = m_server.Listen(static_cast<std::uint16_t>(rpcPort));
    }
    const bool listening = listenError == 0;
    if (StopRequested()) {
        Trace(kTraceGeneral, "Ending RPC Server");
        return; // the program ended while starting: nothing to report
    }
    std::vector<std::string> boxes;
    if (listenError == EACCES && rpcPort < 1024) {
        boxes.push_back(PortNeedsRightText(endpoint, settingsFile));
    } else if (!listening) {
        boxes.push_back(FormatText(LoadString(kStringEndpointFailed), endpoint.c_str()));
    }
    if (!registered) {
        boxes.push_back(LoadString(kStringInterfaceFailed));
    }
    {
        std::unique_lock lock(m_mutex);
        // The flag is tested and the texts are parked under one lock, before m_started is set, so
        // EndStartUp finds them when its wait ends.
        if (m_startUp) {
            m_heldBoxes = std::move(boxes);
            boxes.clear();
        }
    }
    for (const std::string& text : boxes) {
        ShowError(text);
    }
    {
        std::unique_lock lock(m_mutex);
        // A Stop that came while a box was up has already cleared m_serving, and it must not be
        // set again here.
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
    // Called without the mutex, which Run needs to wake up and finish.
    m_server.Stop(bound);
    // Lets Stop run twice, as when the destructor follows an explicit Stop.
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

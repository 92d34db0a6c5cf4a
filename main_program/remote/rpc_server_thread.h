#pragma once

// The thread that opens the automation endpoint on RPCPort, serves the interface until the
// program ends, and reports an unusable port or interface once: a port below 1024 that the program
// lacks the right for, with what gives it; any other failure, as "check if the port is available".

#include "automation_interface/automation_skeleton.h"
#include "main_program/remote/automation_server.h"
#include "platform/rpc/rpc_server.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ondara {

// The box of an RPC port below 1024 refused for want of the right: what gives it, and the
// settings file where another port is chosen.
std::string PortNeedsRightText(const std::string& port, const std::string& settingsFile);

class RpcServerThread final {
public:
    // The RPC port is bound through `rights`, which must outlive the thread.
    RpcServerThread(const AutomationServerServices& services, platform::NetworkRights& rights);
    ~RpcServerThread();
    RpcServerThread(const RpcServerThread&) = delete;
    RpcServerThread& operator=(const RpcServerThread&) = delete;

    // Starts the thread for `rpcPort` (the RPCPort setting); a value outside 1-65,535 is refused
    // like a port in use. `settingsFile`: where RPCPort is set, named when the port needs a right.
    void Start(std::uint32_t rpcPort, const std::string& settingsFile);
    // A failure met between BeginStartUp and EndStartUp is said by EndStartUp (GUI thread), which
    // first waits for the thread to know whether its endpoint is open: over the main window once it
    // stands, and before any question of the start-up. Call BeginStartUp before Start.
    void BeginStartUp();
    void EndStartUp();
    // Stops accepting, gives calls in progress up to `bound`, then joins every thread.
    void Stop(std::chrono::milliseconds bound = std::chrono::milliseconds(3000));

    // Leaves scenario mode once the tool that entered it has ended (AutomationServer); GUI thread,
    // never waits.
    void FollowScenarioTool() { m_servant.FollowScenarioTool(); }

    // True once the endpoint is open and the interface served (tests and the shut-down trace).
    bool Serving();
    // Waits until the thread has either opened the endpoint or given up.
    void WaitStarted();

private:
    void Run(std::uint32_t rpcPort, const std::string& settingsFile);
    bool StopRequested();

    AutomationServer m_servant;
    std::shared_ptr<AutomationSkeleton> m_skeleton;
    platform::rpc::RpcServer m_server;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_started = false;
    bool m_serving = false;
    bool m_stopRequested = false;
    bool m_startUp = false;
    std::vector<std::string> m_heldBoxes; // texts of the start-up's failures
};

} // namespace ondara

#pragma once

// The thread that opens the automation endpoint on RPCPort, serves the interface until the
// program ends, and reports an unusable port or interface once.

#include "automation_interface/automation_skeleton.h"
#include "main_program/remote/automation_server.h"
#include "platform/rpc/rpc_server.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace ondara {

class RpcServerThread final {
public:
    // The RPC port is bound through `rights`, which must outlive the thread.
    RpcServerThread(const AutomationServerServices& services, platform::NetworkRights& rights);
    ~RpcServerThread();
    RpcServerThread(const RpcServerThread&) = delete;
    RpcServerThread& operator=(const RpcServerThread&) = delete;

    // Starts the thread for `rpcPort` (the RPCPort setting); a value outside 1-65,535 is refused
    // like a port in use.
    void Start(std::uint32_t rpcPort);
    // Stops accepting, gives calls in progress up to `bound`, then joins every thread.
    void Stop(std::chrono::milliseconds bound = std::chrono::milliseconds(3000));

    // True once the endpoint is open and the interface served (tests and the shut-down trace).
    bool Serving();
    // Waits until the thread has either opened the endpoint or given up.
    void WaitStarted();

private:
    void Run(std::uint32_t rpcPort);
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
};

} // namespace ondara

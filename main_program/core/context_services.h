#pragma once

// What the context-file operations need from the application object, the pages and the main
// window. Those live above this library and arrive later; until their implementation is
// installed every call does nothing and every question gets the answer of a program without
// pages, connections or a window.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace ondara {

// The interface addresses a row caches, as read back from its stored interface text.
struct InterfaceTextAddresses {
    bool hasIPv4 = false;
    std::uint32_t ipv4 = 0; // network byte order
    bool hasIPv6 = false;
    std::uint8_t ipv6[16] = {};
};

class ContextServices {
public:
    virtual ~ContextServices() = default;

    // Application state.
    // A sender connection runs or a receiver connection is started.
    virtual bool AnyConnectionActive() { return false; }
    virtual bool ScenarioRunning() { return false; }
    virtual bool SessionEnding() { return false; }
    // The part the current remote command addresses: true for the sender part.
    virtual bool AutomationLoadPartIsSender() { return false; }
    // Leaves a remote load's failure text for the automation interface to report.
    virtual void SetAutomationError(bool /*senderPart*/, const std::string& /*text*/) {}
    virtual void SetAutoCompleteActive(bool /*active*/) {}

    // File serving to other instances. Stop returns false when serving goes on.
    virtual bool StopFileReceivingThread(bool /*quiet*/) { return true; }
    virtual void StartFileReceivingThreadIfStopped() {}
    virtual void ClearFileReceivingStop() {}

    // Statistics exports. Each returns true when a file was open and is now closed.
    virtual bool CloseReceiverExportFile() { return false; }
    virtual bool CloseSenderExportFile() { return false; }

    // Pages; each call does nothing while its page does not exist.
    virtual void SetRowInterfaceAddresses(bool /*senderSide*/, int /*row*/, const InterfaceTextAddresses&) {}
    virtual void LoadRows(bool /*senderSide*/) {}
    virtual void InitSenderStatisticsFromContext() {}
    virtual void InitGraphControls() {}
    virtual void FillScenarioSenderPage() {}

    // Main window.
    virtual void SetMainWindowTitle(const std::string& /*title*/) {}
    // After a load or File New: Start enabled, Stop disabled.
    virtual void ResetStartStopButtons() {}
    virtual void AddRecentContext(const std::string& /*path*/) {}

    // File dialogs; nullopt when cancelled.
    virtual std::optional<std::string> ChooseOpenPath() { return std::nullopt; }
    virtual std::optional<std::string> ChooseSavePath(const std::string& /*initialPath*/) {
        return std::nullopt;
    }
};

namespace detail {
inline ContextServices g_defaultContextServices;
inline std::atomic<ContextServices*> g_contextServices{nullptr};
} // namespace detail

inline ContextServices& CurrentContextServices() {
    ContextServices* s = detail::g_contextServices.load();
    return s != nullptr ? *s : detail::g_defaultContextServices;
}

// nullptr restores the empty services. The services must outlive their use.
inline void SetContextServices(ContextServices* services) {
    detail::g_contextServices.store(services);
}

} // namespace ondara

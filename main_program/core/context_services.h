#pragma once

// What the context-file operations need from the application object, the pages and the main
// window. Those live above this library: the composition root implements it and hands it to
// the operations that use it.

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
    virtual bool AnyConnectionActive() = 0;
    virtual bool ScenarioRunning() = 0;
    virtual bool SessionEnding() = 0;
    // The part the current remote command addresses: true for the sender part.
    virtual bool AutomationLoadPartIsSender() = 0;
    // Leaves a remote load's failure text for the automation interface to report.
    virtual void SetAutomationError(bool senderPart, const std::string& text) = 0;
    virtual void SetAutoCompleteActive(bool active) = 0;

    // File serving to other instances. Stop returns false when serving goes on.
    virtual bool StopFileReceivingThread(bool quiet) = 0;
    virtual void StartFileReceivingThreadIfStopped() = 0;
    virtual void ClearFileReceivingStop() = 0;

    // Statistics exports. Each returns true when a file was open and is now closed.
    virtual bool CloseReceiverExportFile() = 0;
    virtual bool CloseSenderExportFile() = 0;

    // Pages; each call does nothing while its page does not exist.
    virtual void SetRowInterfaceAddresses(bool senderSide, int row,
                                          const InterfaceTextAddresses& addresses) = 0;
    virtual void LoadRows(bool senderSide) = 0;
    virtual void InitSenderStatisticsFromContext() = 0;
    virtual void InitGraphControls() = 0;
    virtual void FillScenarioSenderPage() = 0;

    // Main window.
    virtual void SetMainWindowTitle(const std::string& title) = 0;
    // After a load or File New: Start enabled, Stop disabled.
    virtual void ResetStartStopButtons() = 0;
    virtual void AddRecentContext(const std::string& path) = 0;

    // File dialogs; nullopt when cancelled.
    virtual std::optional<std::string> ChooseOpenPath() = 0;
    virtual std::optional<std::string> ChooseSavePath(const std::string& initialPath) = 0;
};

} // namespace ondara

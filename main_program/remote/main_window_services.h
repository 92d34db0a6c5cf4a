#pragma once

// What the automation procedures need of the main window. The main window installs its
// implementation once it exists (queuing each call to the GUI thread); until then every call does
// nothing and the window counts as not ready.

#include <atomic>
#include <cstdint>

namespace ondara {

class MainWindowServices {
public:
    virtual ~MainWindowServices() = default;

    // Set once the first page exists.
    virtual bool GuiReady() { return false; }
    // The 32-bit value Automation gets for the main window (the process id); 0 while there is none.
    virtual std::uint32_t MainWindowHandle() { return 0; }
    // WM_SCENARIO_START (wParam 1) and WM_SCENARIO_END (wParam stopAll), posted, not waited for.
    virtual void PostScenarioStart() {}
    virtual void PostScenarioEnd(bool /*stopAll*/) {}
    // The scenario-mode effects of DisableMenu.
    virtual void UpdateTitle() {}
    virtual void EnableStartButton(bool /*enable*/) {}
    // Menu bar positions 0, 1, 2, 3 and 5; "&Automation Tool" stays usable. Redraws the bar.
    virtual void EnableMenuBar(bool /*enable*/) {}
    // Refills the scenario sender page from the sender page.
    virtual void FillScenarioSenderPage() {}
};

namespace detail {
inline MainWindowServices g_defaultMainWindowServices;
inline std::atomic<MainWindowServices*> g_mainWindowServices{nullptr};
} // namespace detail

inline MainWindowServices& CurrentMainWindowServices() {
    MainWindowServices* s = detail::g_mainWindowServices.load();
    return s != nullptr ? *s : detail::g_defaultMainWindowServices;
}

// nullptr restores the empty services. The services must outlive the RPC server.
inline void SetMainWindowServices(MainWindowServices* services) {
    detail::g_mainWindowServices.store(services);
}

} // namespace ondara

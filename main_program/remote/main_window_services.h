#pragma once

// What the automation procedures need of the main window. The program hands its implementation
// (which queues each call to the GUI thread) to the automation server when it builds it.

#include <atomic>
#include <cstdint>

namespace ondara {

class MainWindowServices {
public:
    virtual ~MainWindowServices() = default;

    // Set once the first page exists.
    virtual bool GuiReady() = 0;
    // The 32-bit value Automation gets for the main window (the process id); 0 while there is none.
    virtual std::uint32_t MainWindowHandle() = 0;
    // WM_SCENARIO_START (wParam 1) and WM_SCENARIO_END (wParam stopAll), posted, not waited for.
    virtual void PostScenarioStart() = 0;
    virtual void PostScenarioEnd(bool stopAll) = 0;
    // The scenario-mode effects of DisableMenu.
    virtual void UpdateTitle() = 0;
    virtual void EnableStartButton(bool enable) = 0;
    // Menu bar positions 0, 1, 2, 3 and 5; "&Automation Tool" stays usable. Redraws the bar.
    virtual void EnableMenuBar(bool enable) = 0;
    // Refills the scenario sender page from the sender page.
    virtual void FillScenarioSenderPage() = 0;
};

namespace detail {
inline std::atomic<MainWindowServices*> g_mainWindowServices{nullptr};
} // namespace detail

// The window the process's file serving asks whether it is up; nullptr: none (yet).
inline void SetMainWindowServices(MainWindowServices* services) {
    detail::g_mainWindowServices.store(services);
}

// False while no window is installed.
inline bool MainWindowReady() {
    MainWindowServices* s = detail::g_mainWindowServices.load();
    return s != nullptr && s->GuiReady();
}

} // namespace ondara

#pragma once

// What the automation procedures need of the main window. The program hands its implementation
// (which queues each call to the GUI thread) to the automation server when it builds it.

#include "main_program/remote/file_serving_services.h"

#include <cstdint>

namespace ondara {

// GuiReady (ServingWindow): set once the first page exists.
class MainWindowServices : public ServingWindow {
public:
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

} // namespace ondara

#pragma once

// What the "Sender - Parameters" page asks of the windows around it: the sender statistics page
// (its row refresh, its Start buttons and the controls that follow the working mode) and the main
// window (the main Start button, the page-creation chain). The main window installs its
// implementation; a widget call does nothing while its window does not exist. Called on the GUI
// thread only.

#include "main_program/core/context_image.h"

#include <atomic>

namespace ondara {

class InterfaceSource;
class RowCheckHub;

class SenderPageHost {
public:
    virtual ~SenderPageHost() = default;

    // Sender statistics page; each does nothing while that page does not exist.
    virtual void RefreshStatisticsRow(int /*n*/) {}
    virtual void RefreshStatisticsRows(bool /*all*/) {}
    // The companion list that shows the rows' destinations and ports.
    virtual void RedrawStatisticsAddressList() {}
    // Start #n: hidden in automatic mode; in unitary mode shown, enabled when the row is ready.
    virtual void ShowStartButton(int /*n*/, bool /*visible*/, bool /*enabled*/) {}
    // The "Unitary Mode" label in unitary mode; the "Automatic Mode" label and the brace beside
    // the Start buttons in automatic mode.
    virtual void ShowWorkingModeLabels(bool /*unitary*/) {}
    virtual void EnableStartAll(bool /*enable*/) {}
    // The automatic-mode scheduler runs.
    virtual bool AutomaticRunning() = 0;
    // The machine's interfaces, as the rows and the interface dialog list them.
    virtual InterfaceSource& Interfaces() = 0;
    // Where the page's row checks report and the page registers for them.
    virtual RowCheckHub& RowChecks() = 0;

    // Main window.
    // A forced check found a usable destination: the focus goes to "Start Sender and Receiver".
    virtual void FocusMainStartButton() {}
    // The page is built: the window creates its next page.
    virtual void ContinuePageChain() {}
};

} // namespace ondara

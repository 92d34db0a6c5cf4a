#pragma once

// What the sender statistics state asks of the widgets around it (its own page, the sender
// parameters page, the main dialog, the scenario page) and of the program (the automatic
// scheduler, the scenario). A widget call does nothing on a window that lacks the widget; the Qt
// implementation queues widget calls to the GUI thread, since the state runs on the GUI, RPC,
// scheduler and send threads.

#include "main_program/core/context_image.h"
#include "main_program/statistics/export_status.h"
#include "main_program/statistics/statistic_cells.h"

#include <string>

namespace ondara {

// A skin button's look: idle (button face, black caption) or active (face 0xFCFCF8, navy caption).
enum class ButtonLook { Idle, Active };

inline constexpr ColorRef kActiveButtonFace = 0xFCFCF8;
inline constexpr ColorRef kActiveButtonCaption = 0x800000;

// The widget calls; each window implements those of its own widgets.
class SenderStatisticsWidgets : public ExportControls {
public:
    virtual ~SenderStatisticsWidgets() = default;

    // Sender statistics page.
    virtual void SetRowButtonCaption(int /*n*/, const std::string& /*caption*/) {}
    virtual void SetRowButtonLook(int /*n*/, ButtonLook /*look*/) {}
    virtual void EnableRowButton(int /*n*/, bool /*enable*/) {}
    virtual void SetRowTooltip(int /*n*/, const std::string& /*text*/) {}
    virtual void EnableStartAll(bool /*enable*/) {}
    // Enabled with the active look, or disabled with the button face.
    virtual void SetStopAll(bool /*enable*/) {}
    virtual void EnableResetDisplay(bool /*enable*/) {}
    virtual void EnableClearOnStop(bool /*enable*/) {}
    virtual void CheckClearOnStop(bool /*checked*/) {}
    virtual void RedrawLists() {}
    virtual void SetupLists() {}
    // The export group: ExportControls.
    virtual void SetBusyCursor(bool /*busy*/) {}

    // Sender parameters page.
    virtual void SkipNextCompletion(int /*n*/, bool /*skip*/) {}
    virtual void SetRowCopyAllowed(bool /*allowed*/) {}
    virtual void EnableParametersRow(int /*n*/, bool /*enable*/) {}
    virtual void EnableModeRadios(bool /*enable*/) {}
    virtual void EnableAutomaticParametersButton(bool /*enable*/) {}
    // Re-reads the row's interface, then re-resolves its destination (forced check).
    virtual void RefreshRowDestination(int /*n*/) {}

    // Main dialog.
    virtual void EnableSenderStatistics(bool /*enable*/) {}
    virtual void EnableMainStartButton() {}

    // Scenario sender page.
    virtual void RefreshScenarioSenderRow(int /*n*/) {}
};

// The widget calls and what the program answers: the automatic scheduler and the scenario.
class SenderStatisticsServices : public SenderStatisticsWidgets {
public:
    // Automatic mode.
    virtual void StartAutomaticMode() = 0;
    virtual bool AutomaticRunning(const ContextImage& image) = 0;
    virtual void ClearAutomaticRunning(ContextImage& image) = 0;
    virtual void SetCnxThreadStopEvent() = 0;

    virtual bool ScenarioRunning() = 0;
    // The program is ending (its close accepted, a termination signal, the session's end): what
    // the export would say in a box goes to the trace.
    virtual bool ProgramEnding() = 0;
};

} // namespace ondara

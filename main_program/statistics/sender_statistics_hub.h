#pragma once

// The sender statistics state talks to one services object, but its calls land on several windows:
// the sender statistics page, the sender parameters page, the main window and the scenario sender
// page. The hub hands every widget call to each window that has joined; a window implements the
// calls it owns and leaves the others empty. What the program answers is left to the hub's owner.
// Windows join and leave on the GUI thread while the state calls from any thread, so the list is
// copied under a lock and each member is kept alive by its shared pointer for the length of a call.

#include "main_program/statistics/statistics_services.h"

#include <memory>
#include <mutex>
#include <vector>

namespace ondara {

class SenderStatisticsHub : public SenderStatisticsServices {
public:
    void Join(std::shared_ptr<SenderStatisticsWidgets> widgets);
    void Leave(const SenderStatisticsWidgets* widgets);

    void SetRowButtonCaption(int n, const std::string& caption) override;
    void SetRowButtonLook(int n, ButtonLook look) override;
    void EnableRowButton(int n, bool enable) override;
    void SetRowTooltip(int n, const std::string& text) override;
    void EnableStartAll(bool enable) override;
    void SetStopAll(bool enable) override;
    void EnableResetDisplay(bool enable) override;
    void EnableClearOnStop(bool enable) override;
    void CheckClearOnStop(bool checked) override;
    void RedrawLists() override;
    void SetupLists() override;
    void SetExportButtons(bool startEnabled, bool stopEnabled) override;
    void EnableExportParameters(bool enable) override;
    void ShowExportStatus(const std::string& text, ColorRef colour, bool activityBar) override;
    void SetBusyCursor(bool busy) override;
    void SkipNextCompletion(int n, bool skip) override;
    void SetRowCopyAllowed(bool allowed) override;
    void EnableParametersRow(int n, bool enable) override;
    void EnableModeRadios(bool enable) override;
    void EnableAutomaticParametersButton(bool enable) override;
    void RefreshRowDestination(int n) override;
    void EnableSenderStatistics(bool enable) override;
    void EnableMainStartButton() override;
    void RefreshScenarioSenderRow(int n) override;

private:
    template <typename F> void Each(F&& f);

    std::mutex m_lock;
    std::vector<std::shared_ptr<SenderStatisticsWidgets>> m_members;
};

} // namespace ondara

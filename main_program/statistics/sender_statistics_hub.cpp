/*
 * Passes each widget call on to the windows that have joined, in the order they joined. Every
 * forwarding method wraps its arguments in a lambda and gives it to Each, which runs it on a copy
 * of the member list. The lock covers only the list, so the calls themselves run unlocked on the
 * caller's thread and may overlap with calls from other threads.
 */
#include "main_program/statistics/sender_statistics_hub.h"

#include <algorithm>

namespace ondara {

// Null is refused here, which lets Each dereference its members without a test. Duplicates are not
// filtered: a window that joins twice gets each call twice.
void SenderStatisticsHub::Join(std::shared_ptr<SenderStatisticsWidgets> widgets) {
    if (!widgets) {
        return;
    }
    std::lock_guard lock(m_lock);
    m_members.push_back(std::move(widgets));
}

// Members are matched by address, and all entries of a window that joined twice go at once. A
// pointer that never joined removes nothing.
void SenderStatisticsHub::Leave(const SenderStatisticsWidgets* widgets) {
    std::lock_guard lock(m_lock);
    std::erase_if(m_members, [widgets](const auto& member) { return member.get() == widgets; });
}

// A window that leaves after the copy was made still gets the call under way, and one that joins
// after it gets only later calls. With no members the call does nothing.
template <typename F> void SenderStatisticsHub::Each(F&& f) {
    std::vector<std::shared_ptr<SenderStatisticsWidgets>> members;
    {
        std::lock_guard lock(m_lock);
        // Copying the shared pointers also keeps the windows alive until the loop below has ended,
        // even if Leave drops the list's own pointer meanwhile.
        members = m_members;
    }
    // Called outside the lock: a member may call back into the state, which calls the hub again.
    for (const auto& member : members) {
        f(*member);
    }
}

// The lambdas here may capture by reference because Each has finished with them before it returns.
// A window that queued the work for later would have to copy the caption itself.
void SenderStatisticsHub::SetRowButtonCaption(int n, const std::string& caption) {
    Each([&](SenderStatisticsWidgets& s) { s.SetRowButtonCaption(n, caption); });
}
void SenderStatisticsHub::SetRowButtonLook(int n, ButtonLook look) {
    Each([&](SenderStatisticsWidgets& s) { s.SetRowButtonLook(n, look); });
}
void SenderStatisticsHub::EnableRowButton(int n, bool enable) {
    Each([&](SenderStatisticsWidgets& s) { s.EnableRowButton(n, enable); });
}
void SenderStatisticsHub::SetRowTooltip(int n, const std::string& text) {
    Each([&](SenderStatisticsWidgets& s) { s.SetRowTooltip(n, text); });
}
void SenderStatisticsHub::EnableStartAll(bool enable) {
    Each([&](SenderStatisticsWidgets& s) { s.EnableStartAll(enable); });
}
void SenderStatisticsHub::SetStopAll(bool enable) {
    Each([&](SenderStatisticsWidgets& s) { s.SetStopAll(enable); });
}
void SenderStatisticsHub::EnableResetDisplay(bool enable) {
    Each([&](SenderStatisticsWidgets& s) { s.EnableResetDisplay(enable); });
}
void SenderStatisticsHub::EnableClearOnStop(bool enable) {
    Each([&](SenderStatisticsWidgets& s) { s.EnableClearOnStop(enable); });
}
void SenderStatisticsHub::CheckClearOnStop(bool checked) {
    Each([&](SenderStatisticsWidgets& s) { s.CheckClearOnStop(checked); });
}
void SenderStatisticsHub::RedrawLists() {
    Each([](SenderStatisticsWidgets& s) { s.RedrawLists(); });
}
void SenderStatisticsHub::SetupLists() {
    Each([](SenderStatisticsWidgets& s) { s.SetupLists(); });
}
void SenderStatisticsHub::SetExportButtons(bool startEnabled, bool stopEnabled) {
    Each([&](SenderStatisticsWidgets& s) { s.SetExportButtons(startEnabled, stopEnabled); });
}
void SenderStatisticsHub::EnableExportParameters(bool enable) {
    Each([&](SenderStatisticsWidgets& s) { s.EnableExportParameters(enable); });
}
// All members receive the same text object by reference, so it must stay unchanged until the last
// one has returned.
void SenderStatisticsHub::ShowExportStatus(const std::string& text, ColorRef colour, bool activityBar) {
    Each([&](SenderStatisticsWidgets& s) { s.ShowExportStatus(text, colour, activityBar); });
}
void SenderStatisticsHub::SetBusyCursor(bool busy) {
    Each([&](SenderStatisticsWidgets& s) { s.SetBusyCursor(busy); });
}
void SenderStatisticsHub::SkipNextCompletion(int n, bool skip) {
    Each([&](SenderStatisticsWidgets& s) { s.SkipNextCompletion(n, skip); });
}
void SenderStatisticsHub::SetRowCopyAllowed(bool allowed) {
    Each([&](SenderStatisticsWidgets& s) { s.SetRowCopyAllowed(allowed); });
}
void SenderStatisticsHub::EnableParametersRow(int n, bool enable) {
    Each([&](SenderStatisticsWidgets& s) { s.EnableParametersRow(n, enable); });
}
void SenderStatisticsHub::EnableModeRadios(bool enable) {
    Each([&](SenderStatisticsWidgets& s) { s.EnableModeRadios(enable); });
}
void SenderStatisticsHub::EnableAutomaticParametersButton(bool enable) {
    Each([&](SenderStatisticsWidgets& s) { s.EnableAutomaticParametersButton(enable); });
}
void SenderStatisticsHub::RefreshRowDestination(int n) {
    Each([&](SenderStatisticsWidgets& s) { s.RefreshRowDestination(n); });
}
void SenderStatisticsHub::EnableSenderStatistics(bool enable) {
    Each([&](SenderStatisticsWidgets& s) { s.EnableSenderStatistics(enable); });
}
void SenderStatisticsHub::EnableMainStartButton() {
    Each([](SenderStatisticsWidgets& s) { s.EnableMainStartButton(); });
}
void SenderStatisticsHub::RefreshScenarioSenderRow(int n) {
    Each([&](SenderStatisticsWidgets& s) { s.RefreshScenarioSenderRow(n); });
}

} // namespace ondara

/*
 * Runs the automatic mode on one worker thread and adapts the engine's sender part to what that
 * thread asks. Each round draws a gap, waits for it and toggles at most one connection; when the
 * loop ends, connections still busy are toggled off and the page controls are given back. The
 * running flag and the stop event are shared between the caller and the thread: the flag ends the
 * loop, the event cuts a wait short. A new run first joins the thread of the previous one.
 */
#include "main_program/engine/automatic_scheduler.h"

#include "common/program_names.h"
#include "common/trace.h"
#include "main_program/core/readiness.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/deadline_wait.h"
#include "main_program/engine/engine_string_ids.h"
#include "main_program/engine/laws.h"
#include "main_program/engine/sender_control.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/resources/strings.h"
#include "platform/clock.h"

#include <cstdint>
#include <system_error>

namespace ondara {

namespace {

class MonotonicGapTimer final : public GapTimer {
public:
    // The gap is widened to 64 bits before the multiplication: 5000 ms is 5,000,000,000 ns, which
    // does not fit in 32 bits. A status other than Deadline returns false, which ends the run.
    bool Wait(std::uint32_t ms, const platform::AbortEvent& stop) override {
        const std::uint64_t deadline = platform::MonotonicNs() + static_cast<std::uint64_t>(ms) * 1'000'000u;
        return WaitUntil(-1, 0, deadline, &stop).status == WaitStatus::Deadline;
    }
};

class EngineServices final : public AutomaticModeServices {
public:
    // The image and the settings are copied, so later edits do not reach these services. The rows,
    // the control and usedUnit stay references and must outlive this object.
    EngineServices(SenderControl& control, const ContextImage& image, CnxRows& rows,
                   const std::atomic<std::uint32_t>& usedUnit, const MainSettings& settings)
        : m_control(control), m_image(std::make_unique<ContextImage>(image)), m_rows(rows),
          m_usedUnit(usedUnit), m_settings(settings) {}

    bool UnitaryMode() override { return m_image->unitaryMode != 0; }
    bool IsSenderCnxReady(int n) override {
        return ondara::IsSenderCnxReady(n, *m_image, m_rows, m_control.Traffic().senderAccess);
    }
    bool IsIdle(int n) override {
        const SenderCnxStatus& s = m_control.Traffic().SenderStatus[static_cast<std::size_t>(n)];
        return s.running == 0 && s.state == kSenderIdle;
    }
    // The stored value is inverted: 0 means the row takes part.
    bool Participates(int n) override { return m_image->SenderCnx[n].automaticParticipation == 0; }
    // The engine has no row edits: every row counts as locked by the run.
    bool RowLocked(int /*n*/) override { return true; }
    // The idle state decides the direction, so callers check IsIdle first. The unit setting is
    // loaded at each start, so a change made during a run applies to the connections started after
    // it.
    void ToggleCnx(int n) override {
        if (IsIdle(n))
            m_control.Start(n, MakeSenderRunSettings(*m_image, n, m_rows.Binding(false, n), m_settings,
                                                     m_usedUnit.load()));
        else
            m_control.Stop(n);
    }

private:
    SenderControl& m_control;
    std::unique_ptr<ContextImage> m_image;
    CnxRows& m_rows;
    const std::atomic<std::uint32_t>& m_usedUnit;
    MainSettings m_settings;
};

} // namespace

std::unique_ptr<AutomaticModeServices>
MakeEngineAutomaticModeServices(SenderControl& control, const ContextImage& image, CnxRows& rows,
                                const std::atomic<std::uint32_t>& usedUnit, const MainSettings& settings) {
    return std::make_unique<EngineServices>(control, image, rows, usedUnit, settings);
}

AutomaticScheduler::AutomaticScheduler(AutomaticModeServices& services, EngineObserver& observer,
                                       GapTimer* timer)
    : m_services(services), m_observer(observer), m_timer(timer) {
    if (m_timer == nullptr) {
        m_ownTimer = std::make_unique<MonotonicGapTimer>();
        m_timer = m_ownTimer.get();
    }
}

AutomaticScheduler::~AutomaticScheduler() {
    // StopAll must come before Join, or the destructor would sit out the current gap and the run
    // would go on.
    StopAll();
    Join();
}

bool AutomaticScheduler::StartAutomaticMode(const LawTable& startTimeLaws, std::int32_t automaticStartLaw) {
    // Only one CnxThread at a time.
    if (m_automaticRunning.load())
        return false;
    // A run that ended by itself leaves its thread joinable, and assigning to a joinable
    // std::thread terminates the program.
    Join();
    m_automaticRunning.store(true);
    std::array<LawParameters, kLawCount> laws{};
    for (int i = 0; i < kLawCount; ++i)
        laws[static_cast<std::size_t>(i)] = startTimeLaws[i].parameters;
    // StopAll leaves the event set; without the reset the first wait of the new run would end at
    // once.
    m_stopEvent.Reset();
    // Before the thread starts: a short run may end, and enable the radios again, at once.
    m_services.EnableModeRadios(false);
    try {
        m_thread = std::thread(&AutomaticScheduler::CnxThread, this, laws, automaticStartLaw);
    } catch (const std::system_error&) {
        // No thread exists to give the radios back or clear the flag, so both are undone here.
        m_services.EnableModeRadios(true);
        m_observer.ShowMessage(kProductTitle, LoadString(kStringNoResourceToGenerate));
        m_automaticRunning.store(false);
        return false;
    }
    return true;
}

void AutomaticScheduler::StopAll() {
    m_automaticRunning.store(false);
    if (m_stopEvent.Valid())
        m_stopEvent.Set();
}

void AutomaticScheduler::Join() {
    if (m_thread.joinable())
        m_thread.join();
}

void AutomaticScheduler::CnxThread(std::array<LawParameters, kLawCount> laws, std::int32_t lawIndex) {
    Trace(kTraceThreads, "Starting CnxThread");
    for (int n = 0; n < kCnxCount; ++n)
        m_services.EnableRow(n, false);
    while (!m_services.UnitaryMode() && m_automaticRunning.load()) {
        // Only a damaged context holds another index: the run ends instead of spinning on it.
        if (lawIndex < 0 || lawIndex >= kLawCount) {
            Trace(kTraceGeneral, "Ondr:NextCnx invalid start time law %d", lawIndex);
            break;
        }
        const double drawn = DrawLawValue(laws[static_cast<std::size_t>(lawIndex)]);
        // Converting a double beyond the 32-bit range is undefined, so a draw of 5e9 becomes
        // UINT32_MAX.
        const std::uint32_t gap = drawn >= 4294967295.0 ? UINT32_MAX : static_cast<std::uint32_t>(drawn);
        Trace(kTraceGeneral, "Ondr:NextCnx in %d ms", static_cast<int>(gap));
        if (!m_timer->Wait(gap, m_stopEvent))
            break;
        // The mode may have changed during the wait; continue goes back to the loop condition,
        // which tests both again.
        if (m_services.UnitaryMode() || !m_automaticRunning.load())
            continue;
        bool started = false;
        // The scan restarts at slot 0 after each gap, so the lowest eligible slot wins and one gap
        // starts one connection at most.
        for (int n = 0; n < kCnxCount && m_automaticRunning.load(); ++n) {
            if (m_services.IsSenderCnxReady(n) && m_services.IsIdle(n) && m_services.Participates(n)) {
                Trace(kTraceGeneral, "Ondr:NextCnx is in slot %d", n + 1);
                m_services.ToggleCnx(n);
                started = true;
                break;
            }
        }
        if (!started)
            Trace(kTraceGeneral, "Ondr:NextCnx No room available");
    }
    // The connections of the run that are still busy are stopped.
    for (int n = 0; n < kCnxCount; ++n) {
        if (m_services.RowLocked(n) && !m_services.IsIdle(n))
            m_services.ToggleCnx(n);
    }
    // From here a new StartAutomaticMode passes its running check, but its Join still waits for
    // the steps below, so the two runs do not mix their page calls.
    m_automaticRunning.store(false);
    m_services.EnableModeRadios(true);
    for (int n = 0; n < kCnxCount; ++n)
        m_services.EnableRow(n, true);
    m_services.ClearStopAllFlag();
    m_services.ApplyWorkingMode(false);
    m_services.EnableSenderStatistics(false);
    Trace(kTraceThreads, "Ending CnxThread ");
}

} // namespace ondara

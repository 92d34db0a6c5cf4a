#pragma once

// The automatic mode: a scheduler thread (CnxThread) draws the gap to the next connection start
// from the chosen start-time law, sleeps it on the stop event, then starts the first sender
// connection that is ready, idle and taking part; Stop All ends it at once.

#include "main_program/core/cnx_rows.h"
#include "main_program/core/context_image.h"
#include "main_program/core/settings.h"
#include "main_program/engine/engine_observer.h"
#include "platform/wait_delay.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace ondara {

class SenderControl;

// What the scheduler asks of the sender part and tells the pages. Page calls are queued by the
// pages' implementation; the scheduler never waits on the GUI.
class AutomaticModeServices {
public:
    virtual ~AutomaticModeServices() = default;
    virtual bool UnitaryMode() = 0;
    virtual bool IsSenderCnxReady(int n) = 0;
    // Neither running nor in any state but idle.
    virtual bool IsIdle(int n) = 0;
    // The row's participation is "On".
    virtual bool Participates(int n) = 0;
    // Starts an idle connection (waiting for its acknowledgement), stops a busy one.
    virtual void ToggleCnx(int n) = 0;
    // The row's destination edit is disabled: the run locked it.
    virtual bool RowLocked(int n) = 0;
    // The pages' part: nothing to do where there are no pages.
    virtual void EnableRow(int /*n*/, bool /*enable*/) {}
    virtual void EnableModeRadios(bool /*enable*/) {}
    virtual void ApplyWorkingMode(bool /*unitary*/) {}
    virtual void EnableSenderStatistics(bool /*enable*/) {}
    virtual void ClearStopAllFlag() {}
};

// The scheduler's sleep: true when the whole gap passed, false when stop was set or the
// wait failed. Tests give it a clock of their own.
class GapTimer {
public:
    virtual ~GapTimer() = default;
    virtual bool Wait(std::uint32_t ms, const platform::AbortEvent& stop) = 0;
};

// The services on the engine: readiness and participation from a copy of the configuration taken
// at the start, run states from the sender status records, starts and stops through control.
std::unique_ptr<AutomaticModeServices>
MakeEngineAutomaticModeServices(SenderControl& control, const ContextImage& image, CnxRows& rows,
                                const std::atomic<std::uint32_t>& usedUnit, const MainSettings& settings);

class AutomaticScheduler final {
public:
    // Failures the user must see go to `observer`; without a timer the gaps are slept on the
    // monotonic clock. The thread is always joined, so it reaches nothing after the scheduler.
    AutomaticScheduler(AutomaticModeServices& services, EngineObserver& observer, GapTimer* timer = nullptr);
    ~AutomaticScheduler();
    AutomaticScheduler(const AutomaticScheduler&) = delete;
    AutomaticScheduler& operator=(const AutomaticScheduler&) = delete;

    // Sets automaticRunning and starts CnxThread with the start-time laws and the chosen law.
    // False when a run is still going, or when no thread could be created (string 175 is shown and
    // automaticRunning cleared).
    bool StartAutomaticMode(const LawTable& startTimeLaws, std::int32_t automaticStartLaw);
    // Stop All's part: automaticRunning cleared and the scheduler's wait ended.
    void StopAll();
    // Waits for the thread of the last run to end.
    void Join();

    bool AutomaticRunning() const { return m_automaticRunning.load(); }

private:
    void CnxThread(std::array<LawParameters, kLawCount> laws, std::int32_t lawIndex);

    AutomaticModeServices& m_services;
    EngineObserver& m_observer;
    GapTimer* m_timer;
    std::unique_ptr<GapTimer> m_ownTimer;
    std::atomic<bool> m_automaticRunning{false};
    platform::AbortEvent m_stopEvent; // CnxThreadStopEvent
    std::thread m_thread;
};

} // namespace ondara

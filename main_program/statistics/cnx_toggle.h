#pragma once

// How the sender statistics state starts and stops a connection's send thread. The engine's
// SenderControl does it in the program; tests give a fake.

#include "main_program/core/cnx_rows.h"
#include "main_program/core/context_image.h"
#include "main_program/core/settings.h"

namespace ondara {

class SenderControl;

inline constexpr int kToggleOk = 0;
inline constexpr int kToggleNotAcknowledged = 27;
inline constexpr int kToggleNoThread = 28;

class SendThreadLauncher {
public:
    virtual ~SendThreadLauncher() = default;
    // Zeroes connection n's status record and starts its send thread, waiting for the start to be
    // acknowledged. kToggleOk; kToggleNotAcknowledged (the start is cancelled: a late thread ends
    // without running); kToggleNoThread (no thread, or the previous run's thread still ends).
    virtual int Start(int n) = 0;
    // The stop request (the running flag is already cleared): ends the run's waits.
    virtual void Stop(int n) = 0;
};

// The launcher of the program: each start takes a copy of the row's configuration, its interface
// binding and the settings at that moment.
class EngineSendThreadLauncher final : public SendThreadLauncher {
public:
    EngineSendThreadLauncher(SenderControl& control, const ContextImage& image, CnxRows& rows,
                             const std::atomic<std::uint32_t>& usedUnit, const MainSettings& settings);
    int Start(int n) override;
    void Stop(int n) override;

private:
    SenderControl& m_control;
    const ContextImage& m_image;
    CnxRows& m_rows;
    const std::atomic<std::uint32_t>& m_usedUnit;
    const MainSettings& m_settings;
};

} // namespace ondara

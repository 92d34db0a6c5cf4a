/*
 * Starts and stops a connection's send thread through the engine's SenderControl, building the run
 * settings afresh from the row's image, interface binding and used unit at each start.
 */
#include "main_program/statistics/cnx_toggle.h"

#include "main_program/engine/send_context.h"
#include "main_program/engine/sender_control.h"

namespace ondara {

EngineSendThreadLauncher::EngineSendThreadLauncher(SenderControl& control, const ContextImage& image,
                                                   CnxRows& rows, const std::atomic<std::uint32_t>& usedUnit,
                                                   const MainSettings& settings)
    : m_control(control), m_image(image), m_rows(rows), m_usedUnit(usedUnit), m_settings(settings) {}

int EngineSendThreadLauncher::Start(int n) {
    // A row outside 0 to kCnxCount - 1 starts nothing and still gives kToggleOk.
    if (n < 0 || n >= kCnxCount) {
        return kToggleOk;
    }
    return m_control.Start(
        n, MakeSenderRunSettings(m_image, n, m_rows.Binding(false, n), m_settings, m_usedUnit.load()));
}

void EngineSendThreadLauncher::Stop(int n) {
    m_control.Stop(n);
}

} // namespace ondara

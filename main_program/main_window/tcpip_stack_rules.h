#pragma once

// The Stack Parameters dialog without its window: the window-size check box and field, the SACK
// choice, what OK checks, and the writes with their failure reports.

#include "main_program/main_window/tcpip_stack_store.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ondara {

// The texts name the running system's stack and settings, not Windows' ones.
inline constexpr char kTcpipStackTitle[] = "Ondara V2 Vareveze - System Stack Parameters";
inline constexpr int kStringWindowSizeRange = 120;
inline constexpr int kStringRebootToApply = 204;
inline constexpr int kStringWindowSizeCheck = 220;
inline constexpr std::int64_t kWindowSizeMin = 1024;
inline constexpr std::int64_t kWindowSizeMax = 1073741823;
inline constexpr int kWindowSizeChars = 10;
inline constexpr char kStackWarningText[] =
    "These values are saved in the system configuration. They influence all applications using the TCP/IP "
    "stack (ftp, "
    "web browser, mail application, etc...).\nIf you modify these values, you should restart your PC.";

// What the window-size check box makes of the field and of OK.
struct WindowSizeCheckView {
    bool checked = false;
    bool fieldEnabled = false;
    std::string fieldText; // the field's new text
    bool okEnabled = true;
};

struct StackOkOutcome {
    bool close = false;
    bool selectField = false; // the range message was shown: select the field, give it the focus
};

class TcpipStackState final {
public:
    // osClass: 4 Windows XP, 5 Server 2003, 6 and above later systems (here: 7).
    TcpipStackState(StackParameterStore& store, int osClass);

    // Opening: no window size, SACK by the system class, then what the store holds.
    void Open();
    std::uint32_t WindowSize() const { return m_windowSize; }
    bool Sack() const { return m_sack; }

    WindowSizeCheckView SetWindowSizeCheck(bool checked) const;
    // The field's minimum for the check box's state: an unchecked box takes the minimum away, so
    // that the empty, disabled field is never out of range; a checked one gives 1,024 back.
    static float FieldMinimum(bool checked);

    // OK with the field's text and both check boxes. Messages go through the current prompt.
    StackOkOutcome Ok(const std::string& fieldText, bool windowSizeChecked, bool sackChecked);

    // Writes the kept values; true when every write succeeded.
    bool WriteStackParameters();

private:
    void ReadStackParameters();

    StackParameterStore& m_store;
    int m_osClass;
    std::uint32_t m_windowSize = 0;
    bool m_sack = false;
};

} // namespace ondara

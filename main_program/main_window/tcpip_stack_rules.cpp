/*
 * Holds the rules behind the stack parameters dialog and keeps the window size and SACK choice
 * last read or confirmed. Open sets defaults and lets stored values replace them;
 * SetWindowSizeCheck derives the look of the controls from the kept size. Ok checks the entries,
 * compares them with the kept values and writes only when something changed. Throughout, a window
 * size of 0 means that no size is set.
 */
#include "main_program/main_window/tcpip_stack_rules.h"

#include "common/program_names.h"
#include "common/prompt.h"
#include "common/trace.h"
#include "main_program/main_window/general_parameters_rules.h"
#include "main_program/resources/strings.h"

#include <cctype>

namespace ondara {

namespace {

constexpr int kClassWindowsXp = 4;

// Compares without regard to case. The cast to unsigned char is needed because tolower is
// undefined for negative char values.
bool SameName(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    // Both names must end together, otherwise a mere prefix would match.
    return i == a.size() && b[i] == '\0';
}

void ShowError(const std::string& text) {
    CurrentPrompt().Show({kProductTitle, text, PromptIcon::Error, PromptButtons::Ok});
}

} // namespace

TcpipStackState::TcpipStackState(StackParameterStore& store, int osClass)
    : m_store(store), m_osClass(osClass) {}

void TcpipStackState::Open() {
    m_windowSize = 0;
    // Windows XP ships with SACK off; the later systems, Linux included, with SACK on.
    m_sack = m_osClass != kClassWindowsXp;
    ReadStackParameters();
}

void TcpipStackState::ReadStackParameters() {
    const std::optional<std::vector<StackValue>> values = m_store.ReadValues();
    // An unreadable store is not reported here; the defaults set by Open stay in force.
    if (!values) {
        return;
    }
    // Unknown names are passed over, and when a name occurs twice the last value wins.
    for (const StackValue& v : *values) {
        if (SameName(v.name, kTcpWindowSizeName)) {
            m_windowSize = v.data;
        } else if (SameName(v.name, kSackOptsName)) {
            m_sack = (v.data & 0xFF) != 0; // the value's first byte
        }
    }
}

// Changes nothing in the state: unchecking empties the field, and checking again brings back the
// kept size, not what was typed meanwhile.
WindowSizeCheckView TcpipStackState::SetWindowSizeCheck(bool checked) const {
    WindowSizeCheckView view;
    view.checked = checked;
    view.fieldEnabled = checked;
    if (checked && m_windowSize != 0) {
        view.fieldText = std::to_string(m_windowSize);
    }
    view.okEnabled = !(checked && m_windowSize == 0);
    return view;
}

float TcpipStackState::FieldMinimum(bool checked) {
    return checked ? static_cast<float>(kWindowSizeMin) : -1.0f;
}

StackOkOutcome TcpipStackState::Ok(const std::string& fieldText, bool windowSizeChecked, bool sackChecked) {
    std::int64_t value = 0;
    // Any text is range-checked, even with the box unchecked. Only an empty field with an
    // unchecked box passes as 0, which later removes the stored size.
    if (!fieldText.empty()) {
        const std::optional<std::int64_t> number = GeneralFieldValue(fieldText);
        if (!number || *number < kWindowSizeMin || *number > kWindowSizeMax) {
            ShowError(LoadString(kStringWindowSizeRange));
            return {false, true};
        }
        value = *number;
    } else if (windowSizeChecked) {
        ShowError(LoadString(kStringWindowSizeRange));
        return {false, true};
    }
    // Unchanged entries close the dialog without a write or a restart message.
    if (static_cast<std::uint32_t>(value) != m_windowSize || sackChecked != m_sack) {
        m_windowSize = static_cast<std::uint32_t>(value);
        m_sack = sackChecked;
        // The system takes the values at its next start; asking for that start only makes sense
        // when they were all stored.
        if (WriteStackParameters()) {
            CurrentPrompt().Show({kProductTitle, LoadString(kStringRebootToApply), PromptIcon::Information,
                                  PromptButtons::Ok});
        }
    }
    // The dialog closes after a failed write too; the failure has been shown or traced by then.
    return {true, false};
}

// Once the store is open the three writes are independent: a failure clears the result but does
// not stop the next write.
bool TcpipStackState::WriteStackParameters() {
    const StackStoreStatus open = m_store.OpenForWriting();
    if (!open.Ok()) {
        Trace(kTraceGeneral, "Set of SackOpts failed cause %s", open.text.c_str());
        ShowError(open.text);
        return false;
    }
    bool all = true;
    const StackStoreStatus size = m_windowSize != 0 ? m_store.SetValue(kTcpWindowSizeName, m_windowSize)
                                                    : m_store.DeleteValue(kTcpWindowSizeName);
    if (!size.Ok()) {
        all = false;
        Trace(kTraceGeneral, "Set of TcpWindowSize failed cause %s", size.text.c_str());
        // A failed removal is only traced, yet it still makes the result false and so suppresses
        // the restart message.
        if (m_windowSize != 0) {
            ShowError(size.text);
        }
    }
    // The TCP header's window field has 16 bits, so 65,535 is the largest size without scaling:
    // 65535 stores 0, 65536 stores 1.
    const StackStoreStatus scaling = m_store.SetValue(kTcp1323OptsName, m_windowSize > 65535 ? 1 : 0);
    if (!scaling.Ok()) {
        all = false;
        Trace(kTraceGeneral, "Set of Tcp1323Opts failed cause %s", scaling.text.c_str());
        ShowError(scaling.text);
    }
    const StackStoreStatus sack = m_store.SetValue(kSackOptsName, m_sack ? 1 : 0);
    if (!sack.Ok()) {
        all = false;
        Trace(kTraceGeneral, "Set of SackOpts failed cause %s", sack.text.c_str());
        ShowError(sack.text);
    }
    return all;
}

} // namespace ondara

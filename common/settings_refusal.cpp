/*
 * Reports a settings file the store refused, in the trace and in the event log; without a refusal
 * to take it does nothing.
 */
#include "common/settings_refusal.h"

#include "common/trace.h"

#include <string>

namespace ondara {

void ReportRefusedSettingsFile(platform::SettingsStore& store) {
    if (!store.TakeUserFileRefusal()) {
        return;
    }
    const std::string text = "The settings file " + store.userFile() +
                             " is not a regular file below 1 MB: the default settings are used and the "
                             "file is left as it is.";
    // Passed through "%s" because a path may contain percent signs.
    Trace(kTraceGeneral, "%s", text.c_str());
    MyReportEvent(text.c_str());
}

} // namespace ondara

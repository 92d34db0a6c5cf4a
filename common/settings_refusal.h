#pragma once

// A settings file that is not a regular file below 1 MB is never read nor rewritten; the program
// runs with its defaults and says so once.

#include "platform/settings_store.h"

namespace ondara {

// Writes one line to the trace and the event log the first time the store refused its user file.
void ReportRefusedSettingsFile(platform::SettingsStore& store);

} // namespace ondara

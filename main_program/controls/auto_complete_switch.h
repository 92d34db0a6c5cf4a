#pragma once

// The process-wide auto-complete switch that every address field reads; the application sets it
// from the loaded context (and clears it while a context is being replaced).

namespace ondara {

bool AutoCompleteActive();
void SetAutoCompleteActive(bool active);

} // namespace ondara

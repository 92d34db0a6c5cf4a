#pragma once

namespace ondara {

// Connects the engine's status records to the core checks below it: the run-time reset of
// loads and File New, and the sender run states the readiness rules read. Called once at start-up
// (and by tests that need the two joined).
void InstallEngineHooks();

} // namespace ondara

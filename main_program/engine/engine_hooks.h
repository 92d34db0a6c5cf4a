#pragma once

namespace ondara {

struct ContextImage;
struct TrafficState;

// Connects the engine's status records in traffic to the core checks below it: the run-time reset
// of loads and File New (the averaging period follows live), and the sender run states the
// readiness rules read. Called once at start-up (and by tests that need the two joined); both must
// outlive the hooks.
void InstallEngineHooks(TrafficState& traffic, const ContextImage& live);

} // namespace ondara

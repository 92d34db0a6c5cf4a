#pragma once

// Loads and File New clear the engine's run-time status records. The records belong to the
// engine, which sits above this library, so whoever holds the program's state hands the context
// operations a routine that clears them.

#include <functional>

namespace ondara {

enum class RunTimeReset {
    // Start-up and File New: both status arrays, every ring and history; File New also expects
    // The receiver's running flag is cleared by whoever owns it.
    AllStatistics,
    // A whole context loaded: the 16 sender and 16 receiver status records (not the snapshots).
    AllStatusRecords,
    // One side loaded: that side's 16 status records only.
    SenderStatusRecords,
    ReceiverStatusRecords,
};

using RunTimeResetFunction = std::function<void(RunTimeReset what)>;

} // namespace ondara

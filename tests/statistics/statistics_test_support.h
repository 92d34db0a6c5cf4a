#pragma once

#include "common/prompt.h"
#include "main_program/core/context_image.h"
#include "main_program/core/context_state.h"
#include "main_program/core/default_context.h"
#include "main_program/core/units.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/statistics/export_writer.h"
#include "tests/support/recording_prompt.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace ondara::test {

// A traffic state of its own with every status record idle.
class IdleTraffic {
public:
    IdleTraffic() {
        ClearSenderStatus(traffic);
        ClearReceiverStatus(traffic);
        TakeSenderSnapshots(traffic);
        TakeReceiverSnapshots(traffic);
    }

    std::shared_ptr<TrafficState> owned = TrafficState::Make();
    TrafficState& traffic = *owned;
};

// A default configuration on the heap (it is 60 KB).
inline std::unique_ptr<ContextImage> DefaultImage() {
    auto image = std::make_unique<ContextImage>();
    FillDefaultContext(*image, 0);
    return image;
}

// A context of its own with the default configuration (the state is on the heap too).
inline std::unique_ptr<ContextState> DefaultContext() {
    auto context = std::make_unique<ContextState>();
    FillDefaultContext(context->LiveContextImage, 0);
    return context;
}

// The fixed clock of the exports' examples: 12/10/2010 14:05:09.250 UTC.
inline UtcTime ExampleTime() {
    return UtcTime{2010, 12, 10, 14, 5, 9, 250};
}
// The same moment as the engine marks a run's events.
inline WallTime ExampleWallTime() {
    using namespace std::chrono;
    return sys_days{year{2010} / 12 / 10} + hours{14} + minutes{5} + seconds{9} + milliseconds{250};
}

class CountingEvents final : public ExportWriterEvents {
public:
    void ExportStopped() override { ++stopped; }
    void ExportWriteFailed() override { ++failed; }
    void ExportWritesResumed() override { ++resumed; }
    bool BoxesToTrace() override { return scenario; }
    int stopped = 0;
    int failed = 0;
    int resumed = 0;
    bool scenario = false;
};

} // namespace ondara::test

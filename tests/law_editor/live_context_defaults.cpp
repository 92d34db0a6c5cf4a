#include "tests/law_editor/live_context_defaults.h"

#include "main_program/core/context_image.h"
#include "main_program/core/default_context.h"

#include <cstring>

namespace ondara::test {

void ResetLiveContextToDefaults() {
    std::memset(&LiveContextImage, 0, sizeof LiveContextImage);
    FillDefaultContext(LiveContextImage, 0);
}

} // namespace ondara::test

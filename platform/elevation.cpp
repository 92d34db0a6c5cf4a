/*
 * Asks the rights object once, so the flag and the inverted return value agree.
 */
#include "platform/elevation.h"

namespace ondara::platform {

std::int32_t IsElevated(const NetworkRights& rights, std::int32_t* flag) {
    const bool elevated = rights.Held();
    if (flag != nullptr)
        *flag = elevated ? 1 : 0;
    return elevated ? 0 : 1;
}

} // namespace ondara::platform

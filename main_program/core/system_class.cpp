#include "main_program/core/system_class.h"

namespace ondara {

SystemVersion CurrentSystemVersion() {
    // Linux offers everything the newest supported system class stands for.
    return {6, 1, 7601, 2};
}

int OsClassOf(const SystemVersion& version) {
    if (version.major == 6 && version.minor == 1) {
        return 7;
    }
    if (version.major == 6 && version.minor == 0) {
        return 6;
    }
    if (version.major == 5 && version.minor == 2) {
        return 5;
    }
    if (version.major == 5 && version.minor == 1) {
        return 4;
    }
    return 0;
}

} // namespace ondara

/*
 * Sorts a system version into a small class number and words the message for a refused one.
 */
#include "automation/engine/os_level.h"

namespace ondara {
namespace {

// The maker's support address, named in the refusal.
constexpr const char* kSupportAddress = "support@corvane.example";

} // namespace

int OsLevelOf(int major, int minor) {
    if (major == 4) {
        return minor == 0 ? 1 : (minor == 10 || minor == 90) ? 2 : 0;
    }
    if (major == 5) {
        // A 5.x other than 5.1 and 5.2 falls to class 3, so 5.0 gives 3, while an unlisted 4.x or
        // 6.x gives 0.
        return minor == 1 ? 4 : minor == 2 ? 5 : 3;
    }
    if (major == 6) {
        return minor == 0 ? 6 : minor == 1 ? 7 : 0;
    }
    return 0;
}

std::string VersionRefusalText() {
    return std::string(
               "The Automation Tool for Ondara V2 is not designed for\nthis version of system. Please "
               "contact our technical team\nat ") +
           kSupportAddress + " to get more details.";
}

} // namespace ondara

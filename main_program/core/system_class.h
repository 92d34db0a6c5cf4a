#pragma once

// The class of system the program runs on; the program refuses any class it does not know.

namespace ondara {

struct SystemVersion {
    int major = 0;
    int minor = 0;
    int build = 0;
    int platform = 0;
};

// What this system reports: it behaves as the newest supported class.
SystemVersion CurrentSystemVersion();

// 7 for 6.1, 6 for 6.0, 5 for 5.2, 4 for 5.1; 0 for any other version (refused).
int OsClassOf(const SystemVersion& version);

} // namespace ondara

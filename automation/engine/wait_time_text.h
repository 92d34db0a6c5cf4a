#pragma once

#include <string>

namespace ondara {

// The countdown text of a running WAIT: "850 ms", "42 s", "3 mn 05 s", "2 h 07 mn", ">24 h".
std::string FormatWaitTime(double ms);

} // namespace ondara

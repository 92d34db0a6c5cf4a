#pragma once

namespace ondara {

// The whole run of the Automation program, from its command line to its exit code.
int RunAutomation(int argc, char** argv);

} // namespace ondara

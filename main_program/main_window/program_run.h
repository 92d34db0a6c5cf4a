#pragma once

// The main program's life in one call: start-up, the main window's loop, shut-down.

namespace ondara {

int RunMainProgram(int argc, char** argv);

} // namespace ondara

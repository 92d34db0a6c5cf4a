#pragma once

// The working folder of a run started elevated for its user. pkexec starts it in root's home (the
// launcher has it start in the program's folder) and the launcher passes the folder the user
// started it from in PWD; sudo leaves it in the user's own folder. Relative names (exports,
// contexts) and the programs it starts (the Automation Tool) take this folder.

#include <string>

namespace ondara {

struct StartFolderOutcome {
    std::string folder; // where the run works now
    std::string note;   // why that is not the folder asked for; empty when it is
};

// Once the run is its user: the absolute folder `passed` (null: none) when the user may enter it;
// without one, the folder it stands in when the user may enter it; else the user's `home`, else
// "/".
StartFolderOutcome EnterStartFolder(const char* passed, const char* home);

// The same with PWD and HOME, for a run started elevated for its user (call it once it is the
// user, while it has its only thread). PWD names the folder afterwards. The note goes to stderr at
// once, and to the trace once the settings opened it.
void EnterElevatedRunsFolder();

} // namespace ondara

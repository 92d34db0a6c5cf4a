#include "common/program_end.h"

#include "common/trace.h"

#include <cstdio>
#include <unistd.h>

namespace ondara {

int EndProgram(int status, ThreadsAtEnd threads) {
    if (threads == ThreadsAtEnd::AllJoined) {
        return status;
    }
    // The let-go thread may still trace: closing waits for a write in progress, later ones find no file.
    CloseTraceFile();
    std::fflush(nullptr);
    ::_exit(status);
}

} // namespace ondara

#include "automation/editor/automation_program.h"
#include "platform/standard_streams.h"

int main(int argc, char** argv) {
    // Before anything opens a descriptor that would take a closed stream's number.
    if (!ondara::platform::OpenClosedStandardStreams()) {
        return 1;
    }
    return ondara::RunAutomation(argc, argv);
}

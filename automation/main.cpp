#include "automation/editor/automation_program.h"

int main(int argc, char** argv) {
    return ondara::RunAutomation(argc, argv);
}

#include "main_program/main_window/program_run.h"

int main(int argc, char** argv) {
    return ondara::RunMainProgram(argc, argv);
}

#pragma once

// Where the platform's own failures go. The platform sits below every other layer, so it only
// hands a finished line to the function the program installs (the programs route it to their
// trace); without one the line is dropped.

namespace ondara::platform {

// Called from any thread; the text is a finished line, never a format.
using ErrorReporter = void (*)(const char* text);

// nullptr drops the reports again.
void SetErrorReporter(ErrorReporter reporter);

void ReportError(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace ondara::platform

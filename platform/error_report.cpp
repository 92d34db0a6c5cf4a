/*
 * Formats each report on the caller's stack for the function held in one atomic pointer.
 */
#include "platform/error_report.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace ondara::platform {
namespace {

std::atomic<ErrorReporter> g_reporter{nullptr};

} // namespace

void SetErrorReporter(ErrorReporter reporter) {
    g_reporter.store(reporter, std::memory_order_release);
}

void ReportError(const char* format, ...) {
    // Loaded once: a reset to nullptr after the check cannot reach the call below.
    const ErrorReporter reporter = g_reporter.load(std::memory_order_acquire);
    if (reporter == nullptr)
        return;
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    // Longer text is cut to 511 bytes.
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    reporter(line);
}

} // namespace ondara::platform

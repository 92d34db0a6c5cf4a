#pragma once

// The one trace writer of both programs: a category mask, a printf format and its arguments.
// Thread-safe; a failed write ends tracing to file for the rest of the run.

#include "platform/unique_fd.h"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

namespace ondara {

inline constexpr std::uint32_t kTraceGeneral = 0x1;
inline constexpr std::uint32_t kTraceNetwork = 0x2;
inline constexpr std::uint32_t kTraceSocketOptions = 0x10;
inline constexpr std::uint32_t kTraceEchoTiming = 0x20;
inline constexpr std::uint32_t kTraceShaper = 0x80;
inline constexpr std::uint32_t kTraceTimePrefix = 0x100;
inline constexpr std::uint32_t kTracePerPacket = 0x200;
inline constexpr std::uint32_t kTraceThreads = 0x1000;
inline constexpr std::uint32_t kTraceToFile = 0x10000;
inline constexpr std::uint32_t kTraceAlways = 0x80000000u;

// Which program this process is: decides the event-log ident and whether lines also go to stderr
// (the automation tool's copy echoes every line that passes the mask). Also routes the platform's
// error reports to this trace, so both programs call it first thing.
enum class TraceProgram { MainProgram, AutomationTool };
void SetTraceProgram(TraceProgram program);

void SetDebugLevel(std::uint32_t level);
std::uint32_t DebugLevel();

// Opens (creating when missing) the trace file for appending and writes the session header.
// Returns false, silently, when it cannot be opened, with the reason in *error when asked for.
bool OpenTraceFile(const std::string& path, int* error = nullptr);
// Closes the trace file (tests; the programs keep it open to the end).
void CloseTraceFile();
// The same at the end of a program that let a thread go: a write in progress is waited for only
// `bound` (that thread may be stuck in it); then the file stays open for the process's end, and no
// later line reaches it. True when the file was closed.
bool CloseTraceFileWithin(std::chrono::milliseconds bound);
bool TraceFileOpen();

// Local wall-clock time with milliseconds, injectable for tests.
struct LocalTime {
    int year, month, day, hour, minute, second, millisecond;
};
void SetTraceClock(std::function<LocalTime()> clock); // empty function: the real clock

void Trace(std::uint32_t mask, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A line of the start that may come before the settings opened the trace file: traced now when
// it is open, else kept and traced as the file opens (with the debug level of that moment).
void TraceWhenOpened(std::uint32_t mask, const std::string& text);
// "<name> failed: GetLastError returned <errno>\n" under the general mask.
void TraceLastError(const char* functionName);

// Error codes of one socket wait: a code of 0 means no error for that event.
struct NetworkEvents {
    bool close = false;
    bool read = false;
    bool write = false;
    int closeError = 0;
    int readError = 0;
    int writeError = 0;
};
void TraceNetworkEventErrors(const NetworkEvents& events);

// One error entry in the system log (syslog/journald); the text is never used as a format.
void MyReportEvent(const char* text);

// Closes a descriptor held in a variable and leaves none there; none closes nothing.
void CloseHandleAndReset(platform::UniqueFd& fd);

} // namespace ondara

/*
 * Formats trace lines in a fixed buffer and writes them to the trace file, and to standard error
 * for the automation tool; it also reports to the event log. Trace tests the level, VTrace builds
 * the line and WriteToFile writes it under a shared lock, while opening and closing take that lock
 * exclusively. Lines given to TraceWhenOpened too early are held until OpenTraceFile replays them.
 * g_fileOpen is only a quick test without the lock, so the descriptor is checked again under it.
 */
#include "common/trace.h"

#include "common/program_names.h"
#include "platform/error_report.h"
#include "platform/event_log.h"
#include "platform/never_destroyed.h"
#include "platform/user_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <shared_mutex>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ondara {
namespace {

constexpr std::size_t kLineSize = 256;
constexpr std::size_t kLastErrorSize = 80;

std::atomic<std::uint32_t> g_debugLevel{1};
std::atomic<bool> g_automationTool{false};

// The file, its lock and the clock are never destroyed: a thread let go at shut-down may still
// trace while the process exits.
// Writers hold the lock shared for their one write call; closing takes it exclusively, so a
// descriptor is never closed (and reused) under a writer.
platform::NeverDestroyed<std::shared_mutex> g_fileLock;
platform::NeverDestroyed<platform::UniqueFd> g_traceFd;
// Changed under the exclusive file lock when a file is opened or closed on request, so that a
// writer whose write failed can tell whether its file is still the current one.
std::uint64_t g_fileGeneration = 0;
std::atomic<bool> g_fileOpen{false};

// Lines of the start made before the settings opened the file (TraceWhenOpened).
std::mutex g_heldLock;
platform::NeverDestroyed<std::vector<std::pair<std::uint32_t, std::string>>> g_heldLines;

std::mutex g_clockLock;
platform::NeverDestroyed<std::function<LocalTime()>> g_clock;
// Lets Now() skip the clock's mutex while no clock is installed.
std::atomic<bool> g_customClock{false};

LocalTime RealLocalTime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm parts{};
    localtime_r(&ts.tv_sec, &parts);
    // tm counts years from 1900 and months from 0. The nanoseconds are cut, not rounded: 987654321
    // gives 987 ms.
    return LocalTime{parts.tm_year + 1900,
                     parts.tm_mon + 1,
                     parts.tm_mday,
                     parts.tm_hour,
                     parts.tm_min,
                     parts.tm_sec,
                     static_cast<int>(ts.tv_nsec / 1000000)};
}

LocalTime Now() {
    if (g_customClock.load(std::memory_order_acquire)) {
        // The installed clock runs with this mutex held, so it must neither call SetTraceClock nor
        // trace a line that needs a time: both would lock the mutex again. The function is tested
        // once more because it may have been removed since the flag was read.
        std::lock_guard lock(g_clockLock);
        if (*g_clock)
            return (*g_clock)();
    }
    return RealLocalTime();
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    for (;;) {
        ssize_t written = write(fd, data, size);
        if (written == static_cast<ssize_t>(size))
            return true;
        if (written < 0 && errno == EINTR)
            continue;
        return false; // a short write is a failure too: the line must not be split
    }
}

// Must be called without the shared lock, since a shared_mutex cannot be upgraded and the thread
// would wait for itself. In the gap another thread may have reopened the file: a failure seen in
// generation 3 then leaves the file of generation 4 open.
void CloseAfterFailure(std::uint64_t generation) {
    std::unique_lock lock(*g_fileLock);
    if (!g_traceFd->Valid() || g_fileGeneration != generation)
        return; // another writer already took it down
    g_traceFd->Reset();
    g_fileOpen.store(false, std::memory_order_release);
    static const char kMessage[] = "Ondr:Write trace failed\n";
    (void)!write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
}

void WriteToFile(const char* line, std::size_t size) {
    std::uint64_t generation = 0;
    {
        std::shared_lock lock(*g_fileLock);
        if (!g_traceFd->Valid())
            return;
        if (WriteAll(g_traceFd->Get(), line, size))
            return;
        generation = g_fileGeneration;
    }
    CloseAfterFailure(generation);
}

void EchoToStderr(const char* line, std::size_t size) {
    // Text and newline go out in one call; two calls would leave a gap for another thread's line.
    iovec parts[2] = {{const_cast<char*>(line), size}, {const_cast<char*>("\n"), 1}};
    (void)!writev(STDERR_FILENO, parts, 2);
}

void VTrace(std::uint32_t level, std::uint32_t mask, const char* format, va_list args) {
    char line[kLineSize];
    std::size_t used = 0;
    // This gives 254, of which the zero byte takes one. A 300-character message without a prefix
    // is cut to 253 characters, and "\r\n" brings the line to 255 bytes.
    const std::size_t room = kLineSize - 2; // "\r\n" always fits behind the text
    if ((level & kTraceTimePrefix) != 0 || (mask & kTraceAlways) != 0) {
        LocalTime t = Now();
        int n =
            std::snprintf(line, room, "%2.2d:%2.2d:%2.2d-%3.3d:", t.hour, t.minute, t.second, t.millisecond);
        // snprintf returns the length it wanted, not what it stored, hence the cap. A prefix such
        // as "09:05:07-042:" takes 13 characters and leaves 240 for the text.
        used = n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), room - 1);
    }
    int n = std::vsnprintf(line + used, room - used, format, args);
    if (n > 0)
        used += std::min<std::size_t>(static_cast<std::size_t>(n), room - used - 1);
    line[used] = '\0';

    if (g_automationTool.load(std::memory_order_relaxed))
        EchoToStderr(line, used);
    // kTraceAlways gets a line past the test in Trace but not past this one: without kTraceToFile
    // in the level it does not reach the file.
    if ((level & kTraceToFile) == 0 || !g_fileOpen.load(std::memory_order_acquire))
        return;
    // Overwrites the terminating zero; from here on the line is passed by its length alone.
    line[used++] = '\r';
    line[used++] = '\n';
    WriteToFile(line, used);
}

// The platform's failures (a wait that could not be armed) land in the general trace.
void TracePlatformError(const char* text) {
    Trace(kTraceGeneral, "%s", text);
}

} // namespace

void SetTraceProgram(TraceProgram program) {
    g_automationTool.store(program == TraceProgram::AutomationTool, std::memory_order_relaxed);
    platform::SetErrorReporter(&TracePlatformError);
}

void SetDebugLevel(std::uint32_t level) {
    g_debugLevel.store(level, std::memory_order_relaxed);
}

std::uint32_t DebugLevel() {
    return g_debugLevel.load(std::memory_order_relaxed);
}

bool OpenTraceFile(const std::string& path, int* error) {
    platform::UniqueFd fd(platform::OpenUserFile(path, O_WRONLY | O_CREAT | O_APPEND));
    if (!fd.Valid()) {
        if (error != nullptr)
            *error = errno;
        return false;
    }
    {
        std::unique_lock lock(*g_fileLock);
        *g_traceFd = std::move(fd);
        ++g_fileGeneration;
        g_fileOpen.store(true, std::memory_order_release);
    }
    // The exclusive lock is released by now, as it must be: WriteToFile takes the same mutex.
    // Another thread's line can therefore land ahead of the header.
    LocalTime t = Now();
    char header[kLineSize];
    int n = std::snprintf(header, sizeof header,
                          "--- Starting session %2.2d-%2.2d-%4.4d at %2.2d:%2.2d:%2.2d---\r\n", t.day,
                          t.month, t.year, t.hour, t.minute, t.second);
    if (n > 0)
        WriteToFile(header, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof header - 1));
    std::vector<std::pair<std::uint32_t, std::string>> held;
    {
        std::lock_guard lock(g_heldLock);
        // Swapped out so that the replay below runs without g_heldLock.
        held.swap(*g_heldLines);
    }
    // Held lines pass the level test only now, and a time prefix shows the time of the replay.
    for (const auto& [mask, text] : held)
        Trace(mask, "%s", text.c_str());
    return true;
}

void CloseTraceFile() {
    // Waits without limit for writers in progress; CloseTraceFileWithin is the bounded form.
    std::unique_lock lock(*g_fileLock);
    g_fileOpen.store(false, std::memory_order_release);
    g_traceFd->Reset();
    ++g_fileGeneration;
}

bool CloseTraceFileWithin(std::chrono::milliseconds bound) {
    // First no new line starts a write, so writers that keep tracing cannot hold the lock off.
    g_fileOpen.store(false, std::memory_order_release);
    // Polled, not a timed lock: ThreadSanitizer sees the try-lock as the lock it is.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // The first try comes before the deadline is looked at, so even a bound of zero closes a file
    // that nobody is writing to.
    std::unique_lock lock(*g_fileLock, std::try_to_lock);
    while (!lock.owns_lock()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // The descriptor stays open here, but g_fileOpen stays false, so VTrace starts no new
            // writes unless a file is opened again.
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lock.try_lock();
    }
    g_traceFd->Reset();
    ++g_fileGeneration;
    return true;
}

bool TraceFileOpen() {
    return g_fileOpen.load(std::memory_order_acquire);
}

void SetTraceClock(std::function<LocalTime()> clock) {
    std::lock_guard lock(g_clockLock);
    *g_clock = std::move(clock);
    // An empty function clears the flag, which returns Now() to the real clock.
    g_customClock.store(static_cast<bool>(*g_clock), std::memory_order_release);
}

void Trace(std::uint32_t mask, const char* format, ...) {
    std::uint32_t level = g_debugLevel.load(std::memory_order_relaxed);
    if ((mask & level) == 0 && (mask & kTraceAlways) == 0)
        return;
    va_list args;
    va_start(args, format);
    VTrace(level, mask, format, args);
    va_end(args);
}

void TraceWhenOpened(std::uint32_t mask, const std::string& text) {
    {
        std::lock_guard lock(g_heldLock);
        // Tested under g_heldLock because OpenTraceFile sets the flag before it takes this lock to
        // collect the lines. A line is thus either added in time for that swap or sees the file
        // open; none is stranded between the two.
        if (!g_fileOpen.load(std::memory_order_acquire)) {
            g_heldLines->emplace_back(mask, text);
            return;
        }
    }
    Trace(mask, "%s", text.c_str());
}

void TraceLastError(const char* functionName) {
    // Copied first, before a later call can change errno.
    unsigned code = static_cast<unsigned>(errno);
    char text[kLastErrorSize];
    std::snprintf(text, sizeof text, "%s failed: GetLastError returned %u\n", functionName, code);
    Trace(kTraceGeneral, "%s", text);
}

void TraceNetworkEventErrors(const NetworkEvents& events) {
    char text[kLineSize];
    std::size_t used = 0;
    auto add = [&](bool set, const char* format, int code) {
        // A flag with code 0 is no error and is left out. Read error 104 and write error 32 give
        // "READ err 104 WRITE err 32 ".
        if (!set || code == 0 || used >= sizeof text - 1)
            return;
        int n = std::snprintf(text + used, sizeof text - used, format, code);
        if (n > 0)
            used += std::min<std::size_t>(static_cast<std::size_t>(n), sizeof text - used - 1);
    };
    add(events.close, "CLOSE err %d ", events.closeError);
    add(events.read, "READ err %d ", events.readError);
    add(events.write, "WRITE err %d ", events.writeError);
    if (used > 0)
        Trace(kTraceSocketOptions, "%s", text);
}

void MyReportEvent(const char* text) {
    static const char* const kToolSource = "Aut_ODV2";
    platform::EventLog& log = platform::CurrentEventLog();
    const char* source = g_automationTool.load(std::memory_order_relaxed) ? kToolSource : kProductTitle;
    if (!log.Register(source)) {
        // Without a source nothing can be reported: the report's failure follows, as it would.
        int error = errno;
        Trace(kTraceGeneral, "Could not register the event source.");
        // Trace may have changed errno, which TraceLastError reads, so the registration's own code
        // is put back.
        errno = error;
        TraceLastError("MyReportEvent");
        return;
    }
    if (!log.Report(text))
        TraceLastError("MyReportEvent");
    log.Deregister();
}

void CloseHandleAndReset(platform::UniqueFd& fd) {
    fd.Reset();
}

} // namespace ondara

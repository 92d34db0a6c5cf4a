#include "platform/event_log.h"

#include <atomic>
#include <cerrno>
#include <sys/stat.h>
#include <syslog.h>

namespace ondara::platform {
namespace {

class SyslogEventLog final : public EventLog {
public:
    bool Register(const char* source) override {
        if (source == nullptr || *source == '\0') {
            errno = EINVAL;
            return false;
        }
        // Without the log socket every entry would vanish silently: report it as unavailable.
        struct stat st {};
        if (stat(_PATH_LOG, &st) != 0)
            return false;
        if (!S_ISSOCK(st.st_mode)) {
            errno = ENOTSOCK;
            return false;
        }
        // openlog keeps the pointer: callers pass names with static storage.
        openlog(source, LOG_PID, LOG_USER);
        return true;
    }
    bool Report(const char* text) override {
        syslog(LOG_ERR, "%s", text != nullptr ? text : "");
        return true;
    }
    void Deregister() override { closelog(); }
};

SyslogEventLog g_systemLog;
std::atomic<EventLog*> g_log{nullptr};

} // namespace

EventLog& CurrentEventLog() {
    EventLog* log = g_log.load(std::memory_order_acquire);
    return log != nullptr ? *log : g_systemLog;
}

void SetEventLog(EventLog* log) {
    g_log.store(log, std::memory_order_release);
}

} // namespace ondara::platform

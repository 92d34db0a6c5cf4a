#pragma once

// One error entry in the system log (syslog, which journald collects), under a source name.

namespace ondara::platform {

class EventLog {
public:
    virtual ~EventLog() = default;
    // False when the source cannot be registered; errno tells why.
    virtual bool Register(const char* source) = 0;
    // False when the entry was not written; errno tells why. The text is never a format.
    virtual bool Report(const char* text) = 0;
    virtual void Deregister() = 0;
};

// The system log, or the log installed for tests.
EventLog& CurrentEventLog();
// nullptr restores the system log. The log must outlive its use.
void SetEventLog(EventLog* log);

} // namespace ondara::platform

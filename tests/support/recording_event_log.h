#pragma once

// An event log that records its entries instead of writing them to the system log. It is the
// process's event log while it lives.

#include "platform/event_log.h"

#include <string>
#include <vector>

namespace ondara::test {

class RecordingEventLog final : public platform::EventLog {
public:
    RecordingEventLog() { platform::SetEventLog(this); }
    ~RecordingEventLog() override { platform::SetEventLog(nullptr); }
    RecordingEventLog(const RecordingEventLog&) = delete;
    RecordingEventLog& operator=(const RecordingEventLog&) = delete;

    bool Register(const char*) override { return true; }
    bool Report(const char* text) override {
        reports.emplace_back(text);
        return true;
    }
    void Deregister() override {}

    std::vector<std::string> reports;
};

} // namespace ondara::test

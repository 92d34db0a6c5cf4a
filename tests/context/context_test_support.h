#pragma once

// Fakes and helpers shared by the context tests: the context services, a captured event log
// and trace, and a fixture that puts every global back in place.

#include "common/trace.h"
#include "main_program/core/cnx_rows.h"
#include "main_program/core/context_file.h"
#include "main_program/core/context_image.h"
#include "main_program/core/context_state.h"
#include "main_program/core/default_context.h"
#include "main_program/core/runtime_reset.h"
#include "tests/support/fake_context_services.h"
#include "tests/support/recording_event_log.h"
#include "tests/support/recording_prompt.h"
#include "tests/support/test_env.h"
#include "tests/support/trace_to_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace ondara::test {

// Every test starts from its own context: the default image, saved, with no context path, and
// the fakes installed.
class ContextFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        FillDefaultContext(live, 0);
        MarkContextSaved(state);
        services.autoCompleteSwitch = &state.AutoCompleteActive;
        ASSERT_TRUE(m_tracing.Opened());
    }

    std::string TraceText() const { return ReadFile(m_tracePath); }

    static std::string Bytes(const ContextImage& image) {
        return std::string(reinterpret_cast<const char*>(&image), sizeof image);
    }
    static bool Same(const ContextImage& a, const ContextImage& b) {
        return std::memcmp(&a, &b, sizeof a) == 0;
    }

    ContextState state;
    ContextImage& live = state.LiveContextImage;
    TempDir dir;
    // Queued answers, then the refusing one.
    RecordingPrompt prompt{RecordingPrompt::Otherwise::Refusing};
    FakeContextServices services;
    RecordingEventLog eventLog;
    // What the loads asked the engine to clear, in order.
    std::vector<RunTimeReset> resets;
    RunTimeResetFunction reset = [this](RunTimeReset what) { resets.push_back(what); };

private:
    const std::string m_tracePath = dir.file("trace.log");
    const TraceToFile m_tracing{m_tracePath, kTraceGeneral | kTraceNetwork | kTraceThreads};
};

} // namespace ondara::test

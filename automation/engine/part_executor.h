#pragma once

// The executor of one part: walks its command lines, runs the local ones, sends the others to
// the main program and reports one result line per command.

#include "automation/engine/command_record.h"
#include "automation/engine/date_time.h"
#include "automation/engine/frame_services.h"
#include "automation/engine/local_commands.h"
#include "automation/engine/rpc_client.h"
#include "automation/engine/tool_state.h"
#include "automation/engine/waker.h"

#include <atomic>
#include <vector>

namespace ondara {

// The marks a part shares with the GUI thread.
struct PartMarks {
    std::atomic<bool> finished{false};
    std::atomic<bool> stepFlag{false};
};

class PartExecutor final {
public:
    PartExecutor(bool sender, std::vector<CommandRecord> lines, ToolState& state, MainProgramClient& client,
                 FrameServices& services, LocalCommands& local, PartMarks& marks, Waker& waker,
                 UtcClock utcNow = SystemUtcNow);

    void RunContinuous();
    void RunStepByStep();

private:
    enum class Outcome { kNext, kPartEnds };

    // Runs line i (not a comment); `i` comes back as the dispatcher left it.
    Outcome ExecuteLine(int& i);
    void AddLine(const CommandRecord* record);
    void EndOfPart(bool writeStopLine);
    bool Running() const { return m_state.runningFlag.load(); }

    const bool m_sender;
    const std::vector<CommandRecord> m_lines;
    ToolState& m_state;
    MainProgramClient& m_client;
    FrameServices& m_services;
    LocalCommands& m_local;
    PartMarks& m_marks;
    Waker& m_waker;
    UtcClock m_utcNow;
    CommandResult m_result{};
    bool m_senderProcedure = true; // the part flag of the part's first line
};

} // namespace ondara

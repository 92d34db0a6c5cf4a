#pragma once

// What the run control and the executors ask of the frame and the part windows. The Qt frame
// implements it and queues every call made from a worker thread to the GUI thread; until it
// exists, the defaults do nothing.

#include "automation/engine/command_record.h"
#include "automation/engine/result_line.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ondara {

// Part window states shown in titles and the tree.
enum PartWindowState : int {
    kPartRunning = 0,
    kPartWaitingMainProgram = 1,
    kPartPaused = 2,
    kPartFinished = 3,
    kPartBreak = 4,
    kPartEdit = 5,
    kPartStepRunning = 6,
    kPartWaitingStep = 7,
};

class FrameServices {
public:
    virtual ~FrameServices() = default;

    // GUI thread.
    // The command lines of a part of the active scenario, without the placeholder line.
    virtual std::vector<CommandRecord> PartLines(bool /*sender*/) { return {}; }
    virtual void SetPartWindowState(bool /*sender*/, int /*state*/) {}
    virtual void ActivateFirstPartWindow() {}
    virtual void StartProgress(bool /*sender*/) {}
    virtual void ClearResults(bool /*sender*/) {}
    // Automatic save of the results before a run; false stops the run.
    virtual bool SaveResultsBeforeRun() { return true; }
    virtual void StartAutoSaveTimer() {}
    // A run ends (Stop or both parts done): with automatic save on, the results are saved once
    // more, so the last lines are not lost.
    virtual void SaveResultsAtRunEnd() {}
    virtual void StopAutoSaveTimer() {}

    // Executor threads: queued to the GUI thread.
    virtual void StopProgress(bool /*sender*/) {}
    virtual void AddResultLine(bool /*sender*/, const ResultLine& /*line*/) {}
    virtual void SetCurrentLine(bool /*sender*/, int /*line*/) {}
    virtual void SetFailedLine(bool /*sender*/, int /*line*/) {}
    virtual void SetWaitCountdown(bool /*sender*/, bool /*shown*/, std::int32_t /*elapsedMs*/,
                                  std::int32_t /*remainingMs*/) {}
    virtual void PartFinished(bool /*sender*/) {}
    virtual void PartBreak(bool /*sender*/) {}
    virtual void PartWaitingStep(bool /*sender*/) {}
    // The part's finished mark is set: the GUI thread then calls RunControl::CheckRunEnd.
    virtual void PartEnded(bool /*sender*/) {}

    // Polling thread: queued to the GUI thread, which calls the matching RunControl command.
    virtual void RetryRun() {}
    virtual void RetryStep() {}
    virtual void StopRun() {}
    // A message box asked for by a worker thread (the Qt frame shows it on the GUI thread).
    virtual void ShowMessageFromWorker(const std::string& text);
};

} // namespace ondara

#pragma once

// What the run control and the executors ask of the frame and the part windows. The Qt frame
// implements it and queues every call made from a worker thread to the GUI thread.

#include "automation/engine/command_record.h"
#include "automation/engine/result_line.h"

#include <cstdint>
#include <functional>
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
    // The run waits, and the program on the main program's port answers as no main program does.
    kPartNotMainProgram = 10,
};

class FrameServices {
public:
    virtual ~FrameServices() = default;

    // GUI thread.
    // The command lines of a part of the active scenario, without the placeholder line.
    virtual std::vector<CommandRecord> PartLines(bool sender) = 0;
    virtual void SetPartWindowState(bool sender, int state) = 0;
    virtual void ActivateFirstPartWindow() = 0;
    virtual void StartProgress(bool sender) = 0;
    virtual void ClearResults(bool sender) = 0;
    // Automatic save of the results before a run; false stops the run.
    virtual bool SaveResultsBeforeRun() = 0;
    virtual void StartAutoSaveTimer() = 0;
    // A run ends (Stop or both parts done): with automatic save on, the results are saved once
    // more, so the last lines are not lost.
    virtual void SaveResultsAtRunEnd() = 0;
    // Runs now what the executor threads queued so far (their last result lines among it).
    virtual void DeliverQueuedCalls() = 0;
    virtual void StopAutoSaveTimer() = 0;

    // Executor threads: queued to the GUI thread.
    virtual void StopProgress(bool sender) = 0;
    virtual void AddResultLine(bool sender, const ResultLine& line) = 0;
    virtual void SetCurrentLine(bool sender, int line) = 0;
    virtual void SetFailedLine(bool sender, int line) = 0;
    virtual void SetWaitCountdown(bool sender, bool shown, std::int32_t elapsedMs,
                                  std::int32_t remainingMs) = 0;
    virtual void PartFinished(bool sender) = 0;
    virtual void PartBreak(bool sender) = 0;
    virtual void PartWaitingStep(bool sender) = 0;
    // The part's finished mark is set: the GUI thread then calls RunControl::CheckRunEnd.
    virtual void PartEnded(bool sender) = 0;

    // Any thread: `work` runs later on the GUI thread, then the commands are brought up to date;
    // dropped when the frame goes. The run control drops what a run that has ended posted.
    virtual void PostToGuiThread(std::function<void()> work) = 0;
    // GUI thread: the window says that it waits for the main program's answer, or no longer.
    virtual void ShowWaitingForMainProgram(bool waiting) = 0;
    // A message box asked for by a worker thread (the Qt frame shows it on the GUI thread).
    virtual void ShowMessageFromWorker(const std::string& text) = 0;
};

} // namespace ondara

#pragma once

// The one way work crosses to the thread of a Qt object, in practice the GUI thread, which owns
// the widgets, the configuration and the rows. Each call names what happens to work that comes
// late:
//  PostAndForget - nobody waits; dropped when the target is destroyed before it runs.
//  PostBehind    - as PostAndForget, but queued even from the target's own thread.
//  PostForRun    - as PostAndForget, and dropped when the run it was posted for has ended.
//  CallAndWait   - the caller waits; work not taken up within the bound is cancelled for good.
// DeliverPosted runs, on the target's thread, the work already posted to the target, in order.
// Except with PostBehind, work asked for on the target's own thread runs at once.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

// Not <QObject>: headers that include this one meet the engine's, which use names Qt's keyword
// macros would rewrite.
class QObject;

namespace ondara {

// Moves on when a run ends; work posted for the run before is then dropped.
using RunGeneration = std::atomic<std::uint64_t>;

// How long a caller usually waits for a busy GUI thread to take its work up.
inline constexpr std::chrono::milliseconds kGuiTakeUpBound{10000};

// The GUI thread's object (the application); nullptr when there is none.
QObject* GuiThreadObject();

void PostAndForget(QObject* target, std::function<void()> work);
void PostBehind(QObject* target, std::function<void()> work);
// `generation` must live as long as `target` (in practice it is the target's member).
void PostForRun(QObject* target, const RunGeneration& generation, std::function<void()> work);

// Does nothing off the target's thread.
void DeliverPosted(QObject* target);

// True when the work ran to its end. False when it was not taken up within `takeUpBound` or
// before `giveUp` was set (it then never runs), or when the target went away first. Work that has
// begun is always waited for: it may use the caller's data.
bool CallAndWait(QObject* target, const std::function<void()>& work, std::chrono::milliseconds takeUpBound,
                 const std::atomic<bool>* giveUp = nullptr);

} // namespace ondara

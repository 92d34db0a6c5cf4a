#pragma once

// Runs work on the thread of a Qt object: at once on that thread; from another thread queued and
// waited for with a bound, so a caller on an RPC thread never waits forever on a busy GUI.

#include <QObject>

#include <chrono>
#include <functional>

namespace ondara {

inline constexpr std::chrono::milliseconds kGuiCallBound{10000};

// False when the work did not end within the bound (it may still run later) or the object went
// away before running it.
bool CallOnObjectThread(QObject* context, std::function<void()> work,
                        std::chrono::milliseconds bound = kGuiCallBound);

// Queued unless already on the object's thread; dropped when the object goes away first.
void PostToObjectThread(QObject* context, std::function<void()> work);

} // namespace ondara

#pragma once

// How both programs end. A shut-down that joined every thread returns from main as usual. One that
// let a thread go (it did not end within its bound) must not run the static destructors under that
// thread: once the program has written and closed what it saves (the exports, the settings), the
// trace is closed, the standard streams are flushed and the process ends at once with its status.
// What that thread may hold (the trace's file inside a write, a stream inside a print) is waited for
// only briefly: the trace then stays open to the end, the stream unflushed.

namespace ondara {

enum class ThreadsAtEnd { AllJoined, SomeLetGo };

// The status when every thread was joined; after a thread was let go it does not return.
int EndProgram(int status, ThreadsAtEnd threads);

} // namespace ondara

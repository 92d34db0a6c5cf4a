#pragma once

// Start and Stop Receiving for the 16 receiver rows, without the page: validation and grouping of
// the rows (one TCP listener per port group, colliding UDP rows refused), one thread per listener
// and per UDP row, each start acknowledged only once its socket is bound. The threads belong to
// this unit: a new Start first joins the previous run's threads (Stop has woken them), so it can
// bind the same ports at once.

#include "main_program/core/cnx_rows.h"
#include "main_program/core/context_image.h"
#include "main_program/core/settings.h"
#include "main_program/engine/engine_observer.h"
#include "main_program/engine/receive_context.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace ondara {

// Set between Start and Stop Receiving; the receiver threads serve only while it is set.
extern std::atomic<bool> receiverRunning;

// How Start Receiving settles one row.
struct ReceiverRowPlan {
    bool accepted = false;   // CheckReceiverCnx accepted it and no earlier row took it
    bool ownThread = false;  // gets a thread: a UDP row or the first TCP row of its port group
    bool takingPart = false; // the waiting byte at start
    bool handled = false;    // settled by an earlier row's grouping
    int leader = -1;         // TCP: the row whose listener serves it (itself for a leader)
    std::int32_t problem = 0;
};
using ReceiverPlan = std::array<ReceiverRowPlan, kCnxCount>;

// The grouping of Start Receiving: one listener for TCP rows that share a port (same family and
// interface address, or both "Undefined"); a later UDP row that would bind the same port and
// address as an earlier one is refused (problem 2). Rows are checked with CheckReceiverCnx.
ReceiverPlan PlanReceiverRows(const ContextImage& image, const CnxRows& rows);

struct ReceiverStartOptions {
    // Re-read the rows' interfaces from the system before the start (the page does it; tests that
    // bind to extra loopback addresses keep their own bindings).
    bool refreshInterfaces = true;
};

// Start Receiving: every row checked (CheckReceiverCnx), grouped and started one after the other,
// each waiting for its thread's acknowledgement. Writes the rows' started, waiting (taking part),
// problem and pairedAtStart (handled) fields. image is the live configuration: a row with
// "ANY_ADDRESS" gets its ipv6Destination from its ipVersion. False when receiving already runs.
bool StartReceiving(ContextImage& image, CnxRows& rows, const MainSettings& settings,
                    EngineObserver& observer, const ReceiverStartOptions& options = {});
// Stop Receiving: every row's started and problem cleared and waiting set, then every thread is
// told to end (they end on their own, at once; Stop does not wait for them).
void StopReceiving(CnxRows& rows);
// Waits for the threads of the last run to end (after StopReceiving: shut-down, tests).
void JoinReceiverThreads();
// Waits up to bound for every thread of the last run to end (after StopReceiving), so their last
// counts are in the status records; false, with each late thread in the trace, when some did not.
bool WaitReceiverThreadsEnded(std::chrono::milliseconds bound);
// At exit: threads that did not end in time are let go rather than waited for.
void LeaveReceiverThreads();

// The thread of row n acknowledges its start (ok) or reports that it could not start.
void AcknowledgeReceiverStart(int n, bool ok);
// Up to 4,000 ms for row n's acknowledgement; for a row that is not UDP, started is cleared again.
bool WaitStartAcknowledge(int n, std::int32_t protocol);

// For the TCP listeners: starts the handler of row k (after joining the row's previous handler,
// which has ended or is ending). False when no thread could be created.
bool StartReceiverHandlerThread(int k, std::function<void()> body);
// Waits for the handler of row k to end (it has already given the row up).
void JoinReceiverHandler(int k);

// The matching lock of the TCP connection filters: two listeners never match at the same time.
std::mutex& ReceiverMatchingLock();

} // namespace ondara

#pragma once

// The receive path of a sender connection: between two packets (and in the late-echo wait) it
// spends the pacing budget taking in echoes and peer traffic, with a time credit carried from one
// call to the next so that overruns shorten the following waits (PacketPacer).

#include "main_program/engine/send_context.h"

#include <cstdint>

namespace ondara {

// Network events a caller has already seen.
inline constexpr unsigned kFdRead = 0x01;
inline constexpr unsigned kFdWrite = 0x02;
inline constexpr unsigned kFdClose = 0x20;

// Spends budgetMs (the inter-packet delay or an echo wait) receiving, until the context's pacer
// says the next packet is due: budgetMs after the previous one's due time. A budget of 0, or one
// the pacer's credit already covers, takes only what is already waiting. The wait ends early on
// the context's current abort signal.
void Recv(SendContext& ctx, std::int32_t budgetMs, unsigned events);

// Takes what the socket holds now without waiting. False when the run must not go on receiving
// (peer closed, or an error that stopped the connection).
bool ReceiveWaiting(SendContext& ctx);

// Writes received payload to the destination file; a failing file is closed and dropped.
void WriteDestFile(SendContext& ctx, const void* data, std::size_t length);

// True when the socket may send (at once after the first time), false on time-out (SendTimeout),
// stop or failure. events receives FD_READ when data was seen meanwhile.
bool WaitForStateSend(SendContext& ctx, unsigned& events);

// The reaction to a failed receive (errno): traces, ERROR rows, state 5 on a reset. Returns false
// when the connection was stopped.
bool HandleReceiveError(SendContext& ctx, int error);

// Sleeps ms unless the context's current abort signal comes first. False when aborted.
bool PauseRun(SendContext& ctx, std::uint32_t ms);

} // namespace ondara

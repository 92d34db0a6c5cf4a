#pragma once

// The engine's side of each benchmark case, run in a child process of its own so that its CPU
// time and peak memory are its alone: receiver rows started with Start Receiving, a sender
// connection started and stopped with SenderControl, both on 127.0.0.1.

#include "bench/child_process.h"

#include <map>
#include <string>

namespace ondara::bench {

using Metrics = std::map<std::string, double>;

struct EngineCaseOptions {
    std::string name; // udp64, udp1472, tcp1460, tcp65535, pace1ms, rate10k, echo, udp64cap
    int port = 0;
    double seconds = 3.0;
    CorePair cores; // the sender's threads (and the bench's own sender) and the receiver's
};

// Runs the case and returns what the engine's own counters say (packets/s, Gb/s, loss, bytes
// sent). False when the engine refused to start.
bool RunEngineCase(const EngineCaseOptions& options, Metrics& metrics);

} // namespace ondara::bench

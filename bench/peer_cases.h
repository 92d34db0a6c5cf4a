#pragma once

// The peer tools' side of each case: iperf3 (server and client), D-ITG (ITGRecv and ITGSend) and
// sockperf (server and ping-pong client), run as black boxes on 127.0.0.1.

#include "bench/child_process.h"
#include "bench/engine_cases.h"

#include <string>

namespace ondara::bench {

bool PeerAvailable(const std::string& tool);

// Runs tool for the case towards port; the tools' own figures (packets/s, Gb/s, loss, bytes sent)
// and their processes' CPU seconds and peak RSS go to metrics. signalPort is D-ITG's control port.
// The sending side (client, ITGSend, the bench's echo client) runs on cores.sender, the receiving
// side (server, ITGRecv) on cores.receiver.
bool RunPeerCase(const std::string& caseName, const std::string& tool, int port, int signalPort,
                 double seconds, const CorePair& cores, Metrics& metrics);

} // namespace ondara::bench

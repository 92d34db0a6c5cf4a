#pragma once

// A ping-pong client for the Echoer: one datagram at a time to 127.0.0.1:port, the next one sent
// when the echo is back or after a time-out, at most messagesPerSecond of them.

namespace ondara::bench {

// Sends until seconds have passed; returns the number of echoes that came back.
long RunEchoClient(int port, double seconds, int size, int messagesPerSecond);

} // namespace ondara::bench

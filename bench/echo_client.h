#pragma once

// A ping-pong client for the Echoer and for sockperf's server: one datagram at a time to
// 127.0.0.1:port, the next one sent when the echo is back or after a time-out, at most
// messagesPerSecond of them. Each datagram starts with the header of sockperf's client (sequence,
// flags "client" and "pong request", length), which sockperf's server answers and the Echoer sends
// back as it is, so both servers are measured with the same client: the client's own way of
// waiting moves the server's turnaround by several microseconds.

namespace ondara::bench {

// As sockperf ping-pong -m 64 --mps 10000.
inline constexpr int kEchoMessageSize = 64;
inline constexpr int kEchoMessagesPerSecond = 10000;

// Sends until seconds have passed; returns the number of echoes that came back.
long RunEchoClient(int port, double seconds, int size, int messagesPerSecond);

} // namespace ondara::bench

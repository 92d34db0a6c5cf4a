#pragma once

// Socket errors as the engine reports them: the Winsock numbers its traces, export rows and status
// decisions use, mapped from errno, and the texts of the connection-level failures.

#include <string>

namespace ondara {

inline constexpr int kWsaEWouldBlock = 10035;
inline constexpr int kWsaEInval = 10022;
inline constexpr int kWsaEAddrInUse = 10048;
inline constexpr int kWsaEAddrNotAvail = 10049;
inline constexpr int kWsaENetDown = 10050;
inline constexpr int kWsaENetUnreach = 10051;
inline constexpr int kWsaEConnAborted = 10053;
inline constexpr int kWsaEConnReset = 10054;
inline constexpr int kWsaENoBufs = 10055;
inline constexpr int kWsaENotConn = 10057;
inline constexpr int kWsaETimedOut = 10060;
inline constexpr int kWsaEConnRefused = 10061;

// The Winsock number of an errno value; an errno without one is returned unchanged. On a datagram
// socket a refused port (ICMP port unreachable) is a reset by the peer, 10054, as the Windows stack
// reports it on UDP.
int WinsockError(int error, bool datagram = false);

// 10050, 10053, 10054 and 10057: the errors that end a connection.
bool IsConnectionLoss(int code);
// "<prefix><text>(Cnx #NN)" for a connection loss (prefix "Ondr: " or "Ondr:RecvBis - "), or an
// empty text for any other code.
std::string ConnectionLossMessage(const char* prefix, int code, int cnxNumber);
// The message of a TCP connect that failed for good.
std::string ConnectFailureMessage(int code, int cnxNumber);
// The ending of a bind failure message (" : ..."), or nullptr when the code has none.
const char* BindFailureCause(int code);

} // namespace ondara

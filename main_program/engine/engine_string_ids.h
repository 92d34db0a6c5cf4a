#pragma once

// The string-table ids of the texts the engine shows: row status texts and its messages.

namespace ondara {

inline constexpr int kStringCannotCreateReceivedFile = 106;
inline constexpr int kStringCannotOpenFileToSend = 107;
inline constexpr int kStringCannotCreateTcpSocket = 108;
inline constexpr int kStringCannotCreateUdpSocket = 109;
inline constexpr int kStringWaitingForRemote = 111;
inline constexpr int kStringRemoteReset = 112;
inline constexpr int kStringNoResponse = 113;
inline constexpr int kStringInvalidSourcePort = 128;
inline constexpr int kStringNoResourceToWait = 170;
inline constexpr int kStringNoResourceToGenerate = 175;
inline constexpr int kStringCannotCreatePingSocket = 250;
inline constexpr int kStringNoResourceForTcpConnection = 251;

} // namespace ondara

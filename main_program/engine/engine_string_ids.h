/*
 * Names the numbers under which the engine looks up its texts, with start and row failures first
 * and the receiver list's problems second. A constant carries only the number, so it has to agree
 * with the string table's entry.
 */
#pragma once

// The string-table ids of the texts the engine shows: row status texts and its messages.

namespace ondara {

// The ids have gaps (109 is followed by 111, 113 by 128), so one cannot be reached by counting on
// from another.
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
// A start refused for want of a network right.
inline constexpr int kStringSourcePortNeedsRight = 61287;
inline constexpr int kStringSourcePortHelperEnded = 61288;
inline constexpr int kStringPingSocketNeedsRight = 61289; // after kStringCannotCreatePingSocket
inline constexpr int kStringRightsHelperEnded = 61290;    // after kStringCannotCreatePingSocket

// The receiver list's problem texts.
inline constexpr int kStringProblemCreationFailed = 183;
inline constexpr int kStringProblemDisabled = 184;
inline constexpr int kStringProblemInvalidPort = 185;
inline constexpr int kStringProblemPortInUse = 186;
inline constexpr int kStringProblemPortUsedByDownloading = 187;
inline constexpr int kStringProblemSourceMissing = 188;
inline constexpr int kStringProblemInvalidSource = 189;
inline constexpr int kStringProblemFileNameMissing = 190;
// The run from 183 to 190 ends above; from here the ids jump to 249 and then to 61272.
inline constexpr int kStringProblemTcpInactivity = 249;
inline constexpr int kStringProblemBroadcastForbidden = 61272;
inline constexpr int kStringProblemSctpLibrary = 61275;
inline constexpr int kStringProblemSctpParameters = 61276;
inline constexpr int kStringProblemSctpSetting = 61277;
inline constexpr int kStringProblemSctpRegisterInstance = 61278;
inline constexpr int kStringProblemSctpMode = 61279;
inline constexpr int kStringProblemSctpIPv6 = 61280;
inline constexpr int kStringProblemSctpUsedBySender = 61281;
// 61285 to 61290 run on across both groups: these two here, 61287 to 61290 in the group above. A
// new id must not reuse one of them.
inline constexpr int kStringProblemPortNeedsRight = 61285;
inline constexpr int kStringProblemPortHelperEnded = 61286;

} // namespace ondara

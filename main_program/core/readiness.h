#pragma once

// May a connection start, and does anything run? Predicates and counts over the 16 sender and 16
// receiver connections: their records, their rows and the sender run states.

#include "main_program/core/cnx_rows.h"
#include "main_program/core/context_image.h"
#include "main_program/core/sender_state.h"

#include <cstdint>
#include <string_view>

namespace ondara {

// The part of a sender connection's run-time status these checks read.
struct SenderRunState {
    bool running = false;
    std::int32_t state = kSenderIdle;
    bool sctpBusy = false;
    bool sctpStarted = false;
    bool pendingStart = false;
};

// The engine's sender status records as these checks see them; whoever holds the program's
// traffic hands them in.
class SenderStatusAccess {
public:
    virtual ~SenderStatusAccess() = default;
    virtual SenderRunState RunState(int n) const = 0;
    // A refusal with a text: the connection's status record takes the text and its failed mark.
    virtual void ReportRefusal(int n, std::string_view text) = 0;
};

// Receiver refusal codes (the row's problem codes).
enum ReceiverRefusal : std::int32_t {
    kRefusalNone = 0,
    kRefusalDisabled = 1,
    kRefusalFileTransferPort = 3,
    kRefusalPortInvalid = 4,
    kRefusalAddressMissing = 5,
    kRefusalAddressInvalid = 6,
    kRefusalFileNameMissing = 7,
    kRefusalModeWithSctp = 15,
    kRefusalSctpWithIPv6 = 17,
    kRefusalSctpOnSender = 18,
};

// Sender connection n may start. A refusal with a reason writes that text into the row's status
// text (failed set) and into the connection's status record (through senders).
bool IsSenderCnxReady(int n, const ContextImage& image, CnxRows& rows, SenderStatusAccess& senders);
bool IsAnySenderCnxStartable(const ContextImage& image, CnxRows& rows, SenderStatusAccess& senders);
bool IsAnySenderCnxRunning(const ContextImage& image, const SenderStatusAccess& senders);
bool IsAnySenderCnxActive(const SenderStatusAccess& senders);
int CountRunningSenderCnx(const SenderStatusAccess& senders);
int CountReadySenderCnx(const ContextImage& image, CnxRows& rows, SenderStatusAccess& senders);
bool CanUseSCTPOnSender(const ContextImage& image, const SenderStatusAccess& senders);
bool CanUseSCTPOnReceiver(const ContextImage& image, const CnxRows& rows);

// Receiver connection n may start; otherwise *code tells why (0: no reason to show). False with
// *code untouched when there is no receiver page or no code.
bool CheckReceiverCnx(int n, std::int32_t* code, const ContextImage& image,
                      const CnxRows& rows, const SenderStatusAccess& senders);
bool IsAnyReceiverCnxReady(const ContextImage& image, const CnxRows& rows, const SenderStatusAccess& senders);

// One or two hexadecimal digits, either case: 0..255; anything else -1.
int ParseHexByte(std::string_view text);

} // namespace ondara

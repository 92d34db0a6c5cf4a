/*
 * Decides whether connections may start and whether any are busy, from the stored records, the row
 * state and the sender run states. A sender check applies its rules in order and stops at the
 * first that fails, sometimes silently and sometimes with a text written to the row and the status
 * record, so merely asking can change what is displayed. A receiver check only hands back a code.
 * SCTP ties the two sides together: each check asks whether the other side leaves SCTP usable.
 */
#include "main_program/core/readiness.h"

#include "common/text_field.h"
#include "main_program/core/interface_list.h"
#include "main_program/resources/strings.h"

namespace ondara {
namespace {

constexpr int kStringIPv6NeedsInterface = 61271;
constexpr int kStringMulticastNeedsUdp = 61273;
constexpr int kStringBroadcastNeedsUdp = 61274;
constexpr int kStringSctpOnBothParts = 61282;
constexpr int kStringSctpInAutomaticMode = 61283;
constexpr int kStringIcmpInAutomaticMode = 61284;

// The port is held in a signed field, so a negative value is caught here along with 0 and anything
// from 65536 up.
bool PortOutOfRange(std::int32_t port) {
    return port < 1 || port > 65535;
}

bool AutomaticMode(const ContextImage& image) {
    return image.unitaryMode == 0;
}

// The result is fixed at false so that a check can report its reason and leave in one statement.
bool Refuse(int n, int stringId, CnxRows& rows, SenderStatusAccess& senders) {
    const char* text = LoadString(stringId);
    rows.SetSenderStatus(n, text, true);
    senders.ReportRefusal(n, text);
    return false;
}

} // namespace

bool IsSenderCnxReady(int n, const ContextImage& image, CnxRows& rows, SenderStatusAccess& senders) {
    if (n < 0 || n >= kCnxCount) {
        return false;
    }
    const CnxParameters& cnx = image.SenderCnx[n];
    if (PortOutOfRange(cnx.port)) {
        return false;
    }
    // In automatic mode a value of 1 keeps the row out without a text; any other value lets the
    // check go on.
    if (AutomaticMode(image) && cnx.automaticParticipation == 1) {
        return false;
    }
    // Without a sender page there is no row to ask, so the record alone decides.
    if (rows.senderPageExists && rows.Sender(n).unresolvedFlag) {
        return false;
    }
    if (cnx.portInvalid != 0) {
        return false;
    }
    // The two automatic mode refusals come before the receiver test, so an SCTP row in automatic
    // mode gets this text even when the receiver side would block it too.
    if (cnx.protocol == kProtocolSctp && AutomaticMode(image)) {
        return Refuse(n, kStringSctpInAutomaticMode, rows, senders);
    }
    if (cnx.protocol == kProtocolIcmp && AutomaticMode(image)) {
        return Refuse(n, kStringIcmpInAutomaticMode, rows, senders);
    }
    if (cnx.protocol == kProtocolSctp && !CanUseSCTPOnReceiver(image, rows)) {
        return Refuse(n, kStringSctpOnBothParts, rows, senders);
    }
    const std::string_view address = TextOf(cnx.address);
    if (address == "NO_ADDRESS" || address.empty()) {
        return false;
    }
    if (cnx.multicastDestination != 0 && cnx.protocol != kProtocolUdp) {
        return Refuse(n, kStringMulticastNeedsUdp, rows, senders);
    }
    if (cnx.broadcastDestination != 0 && cnx.protocol != kProtocolUdp) {
        return Refuse(n, kStringBroadcastNeedsUdp, rows, senders);
    }
    // Only the IPv6 rule is left. A chosen interface, a destination that is not IPv6, or a
    // multicast one passes; what falls through is a non-multicast IPv6 destination with no
    // interface to send from.
    if (IsInterfaceChosen(cnx)) {
        return true;
    }
    if (cnx.ipv6Destination == 0) {
        return true;
    }
    if (cnx.multicastDestination != 0) {
        return true;
    }
    return Refuse(n, kStringIPv6NeedsInterface, rows, senders);
}

// The scan stops at the first startable connection, but the unready ones before it have been
// through the full check and may have had refusal texts written.
bool IsAnySenderCnxStartable(const ContextImage& image, CnxRows& rows, SenderStatusAccess& senders) {
    for (int n = 0; n < kCnxCount; ++n) {
        if (!IsSenderCnxReady(n, image, rows, senders)) {
            continue;
        }
        // A ready connection that is running or still waiting for echoes is already under way, so
        // it does not count as startable.
        const SenderRunState s = senders.RunState(n);
        if (!s.running && s.state != kSenderWaitingEchoes) {
            return true;
        }
    }
    return false;
}

bool IsAnySenderCnxRunning(const ContextImage& image, const SenderStatusAccess& senders) {
    for (int n = 0; n < kCnxCount; ++n) {
        const SenderRunState s = senders.RunState(n);
        // With the flag set, states 0 and 1 count as busy and 3 to 5 do not, while 2 depends on
        // the protocol.
        if (s.running) {
            // Pending counts only for SCTP; failed, waiting and reset connections do not run.
            const bool busyState = s.state == kSenderPending
                                       ? image.SenderCnx[n].protocol == kProtocolSctp
                                       : s.state < kSenderPending || s.state > kSenderResetByPeer;
            if (busyState) {
                return true;
            }
        }
        // In automatic mode a start that is still pending counts even though the running flag is
        // not yet set.
        if (AutomaticMode(image) && s.pendingStart) {
            return true;
        }
    }
    return false;
}

// Wider than the running test: a failed or reset connection counts as well, until its state is
// idle again.
bool IsAnySenderCnxActive(const SenderStatusAccess& senders) {
    for (int n = 0; n < kCnxCount; ++n) {
        const SenderRunState s = senders.RunState(n);
        if (s.running || s.state != kSenderIdle || s.sctpStarted) {
            return true;
        }
    }
    return false;
}

// The running flag is not consulted: every state other than idle is counted, failed and reset
// included.
int CountRunningSenderCnx(const SenderStatusAccess& senders) {
    int count = 0;
    for (int n = 0; n < kCnxCount; ++n) {
        if (senders.RunState(n).state != kSenderIdle) {
            ++count;
        }
    }
    return count;
}

int CountReadySenderCnx(const ContextImage& image, CnxRows& rows, SenderStatusAccess& senders) {
    int count = 0;
    for (int n = 0; n < kCnxCount; ++n) {
        // Readiness is tested first, so all the connections go through it, and one count can write
        // several refusal texts.
        if (IsSenderCnxReady(n, image, rows, senders) && senders.RunState(n).state == kSenderIdle) {
            ++count;
        }
    }
    return count;
}

// Sender connections with other protocols are ignored. In unitary mode only a busy SCTP connection
// blocks; in automatic mode a started or running one does too, and while the automatic run is on,
// the mere presence of an SCTP record is enough.
bool CanUseSCTPOnSender(const ContextImage& image, const SenderStatusAccess& senders) {
    for (int n = 0; n < kCnxCount; ++n) {
        if (image.SenderCnx[n].protocol != kProtocolSctp) {
            continue;
        }
        const SenderRunState s = senders.RunState(n);
        if (AutomaticMode(image)) {
            if (s.sctpBusy || s.sctpStarted || s.running || image.automaticRunning != 0) {
                return false;
            }
        } else if (s.sctpBusy) {
            return false;
        }
    }
    return true;
}

// SCTP records on the receiver side block only while it is receiving; then a single one is enough,
// whatever its mode.
bool CanUseSCTPOnReceiver(const ContextImage& image, const CnxRows& rows) {
    if (!rows.receivingFlag) {
        return true;
    }
    for (const CnxParameters& cnx : image.ReceiverCnx) {
        if (cnx.protocol == kProtocolSctp) {
            return false;
        }
    }
    return true;
}

// The first broken rule sets the code, so the order decides which problem is shown: a row with an
// empty address and port 0 gives 5 (address missing), not 4 (port invalid).
bool CheckReceiverCnx(int n, std::int32_t* code, const ContextImage& image, const CnxRows& rows,
                      const SenderStatusAccess& senders) {
    if (!rows.receiverPageExists || code == nullptr || n < 0 || n >= kCnxCount) {
        return false;
    }
    *code = kRefusalNone;
    const CnxParameters& cnx = image.ReceiverCnx[n];
    const ReceiverRow row = rows.Receiver(n);
    const auto refuse = [code](std::int32_t reason) {
        *code = reason;
        return false;
    };
    if (row.addressText.empty()) {
        return refuse(kRefusalAddressMissing);
    }
    if (cnx.protocol == kProtocolSctp && !CanUseSCTPOnSender(image, senders)) {
        return refuse(kRefusalSctpOnSender);
    }
    if (row.unresolvedFlag) {
        return refuse(kRefusalAddressInvalid);
    }
    if (PortOutOfRange(cnx.port)) {
        return refuse(kRefusalPortInvalid);
    }
    // The clash exists for TCP only; the same port number under another protocol passes.
    if (row.protocolSelection == kRowTcp && cnx.port == image.fileTransferPort) {
        return refuse(kRefusalFileTransferPort);
    }
    if (row.modeSelection == kReceiverDisable) {
        return refuse(kRefusalDisabled);
    }
    // With SCTP a receiver can only absorb, with or without a file; the other modes are refused
    // below.
    const bool absorber =
        row.modeSelection == kReceiverAbsorber || row.modeSelection == kReceiverAbsorberFile;
    if (!absorber && row.protocolSelection == kRowSctp) {
        return refuse(kRefusalModeWithSctp);
    }
    if (row.protocolSelection == kRowSctp && cnx.ipv6Destination != 0) {
        return refuse(kRefusalSctpWithIPv6);
    }
    // A single blank counts as no file name, but only the two modes that write a file need one.
    const std::string_view file = TextOf(cnx.destinationFile);
    if ((row.modeSelection == kReceiverAbsorberFile || row.modeSelection == kReceiverEchoerFile) &&
        (file.empty() || file == " ")) {
        return refuse(kRefusalFileNameMissing);
    }
    // ANY_ADDRESS ends the check at once, so the multicast and broadcast rules below apply to
    // specific addresses only.
    const std::string_view address = TextOf(cnx.address);
    if (address == "ANY_ADDRESS") {
        return true;
    }
    // The code is still 0 here, which tells the caller that there is no reason to show.
    if (address == "NO_ADDRESS" || address.empty()) {
        return false;
    }
    if (cnx.multicastDestination != 0 && cnx.protocol != kProtocolUdp) {
        return refuse(kRefusalAddressInvalid);
    }
    if (cnx.broadcastDestination != 0) {
        return refuse(kRefusalAddressInvalid);
    }
    return true;
}

bool IsAnyReceiverCnxReady(const ContextImage& image, const CnxRows& rows, const SenderStatusAccess& senders) {
    for (int n = 0; n < kCnxCount; ++n) {
        // The reason is dropped, since one startable receiver settles the answer.
        std::int32_t code = 0;
        if (CheckReceiverCnx(n, &code, image, rows, senders)) {
            return true;
        }
    }
    return false;
}

// Each digit shifts the value by 16: "7f" gives 7, then 7 * 16 + 15 = 127. The limit of two
// characters keeps the result at 255 or less, so -1 cannot be mistaken for a value.
int ParseHexByte(std::string_view text) {
    if (text.empty() || text.size() > 2) {
        return -1;
    }
    int value = 0;
    for (char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        }
        if (digit < 0) {
            return -1;
        }
        value = value * 16 + digit;
    }
    return value;
}

} // namespace ondara

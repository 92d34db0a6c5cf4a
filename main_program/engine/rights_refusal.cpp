/*
 * Turns a refused network right into wording, in two steps: the bind error is first reduced to a
 * RightsLack, then that value and the right pick the text. Nothing here keeps state, and a lack of
 * kNone gives empty text throughout.
 */
#include "main_program/engine/rights_refusal.h"

#include "main_program/engine/engine_string_ids.h"
#include "main_program/resources/strings.h"

namespace ondara {

using platform::RightsLack;

RightsLack BindRefusalLack(const platform::NetworkRights& rights, int error, const sockaddr* address,
                           socklen_t length) {
    // The program's rights are asked only when the error and address point to a missing right;
    // otherwise even a program without the right gets kNone.
    return platform::BindWantsRight(error, address, length) ? rights.Lack(NetworkRight::kLowPort)
                                                            : RightsLack::kNone;
}

std::string RightsRefusalCause(NetworkRight right, RightsLack lack) {
    const bool port = right == NetworkRight::kLowPort;
    switch (lack) {
    case RightsLack::kNeverGiven:
        return port ? " : A port below 1024 needs ElevateOndaraV2 or a copy with file capabilities."
                    : " : A raw ICMP socket needs ElevateOndaraV2 or a copy with file capabilities.";
    case RightsLack::kHelperEnded:
        return port ? " : The rights helper for ports below 1024 has ended: start Ondara V2 again."
                    : " : The rights helper for raw ICMP sockets has ended: start Ondara V2 again.";
    // Covers kNone, so a caller can append the result without testing it first.
    default:
        return {};
    }
}

std::string RightsRefusalRowText(NetworkRight right, RightsLack lack) {
    if (lack == RightsLack::kNone)
        return {};
    const bool ended = lack == RightsLack::kHelperEnded;
    if (right == NetworkRight::kLowPort)
        return LoadString(ended ? kStringSourcePortHelperEnded : kStringSourcePortNeedsRight);
    // The ping text joins two strings, the failure and its reason, where the port text is a single
    // one.
    return std::string(LoadString(kStringCannotCreatePingSocket)) + " " +
           LoadString(ended ? kStringRightsHelperEnded : kStringPingSocketNeedsRight);
}

} // namespace ondara

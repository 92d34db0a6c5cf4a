#pragma once

// What a refusal for want of one of the program's two network rights says: the row's text and the
// ending of its trace line and ERROR row, by the right refused and by why the program lacks it
// (never given, or its rights helper has ended). Any other refusal keeps its usual texts.

#include "platform/network_rights.h"

#include <string>
#include <sys/socket.h>

namespace ondara {

using platform::NetworkRight;

// Why a bind to `address` refused with `error` (an errno) was refused: kNone unless it was EACCES
// on a port below 1024 and the program lacks the right.
platform::RightsLack BindRefusalLack(const platform::NetworkRights& rights, int error,
                                     const sockaddr* address, socklen_t length);

// " : ..." after the cause code of the trace line and ERROR row; empty for kNone.
std::string RightsRefusalCause(NetworkRight right, platform::RightsLack lack);
// A sender row's failure text; empty for kNone.
std::string RightsRefusalRowText(NetworkRight right, platform::RightsLack lack);

} // namespace ondara

#pragma once

// The rights helper's work: it answers the requests of its program on one socket pair
// (platform/rights_wire.h) with the two network rights it holds, and refuses everything else.
// It reads nothing but these requests: no environment, no file, no setting.

#include "platform/rights_wire.h"

namespace ondara::rights {

// Attaches to a raw ICMP (AF_INET) or ICMPv6 (AF_INET6) socket a receive filter that passes the echo
// replies and the errors that quote a packet (IPv4: destination unreachable, source quench, time
// exceeded, parameter problem; IPv6: destination unreachable, packet too big, time exceeded,
// parameter problem), locks it, so that detaching or replacing it is refused (EPERM), and reads
// away what the socket queued before. 0, or the errno of the refusal.
int RestrictRawIcmpReceive(int fd, int family);

// The answer to one request; `passed` is the descriptor that came with it (-1 for none), and is
// closed by the caller. A raw socket made for the request is put in `made` (else -1), only once its
// receive filter is locked on.
int Answer(const platform::RightsRequest& request, int passed, int& made);

// Serves requests on `channel` until the program's end closes it or it fails; a message that is not
// a whole request (an empty one too) is refused with EINVAL. The first message sent is kRightsReady.
void Serve(int channel);

// Keeps of the process's capabilities CAP_NET_RAW and CAP_NET_BIND_SERVICE where it holds them:
// nothing inheritable or ambient, and (where it may still cut it) no other in the bounding set.
// False when the kernel refused.
bool KeepOnlyNetworkRights();

} // namespace ondara::rights

// OndaraV2Rights: the rights helper of a main program that started with CAP_NET_RAW and
// CAP_NET_BIND_SERVICE. Its program starts it with an empty environment, its socket pair's end as
// descriptor 3 and the two rights as ambient capabilities; it keeps them alone and serves.

#include "platform/rights_wire.h"
#include "platform/standard_streams.h"
#include "rights_helper/rights_server.h"

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

int main() {
    // Its program passes its own streams, opened already; this holds for any other start.
    if (!ondara::platform::OpenClosedStandardStreams()) {
        ::_exit(1);
    }
    // Ends with its program even if a descriptor of the pair were left elsewhere; a program that
    // ended before this closed its end, and the first answer ends the helper.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0) {
        ::_exit(1);
    }
    // Started from a descriptor, the kernel names the process after it: the name says what it is.
    ::prctl(PR_SET_NAME, "OndaraV2Rights", 0, 0, 0);
    if (!ondara::rights::KeepOnlyNetworkRights()) {
        ::_exit(1);
    }
    ondara::rights::Serve(ondara::platform::kRightsChannelFd);
    // No exit handler runs: nothing of the process is the program's to save.
    ::_exit(0);
}

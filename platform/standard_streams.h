#pragma once

// Called first by the main of each program: a standard stream (0, 1 or 2) closed at the start is
// opened on /dev/null, so that no descriptor the program opens later (the rights helper's channel,
// a socket, a file) takes its number and gets what is written to stdout or stderr. Header-only: the
// rights helper links nothing of the platform but its wire.

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace ondara::platform {

// False when a closed one could not be opened; nothing can be said then.
inline bool OpenClosedStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) {
            continue;
        }
        // The lowest free number, which is this one: the lower ones are open by now. Inherited as
        // a standard stream is.
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened != fd) {
            return false;
        }
    }
    return true;
}

} // namespace ondara::platform

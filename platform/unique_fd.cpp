/*
 * Hands a descriptor from one holder to another, emptying the source before the target closes its
 * old one.
 */
#include "platform/unique_fd.h"

#include <unistd.h>

namespace ondara::platform {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        Reset(other.Release());
    }
    return *this;
}

int UniqueFd::Release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

void UniqueFd::Reset(int fd) {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_fd = fd;
}

// Released first, so the destructor cannot close the number again.
int UniqueFd::Close() {
    return ::close(Release()); // none held: -1, EBADF
}

} // namespace ondara::platform

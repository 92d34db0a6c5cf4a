#pragma once

// Memory that sockets read into and write from, placed at a chosen offset from a page start.
// Where it sits matters: the kernel moves socket data with a string copy, and on some CPUs that
// copy runs at a twentieth of its speed when its destination lies 1 to 31 bytes past its source
// modulo 4 KiB (both addresses' low twelve bits are compared). A TCP write's data starts on a page
// in the kernel, so a receive buffer a few bytes past a page (where the general allocator puts
// large blocks) is the slow case on every read; a page start is the fast one. Sent data is the
// other way round: the kernel's page is the destination, so a source just short of a page start
// is slow (kSendPageOffset).

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ondara {

inline constexpr std::size_t kIoPageSize = 4096;
// Where a buffer of packets sent back to back starts: packets of 65,535 bytes each start one byte
// earlier in their page than the one before, so a batch that began on a page start would put the
// second and later ones 1, 2, 3 ... bytes short of one, the slow case. From 64 bytes in, 64
// packets in a row stay clear of it.
inline constexpr std::size_t kSendPageOffset = 64;

struct IoBufferFree {
    std::size_t offset = 0;
    void operator()(std::uint8_t* bytes) const;
};

using IoBuffer = std::unique_ptr<std::uint8_t[], IoBufferFree>;

// size bytes (contents undefined), starting pageOffset bytes (below kIoPageSize) past a page start.
// Throws std::bad_alloc when the system has no memory for it.
IoBuffer MakeIoBuffer(std::size_t size, std::size_t pageOffset = 0);

} // namespace ondara

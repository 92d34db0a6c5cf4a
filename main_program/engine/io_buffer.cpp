/*
 * Allocates whole pages and returns a pointer some bytes into the first; the deleter steps back by
 * the same offset, because free needs the block's own start.
 */
#include "main_program/engine/io_buffer.h"

#include <cstdlib>
#include <new>

namespace ondara {

void IoBufferFree::operator()(std::uint8_t* bytes) const {
    if (bytes != nullptr)
        std::free(bytes - offset);
}

IoBuffer MakeIoBuffer(std::size_t size, std::size_t pageOffset) {
    pageOffset %= kIoPageSize;
    // Size 5000 at offset 64 needs 5064 bytes and gets 8192.
    const std::size_t whole = (size + pageOffset + kIoPageSize - 1) / kIoPageSize * kIoPageSize;
    void* block = std::aligned_alloc(kIoPageSize, whole == 0 ? kIoPageSize : whole);
    if (block == nullptr)
        throw std::bad_alloc();
    return IoBuffer(static_cast<std::uint8_t*>(block) + pageOffset, IoBufferFree{pageOffset});
}

} // namespace ondara

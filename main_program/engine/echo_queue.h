#pragma once

// The echo queue of a receiver connection: a ring of ten 64 KiB slots, one received record per
// slot, filled by the receive step and emptied by the echo send of the same thread (no lock).

#include "main_program/engine/io_buffer.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ondara {

class EchoQueue final {
public:
    static constexpr int kSlots = 10;
    static constexpr std::size_t kSlotSize = 65536;

    // reserve false: the slots are allocated by Reserve (or the first Push), not now.
    explicit EchoQueue(bool reserve = true);
    EchoQueue(const EchoQueue&) = delete;
    EchoQueue& operator=(const EchoQueue&) = delete;

    // Allocates the slots when they are not yet.
    void Reserve();
    // Every slot free, both indexes 0.
    void Clear();
    // The slot to fill next still holds a record.
    bool Full() const { return m_length[m_writeIndex] >= 0; }
    int FreeSlots() const;
    // Bytes queued since the last gather.
    std::int32_t QueuedBytes() const { return m_queuedBytes; }

    // Queues one record (cut to a slot); false, nothing queued, when the queue is full.
    bool Push(const std::uint8_t* data, std::size_t length);
    // Copies the queued records, oldest first, back to back into out (room for kSlots * kSlotSize
    // bytes), frees their slots and returns the byte count.
    std::size_t Gather(std::uint8_t* out);

private:
    IoBuffer m_slots;              // each slot on a page, as the receive slots it is copied from
    std::int32_t m_length[kSlots]; // -1: slot free
    int m_writeIndex = 0;
    int m_readIndex = 0;
    std::int32_t m_queuedBytes = 0;
};

} // namespace ondara

/*
 * Holds received records in a ring until they are sent back as one block. Push fills the slot at
 * the write index and Gather drains from the read index. A length of -1 marks a free slot, so the
 * lengths alone tell a full ring from an empty one when both indexes meet.
 */
#include "main_program/engine/echo_queue.h"

#include <algorithm>
#include <cstring>

namespace ondara {

EchoQueue::EchoQueue(bool reserve) {
    if (reserve)
        Reserve();
    Clear();
}

void EchoQueue::Reserve() {
    if (!m_slots)
        m_slots = MakeIoBuffer(kSlots * kSlotSize);
}

void EchoQueue::Clear() {
    std::fill(std::begin(m_length), std::end(m_length), -1);
    m_writeIndex = 0;
    m_readIndex = 0;
    m_queuedBytes = 0;
}

int EchoQueue::FreeSlots() const {
    return static_cast<int>(std::count(std::begin(m_length), std::end(m_length), -1));
}

bool EchoQueue::Push(const std::uint8_t* data, std::size_t length) {
    if (Full())
        return false;
    Reserve();
    const std::size_t n = std::min(length, kSlotSize);
    // An empty record still takes a slot, with length 0, so it counts towards Full but adds no
    // bytes.
    if (n != 0)
        std::memcpy(m_slots.get() + static_cast<std::size_t>(m_writeIndex) * kSlotSize, data, n);
    m_length[m_writeIndex] = static_cast<std::int32_t>(n);
    m_queuedBytes += static_cast<std::int32_t>(n);
    m_writeIndex = (m_writeIndex + 1) % kSlots;
    return true;
}

std::size_t EchoQueue::Gather(std::uint8_t* out) {
    std::size_t total = 0;
    for (int taken = 0; taken < kSlots && m_length[m_readIndex] >= 0; ++taken) {
        const std::size_t n = static_cast<std::size_t>(m_length[m_readIndex]);
        if (n != 0)
            std::memcpy(out + total, m_slots.get() + static_cast<std::size_t>(m_readIndex) * kSlotSize, n);
        total += n;
        m_length[m_readIndex] = -1;
        m_readIndex = (m_readIndex + 1) % kSlots;
    }
    m_queuedBytes = 0;
    return total;
}

} // namespace ondara

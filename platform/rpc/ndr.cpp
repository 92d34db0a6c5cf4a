/*
 * Turns bytes into scalars and back, padding 16- and 32-bit values to their own size. Reads pass
 * through Need before the position moves, so the position never goes past the data. The writer
 * grows one buffer, whose size also serves as its alignment position, until Take hands it over.
 */
#include "platform/rpc/ndr.h"

#include <cstring>

namespace ondara::platform::rpc {

NdrReader::NdrReader(std::span<const std::uint8_t> data, bool littleEndian)
    : m_data(data), m_littleEndian(littleEndian) {}

bool NdrReader::Need(std::size_t count) {
    // The position never exceeds the size, so this subtraction cannot wrap, whereas adding `count`
    // to the position could.
    if (!m_ok || count > m_data.size() - m_position) {
        m_ok = false;
        return false;
    }
    return true;
}

bool NdrReader::Align(std::size_t alignment) {
    // At position 5 with alignment 4 this gives 4 - 1 = 3; at position 8 the outer modulo turns 4
    // into 0.
    const std::size_t padding = (alignment - m_position % alignment) % alignment;
    return Skip(padding);
}

bool NdrReader::Skip(std::size_t count) {
    if (!Need(count)) {
        return false;
    }
    m_position += count;
    return true;
}

std::uint8_t NdrReader::U8() {
    if (!Need(1)) {
        return 0;
    }
    return m_data[m_position++];
}

std::uint16_t NdrReader::U16() {
    if (!Align(2) || !Need(2)) {
        return 0;
    }
    const std::uint8_t* p = m_data.data() + m_position;
    m_position += 2;
    return m_littleEndian ? static_cast<std::uint16_t>(p[0] | p[1] << 8)
                          : static_cast<std::uint16_t>(p[1] | p[0] << 8);
}

std::uint32_t NdrReader::U32() {
    if (!Align(4) || !Need(4)) {
        return 0;
    }
    const std::uint8_t* p = m_data.data() + m_position;
    m_position += 4;
    if (m_littleEndian) {
        // Each byte is widened to 32 unsigned bits first, since p[3] << 24 computed as an int
        // could overflow.
        return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
               std::uint32_t{p[3]} << 24;
    }
    return std::uint32_t{p[3]} | std::uint32_t{p[2]} << 8 | std::uint32_t{p[1]} << 16 |
           std::uint32_t{p[0]} << 24;
}

bool NdrReader::Bytes(void* destination, std::size_t count) {
    if (!Need(count)) {
        std::memset(destination, 0, count);
        return false;
    }
    // memcpy wants valid pointers even for zero bytes, and an empty span may hold a null one.
    if (count != 0) {
        std::memcpy(destination, m_data.data() + m_position, count);
    }
    m_position += count;
    return true;
}

void NdrWriter::Align(std::size_t alignment) {
    while (m_buffer.size() % alignment != 0) {
        m_buffer.push_back(0);
    }
}

void NdrWriter::U8(std::uint8_t value) {
    m_buffer.push_back(value);
}

void NdrWriter::U16(std::uint16_t value) {
    Align(2);
    m_buffer.push_back(static_cast<std::uint8_t>(value));
    m_buffer.push_back(static_cast<std::uint8_t>(value >> 8));
}

void NdrWriter::U32(std::uint32_t value) {
    Align(4);
    for (int shift = 0; shift < 32; shift += 8) {
        m_buffer.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void NdrWriter::Bytes(const void* source, std::size_t count) {
    const auto* bytes = static_cast<const std::uint8_t*>(source);
    m_buffer.insert(m_buffer.end(), bytes, bytes + count);
}

// Overwrites two bytes already written, without aligning or growing the buffer; `at` throws
// std::out_of_range when they are not there.
void NdrWriter::PutU16At(std::size_t position, std::uint16_t value) {
    m_buffer.at(position) = static_cast<std::uint8_t>(value);
    m_buffer.at(position + 1) = static_cast<std::uint8_t>(value >> 8);
}

} // namespace ondara::platform::rpc

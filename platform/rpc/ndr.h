#pragma once

// NDR 2.0 primitives (C706 chapter 14): scalars aligned to their size, counted from the start of
// the buffer. Used for PDU bodies (aligned from the PDU start) and for stub data (aligned from
// the stub start, which the PDU keeps 8-aligned).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ondara::platform::rpc {

// Reads within its span only. The first failed read marks the reader bad; later reads return 0
// and leave destinations zeroed, so a decoder checks Ok() once at the end.
class NdrReader final {
public:
    explicit NdrReader(std::span<const std::uint8_t> data, bool littleEndian = true);

    bool Align(std::size_t alignment);
    std::uint8_t U8();
    std::uint16_t U16();
    std::uint32_t U32();
    std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    bool Bytes(void* destination, std::size_t count);
    bool Skip(std::size_t count);

    bool Ok() const { return m_ok; }
    bool LittleEndian() const { return m_littleEndian; }
    std::size_t Position() const { return m_position; }
    std::size_t Remaining() const { return m_data.size() - m_position; }

private:
    bool Need(std::size_t count);

    std::span<const std::uint8_t> m_data;
    std::size_t m_position = 0;
    bool m_littleEndian;
    bool m_ok = true;
};

// Always writes little-endian (the data representation this runtime announces).
class NdrWriter final {
public:
    NdrWriter() = default;

    void Align(std::size_t alignment);
    void U8(std::uint8_t value);
    void U16(std::uint16_t value);
    void U32(std::uint32_t value);
    void I16(std::int16_t value) { U16(static_cast<std::uint16_t>(value)); }
    void I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }
    void Bytes(const void* source, std::size_t count);
    void PutU16At(std::size_t position, std::uint16_t value);

    std::size_t Size() const { return m_buffer.size(); }
    const std::vector<std::uint8_t>& Buffer() const { return m_buffer; }
    std::vector<std::uint8_t> Take() { return std::move(m_buffer); }

private:
    std::vector<std::uint8_t> m_buffer;
};

} // namespace ondara::platform::rpc

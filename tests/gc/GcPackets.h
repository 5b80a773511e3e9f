// Device packets of the gas chromatograph's line, built byte by byte for
// tests: a packet of a type with its header, fields written at their
// offsets, and the checksum made (or spoilt) last.
#pragma once
#include <bit>
#include <cstdint>
#include <vector>

#include "gc/LinkFrames.h"

class CGcPacketBytes {
public:
    // A packet of the type, zero body; sequence number at offset 3 (not for type 2).
    explicit CGcPacketBytes(int type, int sequence = 0) : m_bytes(static_cast<size_t>(GcPacketLength(type)), 0) {
        m_bytes[0] = kGcSync;
        m_bytes[1] = kGcSync;
        m_bytes[2] = static_cast<uint8_t>(type);
        if (type != 2) m_bytes[3] = static_cast<uint8_t>(sequence);
    }

    CGcPacketBytes& U8(int at, uint8_t v) {
        m_bytes[static_cast<size_t>(at)] = v;
        return *this;
    }
    CGcPacketBytes& U16(int at, uint16_t v) { return U8(at, static_cast<uint8_t>(v)).U8(at + 1, static_cast<uint8_t>(v >> 8)); }
    CGcPacketBytes& U32(int at, uint32_t v) { return U16(at, static_cast<uint16_t>(v)).U16(at + 2, static_cast<uint16_t>(v >> 16)); }
    CGcPacketBytes& F32(int at, float v) { return U32(at, std::bit_cast<uint32_t>(v)); }
    // The reply slot at its offset: type 2 at 3, types 0 and 1 at 114.
    CGcPacketBytes& Reply(uint8_t address, uint16_t word, uint32_t value) {
        const int at = m_bytes[2] == 2 ? 3 : 114;
        return U8(at, address).U16(at + 1, word).U32(at + 3, value);
    }

    // The bytes with their checksum; spoilt: a checksum off by one.
    std::vector<uint8_t> Bytes(bool spoilt = false) const {
        std::vector<uint8_t> b = m_bytes;
        b.back() = static_cast<uint8_t>(GcChecksum(b.data(), static_cast<int>(b.size()) - 1) + (spoilt ? 1 : 0));
        return b;
    }

private:
    std::vector<uint8_t> m_bytes;
};

inline std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

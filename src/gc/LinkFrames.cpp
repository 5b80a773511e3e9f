/*
 * Translates between raw bytes of the serial line and plain values, in both directions and without
 * keeping any state. Requests are built byte by byte and closed with the checksum. For received
 * packets DecodeGcPacket checks the length against the type, then picks one decoder, which reads
 * fields at fixed offsets through CReader and fills only what its type carries; the other fields
 * keep their defaults.
 */
#include "gc/LinkFrames.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

// Little-endian readers over a checked packet.
struct CReader {
    const uint8_t* p;

    uint8_t U8(int at) const { return p[at]; }
    // Joining single bytes makes the result independent of the host's byte order and lets a field
    // start at an odd offset.
    uint16_t U16(int at) const { return static_cast<uint16_t>(p[at] | (p[at + 1] << 8)); }
    int16_t I16(int at) const { return static_cast<int16_t>(U16(at)); }
    uint32_t U32(int at) const {
        // Each byte is widened to unsigned before its shift; a top byte of 0x80 or more shifted by
        // 24 as an int would reach the sign bit.
        return static_cast<uint32_t>(p[at]) | (static_cast<uint32_t>(p[at + 1]) << 8) |
               (static_cast<uint32_t>(p[at + 2]) << 16) | (static_cast<uint32_t>(p[at + 3]) << 24);
    }
    float F32(int at) const { return std::bit_cast<float>(U32(at)); }
    // Replaces NaN and infinities by the marker value, so that the samples array holds finite
    // numbers only.
    float Sample(int at) const {
        const float x = F32(at);
        return std::isfinite(x) ? x : CGcPacket::kBadSample;
    }
    // A reply takes seven bytes: one of address, two of word, four of value. In a combined packet
    // it starts at 114, so the message bits follow at 121.
    CGcReply Reply(int at) const { return CGcReply{U8(at), U16(at + 1), U32(at + 3)}; }
};

// Entries 0-5 of the six-entry gas arrays of types 0 and 1 and the status
// slots they carry.
constexpr int kCombinedEntrySlot[6] = {0, 1, 2, 3, 8, 9};

void DecodeCombined(const CReader& r, CGcPacket& k) {
    k.sequence = r.U8(3);
    k.phase = r.U8(4);
    k.inputs = r.U8(5);
    k.errorByte = r.U8(6);
    k.gasSlots = CGcPacket::kCombinedSlots;
    for (int e = 0; e < 6; ++e) {
        // Entry and slot differ from entry 4 on: entry 4 has its flow at byte 15 and its valve
        // voltage at byte 23, and both go to slot 8.
        const int slot = kCombinedEntrySlot[e];
        k.flow[slot] = static_cast<float>(r.I16(7 + 2 * e) * 0.1);
        k.valveVoltage[slot] = static_cast<float>(r.U8(19 + e) * 0.1);
        k.inletPressure[slot] = static_cast<float>(r.I16(25 + 2 * e) * 0.001);
        k.outletPressure[slot] = static_cast<float>(r.I16(37 + 2 * e) * 0.001);
    }
    for (int z = 0; z < 5; ++z) {
        k.zoneTemp[z] = r.F32(49 + 4 * z);
        k.zonePower[z] = r.U8(69 + z);
    }
    // Zones 5-7 are not carried: a value that moves with every packet keeps
    // them from looking frozen.
    for (int z = 5; z < CGcPacket::kZones; ++z) k.zoneTemp[z] = static_cast<float>(k.sequence / 255.0 - 40.0);
    k.zonePowerCount = 5;
    k.programSetpoint = r.F32(74);
    // The word counts tenths of a volt: 2200 gives 220.0.
    k.mainsVoltage = r.U16(78) * 0.1;
    k.flapPosition = static_cast<float>(r.U8(80) * 0.4);
    k.sampleCount = 8;
    for (int i = 0; i < 8; ++i) k.samples[i] = r.Sample(81 + 4 * i);
    k.keypadMethod = r.U8(113);
    k.hasReply = true;
    k.reply = r.Reply(114);
    k.hasMessageBits = true;
    k.messageBits = r.U16(121);
    k.fxCount = 3;
    // The last float ends at byte 136, which leaves byte 137 for the checksum of the 138-byte
    // packet.
    for (int i = 0; i < 3; ++i) k.fx[i] = r.F32(125 + 4 * i);
}

void DecodeFast(const CReader& r, CGcPacket& k) {
    k.sequence = r.U8(3);
    k.gasSlots = 0xFFFF;
    for (int s = 0; s < CGcPacket::kSlots; ++s) {
        k.flow[s] = static_cast<float>(r.I16(4 + 2 * s) * 0.1);
        // Kept unscaled because the factor depends on a channel parameter that the packet does not
        // hold; ScaleGasPressureWord applies it.
        k.inletWord[s] = r.I16(36 + 2 * s);
    }
    k.sampleCount = 16;
    for (int i = 0; i < 16; ++i) k.samples[i] = r.Sample(68 + 4 * i);
    k.hasMessageBits = true;
    k.messageBits = r.U16(132);
    k.fxCount = 4;
    for (int i = 0; i < 4; ++i) k.fx[i] = r.F32(134 + 4 * i);
}

void DecodeSlow(const CReader& r, CGcPacket& k) {
    k.sequence = r.U8(3);
    k.phase = r.U8(4);
    k.inputs = r.U8(5);
    k.errorByte = r.U8(6);
    k.gasSlots = 0xFFFF;
    for (int s = 0; s < CGcPacket::kSlots; ++s) {
        k.valveVoltage[s] = static_cast<float>(r.U8(7 + s) * 0.1);
        k.outletWord[s] = r.I16(23 + 2 * s);
    }
    for (int z = 0; z < CGcPacket::kZones; ++z) {
        k.zoneTemp[z] = r.F32(55 + 4 * z);
        k.zonePower[z] = r.U8(87 + z);
    }
    k.zonePowerCount = 8;
    k.programSetpoint = r.F32(95);
    k.mainsVoltage = r.U16(99) * 0.1;
    k.flapPosition = static_cast<float>(r.U8(101) * 0.4);
    k.keypadMethod = r.U8(102);
    // No reply slot, yet a status packet for the exchange queue: it counts
    // towards a reply's time-out like the combined status it stands for.
    k.hasReply = true;
    k.coolantTemp = static_cast<float>(r.I16(103) * 0.01);
    k.pumpVoltage = static_cast<float>(r.U16(105) * 0.01);
    // The last field read: it ends at byte 108, while the packet runs on to its checksum at byte
    // 119.
    k.atmosphericPressure = static_cast<float>(r.I16(107) * 0.0001);
}

}  // namespace

uint8_t GcChecksum(const uint8_t* bytes, int count) {
    unsigned sum = 0;
    for (int i = 0; i < count; ++i) sum += bytes[i];
    return static_cast<uint8_t>(sum);
}

CGcFrame BuildRequestFrame(uint8_t address, uint16_t number, bool write, uint32_t value) {
    CGcFrame f {};
    f[0] = kGcSync;
    f[1] = kGcSync;
    f[2] = static_cast<uint8_t>(address | 0x80);
    f[3] = static_cast<uint8_t>(number & 0xFF);
    // Bit 15 of the number is cut off here because the write flag takes its place. Number 8240
    // (0x2030) gives the bytes 0x30, 0x20 for a read and 0x30, 0xA0 for a write.
    f[4] = static_cast<uint8_t>((number >> 8) & 0x7F);
    if (write) f[4] |= 0x80;
    for (int i = 0; i < 4; ++i) f[5 + i] = static_cast<uint8_t>(value >> (8 * i));
    // The sum covers the two sync bytes as well.
    f[9] = GcChecksum(f.data(), 9);
    return f;
}

int GcPacketLength(int type) {
    switch (type) {
    case 0:
    case 1:
        return 138;
    case 2:
        return 11;
    case 3:
        return 151;
    case 4:
        return 120;
    default:
        return 0;
    }
}

CGcPacket DecodeGcPacket(const uint8_t* bytes, int length) {
    CGcPacket k;
    const CReader r{bytes};
    k.type = bytes[2];
    // A wrong length yields a default packet with type -1, not a half-filled one. The type byte is
    // read before this test, so the caller must supply at least three bytes.
    if (length != GcPacketLength(k.type)) return CGcPacket();
    switch (k.type) {
    case 0:
    case 1:
        DecodeCombined(r, k);
        break;
    case 2:
        k.hasReply = true;
        k.reply = r.Reply(3);
        break;
    case 3:
        DecodeFast(r, k);
        break;
    case 4:
        DecodeSlow(r, k);
        break;
    }
    return k;
}

float ScaleGasPressureWord(int16_t word, int flagParameter) {
    // A word of 1500 becomes 0.15 with bit 3 set and 1.5 without it.
    return static_cast<float>(word * ((flagParameter & 8) ? 0.0001 : 0.001));
}

// The byte layouts of the gas chromatograph's serial line: the 10-byte
// request frame the PC sends to one bus module, and the five types of packet
// the instrument streams back, decoded into one plain record with every
// field scaled. All multi-byte fields are little-endian; checksums are the
// 8-bit sum of the bytes before them.
#pragma once
#include <array>
#include <cstdint>

// Request frame: DE DE, address | 0x80, parameter number with the write
// flag in bit 15, the 32-bit value, checksum.
using CGcFrame = std::array<uint8_t, 10>;

constexpr uint8_t kGcSync = 0xDE;

CGcFrame BuildRequestFrame(uint8_t address, uint16_t number, bool write, uint32_t value);

// 8-bit sum of count bytes.
uint8_t GcChecksum(const uint8_t* bytes, int count);

// Length of a packet of the type, checksum included; 0 for a type outside 0-4.
int GcPacketLength(int type);

// The answer to one request, carried in packets of types 0, 1 and 2.
struct CGcReply {
    static constexpr uint16_t kErrorFlag = 0x4000;
    static constexpr uint16_t kNumberMask = 0x3FFF;
    // Error codes in the value of a reply with the error flag.
    enum : int32_t {
        ExtraDeviceTimeout = -1,
        NoSuchParameter = -2,
        RequestChecksum = -4,
        OutOfRange = -5,
    };

    uint8_t address = 0;  // bit 7 is not part of it
    uint16_t word = 0;    // bits 0-13 parameter number, bit 14 error flag
    uint32_t value = 0;

    // The slot carries no answer.
    bool IsEmpty() const { return address == 0 && word == 0; }
};

// One decoded packet. Which fields a packet fills depends on its type:
//   0, 1  combined status: phase, inputs, error byte, gas status of slots 0-3
//         and 8-9 (flow, valve voltage, inlet and outlet pressure, scaled),
//         zones 0-4 measured (5-7 given a moving value), heater power of
//         zones 0-4, programme set point, mains, flap, 8 samples (detector
//         channels 1 and 2), keypad method, reply, message bits, FX0-FX2;
//   2     parameter reply only;
//   3     fast data: flow of slots 0-15, raw inlet pressure words, 16
//         samples (four groups of four), message bits, FX0-FX3;
//   4     slow status: phase, inputs, error byte, valve voltage and raw
//         outlet pressure words of slots 0-15, zones 0-7, programme set
//         point, mains, flap, keypad method, cooling module, atmospheric
//         pressure, and an empty reply.
struct CGcPacket {
    static constexpr int kSlots = 16;
    static constexpr int kZones = 8;
    // The word that stands for a sample that is not a finite number.
    static constexpr float kBadSample = 1234.0f;
    // Status slots that packets of types 0 and 1 carry: 0-3 and 8-9.
    static constexpr uint16_t kCombinedSlots = 0x030F;

    int type = -1;
    int sequence = -1;  // types 0, 1, 3 and 4
    int missed = 0;     // packets missed before this one (types 0, 1 and 3)

    uint8_t phase = 0;
    uint8_t inputs = 0;
    uint8_t errorByte = 0;

    // Gas status by status slot; gasSlots has a bit for every slot carried.
    uint16_t gasSlots = 0;
    float flow[kSlots] = {};            // cm3/min (types 0, 1, 3)
    float valveVoltage[kSlots] = {};    // types 0, 1, 4
    float inletPressure[kSlots] = {};   // kgf/cm2 (types 0, 1)
    float outletPressure[kSlots] = {};  // kgf/cm2 (types 0, 1)
    // Raw pressure words of types 3 (inlet) and 4 (outlet): their scale is
    // the channel's (ScaleGasPressureWord).
    int16_t inletWord[kSlots] = {};
    int16_t outletWord[kSlots] = {};

    float zoneTemp[kZones] = {};
    uint8_t zonePower[kZones] = {};
    int zonePowerCount = 0;  // 5 for types 0 and 1, 8 for type 4
    float programSetpoint = 0.0f;
    double mainsVoltage = 0.0;  // V
    float flapPosition = 0.0f;  // percent
    int keypadMethod = -1;      // 0-255 in types 0, 1 and 4; 0xFF: no choice under way

    // Detector samples, oldest first, in groups of four by detector channel
    // (types 0 and 1: channels 1 and 2; type 3: channels 1 to 4, or 16
    // samples of channel 1 in the fast single-channel mode).
    int sampleCount = 0;
    float samples[16] = {};

    // Handed to the exchange queue: the reply slot of types 0, 1 and 2; an
    // empty one for type 4, which paces the queue's time-outs as well.
    bool hasReply = false;
    CGcReply reply;

    bool hasMessageBits = false;
    uint16_t messageBits = 0;
    int fxCount = 0;
    float fx[4] = {};

    // Type 4.
    float coolantTemp = 0.0f;
    float pumpVoltage = 0.0f;
    float atmosphericPressure = 0.0f;  // kgf/cm2
};

// Decodes a packet whose length and checksum have been checked. The sequence
// check is the assembler's (missed stays 0).
CGcPacket DecodeGcPacket(const uint8_t* bytes, int length);

// A raw gas pressure word of packet types 3 and 4 in kgf/cm2: x 0.0001 when
// bit 3 (value 8) of the channel's flag parameter is set, else x 0.001.
float ScaleGasPressureWord(int16_t word, int flagParameter);

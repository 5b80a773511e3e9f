// The frames of the two-channel ADC boxes, apart from any port: the 18-byte
// frame the box sends (two sync bytes 0x37, two offset-coded 24-bit readings,
// check bytes at 5, 9, 13 and 17 whose bit 7 carries the start inputs, the
// range flags at 10 and 12), its assembly byte by byte, the pattern the
// connection probe looks for, and the 6-byte command to the conductivity
// detector of the combined box.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace adc4 {

inline constexpr int kFrameSize = 18;
inline constexpr uint8_t kSync = 0x37;
// The reading that means zero.
inline constexpr uint32_t kZero = 0x7FFFFF;
// Byte 10 says byte 12 carries range flags.
inline constexpr uint8_t kRangeMark = 0x65;
// The fault codes of a broken frame.
inline constexpr int kFaultSync = 95;
inline constexpr int kFaultCheck = 94;

using Frame = std::array<uint8_t, kFrameSize>;
using Command = std::array<uint8_t, 6>;

// The low 7 bits a check byte must carry for the three bytes before it.
inline uint8_t CheckOf(uint8_t a, uint8_t b, uint8_t c) { return static_cast<uint8_t>((a + b + c + 1) & 0x7F); }

// The 24-bit reading of channel 0 or 1.
inline uint32_t Reading(const Frame& f, int channel) {
    const int at = 2 + 4 * channel;
    return (static_cast<uint32_t>(f[at]) << 16) | (static_cast<uint32_t>(f[at + 1]) << 8) | f[at + 2];
}
// Start input 0 or 1 is closed.
inline bool InputClosed(const Frame& f, int input) { return (f[5 + 4 * input] & 0x80) != 0; }

// Assembles frames from the bytes as they come.
class CFrameAssembler {
public:
    enum Step {
        More,      // the byte was taken (or a stray byte before a frame dropped)
        Complete,  // the frame is whole: Get() until the next byte
        BadSync,   // the second sync byte was wrong: the frame is dropped
        BadCheck,  // a check byte was wrong: the frame is dropped
    };
    Step Feed(uint8_t byte);
    const Frame& Get() const { return m_frame; }
    void Reset() { m_nPosition = 0; }

private:
    Frame m_frame{};
    int m_nPosition = 0;
};

// The probe's pattern: 0x37 0x37, any 16 bytes, 0x37 0x37. A byte that does
// not fit returns to the start, and is not tried as a new start.
class CProbePattern {
public:
    // True when the byte completed the pattern.
    bool Feed(uint8_t byte);
    void Reset() { m_nPosition = 0; }

private:
    int m_nPosition = 0;
};

// ":" ":" offset low, offset high, temperature, sum of the three.
Command BuildCommand(int offset, int temperature);

}  // namespace adc4

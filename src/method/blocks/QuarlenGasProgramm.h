// The programme of one gas regulator channel: seven set points P1..P7 held for
// t1..t7 minutes and joined by the ramps V12..V67 (set-point unit per minute).
// The gas chromatograph driver keeps one per gas channel; the instrument block
// of a method keeps one in each gas channel record.
#pragma once
#include <array>
#include <cstdint>

class CArchive;

class CQuarlenGasProgramm {
public:
    static constexpr int32_t kDefaultCode = 99;

    CQuarlenGasProgramm() = default;

    // Code 99, every value 0.
    void Init() { *this = CQuarlenGasProgramm(); }
    // The code and the twenty programme values.
    void Copy(const CQuarlenGasProgramm& other);
    // Stored layout: P1 P2 P3 t1 t2 V12 V23 (from version 46), then P4..P7,
    // t3..t7, V34..V67 and the code (from version 62). Storing writes all.
    void Serialize(CArchive& ar, int version);

    bool operator==(const CQuarlenGasProgramm&) const = default;

    // Names the programme's registry values in the driver.
    int32_t m_code = kDefaultCode;
    std::array<float, 7> m_setpoint{};  // P1..P7
    std::array<float, 7> m_hold{};      // t1..t7, min
    std::array<float, 6> m_rate{};      // V12..V67
};

// The stored values of the gas chromatograph's General page: the eight heated
// zones (role and set temperature), the column oven's temperature programme and
// the sixteen gas channels (set point and channel record).
#pragma once
#include <array>
#include <cstdint>

#include "method/blocks/QuarlenSetGase.h"

class CArchive;

class QuarlenCm {
public:
    static constexpr int kZoneCount = 8;
    static constexpr int kGasCount = 16;

    QuarlenCm();

    void CopyFrom(const QuarlenCm& other);
    // General page values of the instrument block (zone 0's set temperature is
    // not stored: the oven follows its programme).
    void Serialize(CArchive& ar, int version);

    // Minutes the oven programme lasts: t1, then for each ramp in turn up to the
    // first with rate 0, |T(k) - T(k-1)| / rate + the hold after it.
    double GetProgramDuration() const;
    // Lengthens the programme by the given minutes, added to the hold that ends
    // it as far as ramps 1 to 3 tell: t1 when V12 is 0, else t2 when V23 is 0,
    // else t3 when V34 is 0, else t4 (V45 is not consulted).
    void LengthenProgram(double minutes);

    bool operator==(const QuarlenCm&) const = default;

    // Role code per zone: kind * 16 + number - 1.
    std::array<int32_t, kZoneCount> m_zoneRole{};
    std::array<float, kZoneCount> m_zoneTemp{};  // set temperatures, deg C
    // Oven programme: T1..T5 (deg C), holds t1..t5 (min), rates V12..V45 (deg C/min).
    std::array<float, 5> m_progTemp{};
    std::array<float, 5> m_progHold{};
    std::array<float, 4> m_progRate{};
    std::array<float, kGasCount> m_gasSetpoint{};
    std::array<QuarlenSetGase, kGasCount> m_gas;
};

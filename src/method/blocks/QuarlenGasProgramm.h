// The programme of one gas regulator channel: seven set points P1..P7 held for
// t1..t7 minutes and joined by the ramps V12..V67 (set-point unit per minute).
// The gas chromatograph driver keeps one per gas channel; the instrument block
// of a method keeps one in each gas channel record.
#pragma once
#include <array>
#include <cstdint>

class CArchive;
class CRegKey;

class CQuarlenGasProgramm {
public:
    static constexpr int32_t kDefaultCode = 99;

    CQuarlenGasProgramm() = default;

    // Code 99, every value 0.
    void Init() { *this = CQuarlenGasProgramm(); }
    // The code and the twenty programme values (not the current value).
    void Copy(const CQuarlenGasProgramm& other);
    // Stored layout: P1 P2 P3 t1 t2 V12 V23 (from version 46), then P4..P7,
    // t3..t7, V34..V67 and the code (from version 62). Storing writes all.
    void Serialize(CArchive& ar, int version);

    // The value t minutes after the start of the analysis: P1 held for t1,
    // a ramp at |V12| to P2, P2 held for t2 ... up to P7, held for ever; a
    // zero rate ends the programme at the set point reached before it. A
    // time on a boundary belongs to the later segment. Kept as the current
    // value.
    float GetValueAt(double minutes);
    float GetCurrentValue() const { return m_current; }
    // The highest set point the programme reaches (0 when P1 is not positive
    // and nothing higher follows).
    float GetMaxValue() const;
    // "GaseProgramm_<code>_P1" ... in thousandths.
    void SaveToRegistry(const CRegKey& key) const;
    void LoadFromRegistry(const CRegKey& key);

    // The programme as stored (the current value is no part of it).
    bool operator==(const CQuarlenGasProgramm& o) const {
        return m_code == o.m_code && m_setpoint == o.m_setpoint && m_hold == o.m_hold && m_rate == o.m_rate;
    }

    // Names the programme's registry values in the driver.
    int32_t m_code = kDefaultCode;
    std::array<float, 7> m_setpoint{};  // P1..P7
    std::array<float, 7> m_hold{};      // t1..t7, min
    std::array<float, 6> m_rate{};      // V12..V67

private:
    float m_current = 0.0f;
};

/*
 * Evaluates a gas programme at a given time and moves its values between memory, the method
 * archive and the registry. Evaluation walks the segments from the start on each call and keeps no
 * position between calls, so times may be asked for in any order. The registry form uses whole
 * thousandths and puts the programme's code into each value name, so the code must be set before
 * saving or loading.
 */
#include "method/blocks/QuarlenGasProgramm.h"

#include <algorithm>
#include <cmath>

#include "base/NumberFormat.h"
#include "base/SettingsStore.h"
#include "base/VersionedArchive.h"

void CQuarlenGasProgramm::Copy(const CQuarlenGasProgramm& other) {
    m_code = other.m_code;
    m_setpoint = other.m_setpoint;
    m_hold = other.m_hold;
    m_rate = other.m_rate;
}

void CQuarlenGasProgramm::Serialize(CArchive& ar, int version) {
    CVersionedArchive io(ar, version);
    io.Fields(m_setpoint, 0, 3, 46);  // P1 P2 P3
    io.Fields(m_hold, 0, 2, 46);      // t1 t2
    io.Fields(m_rate, 0, 2, 46);      // V12 V23
    io.Fields(m_setpoint, 3, 4, 62);  // P4..P7
    io.Fields(m_hold, 2, 5, 62);      // t3..t7
    io.Fields(m_rate, 2, 4, 62);      // V34..V67
    io.Field(m_code, 62);
}

namespace {

// The value at t: the segment boundaries are sums of the stored single
// precision values, formed in single precision; t is compared and the ramp
// computed in double precision.
float ValueAt(const CQuarlenGasProgramm& p, double t) {
    const auto& P = p.m_setpoint;
    const auto& V = p.m_rate;
    float s = p.m_hold[0];
    // With a zero first rate P1 holds for good and t1 plays no part.
    if (V[0] == 0.0f || t < s) return P[0];
    // Example: P1 = 50, t1 = 2, V12 = 10, P2 = 100, t2 = 3. The first ramp runs from 2 to 7, so t
    // = 4 gives 50 + 2 * 10 = 70, and t = 7 already belongs to the hold at 100, which lasts until
    // 10.
    for (size_t k = 0; k < 6; ++k) {
        // V[k] is not zero here: the first rate is tested above the loop, the later ones before
        // the next round. For a positive rate the sign of c is the ramp's direction: 100 to 50 at
        // 10 gives c = -5, five minutes at -10 per minute.
        const float c = (P[k + 1] - P[k]) / V[k];
        const float end = s + std::fabs(c);
        const double rate = c >= 0.0f ? std::fabs(V[k]) : -std::fabs(V[k]);
        if (t < end) return static_cast<float>(P[k] + (t - s) * rate);
        s = end;
        // There are six rates, so looking at V[k + 1] after the last ramp would read past the
        // array.
        if (k == 5) break;
        if (V[k + 1] == 0.0f) return P[k + 1];
        const float hold = s + p.m_hold[k + 1];
        if (t < hold) return P[k + 1];
        s = hold;
    }
    return P[6];
}

wxString RegName(int32_t code, const char* value) { return FormatC("GaseProgramm_%d_%s", code, value); }

}  // namespace

float CQuarlenGasProgramm::GetValueAt(double minutes) {
    m_current = ValueAt(*this, minutes);
    return m_current;
}

float CQuarlenGasProgramm::GetMaxValue() const {
    float m = m_setpoint[0] > 0.0f ? m_setpoint[0] : 0.0f;
    // Stops at the first zero rate, as the evaluation does: set points behind it are never reached
    // and must not count.
    for (size_t k = 0; k < 6 && m_rate[k] != 0.0f; ++k) m = std::max(m, m_setpoint[k + 1]);
    return m;
}

namespace {

const char* const kSetpointNames[7] = {"P1", "P2", "P3", "P4", "P5", "P6", "P7"};
const char* const kHoldNames[7] = {"t1", "t2", "t3", "t4", "t5", "t6", "t7"};
const char* const kRateNames[6] = {"V12", "V23", "V34", "V45", "V56", "V67"};

// Thousandths, rounded in single precision.
uint32_t Thousandths(float x) { return static_cast<uint32_t>(static_cast<int64_t>(x * 1000.0f + 0.5f)); }

}  // namespace

void CQuarlenGasProgramm::SaveToRegistry(const CRegKey& key) const {
    for (size_t i = 0; i < 7; ++i) RegWriteDword(key, RegName(m_code, kSetpointNames[i]), Thousandths(m_setpoint[i]));
    for (size_t i = 0; i < 7; ++i) RegWriteDword(key, RegName(m_code, kHoldNames[i]), Thousandths(m_hold[i]));
    for (size_t i = 0; i < 6; ++i) RegWriteDword(key, RegName(m_code, kRateNames[i]), Thousandths(m_rate[i]));
}

void CQuarlenGasProgramm::LoadFromRegistry(const CRegKey& key) {
    const auto read = [&](const char* name, uint32_t missing) {
        return static_cast<float>(RegReadDword(key, RegName(m_code, name), missing)) / 1000.0f;
    };
    // The fallback numbers are raw thousandths, so a missing P1 becomes 0.001, P2 0.002 and the
    // others 0.003.
    for (size_t i = 0; i < 7; ++i) m_setpoint[i] = read(kSetpointNames[i], i < 2 ? static_cast<uint32_t>(i + 1) : 3u);
    for (size_t i = 0; i < 7; ++i) m_hold[i] = read(kHoldNames[i], i == 0 ? 1u : 2u);
    for (size_t i = 0; i < 6; ++i) m_rate[i] = read(kRateNames[i], 0u);
}

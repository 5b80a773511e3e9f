// The stored values of the gas chromatograph's Cranes and thermostats page:
// four cranes, four additional heated zones and the programmable evaporator.
#pragma once
#include <array>
#include <cstdint>
#include <wx/string.h>

class CArchive;

class QuarlenKran {
public:
    static constexpr int kCraneCount = 4;
    static constexpr int kZoneCount = 4;

    QuarlenKran();

    void CopyFrom(const QuarlenKran& other) { *this = other; }
    // Cranes and thermostats values of the instrument block.
    void Serialize(CArchive& ar, int version);

    bool operator==(const QuarlenKran&) const = default;

    // Per crane: switching times text (minutes, blank-separated), mode
    // (0 dosing crane, 1 switching crane, 2 external control), start state
    // (0 or 1) and the channel it starts with.
    std::array<wxString, kCraneCount> m_craneTimes;
    std::array<int32_t, kCraneCount> m_craneMode{};
    std::array<int32_t, kCraneCount> m_craneStart{};
    std::array<int32_t, kCraneCount> m_craneSync{};
    // Additional heated zones, deg C.
    std::array<float, kZoneCount> m_zoneTemp{};
    std::array<float, kZoneCount> m_zoneMaxTemp{};  // protection temperature
    std::array<float, kZoneCount> m_zoneTolerance{};
    // Programmable evaporator.
    wxString m_evaporatorProgram;
    int32_t m_evaporatorSync = 0;  // channel 0..3
    double m_evaporatorTolerance = 0.0;
};

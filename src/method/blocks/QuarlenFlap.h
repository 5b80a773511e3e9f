// The stored values of the gas chromatograph's Valves page: 32 valves, 0..15 on
// the control board's valve block and 16..31 on the first valve board module,
// each with a settings word (its start channel) and a switching text, and the
// start-position mask of each of the two blocks.
#pragma once
#include <array>
#include <cstdint>
#include <vector>
#include <wx/string.h>

class CArchive;

class QuarlenFlap {
public:
    static constexpr int kValveCount = 32;

    void CopyFrom(const QuarlenFlap& other) { *this = other; }
    // Valve values of the instrument block. Loading first empties the 32
    // valves; the two masks keep their values unless the file has them.
    void Serialize(CArchive& ar, int version);

    // Times from first up to end (-1 or past the list: to its end) as "%f",
    // joined by "\r\n".
    static wxString FormatTimes(const std::vector<double>& times, int first = 0, int end = -1);

    bool operator==(const QuarlenFlap&) const = default;

    uint32_t m_boardStartMask = 0;   // bit n: valve n starts in position 2
    uint32_t m_moduleStartMask = 0;  // bit n: valve 16 + n starts in position 2
    std::array<int32_t, kValveCount> m_settings{};
    std::array<wxString, kValveCount> m_program;

private:
    void SerializeValves(CArchive& ar, int version, int first);
};

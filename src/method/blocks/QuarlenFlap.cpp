/*
 * Moves the valve values through the archive in two groups: the module's mask and valves 16..31
 * first, then the board's mask and valves 0..15. One routine serves both groups, and this order is
 * the file layout. Where an old file holds switching times as numbers, they become text on
 * loading, so the rest of the program meets one form.
 */
#include "method/blocks/QuarlenFlap.h"

#include "base/NumberFormat.h"
#include "base/VersionedArchive.h"

wxString QuarlenFlap::FormatTimes(const std::vector<double>& times, int first, int end) {
    const int size = static_cast<int>(times.size());
    if (end < 0 || end > size) end = size;
    if (first < 0) first = 0;
    wxString text;
    for (int i = first; i < end; ++i) {
        if (i > first) text += "\r\n";
        text += FormatC("%f", times[i]);
    }
    return text;
}

void QuarlenFlap::SerializeValves(CArchive& ar, int version, int first) {
    CVersionedArchive io(ar, version);
    for (int v = first; v < first + 16; ++v) {
        io.Field(m_settings[v]);
        if (io.IsStoring() || version >= 81) {
            io.Field(m_program[v]);
        } else {
            // Up to version 80 a valve held its switching times as doubles.
            const int32_t count = ar.ReadCheckedCount(sizeof(double));
            std::vector<double> times(static_cast<size_t>(count));
            for (double& t : times) ar >> t;
            m_program[v] = FormatTimes(times);
        }
    }
}

void QuarlenFlap::Serialize(CArchive& ar, int version) {
    CVersionedArchive io(ar, version);
    if (io.IsLoading()) {
        // Cleared first, because a file below version 69 fills neither group and one of versions
        // 69 to 79 leaves valves 0..15 unread.
        m_settings.fill(0);
        m_program.fill(wxString());
    }
    io.Field(m_moduleStartMask, 69);
    if (io.IsStoring() || version >= 69) SerializeValves(ar, version, 16);
    io.Field(m_boardStartMask, 80);
    if (io.IsStoring() || version >= 80) SerializeValves(ar, version, 0);
}

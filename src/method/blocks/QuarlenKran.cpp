/*
 * Sets the starting temperatures of the additional zones and moves the page through the archive:
 * cranes, then zones, then the evaporator. Each field names the version it needs, and two older
 * layouts are handled beside the current one. The sequence of calls is the file layout.
 */
#include "method/blocks/QuarlenKran.h"

#include "base/NumberFormat.h"
#include "base/VersionedArchive.h"

QuarlenKran::QuarlenKran() {
    m_zoneTemp.fill(50.0f);
    m_zoneMaxTemp.fill(100.0f);
    m_zoneTolerance.fill(1.0f);
}

void QuarlenKran::Serialize(CArchive& ar, int version) {
    CVersionedArchive io(ar, version);
    for (int n = 0; n < kCraneCount; ++n) {
        if (io.ReadsOld(43, 72)) {
            // Older files held two switching times as doubles.
            double a = 0, b = 0;
            ar >> a >> b;
            // The numbers become the blank-separated text used now: 1.5 and 12 give "1.5 12".
            m_craneTimes[n] = FormatC("%g %g", a, b);
        } else {
            io.Field(m_craneTimes[n], 43);
        }
        io.Field(m_craneMode[n], 43);
        io.Field(m_craneStart[n], 43);
        io.Field(m_craneSync[n], 43);
    }
    // Without this skip, whatever is read next would start 28 bytes too early.
    if (io.ReadsOld(43, 49)) ar.Skip(2 * 8 + 3 * 4);  // two doubles, three ints no longer used
    for (int n = 0; n < kZoneCount; ++n) {
        io.Field(m_zoneTemp[n], 51);
        io.Field(m_zoneMaxTemp[n], 51);
        io.Field(m_zoneTolerance[n], 51);
    }
    io.Field(m_evaporatorTolerance, 78);
    io.Field(m_evaporatorSync, 78);
    io.Field(m_evaporatorProgram, 78);
}

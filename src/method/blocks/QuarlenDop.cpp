/*
 * Sets the defaults of the instrument's limits, detector options and start masks and moves them
 * through the method archive. One sequence serves both directions, with branches for old layouts,
 * so a new field belongs at the end under its own version.
 */
#include "method/blocks/QuarlenDop.h"

#include "base/VersionedArchive.h"

QuarlenDop::QuarlenDop() {
    m_maxTemp.fill(150.0f);
    m_tolerance.fill(1.0f);
    m_flameLevel.fill(0.05f);
}

void QuarlenDop::Serialize(CArchive& ar, int version) {
    CVersionedArchive io(ar, version);
    if (io.ReadsOld(0, 48)) {
        for (int zone : {1, 3, 2, 4, 0}) ar >> m_maxTemp[zone];
        ar >> m_tolerance[1];
        ar >> m_tolerance[2];
        ar >> m_tolerance[0];
        // Files up to version 48 hold three tolerances, so zones 3 and 4 take over those of zones
        // 1 and 2.
        m_tolerance[3] = m_tolerance[1];
        m_tolerance[4] = m_tolerance[2];
    } else {
        // Temperature and tolerance alternate zone by zone, so a wrong zone count would shift
        // everything read after them.
        const int zones = io.ReadsOld(49, 52) ? 5 : kZoneCount;
        for (int zone = 0; zone < zones; ++zone) {
            io.Field(m_maxTemp[zone]);
            io.Field(m_tolerance[zone]);
        }
    }
    io.Field(m_flowTolerance);
    io.Reserved(1.0f);
    io.Reserved(1.0f);
    if (io.ReadsOld(0, 48)) {
        // One level for every flame detector, stored as a double.
        double level = 0;
        ar >> level;
        m_flameLevel.fill(static_cast<float>(level));
    } else {
        // Only the first level has its place here; the other three follow further down, from
        // version 65.
        io.Field(m_flameLevel[0]);
    }
    io.Field(m_inversion[0], 36);
    io.Field(m_columnBelowDetector, 37);
    io.Field(m_pressureTolerance, 38);
    io.Field(m_ignitionAttempts, 38);
    io.Field(m_inversion[1], 39);
    io.Field(m_bridgeVoltage[0], 39);
    io.Field(m_bridgeVoltage[1], 42);
    io.Field(m_rovelUse, 44);
    io.Reserved(int32_t{0}, 47);
    io.Fields(m_bridgeBalance, 0, 2, 50);
    io.Field(m_closeFlap, 52);
    io.Fields(m_inversion, 2, 2, 53);
    io.Fields(m_bridgeBalance, 2, 2, 53);
    io.Fields(m_bridgeVoltage, 2, 2, 53);
    io.Fields(m_startMask, 0, 2, 55);
    io.Field(m_readinessTime, 56);
    io.Field(m_silentMode, 57);
    io.Field(m_fastBlowOut, 58);
    io.Fields(m_flameLevel, 1, 3, 65);
    io.Fields(m_startMask, 3, 2, 71);
    io.Field(m_startMask[5], 72);
    io.Reserved(int32_t{0}, 76);
    // These sources came last, so the masks are stored in the order 0, 1, 3, 4, 5, 2, 6, 7.
    for (int source : {2, 6, 7}) io.Field(m_startMask[source], 79);
}

/*
 * Holds the zone, oven programme and gas values, moves them through the method archive and
 * computes the programme's length. Serialize defines the file layout: fields added by later
 * versions follow the older ones, so its order must not be rearranged to match the array indices.
 */
#include "method/blocks/QuarlenCm.h"

#include <cmath>

#include "base/VersionedArchive.h"

// Role 33 is 2 * 16 + 2 - 1: kind 2, number 2.
QuarlenCm::QuarlenCm() : m_zoneRole{16, 32, 2096, 33, 2097, 2064, 2064, 2064} {
    for (int i = 8; i < kGasCount; ++i)
        m_gas[i] = (i % 2 == 0) ? QuarlenSetGase(kGasHydrogen, 6) : QuarlenSetGase(kGasAir, 0);
}

void QuarlenCm::CopyFrom(const QuarlenCm& other) {
    m_zoneRole = other.m_zoneRole;
    m_zoneTemp = other.m_zoneTemp;
    m_progTemp = other.m_progTemp;
    m_progHold = other.m_progHold;
    m_progRate = other.m_progRate;
    m_gasSetpoint = other.m_gasSetpoint;
    for (int i = 0; i < kGasCount; ++i) m_gas[i].CopyFrom(other.m_gas[i]);
}

void QuarlenCm::Serialize(CArchive& ar, int version) {
    CVersionedArchive io(ar, version);
    if (io.ReadsOld(0, 48)) {
        // Old files keep zones 1..4 in the order 2, 1, 4, 3.
        for (int zone : {2, 1, 4, 3}) ar >> m_zoneTemp[zone];
    } else {
        io.Fields(m_zoneTemp, 1, 4);
    }
    io.Fields(m_progTemp, 0, 3);  // T1 T2 T3
    io.Fields(m_progHold, 0, 3);  // t1 t2 t3
    io.Fields(m_progRate, 0, 2);  // V12 V23
    for (int ch : {0, 1, 2, 3, 8, 9}) io.Field(m_gasSetpoint[ch]);
    io.Fields(m_progTemp, 3, 2);  // T4 T5
    io.Fields(m_progHold, 3, 2);  // t4 t5
    io.Fields(m_progRate, 2, 2);  // V34 V45
    if (io.ReadsOld(0, 48)) {
        // These files had four programme steps only.
        m_progTemp[4] = 0;
        m_progHold[4] = 0;
        m_progRate[3] = 0;
    }
    io.Fields(m_zoneRole, 0, 5, 49);
    io.Fields(m_gasSetpoint, 4, 4, 53);
    io.Fields(m_gasSetpoint, 10, 2, 53);
    for (int zone = 5; zone < kZoneCount; ++zone) {
        io.Field(m_zoneTemp[zone], 53);
        io.Field(m_zoneRole[zone], 53);
    }
    io.Fields(m_gasSetpoint, 12, 2, 61);
    io.Fields(m_gasSetpoint, 14, 2, 70);

    int records = kGasCount;
    // The record count grows with the stored set points: 6, then 4 + 2 more from version 53 and 2
    // more each from 61 and 70.
    if (io.IsLoading()) records = version < 53 ? 6 : version < 61 ? 12 : version < 70 ? 14 : kGasCount;
    for (int i = 0; i < records; ++i) m_gas[i].Serialize(ar, version);
}

double QuarlenCm::GetProgramDuration() const {
    double total = m_progHold[0];
    for (int k = 1; k < 5; ++k) {
        const double rate = m_progRate[k - 1];
        // A zero rate ends the programme and must not reach the division. With t1 = 2, 50 to 150
        // degrees at 10 and t2 = 5, the total is 2 + 10 + 5 = 17.
        if (rate == 0) break;
        total += std::fabs(static_cast<double>(m_progTemp[k]) - m_progTemp[k - 1]) / rate + m_progHold[k];
    }
    return total;
}

void QuarlenCm::LengthenProgram(double minutes) {
    // Index 3 is t4, used when none of the first three rates is 0.
    int hold = 3;
    for (int k = 0; k < 3; ++k) {
        if (m_progRate[k] == 0) {
            hold = k;
            break;
        }
    }
    m_progHold[hold] = static_cast<float>(m_progHold[hold] + minutes);
}

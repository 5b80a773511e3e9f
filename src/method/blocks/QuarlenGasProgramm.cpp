#include "method/blocks/QuarlenGasProgramm.h"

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

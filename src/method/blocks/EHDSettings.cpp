/*
 * Stores or loads the detector block in one fixed field order; four 4-byte integers and eight
 * doubles make up its 80 bytes.
 */
#include "method/blocks/EHDSettings.h"

#include "base/VersionedArchive.h"

void EHDSettings::Serialize(CArchive& ar) {
    CVersionedArchive io(ar, 0);
    io.Field(m_mode);
    io.Field(m_range);
    io.Field(m_detectorTemp);
    io.Field(m_columnTemp);
    io.Field(m_cleaningTime);
    io.Field(m_restorationTime);
    io.Field(m_delayTime);
    io.Field(m_workingVoltage);
    io.Field(m_cleaningVoltage);
    io.Field(m_restorationVoltage);
    io.Field(m_detectorThermostat);
    io.Field(m_columnThermostat);
}

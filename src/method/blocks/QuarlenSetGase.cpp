/*
 * Copies the user's settings of a gas channel from one record to another, and moves the whole
 * record through the archive with the nested gas programme last.
 */
#include "method/blocks/QuarlenSetGase.h"

#include "base/VersionedArchive.h"

void QuarlenSetGase::CopyFrom(const QuarlenSetGase& other) {
    m_mode = other.m_mode;
    m_gasType = other.m_gasType;
    // Copy rather than assignment: the programme's last evaluated value stays as it was in this
    // record.
    m_programm.Copy(other.m_programm);
    m_columnLength = other.m_columnLength;
    m_columnDiameter = other.m_columnDiameter;
    m_leakTestFlow = other.m_leakTestFlow;
    m_splitCoefficient = other.m_splitCoefficient;
}

void QuarlenSetGase::Serialize(CArchive& ar, int version) {
    CVersionedArchive io(ar, version);
    io.Field(m_gasType, 46);
    io.Field(m_mode, 46);
    io.Field(m_columnLength, 46);
    io.Field(m_columnDiameter, 46);
    io.Field(m_leakTestFlow, 68);
    io.Field(m_splitCoefficient, 75);
    io.Field(m_roleName, 83);
    io.Field(m_checkGas, 83);
    m_programm.Serialize(ar, version);
}

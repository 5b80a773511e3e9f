// The stored settings of one gas regulator channel of the gas chromatograph:
// gas, regulation mode, column, leak test, split, role and its gas programme.
// The gas channel dialog edits it; the General page holds sixteen of them.
#pragma once
#include <cstdint>
#include <wx/string.h>

#include "method/blocks/QuarlenGasProgramm.h"

class CArchive;

// Gas types, indices into "Азот", "Гелий", "Аргон", "Водород", "Воздух", "Метан".
enum QuarlenGasType : int32_t {
    kGasNitrogen = 0,
    kGasHelium = 1,
    kGasArgon = 2,
    kGasHydrogen = 3,
    kGasAir = 4,
    kGasMethane = 5,
};

class QuarlenSetGase {
public:
    QuarlenSetGase() = default;
    QuarlenSetGase(int32_t gasType, int32_t mode) : m_gasType(gasType), m_mode(mode) {}

    // Copies mode, gas, programme, column, leak-test flow and split coefficient;
    // the role name and the check flag stay this record's own.
    void CopyFrom(const QuarlenSetGase& other);
    // The gas channel record of the instrument block, with the file's version.
    void Serialize(CArchive& ar, int version);

    bool operator==(const QuarlenSetGase&) const = default;

    int32_t m_gasType = kGasNitrogen;
    int32_t m_mode = 0;             // regulation mode 0..18
    CQuarlenGasProgramm m_programm;
    float m_columnLength = 0;       // m
    float m_columnDiameter = 0;     // inner diameter, mm
    float m_leakTestFlow = 0;       // maximum flow of the leak test
    wxString m_roleName;            // "Назначение", free text
    float m_splitCoefficient = 0;   // "Коэффициент деления"
    int32_t m_checkGas = 1;         // "Контроль РГП", 0 or 1
};

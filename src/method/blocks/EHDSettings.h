// The settings of the electrochemical detector that a method stores as its
// detector block (tag 10 of the method file): 80 bytes, no version of its own.
// The detector dialog edits it; the dialog's invert flag is not part of it.
#pragma once
#include <cstddef>
#include <cstdint>

class CArchive;

class EHDSettings {
public:
    static constexpr size_t kBlockSize = 80;

    // Copies every stored setting.
    void CopySettings(const EHDSettings& other) { *this = other; }
    // Stores or loads the block by the archive's direction; a block that ends
    // early throws CArchiveException.
    void Serialize(CArchive& ar);

    bool operator==(const EHDSettings&) const = default;

    int32_t m_mode = 0;                 // 0 constant-current, 1 pulsed, 2 conductometer
    int32_t m_range = 0;                // 0 fine, 1 coarse
    double m_detectorTemp = 0;          // deg C
    double m_columnTemp = 0;            // deg C
    double m_cleaningTime = 0;          // ms
    double m_restorationTime = 0;       // ms
    double m_delayTime = 0;             // ms
    double m_workingVoltage = 0;        // working electrode, V
    double m_cleaningVoltage = 0;       // V
    double m_restorationVoltage = 0;    // V
    int32_t m_detectorThermostat = 1;   // 0 or 1
    int32_t m_columnThermostat = 0;     // 0 or 1
};

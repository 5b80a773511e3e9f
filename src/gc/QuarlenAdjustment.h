// The gas chromatograph's service page "Наладка" without its window: the
// heater regulators of the eight zones and the control board's hardware
// options read from the driver and written into it, the calibration
// commands the page offers, the test of the front-panel lamps and the raw
// exchange of one parameter with any module of the bus.
//
// The values are the instrument's only: they are never stored in a method.
// The settings sheet transfers them above access level 3 (when the
// parameters are bound at all).
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <wx/string.h>

class CQuarlen;

// ---- The page's values ----
struct QuarlenRegulator {
    static constexpr int kZones = 8;
    // P, I, D, thermal capacity, thermal conductance, mains coefficient,
    // overheat term.
    static constexpr int kColumns = 7;

    std::array<std::array<float, kColumns>, kZones> m_zone{};
    float m_programTerm = 0.0f;  // the column oven's
    int m_instrumentType = 0;    // 0-6
    int m_blowOutFan = 0;        // 0 old/slow, 1 new/fast
    int m_flapMotor = 0;         // 0 ST-28, 1 ST-35
    float m_doorPulse = 0.5f;
    float m_doorDelay = 1.0f;
};

// Zones of the control board the page transfers: 5 for a board whose
// firmware version has been read and is below 0x701, else 8.
int GetRegulatorZoneCount(CQuarlen& device);
// Zones at and beyond the count keep their values.
void PageFromDevice(QuarlenRegulator& page, CQuarlen& device);
void PageToDevice(const QuarlenRegulator& page, CQuarlen& device);

// ---- Calibration commands ----
// "Комнатная температура", "Все газы отключены", the eight zones with their
// role texts, "220 В", "Тест ОС РПГ", then three entries per gas channel the
// instrument has.
std::vector<wxString> GetCalibrationEntries(CQuarlen& device);
enum : int { kCalibrationAllGasesOff = 1, kCalibrationFirstGas = 12 };
// "°C", "В", "1/0", "см3/мин" or "кгс/см2".
wxString GetCalibrationUnit(int entry);
// The value field is hidden for "Все газы отключены".
inline bool HasCalibrationValue(int entry) { return entry != kCalibrationAllGasesOff; }
// The entry's command with the value; a negative entry does nothing. The
// value reaches the instrument with the next exchange of the parameters.
void RunCalibration(CQuarlen& device, int entry, float value);

// ---- The lamps' test ----
// Each press writes the next word of 0x1F, 0x1F1F, 0 into the lamps.
class CQuarlenLampTest {
public:
    // The word written.
    int Press(CQuarlen& device);
    int GetStep() const { return m_step; }

private:
    int m_step = 0;
};

// ---- The raw exchange ----
struct QuarlenRawCommand {
    uint8_t address = 0;   // 0-127
    uint16_t number = 0;   // 0-16383
    uint32_t value = 0;
};
// The three fields as typed: decimal address and parameter number, the value
// a decimal integer (signed or unsigned 32-bit) or, asFloat, a number stored
// as a 32-bit float. Nothing when a field is no such number or out of range.
std::optional<QuarlenRawCommand> ParseRawCommand(const wxString& address, const wxString& number,
                                                 const wxString& value, bool asFloat);
// The message for fields that do not parse.
wxString GetRawCommandError();
// Puts the command into the queue's raw slot and polls up to 100 times at
// 20 ms of the host's clock for its answer: "Timeout", or the answer with
// "%d" (or "%f" of the float).
wxString RunRawExchange(CQuarlen& device, const QuarlenRawCommand& command, bool asFloat);
wxString FormatRawResult(uint32_t result, bool asFloat);

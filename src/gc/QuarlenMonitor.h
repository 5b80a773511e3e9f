// What the gas chromatograph's page "Контроль" shows of the instrument,
// decided without its window: the pressure chosen and its line in three
// units, the shutters, the modernisation, the test values, the cooling, the
// rows of the gas channels and the detectors' flame marks. Everything reads
// the driver's mirrored values (atomics and the module list's lock) and may
// run on the window thread while the driver's threads update them.
#pragma once
#include <array>

#include <wx/string.h>

#include "gc/QuarlenParts.h"

// The pressure choices: 0-3 the inlet pressure of the hydrogen-air channel of
// that number, 4 the atmospheric pressure.
inline constexpr int kMonitorAtmosphere = 4;

// The chosen pressure, kgf/cm2; 0 without the channel.
float GetMonitorPressure(const CQuarlenParts::DevBU& board, const CQuarlenParts::ModulList& modules, int choice);
// The pressure in kPa, mm Hg and kgf/cm2: "98.07 кПа; 735.56 мм рт.ст.; 1.0000 кгс/см2".
wxString FormatMonitorPressure(float kgfcm2);
// "Закрыты" (0), "Открыты" (100), "Закрытие" (102), else "%.1f%".
wxString GetShutterText(float position);
// "Модернизация с ТСП" (1), "Модернизация с ТРП" (2), else empty.
wxString GetModernisationText(int modernisation);
// "FX0=%g  FX1=%g  FX2=%g FX3=%g ".
wxString GetTestValuesText(const std::array<float, 4>& fx);
// "Хладагент: %6.2f Uнасоса: %5.2f".
wxString GetCoolingText(float coolant, float pumpVolts);

// Which of a gas channel's row the page shows (the title and the flow
// together).
struct QuarlenMonitorRow {
    bool titleAndFlow = false;
    bool inlet = false;
    bool outlet = false;
    bool valve = false;
};
// Absent, or a channel of the module's extra feature: nothing; switched off:
// title and flow; hydrogen-air: all but the outlet pressure.
QuarlenMonitorRow GetMonitorRow(const CQuarlenParts::GasChannel* channel);

// The flame mark of detector n (0-3): none unless the detector module is
// there, switched on, and a flame-detector zone serves it.
enum class QuarlenFlameMark { None, Lit, Out };
QuarlenFlameMark GetFlameMark(const CQuarlenParts::ModulList& modules, const CQuarlenParts::TermostatSet& zones,
                              int n);

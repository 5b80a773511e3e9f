/*
 * Turns the driver's current values into the texts, visibility flags and flame marks of a page.
 * All functions are free and keep no state, so calling them in another order changes nothing.
 * Module lookups return shared pointers, and an absent module ends as 0 or no mark instead of a
 * dereference. GetMonitorPressure yields kgf/cm2, the unit FormatMonitorPressure takes as its
 * input.
 */
#include "gc/QuarlenMonitor.h"

#include "base/NumberFormat.h"
#include "base/StringTable.h"
#include "gc/QuarlenDevBU.h"
#include "gc/QuarlenGas.h"
#include "gc/QuarlenModulList.h"
#include "gc/QuarlenTermostat.h"

namespace {

constexpr double kKpaPerKgf = 98.0665;
constexpr double kMmHgPerKgf = 735.559;

}  // namespace

float GetMonitorPressure(const CQuarlenParts::DevBU& board, const CQuarlenParts::ModulList& modules, int choice) {
    if (choice == kMonitorAtmosphere) return board.GetAtmosphericPressure();
    if (choice < 0 || choice > 3) return 0.0f;
    const auto channel = modules.GetHydrogenAirChannel(choice);
    return channel ? channel->GetPinMeasured() : 0.0f;
}

wxString FormatMonitorPressure(float kgfcm2) {
    const double p = kgfcm2;
    return FormatC("%.2f ", p * kKpaPerKgf) + U("кПа; ") + FormatC("%.2f ", p * kMmHgPerKgf) + U("мм рт.ст.; ") +
           FormatC("%.4f ", p) + U("кгс/см2");
}

// The comparisons are exact: 100 gives the word, while 99.9 falls through to "99.9%". 102 is a
// state code rather than a percentage, so it has to be caught before the number format.
wxString GetShutterText(float position) {
    if (position == 0.0f) return U("Закрыты");
    if (position == 100.0f) return U("Открыты");
    if (position == 102.0f) return U("Закрытие");
    return FormatC("%.1f%%", static_cast<double>(position));
}

wxString GetModernisationText(int modernisation) {
    if (modernisation == 1) return U("Модернизация с ТСП");
    if (modernisation == 2) return U("Модернизация с ТРП");
    return wxString();
}

wxString GetTestValuesText(const std::array<float, 4>& fx) {
    return FormatC("FX0=%g  FX1=%g  FX2=%g FX3=%g ", static_cast<double>(fx[0]), static_cast<double>(fx[1]),
                   static_cast<double>(fx[2]), static_cast<double>(fx[3]));
}

wxString GetCoolingText(float coolant, float pumpVolts) {
    return U("Хладагент: ") + FormatC("%6.2f ", static_cast<double>(coolant)) + U("Uнасоса: ") +
           FormatC("%5.2f", static_cast<double>(pumpVolts));
}

QuarlenMonitorRow GetMonitorRow(const CQuarlenParts::GasChannel* channel) {
    if (!channel || channel->IsModuleFeature()) return {};
    QuarlenMonitorRow row{true, true, true, true};
    // The two rules add up: a hydrogen-air channel that is switched off keeps just its title and
    // flow.
    if (channel->IsOff()) row.inlet = row.outlet = row.valve = false;
    if (channel->IsHydrogenAir()) row.outlet = false;
    return row;
}

QuarlenFlameMark GetFlameMark(const CQuarlenParts::ModulList& modules, const CQuarlenParts::TermostatSet& zones,
                              int n) {
    const auto detector = modules.GetDetector(n);
    // The tests run from left to right, so the detector is dereferenced only after the null test.
    if (!detector || !detector->IsOn() || !zones.FindFlameDetectorZone(n)) return QuarlenFlameMark::None;
    return detector->IsFlameOk() ? QuarlenFlameMark::Lit : QuarlenFlameMark::Out;
}

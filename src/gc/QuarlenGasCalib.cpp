/*
 * Computes flow bands and wheel values for a gas channel, steps a nozzle check through its states,
 * and drives a calibration-stand run through module parameters. The flow rules keep nominal values
 * as mass flows and convert to volumetric only at the end, using the ambient fields of the same
 * object. The nozzle check needs Reset first; each Tick then takes one voltage and returns what
 * the caller is to apply. A stand run goes from Start through WaitForSteps to repeated
 * RequestWord, ReadWord and Take, and Stop closes it.
 */
#include "gc/QuarlenGasCalib.h"

#include <algorithm>

#include "base/NumberFormat.h"
#include "base/StringTable.h"
#include "devices/AcquisitionHost.h"
#include "gc/QuarlenDetector.h"
#include "gc/QuarlenValves.h"

using ParamInDev = CQuarlenParts::ParamInDev;

namespace {

constexpr double kNormalPressure = 760.0;
constexpr double kNormalKelvin = 293.15;
constexpr double kZeroC = 273.15;

}  // namespace

// A NaN fails its comparison, so it is refused too.
bool IsAmbientValid(double temperatureC, double pressureMmHg) {
    return pressureMmHg > 0.0 && temperatureC > -kZeroC;
}

// ---- Flow calibration ----

double GasCalibRules::ToVolumetric(double mass) const {
    // Halving the pressure doubles the volume: mass 100 at 20 C and 380 mm Hg gives 200. Pressure
    // must be nonzero here, which IsAmbientValid establishes.
    return mass * kNormalPressure * (temperature + kZeroC) / (kNormalKelvin * pressure);
}

double GasCalibRules::ToMass(double volumetric) const {
    return volumetric * pressure * kNormalKelvin / ((temperature + kZeroC) * kNormalPressure);
}

double GasCalibRules::NominalFlow(int point) const {
    const bool light = gas == kGasHelium || gas == kGasHydrogen;
    // Air counts as heavy only on a carrier channel; elsewhere it takes the middle values, 200 and
    // 585.
    const bool heavy = gas == kGasNitrogen || gas == kGasArgon || (gas == kGasAir && carrier);
    switch (point) {
    case 0: return 0.0;
    case 1: return gas == kGasMethane ? 35.0 : 27.0;
    case 2: return 100.0;
    case 3: return heavy ? 150.0 : light ? 300.0 : 200.0;
    case 4: return heavy ? 190.0 : light ? 950.0 : 585.0;
    default: return hasModule ? 30.0 : 27.0;
    }
}

double GasCalibRules::LowerBound(int point) const { return ToVolumetric(0.9 * NominalFlow(point)); }

double GasCalibRules::UpperBound(int point) const {
    // Point 4 of non-carrier air would otherwise reach 1.1 x 585 = 643.5. The 1000 limit below
    // applies after conversion, so it is volumetric: helium's 1045 at 20 C and 760 mm Hg becomes
    // 1000.
    const double mass = point > 3 && hydrogenAir && gas == kGasAir ? 600.0 : 1.1 * NominalFlow(point);
    return std::min(ToVolumetric(mass), 1000.0);
}

// Nitrogen splits at 63.5, 125 and 170. Both ends are inclusive and the search goes upwards, so
// exactly 125 belongs to point 2. Below 1 or above 10000 nothing matches.
int GasCalibRules::PointIndexFor(double mass) const {
    for (int i = 1; i <= 4; ++i) {
        const double from = i == 1 ? 1.0 : (NominalFlow(i - 1) + NominalFlow(i)) / 2.0;
        const double to = i == 4 ? 10000.0 : (NominalFlow(i) + NominalFlow(i + 1)) / 2.0;
        if (mass >= from && mass <= to) return i;
    }
    return -1;
}

bool GasCalibRules::InBand(double lower, double upper, double real) {
    // The second case serves point 0, whose bounds are both 0 and could never enclose a reading
    // strictly.
    return (real > lower && upper > real) || (lower == 0.0 && upper == 0.0 && real == 0.0);
}

wxString GasCalibRules::LowerText(double lower) {
    return lower < 100.0 ? FormatC("%.1f<", lower) : FormatC("%.0f<", lower);
}

wxString GasCalibRules::UpperText(double upper) {
    return upper < 100.0 ? FormatC("<%.1f", upper) : FormatC("<%.0f", upper);
}

bool GasCalibRules::NeedsCommand33(double mass) const { return mass > 1.1 * NominalFlow(3); }

std::optional<double> GasCalibRules::MatchedSetpoint(double setpoint, double nominal, double realMass) {
    if (realMass == 0.0) return std::nullopt;
    return setpoint * nominal / realMass;
}

double GasCalibRules::WheelValveVoltage(double forcedMass, int notches) const {
    // The notch and the limits act on the volumetric value, so the mass step varies with the
    // ambient values. At 20 C and 760 mm Hg, 9.9 plus one notch stops at 10.
    const double volumetric = std::clamp(ToVolumetric(forcedMass) + 0.2 * notches, 0.1, 10.0);
    return ToMass(volumetric);
}

double GasCalibRules::WheelConverter(double setting, int notches) {
    // The negative setting is raised to 0 before the notches are added: -3 with two notches gives
    // 0.2, not 0.
    return std::clamp(std::max(setting, 0.0) + 0.1 * notches, 0.0, 5.0);
}

// ---- Nozzle check ----

void CSoploMachine::Reset(int firmwareVersion, bool hydrogenAirAir) {
    const bool late = firmwareVersion > 0xFFF;
    m_lower = late ? 4.5f : 4.0f;
    m_upper = late ? 5.5f : 5.0f;
    // The extra 0.00001 absorbs float rounding: 5.0f - 4.6f comes out slightly above 0.4 and still
    // passes.
    m_deltaLimit = hydrogenAirAir ? 1.50001f : 0.40001f;
    m_flow1 = hydrogenAirAir ? 100.0f : 27.0f;
    m_flow2 = hydrogenAirAir ? 500.0f : 100.0f;
    m_voltage1 = m_voltage2 = 0.0f;
    m_stable = 0;
    Go(0);
}

void CSoploMachine::Go(int state) {
    m_state = state;
    // Valve voltages are expected to differ from -1, so the first reading in a new state restarts
    // the count in Stable.
    m_previous = -1.0f;
}

bool CSoploMachine::Stable(float voltage) {
    // Equality is exact, and the first reading counts as 0, so five identical readings in a row
    // are needed; a single different one starts over.
    m_stable = voltage != m_previous ? 0 : m_stable + 1;
    if (m_stable < 4) m_previous = voltage;
    return m_stable >= 4;
}

CSoploMachine::Step CSoploMachine::Tick(float v) {
    Step s;
    const float rearm = 1.6f * m_upper;
    switch (m_state) {
    case 0:
        s.setpoint = 0.0f;
        s.progress = 20;
        Go(1);
        break;
    case 1:
        s.shownVoltage = v;
        // The test flow is set only once the voltage has dropped to exactly 0, so each measurement
        // starts from the same condition.
        if (v == 0.0f) {
            s.setpoint = m_flow1;
            s.progress = 40;
            Go(2);
        }
        break;
    case 2:
        s.shownVoltage = v;
        if (Stable(v)) {
            m_voltage1 = v;
            s.setpoint = 0.0f;
            s.progress = 60;
            s.rangeCheck = true;
            Go(3);
        }
        break;
    // No shownVoltage here or in state 4, so the first voltage field keeps the measured value.
    case 3:
        if (v == 0.0f) {
            s.setpoint = m_flow2;
            s.progress = 80;
            Go(4);
        }
        break;
    case 4:
        if (Stable(v)) {
            m_voltage2 = v;
            s.setpoint = m_flow1;
            s.progress = 100;
            s.showResults = true;
            Go(5);
        }
        break;
    case 5:
        // Results stay up until the voltage exceeds 1.6 x the upper limit (about 8 for 5.0). State
        // 6 then waits for it to fall below that again before the check restarts from state 0.
        if (v > rearm) {
            s.progress = 0;
            s.hideResults = true;
            Go(6);
        }
        break;
    default:
        s.shownVoltage = v;
        if (v < rearm) Go(0);
        break;
    }
    return s;
}

// ---- Calibration stand ----

bool CImtStandRun::Start(wxString& error) {
    if (!m_flap) {
        error = U("В приборе нет платы клапанов.");
        return false;
    }
    const int mask = m_flap->GetAvailableMask() & 0xFFFF;
    // Refusal comes before anything is written, and m_started stays false, so Stop has nothing to
    // undo.
    if (mask != 0xFFFF) {
        error = U("Следующие клапана не доступны: ");
        for (int v = 0; v < CQuarlenParts::DevFlap::kValves; ++v)
            if (!(mask & (1 << v))) error += FormatC("%d ", v + 1);
        return false;
    }
    for (int v = 0; v < CQuarlenParts::DevFlap::kValves; ++v) m_flap->SetValveProgram(v, 0);
    // A word left from an earlier run is no answer of this one.
    m_imt.GetStandCommandParam().ForgetAnswer();
    m_imt.GetStandFlagParam().SetInt(1);
    // The step count belongs to the run just started: read it afresh.
    m_imt.GetStandCounterParam().SetDirty();
    m_started = true;
    return true;
}

CImtStandRun::Wait CImtStandRun::WaitForSteps(const std::function<bool()>& pump) {
    const CAcquisitionHost& host = GetAcquisitionHost();
    const uint64_t since = host.MonotonicMs();
    bool cancelled = false;
    ParamInDev& steps = m_imt.GetStandCounterParam();
    for (;;) {
        // Checked before the time limit, so a count that arrived during the last wait still wins
        // over a time-out.
        if (!steps.IsPending()) return Wait::Ready;
        if (host.MonotonicMs() - since >= kStepsTimeoutMs) return Wait::TimedOut;
        host.WaitMs(100, [&] {
            cancelled = !pump();
            return cancelled || !steps.IsPending();
        });
        // Cancelling takes precedence even if the count arrived in the same wait.
        if (cancelled) return Wait::Cancelled;
    }
}

int CImtStandRun::GetSteps() const { return m_imt.GetStandCounterParam().GetInt(); }

std::optional<uint32_t> CImtStandRun::ReadWord() const { return m_imt.GetStandCommandParam().GetAnswer(); }

void CImtStandRun::RequestWord() { m_imt.GetStandCommandParam().SetDirty(); }

CImtStandRun::Result CImtStandRun::Take(uint32_t word) {
    Result r;
    // Polling can read the same word repeatedly; only a changed word is an event, otherwise one
    // step would advance the bar several times.
    if (m_last && *m_last == word) return r;
    m_last = word;
    // 0x00010003 is event 1 with argument 3: the valve positions become 3 and the bar advances.
    const uint32_t event = word >> 16, argument = word & 0xFFFF;
    switch (event) {
    case 1:
        if (m_flap) m_flap->GetPositionsParam().SetInt(static_cast<int>(argument));
        r.advance = true;
        break;
    case 2:
        r.finished = true;
        r.message = U("Калибровка ИМТ завершена успешно.");
        break;
    case 3:
        r.finished = true;
        r.error = true;
        r.message = FormatC("Калибровка ИМТ завершена с ошибкой. Код ошибки %d.", static_cast<int>(argument));
        break;
    // Other events change nothing visible but are remembered, so a repeat of the earlier word
    // after one counts as new.
    default: break;
    }
    return r;
}

void CImtStandRun::Stop() {
    if (!m_started) return;
    // Cleared before the write, so an explicit Stop followed by the destructor writes the 0 once.
    m_started = false;
    m_imt.GetStandFlagParam().SetInt(0);
}

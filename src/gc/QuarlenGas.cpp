/*
 * Turns the mode and set point requested for a gas channel into flow or pressure set points, and
 * judges the measurements that come back for readiness, gas supply and overpressure. DevGas2
 * passes binding, settings and periodic work on to its two GasChannel members, and a channel asks
 * its owner for the firmware version and module class. Process collects programme time and oven
 * temperature from the driver; ProcessWith turns them into a set point, using the column formulas
 * at the top where the mode needs them. BindParams has to run before settings are loaded or saved,
 * because it stores the address and base that form the registry names.
 */
#include "gc/QuarlenGas.h"

#include <cmath>

#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "devices/AcquisitionHost.h"
#include "devices/DeviceErrorList.h"
#include "devices/SerialADC.h"
#include "gc/ModulBinding.h"
#include "gc/QuarlenModulHost.h"
#include "gc/QuarlenModulList.h"
#include "gc/QuarlenTermostat.h"

using namespace gcbind;

// ---- Carrier-gas physics ----

namespace {

constexpr double kAtmosphere = 1013000.0;  // dyn/cm2

struct Column {
    double r;   // cm
    double L;   // cm
    double Pi;  // dyn/cm2
};

// Converts to CGS units and absolute pressure, which the formulas below expect. A 0.25 mm, 30 m
// column at 1 atm gauge becomes r = 0.0125 cm, L = 3000 cm and Pi = 2026000 dyn/cm2.
Column MakeColumn(double diameterMm, double lengthM, double pressure) {
    return {diameterMm / 20.0, lengthM * 100.0, (pressure + 1.0) * kAtmosphere};
}

}  // namespace

// The column is taken to end at one atmosphere (Pa). At gauge pressure 0, Pi equals Pa and the
// quotient is 0/0, so callers need a pressure above zero.
double ComputeLinearVelocity(double diameterMm, double viscosity, double lengthM, double pressure) {
    const Column c = MakeColumn(diameterMm, lengthM, pressure);
    const double Pa = kAtmosphere;
    const double d2 = c.Pi * c.Pi - Pa * Pa;
    return 3.0 * c.r * c.r * d2 * d2 / (32.0 * viscosity * c.L * (c.Pi * c.Pi * c.Pi - Pa * Pa * Pa));
}

double ComputePressureForVelocity(double diameterMm, double viscosity, double lengthM, double velocity) {
    const auto f = [&](double p) { return ComputeLinearVelocity(diameterMm, viscosity, lengthM, p) - velocity; };
    // The lower end lies just above 0 because the velocity formula is undefined at 0 itself.
    double lo = 1e-5, hi = 10.0;
    double flo = f(lo);
    // Equal signs at both ends mean the range holds no crossing. A velocity of 0 ends here too:
    // both differences are positive, and the result is 0.
    if (flo * f(hi) > 0.0) return 0.0;
    // Each pass halves the interval, so a width of about 10 falls below 1e-5 after 20 passes.
    while (std::fabs(lo - hi) > 1e-5) {
        const double mid = (lo + hi) / 2.0;
        const double fmid = f(mid);
        // The half whose ends differ in sign is kept. flo moves together with lo, so the next
        // comparison still uses the sign at the lower end.
        if (flo * fmid > 0.0) {
            lo = mid;
            flo = fmid;
        } else {
            hi = mid;
        }
    }
    return (lo + hi) / 2.0;
}

double ComputeColumnFlow(double diameterMm, double viscosity, double lengthM, double pressure, double temperatureC) {
    const Column c = MakeColumn(diameterMm, lengthM, pressure);
    const double Pa = kAtmosphere;
    // The factor 60 turns cm3/s into cm3/min, and the last quotient refers the volume to 25 C. At
    // 25 C it is 1; at 323.15 C it is 298.15 / 596.3 = 0.5.
    return 60.0 * 3.14159265359 * std::pow(c.r, 4) / (16.0 * viscosity * c.L) * (c.Pi * c.Pi - Pa * Pa) / Pa * 298.15 /
           (temperatureC + 273.15);
}

double GetGasViscosity(int gasType, double t) {
    const auto poly = [t](double a, double b, double c) { return a * t * t + b * t + c; };
    const double nitrogen = poly(2.104571e-12, 3.551964e-07, 1.769092e-04);
    switch (gasType) {
    case 0: return nitrogen;
    case 1: return poly(-1.781065e-11, 4.398034e-07, 1.881758e-04);
    case 2: return poly(1.187168e-11, 3.495463e-07, 1.776878e-04);
    case 3: return poly(1.958458e-11, 1.809187e-07, 9.543821e-05);
    case 4: return 1.031 * nitrogen;
    case 5: return nitrogen;
    // Keeps the divisor in the formulas nonzero for an unknown type. It is thousands of times a
    // real viscosity (nitrogen at 0 C gives about 1.77e-4), so computed flows come out close to
    // zero.
    default: return 1.0;
    }
}

wxString GetGasName(int gasType) {
    // The order is the gas type number shared with GetGasViscosity and with the defaults in
    // LoadSettings, where 3 is hydrogen and 4 is air. Reordering would change the meaning of
    // stored settings.
    static const char* const names[] = {"Азот", "Гелий", "Аргон", "Водород", "Воздух", "Метан"};
    if (gasType < 0 || gasType > 5) return "Unknown";
    return U(names[gasType]);
}

wxString GetGasUnitsName(int mode) {
    switch (mode) {
    case 1:
    case 4:
    case 18: return U("кгс/см2");
    case 2:
    case 5: return U("см/сек");
    default: return U("см3/мин");
    }
}

wxString GetGasModeName(int mode) {
    // Indexed directly by mode number, 0 to 18. A new mode needs its name at the matching position
    // and a higher bound in the check below.
    static const char* const names[] = {"Q",    "Pout", "V",    "Qпрог", "Pпрог",    "Vпрог",   "Q*2",
                                        "Q*3",  "Q+20", "Q+40", "Q/2",   "Q=10",     "Q=0",     "Qиндикат",
                                        "Qэконом", "D", "Q*4.3", "Q/2.3", "Pin"};
    if (mode < 0 || mode > 18) return FormatC("НеизвестныйРежим-%d", mode);
    return U(names[mode]);
}

// ---- Gas channel ----

namespace {

// Modes held through the outlet pressure set point. The velocity modes 2 and 5 belong here because
// their velocity is converted to a pressure before it is set.
bool IsPressureMode(int mode) { return mode == 1 || mode == 2 || mode == 4 || mode == 5; }
bool IsDerivedOnlyMode(int mode) { return (mode >= 6 && mode <= 10) || mode == 16 || mode == 17; }
bool IsProgramMode(int mode) { return mode >= 3 && mode <= 5; }
bool IsFineTextMode(int mode) { return mode == 1 || mode == 4 || mode == 18; }

}  // namespace

// Gives CheckSupply a pressure limit to compare with before another value has been set or loaded.
CQuarlenParts::GasChannel::GasChannel() { m_maxPressure.SetFloat(5.1f); }

void CQuarlenParts::GasChannel::BindParams(ParamQueue* q, uint8_t a, int b) {
    // Base and address are kept for the registry names. LoadSettings also tells channel 0 from
    // channel 1 by the base being 0.
    m_base = b;
    m_address = a;
    const int level = GetProgrammSetup().GetAccessLevel();
    const bool service = level >= 4;
    Bind(m_gasType, q, a, b + ParGasType, 54, RW);
    Bind(m_setpoint, q, a, b + ParSetpoint, 53, RW);
    Bind(m_deviceMode, q, a, b + ParDeviceMode, 52, RW);
    Bind(m_poutSet, q, a, b + ParPout, 51, RW);
    Bind(m_pinSet, q, a, b + ParPin, 51, RW);
    Bind(m_forcedValve, q, a, b + ParForcedValve, 10, RW);
    // From access level 4 the flags are bound with LOAD, below it with RD. They are bound at every
    // level because IsOff, and through it GetMode, depends on them.
    if (service)
        Bind(m_flags, q, a, b + ParFlags, 80, LOAD, ParamInDev::DisplayHex);
    else
        Bind(m_flags, q, a, b + ParFlags, 52, RD, ParamInDev::DisplayHex);
    if (service) {
        Bind(m_poutP, q, a, b + 15, 80, LOAD);
        Bind(m_poutI, q, a, b + 16, 80, LOAD);
        Bind(m_poutD, q, a, b + 28, 80, LOAD);
        Bind(m_pinP, q, a, b + 44, 80, LOAD);
        Bind(m_pinI, q, a, b + 45, 80, LOAD);
        Bind(m_pinD, q, a, b + 46, 80, LOAD);
        Bind(m_feedbackTest, q, a, b + ParFeedbackTest, 80, LOAD, ParamInDev::DisplayInt);
        Bind(m_maxPressureFlow, q, a, b + 30, 80, LOAD);
        Bind(m_maxProgramFlow, q, a, b + ParMaxProgramFlow, 30, RW);
    }
    if (level >= 5) {
        Bind(m_calibFlow, q, a, b + ParCalibFlow, 20, CMD);
        Bind(m_calibPin, q, a, b + ParCalibPin, 20, CMD);
        Bind(m_calibPout, q, a, b + ParCalibPout, 20, CMD);
        Bind(m_param50, q, a, b + 50, 80, LOAD);
    }
    Bind(m_maxPressure, q, a, b + ParMaxPressure, 80, LOAD);
    m_setpoint.SetRestartOnChange(false);
    m_poutSet.SetRestartOnChange(false);
}

// Unbinds what the firmware is too old for, so it has to follow BindParams. Version 0x1801, for
// example, keeps the programme flow and pressure maximums but loses the forced valve and, at
// service level, the three inlet pressure coefficients.
void CQuarlenParts::GasChannel::DropUnsupportedParams(ParamQueue*, unsigned, int version) {
    if (version < 0x1704) m_maxProgramFlow.Unbind();
    if (version < 0x1906) m_forcedValve.Unbind();
    if (version < 0x1801) m_maxPressure.Unbind();
    // The inlet pressure coefficients are bound from level 4 only, so the same level is tested
    // before they are unbound.
    if (GetProgrammSetup().GetAccessLevel() >= 4 && version < 0x3000) {
        m_pinP.Unbind();
        m_pinI.Unbind();
        m_pinD.Unbind();
    }
}

void CQuarlenParts::GasChannel::SetProgrammCode(int code) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_programm.m_code = code;
}

bool CQuarlenParts::GasChannel::IsOff() const { return (m_flags.GetInt() & kFlagIndicator) != 0; }

bool CQuarlenParts::GasChannel::IsModuleFeature() const {
    // The atomic owner is read once into a local, so the null test and the call use the same
    // pointer. The other owner queries do likewise.
    const DevGas2* owner = m_owner;
    return (m_flags.GetInt() & kFlagModuleFeature) != 0 && owner && owner->GetVersion() > 0x1000;
}

float CQuarlenParts::GasChannel::GetMode() const { return IsOff() ? static_cast<float>(ModeIndicator) : m_mode.load(); }

// Brings the set point parameter, the device mode and the programme's maximum flow into line with
// the new mode. The programme must already be in place, since its maximum is read here.
void CQuarlenParts::GasChannel::SetMode(float mode) {
    const float old = m_mode;
    m_mode = mode;
    m_setpoint.SetGasMode(mode);
    // The cap is lifted on leaving economy mode. This comes before the indicator test, so it also
    // happens when the channel turns out to be indicating only.
    if (static_cast<int>(old) == ModeEconomy && static_cast<int>(mode) != ModeEconomy) m_setpoint.SetCap(false);
    // An indicating channel cannot take another mode: the requested one is replaced by 13, the
    // device is put in mode 0, and the programme maximum is left as it was.
    if (IsOff()) {
        m_mode = static_cast<float>(ModeIndicator);
        m_setpoint.SetGasMode(m_mode);
        m_deviceMode.SetFloat(0.0f);
        m_setpoint.SetDerivedOnly(false);
        return;
    }
    const int m = static_cast<int>(mode);
    // The device knows fewer modes than the channel: 1 regulates outlet pressure, 5 inlet pressure
    // and 0 flow. Velocity programme 5 is therefore sent as 1, and split mode 15 as 0.
    m_deviceMode.SetFloat(IsPressureMode(m) ? 1.0f : m == ModePin ? 5.0f : 0.0f);
    m_setpoint.SetDerivedOnly(IsDerivedOnlyMode(m));
    float maxFlow = 0.0f;
    if (m == ModeFlowProgram) {
        std::lock_guard<std::mutex> lock(m_lock);
        maxFlow = m_programm.GetMaxValue();
    }
    // Written in the other modes as well, where 0 replaces the maximum left by an earlier flow
    // programme. The write happens after m_lock has been released.
    m_maxProgramFlow.SetFloat(maxFlow);
}

float CQuarlenParts::GasChannel::GetSetpointByMode(int mode) const {
    switch (mode) {
    case ModePout: return m_poutSet.GetFloat();
    case ModeVelocity: return m_targetVelocity;
    case ModeFlowProgram:
    case ModePoutProgram:
    case ModeVelocityProgram: {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_programm.GetCurrentValue();
    }
    case ModePin: return m_pinSet.GetFloat();
    default: return m_setpoint.GetFloat();
    }
}

// Stores the value in the unit of the current mode, so the mode has to be set first. In the
// programme modes and the indicating mode the value is ignored.
void CQuarlenParts::GasChannel::SetSetpoint(float value) {
    const int m = GetModeInt();
    switch (m) {
    case ModePout: m_poutSet.SetFloat(value); break;
    case ModeVelocity:
        m_targetVelocity = value;
        // The pressure is set at once for the last known column temperature. ProcessWith repeats
        // the conversion, so the pressure follows the oven afterwards.
        m_poutSet.SetFloat(static_cast<float>(GetPressureForVelocity(m_columnTemp)));
        break;
    case ModePin: m_pinSet.SetFloat(value); break;
    case ModeFlowProgram:
    case ModePoutProgram:
    case ModeVelocityProgram:
    case ModeIndicator: break;
    default: m_setpoint.SetFloat(value); break;
    }
}

// Velocity is calculated, not measured: it comes from the measured outlet pressure and the
// column's dimensions.
float CQuarlenParts::GasChannel::GetMeasuredByMode(int mode) const {
    switch (mode) {
    case ModePout:
    case ModePoutProgram: return m_pout;
    case ModeVelocity:
    case ModeVelocityProgram: return static_cast<float>(GetLinearVelocity());
    case ModePin: return m_pin;
    default: return m_flow;
    }
}

wxString CQuarlenParts::GasChannel::GetMeasuredText() const {
    const int m = GetModeInt();
    return FormatC(IsFineTextMode(m) ? "%.3f" : "%.1f", static_cast<double>(GetMeasuredByMode(m)));
}

wxString CQuarlenParts::GasChannel::GetSetpointText() const {
    const int m = GetModeInt();
    return FormatC(IsFineTextMode(m) ? "%.3f" : "%.1f", static_cast<double>(GetSetpointByMode(m)));
}

// A non-null result means only that the offset is known. The parameter may still be unbound at the
// current access level or firmware version.
CQuarlenParts::ParamInDev* CQuarlenParts::GasChannel::GetServiceParam(int offset) {
    switch (offset) {
    case ParCalibFlow: return &m_calibFlow;
    case ParCalibPin: return &m_calibPin;
    case ParCalibPout: return &m_calibPout;
    case 15: return &m_poutP;
    case 16: return &m_poutI;
    case 28: return &m_poutD;
    case 44: return &m_pinP;
    case 45: return &m_pinI;
    case 46: return &m_pinD;
    case ParFeedbackTest: return &m_feedbackTest;
    case 30: return &m_maxPressureFlow;
    case ParMaxPressure: return &m_maxPressure;
    case ParForcedValve: return &m_forcedValve;
    case 50: return &m_param50;
    default: return nullptr;
    }
}

// The type travels as a float, so half is added before truncation: 2.9999 still gives 3.
int CQuarlenParts::GasChannel::GetGasType() const { return static_cast<int>(m_gasType.GetFloat() + 0.5f); }

double CQuarlenParts::GasChannel::GetPressureForVelocity(double temperatureC) const {
    return ComputePressureForVelocity(m_columnId, GetViscosity(temperatureC), m_columnLen, m_targetVelocity);
}

double CQuarlenParts::GasChannel::GetLinearVelocity() const {
    // The regulator's outlet pressure is the column's inlet pressure, which is why m_pout goes in
    // as the formula's pressure.
    return ComputeLinearVelocity(m_columnId, GetViscosity(m_columnTemp), m_columnLen, m_pout);
}

// Keeps a timer and a latch between calls, so it must be called repeatedly for the delay to run
// out. The timer holds the deadline, with 0 meaning not started; the latch marks a failure already
// reported.
bool CQuarlenParts::GasChannel::CheckSupply(uint32_t& notReady) {
    if ((IsOff() && IsModuleFeature()) || !IsCheckGas()) return true;
    const float setpoint = GetCurrentSetpoint();
    if (setpoint == 0.0f) {
        m_supplyTimerMs = 0;
        m_supplyLatched = 0;
        return true;
    }
    // Overpressure fails at once, without a delay and without a bit in notReady. It also sets the
    // latch, so a lack of gas found by the next call is reported without the 30 s wait.
    if (m_pin > m_maxPressure.GetFloat()) {
        m_supplyTimerMs = 0;
        m_supplyLatched = 1;
        return false;
    }
    const DevGas2* owner = m_owner;
    const float limit = owner && owner->GetVersion() > 0x1000 ? 9.0f : 8.0f;
    // Lack of gas shows as a valve driven nearly fully while less than a tenth of the set point
    // arrives. With a set point of 30, a flow of 2.5 at 9.5 V qualifies. Noticed at 100000 ms, it
    // sets the deadline to 130000 and is reported from 130001 on.
    if (m_valveVoltage > limit && GetCurrentMeasured() < setpoint / 10.0f) {
        const uint64_t now = GetAcquisitionHost().MonotonicMs();
        if (!m_supplyLatched && m_supplyTimerMs == 0) {
            m_supplyTimerMs = now + kSupplyDelayMs;
            return true;
        }
        if (!m_supplyLatched && now <= m_supplyTimerMs) return true;
        notReady |= kNoGasBit;
        m_supplyTimerMs = 0;
        m_supplyLatched = 1;
        return false;
    }
    // Any call that finds the supply in order clears both, so the next lack of gas has to last the
    // full delay again.
    m_supplyTimerMs = 0;
    m_supplyLatched = 0;
    return true;
}

// Checks supply first, then the flow limit, then the deviation from the set point. A deviation
// returns false without adding a bit to notReady.
bool CQuarlenParts::GasChannel::IsReady(uint32_t& notReady) {
    if (IsOff() || IsModuleFeature() || !IsCheckGas()) return true;
    if (!CheckSupply(notReady)) return false;
    const int m = GetModeInt();
    // The negated comparison makes a flow exactly at the limit count as too high.
    if (IsPressureMode(m) && m_flowLimit != 0.0f && !(m_flow < m_flowLimit)) {
        notReady |= kFlowLimitBit;
        return false;
    }
    // A zero target counts as ready whatever is measured. Otherwise the deviation must be strictly
    // below the tolerance: with 1.5 wanted and 0.05 allowed, 1.46 is ready and 1.44 is not. Target
    // and wanted value are separate because a velocity is judged by its pressure.
    const auto within = [](float measured, double wanted, float tolerance, double target) {
        return target == 0.0 || tolerance > std::fabs(measured - wanted);
    };
    GasProgramm programm = GetProgramm();
    const float p1 = programm.m_setpoint[0];
    switch (m) {
    case ModePout: return within(m_pout, m_poutSet.GetFloat(), m_pressureTolerance, m_poutSet.GetFloat());
    case ModeVelocity:
        return within(m_pout, GetPressureForVelocity(m_columnTemp), m_pressureTolerance, m_targetVelocity);
    case ModeFlowProgram: return within(m_flow, programm.GetCurrentValue(), m_flowTolerance, p1);
    case ModePoutProgram: return within(m_pout, programm.GetCurrentValue(), m_pressureTolerance, p1);
    case ModeVelocityProgram:
        // GetPressureForVelocity works from m_targetVelocity, so the programme's first set point
        // has to be stored there before the call. ProcessWith later replaces it with the value for
        // the current time.
        m_targetVelocity = p1;
        return within(m_pout, GetPressureForVelocity(m_columnTemp), m_pressureTolerance, p1);
    case ModePin: return within(m_pin, m_pinSet.GetFloat(), m_pressureTolerance, m_pinSet.GetFloat());
    // Flow is compared with the value last sent, not the one requested, so a set point still being
    // stepped is judged by what the module was told.
    default: return within(m_flow, GetSentSetpoint(), m_flowTolerance, GetSentSetpoint());
    }
}

bool CQuarlenParts::GasChannel::HasZeroSetpoint() const {
    if (IsPressureMode(GetModeInt())) return m_poutSet.GetFloat() == 0.0f;
    return m_setpoint.GetFloat() == 0.0f;
}

bool CQuarlenParts::GasChannel::IsCarrierGas() const {
    const DevGas2* owner = m_owner;
    return owner && owner->IsCarrierGasRegulator();
}

bool CQuarlenParts::GasChannel::IsHydrogenAir() const {
    const DevGas2* owner = m_owner;
    return owner && owner->IsHydrogenAirRegulator();
}

bool CQuarlenParts::GasChannel::IsUnifiedModule() const {
    const DevGas2* owner = m_owner;
    return owner && owner->IsUnifiedGasModule();
}

wxString CQuarlenParts::GasChannel::GetRoleName() const {
    std::lock_guard<std::mutex> lock(m_lock);
    // Clone makes a deep copy under the lock, so the returned string shares no buffer with one
    // another thread may be using.
    return m_roleName.Clone();
}

void CQuarlenParts::GasChannel::SetRoleName(const wxString& name) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_roleName = name.Clone();
}

CQuarlenParts::GasProgramm CQuarlenParts::GasChannel::GetProgramm() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_programm;
}

void CQuarlenParts::GasChannel::SetProgramm(const GasProgramm& programm) {
    std::lock_guard<std::mutex> lock(m_lock);
    // The code belongs to the channel, not to the programme copied in, so it is saved before Copy
    // and put back afterwards.
    const int32_t code = m_programm.m_code;
    m_programm.Copy(programm);
    m_programm.m_code = code;
}

void CQuarlenParts::GasChannel::Process(CSerialADC& driver) {
    auto* host = dynamic_cast<ModulHost*>(&driver);
    double minutes = 0.0;
    const int state = driver.GetState();
    // Outside these states the time stays 0 and a programme is evaluated at its start. Within
    // them, 90000 ms since the start gives 1.5 minutes.
    if (host && state >= 6 && state <= 14) {
        const uint64_t now = GetAcquisitionHost().MonotonicMs();
        const uint64_t start = host->GetAnalysisStartMs();
        minutes = static_cast<float>(static_cast<double>(now - start) / 60000.0);
    }
    float ovenTemp = 0.0f, ovenSet = 0.0f;
    bool oven = false;
    if (TermostatSet* zones = host ? host->GetTermostatSet() : nullptr) {
        if (Termostat* z = zones->GetZone(0)) {
            ovenTemp = z->GetMeasuredTemp();
            oven = true;
        }
        // The qualified call takes the base class's value, as GetSentSetpoint does, instead of the
        // derived class's own GetFloat.
        if (TermostatK* k = zones->GetColumnOven()) ovenSet = k->GetT1().ParamInDev::GetFloat();
    }
    ProcessWith(minutes, oven ? &ovenTemp : nullptr, oven ? &ovenSet : nullptr, host ? host->GetModulList() : nullptr);
}

void CQuarlenParts::GasChannel::ProcessWith(double minutes, const float* ovenTemp, const float* ovenSetTemp,
                                            const ModulList* list) {
    // Without an oven reading the last known column temperature stays in use.
    if (ovenTemp) m_columnTemp = *ovenTemp;
    const double T = m_columnTemp;
    const int m = GetModeInt();
    float value = 0.0f;
    if (IsProgramMode(m)) {
        std::lock_guard<std::mutex> lock(m_lock);
        // Evaluated once under the lock; the parameters are then set after it has been released.
        value = m_programm.GetValueAt(minutes);
    }
    switch (m) {
    case ModeVelocity: m_poutSet.SetFloat(static_cast<float>(GetPressureForVelocity(T))); break;
    case ModeFlowProgram: m_setpoint.SetFloat(value); break;
    case ModePoutProgram: m_poutSet.SetFloat(value); break;
    case ModeVelocityProgram:
        m_targetVelocity = value;
        m_poutSet.SetFloat(static_cast<float>(GetPressureForVelocity(T)));
        break;
    case ModeSplit:
        // The split flow follows the channel one status slot before this one, which for a module's
        // channel 0 belongs to the neighbouring module. Slot 0 has no predecessor, and there the
        // set point stays unchanged.
        if (m_statusSlot > 0 && m_splitCoefficient > 0.0f && list) {
            if (const auto before = list->GetGasChannel(m_statusSlot - 1)) {
                // The oven's set temperature is preferred to the measured one, so the split flow
                // does not follow fluctuations in the reading.
                const double t = ovenSetTemp ? *ovenSetTemp : T;
                const int beforeMode = before->GetModeInt();
                double flow = 0.0;
                // The column flow can be derived only if the preceding channel holds an outlet
                // pressure; in its other modes the split flow is set to 0. With a coefficient of
                // 20, a column flow of 1.5 gives 30.
                if (beforeMode == ModePout || beforeMode == ModePoutProgram)
                    flow = ComputeColumnFlow(before->GetColumnId(), GetGasViscosity(before->GetGasType(), t),
                                             before->GetColumnLen(), before->GetCurrentSetpoint(), t);
                m_setpoint.SetFloat(static_cast<float>(m_splitCoefficient * flow));
            }
        }
        break;
    default: break;
    }
    // Comes last and runs in every mode, so the step is made towards the set point chosen just
    // above.
    m_setpoint.StepTowardsRequested();
}

namespace {

wxString Name(const char* what, int address, int number) { return FormatC("%s_%d_%d", what, address, number); }

}  // namespace

// Names combine address and parameter number, which keeps channels apart: address 3, channel 1
// writes GaseSet_3_8193. Values without a parameter of their own, such as the column length, use
// the gas type's number. LoadSettings must build the same names.
void CQuarlenParts::GasChannel::SaveSettings(const CRegKey& key) const {
    const int a = m_address, b = m_base;
    const int gas = b + ParGasType;
    RegWriteDouble(key, Name("GaseSet", a, b + ParSetpoint), m_setpoint.GetFloat());
    RegWriteDword(key, Name("GaseType", a, gas), static_cast<uint32_t>(m_gasType.GetFloat() + 0.5f));
    RegWriteDouble(key, Name("GaseDopusk", a, gas), m_flowTolerance);
    RegWriteDouble(key, Name("GaseDopuskPressure", a, gas), m_pressureTolerance);
    RegWriteDword(key, Name("GaseRezhim", a, b + ParDeviceMode), static_cast<uint32_t>(static_cast<int>(GetMode())));
    RegWriteDouble(key, Name("GasePout", a, b + ParPout), m_poutSet.GetFloat());
    RegWriteDouble(key, Name("GasePin", a, b + ParPin), m_pinSet.GetFloat());
    RegWriteDouble(key, Name("ColumnId", a, gas), m_columnId);
    RegWriteDouble(key, Name("ColumnLen", a, gas), m_columnLen);
    RegWriteDouble(key, Name("Velocity", a, gas), m_targetVelocity);
    // Works on a copy, so the channel's lock is not held during registry writes.
    GetProgramm().SaveToRegistry(key);
    RegWriteString(key, Name("GasRoleName", a, gas), GetRoleName());
    RegWriteDouble(key, Name("CoefficientOfDiv", a, gas), m_splitCoefficient);
    RegWriteDword(key, Name("IsCheckGas", a, gas), static_cast<uint32_t>(m_checkGas.load()));
}

void CQuarlenParts::GasChannel::LoadSettings(const CRegKey& key) {
    const int a = m_address, b = m_base;
    const int gas = b + ParGasType;
    const bool hydrogenAir = IsHydrogenAir();
    const bool channel0 = b == 0;
    m_setpoint.SetFloat(static_cast<float>(RegReadDouble(key, Name("GaseSet", a, b + ParSetpoint), 0.0)));
    // Without a stored type, a hydrogen-air module starts with hydrogen on channel 0 and air on
    // channel 1; other modules start with nitrogen.
    const uint32_t gasDefault = hydrogenAir ? (channel0 ? 3u : 4u) : 0u;
    m_gasType.SetFloat(static_cast<float>(RegReadDword(key, Name("GaseType", a, gas), gasDefault)));
    m_flowTolerance = static_cast<float>(RegReadDouble(key, Name("GaseDopusk", a, gas), 1.0));
    m_pressureTolerance = static_cast<float>(RegReadDouble(key, Name("GaseDopuskPressure", a, gas), 0.05));
    m_poutSet.SetFloat(static_cast<float>(RegReadDouble(key, Name("GasePout", a, b + ParPout), 0.0)));
    m_pinSet.SetFloat(static_cast<float>(RegReadDouble(key, Name("GasePin", a, b + ParPin), 0.0)));
    m_columnId = static_cast<float>(RegReadDouble(key, Name("ColumnId", a, gas), 0.0));
    m_columnLen = static_cast<float>(RegReadDouble(key, Name("ColumnLen", a, gas), 0.0));
    m_targetVelocity = static_cast<float>(RegReadDouble(key, Name("Velocity", a, gas), 0.0));
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_programm.LoadFromRegistry(key);
    }
    const uint32_t modeDefault = hydrogenAir && channel0 ? 6u : 0u;
    // Must follow the loading of the programme, because SetMode reads its highest value for mode
    // 3.
    SetMode(static_cast<float>(RegReadDword(key, Name("GaseRezhim", a, b + ParDeviceMode), modeDefault)));
    wxString role;
    RegReadString(role, key, Name("GasRoleName", a, gas));
    SetRoleName(role);
    m_splitCoefficient = static_cast<float>(RegReadDouble(key, Name("CoefficientOfDiv", a, gas), 0.0));
    // A missing entry switches the check on; a stored value other than 1 switches it off.
    m_checkGas = RegReadDword(key, Name("IsCheckGas", a, gas), 1) == 1 ? 1 : 0;
}

// ---- The module ----

CQuarlenParts::DevGas2::DevGas2() {
    // The channels are members of the module, so the owner pointer stays valid for as long as they
    // exist.
    m_channel0.SetOwner(this);
    m_channel1.SetOwner(this);
}

void CQuarlenParts::DevGas2::Process(CSerialADC& driver) {
    m_channel0.Process(driver);
    m_channel1.Process(driver);
}

void CQuarlenParts::DevGas2::SaveSettings(const CRegKey& key) {
    m_channel0.SaveSettings(key);
    m_channel1.SaveSettings(key);
}

void CQuarlenParts::DevGas2::LoadSettings(const CRegKey& key) {
    m_channel0.LoadSettings(key);
    m_channel1.LoadSettings(key);
}

void CQuarlenParts::DevGas2::BindParams(ParamQueue* q, uint8_t a) {
    m_channel0.BindParams(q, a, 0);
    m_channel1.BindParams(q, a, kChannel1Base);
    // The offset of 1000 keeps the two codes apart for every address byte: address 5 gives 5 and
    // 1005.
    m_channel0.SetProgrammCode(a);
    m_channel1.SetProgrammCode(a + 1000);
    // Slots run in pairs over eight module positions: address 9 gives slots 2 and 3. ProcessWith
    // relies on this order to find the preceding channel.
    m_channel0.SetStatusSlot(2 * (a % 8));
    m_channel1.SetStatusSlot(2 * (a % 8) + 1);
    Bind(m_command33, q, a, 33, 80, CMD);
    if (GetProgrammSetup().GetAccessLevel() >= 5) Bind(m_command36, q, a, 36, 30, CMD);
    Modul::BindParams(q, a);
}

void CQuarlenParts::DevGas2::DropUnsupportedParams(ParamQueue* q) {
    const int version = GetVersion();
    m_channel0.DropUnsupportedParams(q, GetModificator(), version);
    m_channel1.DropUnsupportedParams(q, GetModificator(), version);
    if (version < 0x1806) m_command36.Unbind();
}

bool CQuarlenParts::DevGas2::IsReady(uint32_t& notReady) {
    // IsReady is called before the zero set point is considered, so it may add bits to notReady
    // even for a channel that then passes. If channel 0 fails, channel 1's supply check does not
    // run in that call.
    for (GasChannel* c : {&m_channel0, &m_channel1})
        if (!c->IsReady(notReady) && !c->HasZeroSetpoint()) return false;
    return true;
}

void CQuarlenParts::DevGas2::CheckErrors(CDeviceErrorList& errors) {
    for (GasChannel* c : {&m_channel0, &m_channel1}) {
        // A channel is passed over while its maximum is still pending, so no fault is raised on a
        // limit that is not yet settled.
        if (c->m_maxPressure.IsPending() || !c->IsCheckGas() || c->IsModuleFeature()) continue;
        const float maxPressure = c->GetParam35();
        const float pin = c->GetPinMeasured();
        // Only a pressure strictly above the maximum counts: 5.2 against 5.1 adds the fault, 5.1
        // does not. Both channels are examined, so one call can add two entries.
        if (maxPressure < pin)
            errors.Add(87, FormatC(" Газ \"%s\" давление %.3f кгс/см2, максимально допустимое %.3f кгс/см2.",
                                   c->GetGasTypeName().utf8_string().c_str(), static_cast<double>(pin),
                                   static_cast<double>(maxPressure)));
    }
}

/*
 * Drives the detector-side modules of the gas chromatograph: the electrometer, the
 * thermal-conductivity amplifier and the ADC module. BindParams attaches a module's parameters to
 * the queue under its bus address, partly depending on access level, and DropUnsupportedParams
 * then detaches what the modificator or firmware version rules out, so it has to run second. After
 * that the getters and setters work on the bound parameters, while the amplifier also keeps a
 * latch that links its status, readiness and error report.
 */
#include "gc/QuarlenDetector.h"

#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "devices/AcquisitionHost.h"
#include "devices/DeviceErrorList.h"
#include "gc/ModulBinding.h"

using namespace gcbind;

namespace {

// The address in the value name keeps the settings of several modules of one kind apart under the
// same key.
wxString ValueName(const char* format, int address) { return FormatC(format, address); }

}  // namespace

// Consulted while binding, so a changed access level takes effect only at the next BindParams.
bool CQuarlenParts::DevDetector::IsServiceLevel() { return GetProgrammSetup().GetAccessLevel() >= 4; }

// ---- Electrometer ----

bool CQuarlenParts::DevImt::IsEcdVariant() const {
    const unsigned s = GetModificator();
    return s >= 2000 && s <= 2999;
}

bool CQuarlenParts::DevImt::IsStandVariant() const {
    const unsigned s = GetModificator();
    return (s - 10000 * (s / 100000)) / 1000 == 3;
}

// Tests the tens digit of the modificator: 2115 gives 15 / 10 = 1 and matches, 2105 gives 0 and
// does not.
bool CQuarlenParts::DevImt::Is80HzVariant() const { return (GetModificator() % 100) / 10 == 1; }

void CQuarlenParts::DevImt::Process(CSerialADC&) { ProcessAt(GetAcquisitionHost().MonotonicMs()); }

void CQuarlenParts::DevImt::ProcessAt(uint64_t nowMs) {
    // The comparison is strict: a gap of exactly kRereadMs still waits.
    if (nowMs - m_lastRereadMs <= kRereadMs) return;
    m_supply300.SetDirty();
    m_lastRereadMs = nowMs;
}

void CQuarlenParts::DevImt::BindParams(ParamQueue* q, uint8_t a) {
    Bind(m_polarity, q, a, 3, 84, RW);
    Bind(m_supply300, q, a, 9, 79, RD);
    Bind(m_flag80Hz, q, a, 21, 85, RW);
    if (IsServiceLevel()) {
        Bind(m_timeConstant, q, a, 5, 80, LOAD);
        Bind(m_division, q, a, 6, 80, LOAD);
        Bind(m_calibrate300, q, a, 15, 80, CMD);
        Bind(m_standFlag, q, a, 16, 10, CMD);
        Bind(m_standCommand, q, a, 17, 10, CMD);
        Bind(m_standCounter, q, a, 18, 50, RD);
    }
    Modul::BindParams(q, a);
}

void CQuarlenParts::DevImt::DropUnsupportedParams(ParamQueue*) {
    if (!Is300VMeasured()) {
        m_calibrate300.Unbind();
        m_supply300.Unbind();
    }
    if (!IsStandVariant()) {
        m_standFlag.Unbind();
        m_standCommand.Unbind();
        m_standCounter.Unbind();
    }
    // Unlike the stand parameters, this one is bound at every access level, so the modificator
    // alone decides whether it stays.
    if (!Is80HzVariant()) m_flag80Hz.Unbind();
}

bool CQuarlenParts::DevImt::IsFlameOk() {
    // A detector that is off, or whose flame control is 0, counts as fine whatever its signal; a
    // signal equal to the threshold also passes.
    return !IsOn() || GetSignal() >= m_flameThreshold || m_flameControl == 0;
}

void CQuarlenParts::DevImt::SaveSettings(const CRegKey& key) {
    // "%f" keeps six decimals, so a threshold of 0.05 is stored as 0.050000 and finer digits are
    // lost.
    RegWriteString(key, ValueName("FlameValuePorog_%d", GetAddress()), FormatC("%f", m_flameThreshold.load()));
    RegWriteDword(key, ValueName("IMTInvert_%d", GetAddress()), static_cast<uint32_t>(m_polarity.GetFloat()));
}

void CQuarlenParts::DevImt::LoadSettings(const CRegKey& key) {
    wxString text;
    RegReadString(text, key, ValueName("FlameValuePorog_%d", GetAddress()), FormatC("%f", 0.05));
    m_flameThreshold = static_cast<float>(AtofC(text));
    m_polarity.SetFloat(static_cast<float>(RegReadDword(key, ValueName("IMTInvert_%d", GetAddress()), 0)));
}

// ---- Thermal-conductivity amplifier ----

wxString GetFilamentTypeName(int type) {
    // The index is the device's type number, so the order must not change and new types go at the
    // end.
    static const char* const names[] = {
        "32 Ом AGC Rhenium-Tungsten", "48 Ом AGC Gold-Tungsten",     "60 Ом AGC Rhenium-Tungsten",
        "30 Ом Модернизация Цвет",    "70 Ом AGC Rhenium-Tungsten",  "24 Ом AGC Gold-Tungsten",
        "24 Ом VICI Rhenium-Tungsten", "24 Ом VICI Nikel",           "5.7 Ом ТХД",
    };
    if (type >= 0 && type < static_cast<int>(std::size(names))) return U(names[type]);
    // Tested after the table, so kFilamentNotRead has to lie outside the table's index range or a
    // filament name would win.
    if (type == CQuarlenParts::DevDtp::kFilamentNotRead) return U("Тип спирали не прочитан");
    return U("Неизвестная спираль");
}

void CQuarlenParts::DevDtp::BindParams(ParamQueue* q, uint8_t a) {
    Bind(m_bridge, q, a, 1, 23, RW);
    Bind(m_filamentTemp1, q, a, 17, 50, RD);
    Bind(m_filamentTemp2, q, a, 18, 50, RD);
    Bind(m_bridgeCurrent, q, a, 3, 51, RD);
    Bind(m_maxFilamentTemp, q, a, 4, 70, LOAD);
    Bind(m_status, q, a, 5, 54, RD);
    // Parameter 6 is bound either way because the filament type is needed at every level; only the
    // access mode differs.
    if (IsServiceLevel())
        Bind(m_filamentType, q, a, 6, 80, LOAD);
    else
        Bind(m_filamentType, q, a, 6, 54, RD);
    Bind(m_balance, q, a, 7, 70, LOAD);
    Bind(m_maxBridgeVoltage, q, a, 9, 70, LOAD);
    Bind(m_timeConstant, q, a, 10, 70, LOAD);
    Bind(m_balanceOff, q, a, 14, 70, LOAD);
    Bind(m_stitch, q, a, 15, 40, CMD);
    Bind(m_division, q, a, 16, 70, LOAD);
    Modul::BindParams(q, a);
}

void CQuarlenParts::DevDtp::DropUnsupportedParams(ParamQueue*) {
    if (!IsVersion0805()) m_maxBridgeVoltage.Unbind();
    if (!IsVersion1101()) m_division.Unbind();
    // Versions compare as hexadecimal numbers: 0x1105 loses both filament temperatures, 0x1106
    // keeps them.
    if (GetVersion() < 0x1106) {
        m_filamentTemp1.Unbind();
        m_filamentTemp2.Unbind();
    }
}

void CQuarlenParts::DevDtp::SetOn(int on) {
    DevDetector::SetOn(on);
    if (on)
        m_bridge.TurnOn();
    else
        m_bridge.TurnOff();
}

// When the module is off, GetStatus is not called, so the latch keeps its state.
bool CQuarlenParts::DevDtp::IsReady(uint32_t&) { return !IsOn() || GetStatus() == 0; }

// The parameter holds the scaled voltage: on the Um-factor variant 5 V is written as 4.6, and
// GetBridgeVoltage divides it back to 5. Code that reads m_bridge directly, such as CheckErrors
// and SaveSettings, sees the scaled value.
void CQuarlenParts::DevDtp::SetBridgeVoltage(float volts) {
    m_bridge.SetFloat(IsUmFactorVariant() ? volts * 0.92f : volts);
}

float CQuarlenParts::DevDtp::GetBridgeVoltage() const {
    const float v = m_bridge.GetFloat();
    return IsUmFactorVariant() ? v / 0.92f : v;
}

// 0 means that no limit is known (unbound, still pending or failed), not a limit of zero volts.
float CQuarlenParts::DevDtp::GetMaxBridgeVoltage() const {
    const ParamInDev& p = m_maxBridgeVoltage;
    if (!p.GetQueue() || p.IsPendingSet() || p.IsFailed()) return 0.0f;
    return p.GetFloat();
}

// Returns the value already held and asks for a fresh one, so each call yields a reading requested
// earlier.
float CQuarlenParts::DevDtp::ReadBridgeCurrent() {
    const float current = m_bridgeCurrent.GetFloat();
    m_bridgeCurrent.SetDirty();
    return current;
}

// Status 1 sets the latch, and while it is set a 2 is reported as 1; only a 0 clears it. The
// sequence 2, 1, 2, 0, 2 therefore returns 2, 1, 1, 0, 2. The latch moves only when this is
// called, and CheckErrors depends on it.
int CQuarlenParts::DevDtp::GetStatus() {
    const int v = m_status.GetInt();
    if (v == 0) {
        m_latch = 0;
        return 0;
    }
    if (v == 2 && m_latch) return 1;
    if (v == 1) m_latch = 1;
    return v;
}

void CQuarlenParts::DevDtp::SetMaxFilamentTemp(float t) {
    // Type 4 gets 80 degrees on top before the cap: 300 becomes 380, while 350 becomes 430 and is
    // cut to 400. Capping first would let the sum exceed 400.
    if (m_filamentType.GetInt() == 4) t += 80.0f;
    if (t > 400.0f) t = 400.0f;
    m_maxFilamentTemp.SetFloat(t);
    SwitchBridgeOn();
}

void CQuarlenParts::DevDtp::SwitchBridgeOn() {
    if (IsOn()) m_bridge.TurnOn();
}

wxString CQuarlenParts::DevDtp::GetFilamentTypeText() const {
    return GetFilamentTypeName(m_filamentType.IsPending() ? kFilamentNotRead : m_filamentType.GetInt());
}

void CQuarlenParts::DevDtp::CheckErrors(CDeviceErrorList& errors) {
    // Tests the latch rather than the current status, so the error is reported until GetStatus has
    // seen a 0.
    if (!m_latch) return;
    // The strings are kept in locals because the c_str() pointers must stay valid during
    // formatting.
    const std::string type = GetFilamentTypeText().utf8_string();
    const std::string name = GetShortName().utf8_string();
    errors.Add(37, FormatC("Напряжение моста %s слишком велико. Um=%f Im=%f Tспирали=%f,%f/%f Тип=%s", name.c_str(),
                           m_bridge.GetFloat(), m_bridgeCurrent.GetFloat(), m_filamentTemp1.GetFloat(),
                           m_filamentTemp2.GetFloat(), m_maxFilamentTemp.GetFloat(), type.c_str()));
}

void CQuarlenParts::DevDtp::SaveSettings(const CRegKey& key) {
    // Stored in hundredths, rounded by the added 0.5: 12.34 becomes 1234, which LoadSettings
    // divides by 100. Both sides use the scaled parameter value, so the 0.92 factor is not applied
    // twice.
    RegWriteDword(key, ValueName("DTPUmosta_%d", GetAddress()),
                  static_cast<uint32_t>(m_bridge.GetFloat() * 100.0f + 0.5f));
    RegWriteDword(key, ValueName("DTPInvert_%d", GetAddress()), static_cast<uint32_t>(m_inverted.load()));
}

void CQuarlenParts::DevDtp::LoadSettings(const CRegKey& key) {
    m_bridge.SetFloat(static_cast<float>(RegReadDword(key, ValueName("DTPUmosta_%d", GetAddress()), 0)) / 100.0f);
    m_inverted = static_cast<int>(RegReadDword(key, ValueName("DTPInvert_%d", GetAddress()), 0));
}

// ---- ADC module ----

void CQuarlenParts::DevADC::BindParams(ParamQueue* q, uint8_t a) {
    if (IsServiceLevel()) {
        Bind(m_timeConstant, q, a, 10, 80, LOAD);
        Bind(m_calibration, q, a, 19, 80, CMD);
    }
    Modul::BindParams(q, a);
}

void CQuarlenParts::DevADC::DropUnsupportedParams(ParamQueue*) {
    // Only the calibration command depends on the firmware; the time constant stays bound at
    // service level.
    if (GetVersion() < 0x1108) m_calibration.Unbind();
}

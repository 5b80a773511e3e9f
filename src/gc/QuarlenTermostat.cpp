/*
 * Binds the temperature zones of a gas chromatograph board to numbered device parameters, keeps
 * their limits, roles and readiness, and stores them in the settings. The set owns one column oven
 * in slot 0 and plain zones after it, and passes each call on to the slots that are filled. The
 * slot index doubles as the parameter offset and the settings number, so slots can't be reordered.
 * Binding comes first, then dropping what the board's version lacks, since binding again would
 * restore the dropped parameters. Role codes drive zone lookup, detector tests and the readiness
 * exemptions.
 */
#include "gc/QuarlenTermostat.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "base/NumberFormat.h"
#include "base/SettingsStore.h"
#include "devices/AcquisitionHost.h"
#include "gc/ModulBinding.h"
#include "gc/ParamQueue.h"
#include "gc/ZoneRole.h"

using namespace gcbind;

namespace {

// The zone number goes before the value name: ("SetTemp", 3) gives "Zone3_SetTemp". Saved settings
// are found by these exact keys, so changing the format orphans them.
wxString ZoneName(const char* what, int n) { return FormatC("Zone%d_%s", n, what); }

}  // namespace

CQuarlenParts::Termostat::Termostat(int index) : m_index(index) {
    m_setTemp.TurnOn();
    m_maxTemp.SetFloat(150.0f);
    m_maxHeaterPower.SetFloat(100.0f);
    m_serviceMaxTemp.SetFloat(450.0f);
}

// Each parameter has a block of addresses with the zone number as offset, so zone 3 has its set
// temperature at 35 and its limit at 43. Zone 0 gets no set temperature here because the oven
// binds its own at address 8.
void CQuarlenParts::Termostat::BindParams(ParamQueue* q, uint8_t a, int z, int level) {
    if (z > 0) Bind(m_setTemp, q, a, z + 32, 31, RW);
    Bind(m_maxTemp, q, a, z + 40, 48, RW);
    Bind(m_role, q, a, z + 320, 80, LOAD);
    if (level >= kServiceLevel) {
        // The command block isn't contiguous: zones 0 to 4 use 192 to 196, while zone 5 jumps to
        // 202 and zone 7 ends at 204.
        Bind(m_command, q, a, z < 5 ? z + 192 : z + 197, 80, CMD);
        Bind(m_pidP, q, a, z + 104, 80, LOAD);
        Bind(m_pidI, q, a, z + 112, 80, LOAD);
        Bind(m_pidD, q, a, z + 120, 80, LOAD);
        Bind(m_pidTe, q, a, z + 128, 80, LOAD);
        Bind(m_pidTp, q, a, z + 136, 80, LOAD);
        Bind(m_pidIntegralLimit, q, a, z + 152, 80, LOAD);
        Bind(m_pidMains, q, a, z + 208, 80, LOAD);
        Bind(m_maxHeaterPower, q, a, z + 328, 80, LOAD);
    }
    // Bound at every level, but below service level it is read-only.
    Bind(m_serviceMaxTemp, q, a, z + 500, 80, level >= kServiceLevel ? LOAD : RD);
    Bind(m_constPower, q, a, z + 8216, 50, RW);
    Bind(m_constPowerOn, q, a, z + 8224, 50, RW);
}

// Indexes 5, 6 and 7 share code 2064, so a default code doesn't always identify a single zone. An
// index outside the table is returned unchanged.
int CQuarlenParts::Termostat::GetDefaultRoleCode(int index) {
    static const int codes[] = {16, 32, 2096, 33, 2097, 2064, 2064, 2064};
    return index >= 0 && index < 8 ? codes[index] : index;
}

// Three cases: a role that hasn't failed gives its stored code, a failed one falls back to the
// zone index, and an unsupported one takes the default table. For zone 3 these last two give 3 and
// 33.
int CQuarlenParts::Termostat::GetRoleCode() const {
    if (!m_role.IsFailed()) return m_role.GetInt();
    if (!m_role.IsUnsupported()) return m_index;
    return GetDefaultRoleCode(m_index);
}

wxString CQuarlenParts::Termostat::GetRoleText() const {
    // Until the board names the zone's role (and while its code names no
    // role), the zone goes by its own number from 1: eight zones, eight names.
    return GetZoneName(m_index, m_role.IsPendingSet() ? 0 : m_role.GetInt());
}

// These four tests use the stored code directly, not GetRoleCode(), so they skip its fallbacks.
// They still work on defaults because ResetRoleToDefault() stores the default code in the
// parameter itself.
bool CQuarlenParts::Termostat::IsFlameDetectorZone() const { return IsFlameDetectorZoneRole(m_role.GetInt()); }
bool CQuarlenParts::Termostat::IsElectrometerZone() const { return IsElectrometerZoneRole(m_role.GetInt()); }
bool CQuarlenParts::Termostat::IsEcdZone() const { return IsEcdZoneRole(m_role.GetInt()); }
bool CQuarlenParts::Termostat::IsDetectorZone() const { return IsDetectorZoneRole(m_role.GetInt()); }

// A set temperature of exactly 0 accepts any reading. Otherwise the bound is strict: with 100 set
// and a tolerance of 1, 100.5 passes and 101 doesn't.
bool CQuarlenParts::Termostat::IsWithinTolerance(float measured) const {
    const float set = GetSetTemp();
    return set == 0.0f || std::fabs(measured - set) < m_tolerance;
}

// Zones of these three role kinds count as ready whatever their temperature, so they can't hold up
// AreAllReady().
bool CQuarlenParts::Termostat::IsReady() const {
    const int kind = GetRoleKind();
    if (kind == 14 || kind == 17 || kind == 129) return true;
    return IsWithinTolerance(GetMeasuredTemp());
}

// Detects a stuck reading by counting exact repeats. After a change, 151 equal readings bring the
// counter to 151 and the next one raises m_frozen. A changed reading restarts the count but leaves
// the flag raised. While the role is unsupported the count doesn't grow.
void CQuarlenParts::Termostat::SetMeasuredTemp(float t) {
    if (t != m_measured) {
        m_measured = t;
        m_equalReadings = 0;
    } else if (m_equalReadings > 150) {
        m_frozen = 1;
    } else if (!m_role.IsUnsupported()) {
        ++m_equalReadings;
    }
    // Each reading below the tolerance band moves this mark forward, so stabilisation time runs
    // from the last cold reading. Readings above the band don't restart it.
    if (t < GetSetTemp() - m_tolerance) m_belowSetMs = GetAcquisitionHost().MonotonicMs();
}

// Kind 12 waits 600 s, the others 60 s. The result goes negative once the wait is over: 45 s
// elapsed gives 15, 90 s gives -30.
int CQuarlenParts::Termostat::GetStabilisationSecondsLeft() const {
    const int period = GetRoleKind() == 12 ? 600 : 60;
    const uint64_t elapsedMs = GetAcquisitionHost().MonotonicMs() - m_belowSetMs;
    // The cap is applied before the cast so that a very long elapsed time still fits in an int.
    return period - static_cast<int>(std::min<uint64_t>(elapsedMs / 1000, 1000000));
}

void CQuarlenParts::Termostat::ResetRoleToDefault() {
    // The default code is stored for the names and role classes, never sent.
    ParamQueue* queue = m_role.GetQueue();
    // Storing the code and marking it unsupported happen under one hold of the queue's lock, so
    // another holder can't see the first without the second. An unbound parameter has no queue,
    // and the lock then stays empty.
    std::unique_lock<std::recursive_mutex> lock;
    if (queue) lock = std::unique_lock<std::recursive_mutex>(queue->GetLock());
    m_role.SetInt(GetDefaultRoleCode(m_index));
    m_role.MarkUnsupported();
}

void CQuarlenParts::Termostat::Reset() {
    m_equalReadings = 0;
    m_serviceMaxTemp.SetFloat(450.0f);
    m_maxHeaterPower.SetFloat(100.0f);
}

// Must run after BindParams(), which binds these parameters regardless of version. Constant power
// stays only when the low four bits of the modificator are 1 to 3: 0x12 keeps it, 0x14 drops it.
void CQuarlenParts::Termostat::DropUnsupportedParams(ParamQueue*, int version, unsigned modificator) {
    if (version < 0x901) m_maxHeaterPower.Unbind();
    if (version < 0x902) m_serviceMaxTemp.Unbind();
    const unsigned low = modificator & 15;
    if (low < 1 || low > 3) {
        m_constPower.Unbind();
        m_constPowerOn.Unbind();
    }
}

// Zone 0 has no "SetTemp" key, because the oven keeps its temperatures under its own program keys.
// A missing role falls back to the zone's index.
void CQuarlenParts::Termostat::LoadZoneValues(const CRegKey& key, int n) {
    if (n > 0) SetSetTemp(static_cast<float>(RegReadDouble(key, ZoneName("SetTemp", n), 0.0)));
    m_tolerance = static_cast<float>(RegReadDouble(key, ZoneName("ToleranceTemp", n), 1.0));
    m_maxTemp.SetFloat(static_cast<float>(RegReadDouble(key, ZoneName("MaxTemp", n), 150.0)));
    m_role.SetInt(static_cast<int>(RegReadDword(key, ZoneName("NameIndex", n), static_cast<uint32_t>(m_index))));
}

void CQuarlenParts::Termostat::SaveZoneValues(const CRegKey& key, int n) const {
    if (n > 0) RegWriteDouble(key, ZoneName("SetTemp", n), GetSetTemp());
    RegWriteDouble(key, ZoneName("ToleranceTemp", n), m_tolerance);
    RegWriteDouble(key, ZoneName("MaxTemp", n), m_maxTemp.GetFloat());
    // Saves the resolved code, so a failed role is written as its fallback and not as whatever the
    // parameter last held.
    RegWriteDword(key, ZoneName("NameIndex", n), static_cast<uint32_t>(GetRoleCode()));
}

void CQuarlenParts::Termostat::LoadSettings(const CRegKey& key, int n) { LoadZoneValues(key, n); }
void CQuarlenParts::Termostat::SaveSettings(const CRegKey& key, int n) const { SaveZoneValues(key, n); }

// ---- The column oven ----

CQuarlenParts::TermostatK::TermostatK() : Termostat(0) {}

// The column order differs from the address order: mains comes before the integral limit. A column
// out of range is clamped, so -1 returns the P value.
CQuarlenParts::ParamInDev& CQuarlenParts::Termostat::GetRegulatorParam(int column) {
    ParamInDev* const params[kRegulatorValues] = {&m_pidP, &m_pidI, &m_pidD, &m_pidTe, &m_pidTp, &m_pidMains,
                                                   &m_pidIntegralLimit};
    return *params[std::clamp(column, 0, kRegulatorValues - 1)];
}

// The program has five temperatures, five holds and four rates between them. The first temperature
// sits at 8, the others at 9 to 12, holds at 16 to 20 and rates at 24 to 27. The base call adds
// the common parameters.
void CQuarlenParts::TermostatK::BindParams(ParamQueue* q, uint8_t a, int z, int level) {
    Bind(m_t1, q, a, 8, 33, RW);
    for (int i = 0; i < 4; ++i) Bind(m_temp[static_cast<size_t>(i)], q, a, 9 + i, 31, RW);
    for (int i = 0; i < 5; ++i) Bind(m_hold[static_cast<size_t>(i)], q, a, 16 + i, 31, RW);
    for (int i = 0; i < 4; ++i) Bind(m_rate[static_cast<size_t>(i)], q, a, 24 + i, 31, RW);
    if (level >= kServiceLevel) Bind(m_programIntegral, q, a, 160, 80, LOAD);
    Bind(m_blowFan, q, a, 216, 40, RW);
    Bind(m_escapeFan, q, a, 217, 40, RW);
    Termostat::BindParams(q, a, z, level);
}

// Compares with the program's current setpoint, not the zone's set temperature. Without cooling,
// an oven whose first temperature is 0 also counts as ready, however warm it is.
bool CQuarlenParts::TermostatK::IsReady() const {
    if (std::fabs(GetMeasuredTemp() - m_programSetpoint) < m_tolerance) return true;
    return !m_coolingPresent && m_t1.GetFloat() == 0.0f;
}

// The first zero rate ends the program, so later temperatures are ignored. With a start of 40,
// steps 120 and 200 and rates 10 and 0, the result is 120 unless the oven is already hotter.
float CQuarlenParts::TermostatK::GetProgramMaxTemp() const {
    float top = std::max(m_t1.GetFloat(), GetMeasuredTemp());
    for (size_t i = 0; i < 4 && m_rate[i].GetFloat() != 0.0f; ++i) top = std::max(top, m_temp[i].GetFloat());
    return top;
}

void CQuarlenParts::TermostatK::UpdateFanMode() {
    if (m_silentFan == 0) {
        m_blowFan.SetFloat(100.0f);
        return;
    }
    const float current = m_blowFan.GetFloat();
    // The two thresholds give hysteresis: at full speed the fan slows only below 250, at half
    // speed it rises only from 255. At 252 it keeps its current speed, which prevents switching
    // back and forth.
    const float threshold = current >= 100.0f ? 250.0f : 255.0f;
    const float wanted = GetProgramMaxTemp() < threshold ? 50.0f : 100.0f;
    if (current != wanted) m_blowFan.SetFloat(wanted);
}

void CQuarlenParts::TermostatK::SetSilentFan(int silent) {
    m_silentFan = silent;
    UpdateFanMode();
}

// Keys count from 1, so the first ramp is "Velocity12" and the step after "Temp1" is "Temp2". The
// silent mode is only stored here; the fan speed follows at the next UpdateFanMode().
void CQuarlenParts::TermostatK::LoadSettings(const CRegKey& key, int n) {
    m_t1.SetFloat(static_cast<float>(RegReadDouble(key, "Temp1", 40.0)));
    for (int i = 0; i < 4; ++i)
        m_temp[static_cast<size_t>(i)].SetFloat(static_cast<float>(RegReadDouble(key, FormatC("Temp%d", i + 2), 0.0)));
    for (int i = 0; i < 5; ++i)
        m_hold[static_cast<size_t>(i)].SetFloat(static_cast<float>(RegReadDouble(key, FormatC("Time%d", i + 1), 1.0)));
    for (int i = 0; i < 4; ++i)
        m_rate[static_cast<size_t>(i)].SetFloat(
            static_cast<float>(RegReadDouble(key, FormatC("Velocity%d%d", i + 1, i + 2), 0.0)));
    m_silentFan = static_cast<int>(RegReadDword(key, "SilentFan", 1));
    m_escapeFan.SetFloat(static_cast<float>(RegReadDword(key, "EscapeFan", 0)));
    LoadZoneValues(key, n);
}

void CQuarlenParts::TermostatK::SaveSettings(const CRegKey& key, int n) const {
    RegWriteDouble(key, "Temp1", m_t1.GetFloat());
    for (int i = 0; i < 4; ++i) RegWriteDouble(key, FormatC("Temp%d", i + 2), m_temp[static_cast<size_t>(i)].GetFloat());
    for (int i = 0; i < 5; ++i) RegWriteDouble(key, FormatC("Time%d", i + 1), m_hold[static_cast<size_t>(i)].GetFloat());
    for (int i = 0; i < 4; ++i)
        RegWriteDouble(key, FormatC("Velocity%d%d", i + 1, i + 2), m_rate[static_cast<size_t>(i)].GetFloat());
    RegWriteDword(key, "SilentFan", static_cast<uint32_t>(m_silentFan.load()));
    RegWriteDword(key, "EscapeFan", static_cast<uint32_t>(m_escapeFan.GetFloat()));
    SaveZoneValues(key, n);
}

// ---- A crane's zone ----

void CQuarlenParts::TermostatKran::BindParams(ParamQueue* q, uint8_t a, int k, int level) {
    // Here k is the base address of the crane's own block, not a zone index: with k = 100 the set
    // temperature is at 110 and the measured one at 111.
    Bind(m_setTemp, q, a, k + 10, 31, RW);
    Bind(m_measuredParam, q, a, k + 11, 54, RD);
    Bind(m_maxTemp, q, a, k + 12, 70, RW);
    Bind(m_heaterPowerParam, q, a, k + 18, 54, RD);
    Bind(m_role, q, a, k + 19, 80, LOAD);
    if (level >= kServiceLevel) {
        Bind(m_command, q, a, k + 20, 40, CMD);
        Bind(m_pidP, q, a, k + 15, 80, LOAD);
        Bind(m_pidI, q, a, k + 16, 80, LOAD);
        Bind(m_pidD, q, a, k + 17, 80, LOAD);
        Bind(m_maxHeaterPower, q, a, k + 26, 80, LOAD);
    }
    Bind(m_serviceMaxTemp, q, a, k + 27, 80, level >= kServiceLevel ? LOAD : RD);
}

// Unlike a plain zone, a crane's zone of kind 17 still has to reach its temperature.
bool CQuarlenParts::TermostatKran::IsReady() const {
    const int kind = GetRoleKind();
    if (kind == 14 || kind == 129) return true;
    return IsWithinTolerance(GetMeasuredTemp());
}

void CQuarlenParts::TermostatKran::DropUnsupportedParams(ParamQueue*, int version) {
    if (version < 0x501) {
        m_maxHeaterPower.Unbind();
        m_serviceMaxTemp.Unbind();
    }
}

// ---- The board's set ----

CQuarlenParts::TermostatSet::TermostatSet() {
    // Slot 0 must hold a TermostatK, because GetColumnOven() casts it without a check.
    m_zones[0] = std::make_unique<TermostatK>();
    for (int i = 1; i < kZones; ++i) m_zones[static_cast<size_t>(i)] = std::make_unique<Termostat>(i);
}

void CQuarlenParts::TermostatSet::DeleteAll() {
    for (auto& z : m_zones) z.reset();
}

// Accepts either a slot number or a role code. Small numbers pick a slot, codes from 16 up search
// by role, and anything else gives null. With default roles, 33 finds zone 3. The result is also
// null for an emptied slot.
CQuarlenParts::Termostat* CQuarlenParts::TermostatSet::GetZone(int n) const {
    if (n >= 0 && n < kZones) return m_zones[static_cast<size_t>(n)].get();
    if (n < 16) return nullptr;
    const int i = FindZoneIndexByRole(n);
    return i < 0 ? nullptr : m_zones[static_cast<size_t>(i)].get();
}

CQuarlenParts::TermostatK* CQuarlenParts::TermostatSet::GetColumnOven() const {
    return static_cast<TermostatK*>(m_zones[0].get());
}

// The lowest index wins when codes repeat: with default roles, 2064 finds zone 5 and never 6 or 7.
int CQuarlenParts::TermostatSet::FindZoneIndexByRole(int code) const {
    for (int i = 0; i < kZones; ++i)
        if (m_zones[static_cast<size_t>(i)] && m_zones[static_cast<size_t>(i)]->GetRoleCode() == code) return i;
    return -1;
}

// Expands to a loop and an if that skips emptied slots, so it governs exactly one following
// statement.
#define TALVERO_EACH_ZONE(z) \
    for (const auto& z : m_zones) \
        if (z)

void CQuarlenParts::TermostatSet::BindAll(ParamQueue* q, uint8_t a, int level) {
    for (int i = 0; i < kZones; ++i)
        if (m_zones[static_cast<size_t>(i)]) m_zones[static_cast<size_t>(i)]->BindParams(q, a, i, level);
}

void CQuarlenParts::TermostatSet::DropUnsupportedAll(ParamQueue* q, int version, unsigned modificator) {
    TALVERO_EACH_ZONE(z) z->DropUnsupportedParams(q, version, modificator);
}

void CQuarlenParts::TermostatSet::LoadAll(const CRegKey& key) {
    for (int i = 0; i < kZones; ++i)
        if (m_zones[static_cast<size_t>(i)]) m_zones[static_cast<size_t>(i)]->LoadSettings(key, i);
}

void CQuarlenParts::TermostatSet::SaveAll(const CRegKey& key) const {
    for (int i = 0; i < kZones; ++i)
        if (m_zones[static_cast<size_t>(i)]) m_zones[static_cast<size_t>(i)]->SaveSettings(key, i);
}

void CQuarlenParts::TermostatSet::ResetAll() { TALVERO_EACH_ZONE(z) z->Reset(); }
void CQuarlenParts::TermostatSet::ResetAllRolesToDefault() { TALVERO_EACH_ZONE(z) z->ResetRoleToDefault(); }

void CQuarlenParts::TermostatSet::ResetUpperRolesToDefault() {
    for (int i = 5; i < kZones; ++i)
        if (m_zones[static_cast<size_t>(i)]) m_zones[static_cast<size_t>(i)]->ResetRoleToDefault();
}

// Emptied slots don't count, so a set with no zones left reports true. AreAllReady() follows the
// same rule.
bool CQuarlenParts::TermostatSet::AreRolesRead() const {
    TALVERO_EACH_ZONE(z) if (z->GetRoleParam().IsPendingSet()) return false;
    return true;
}

bool CQuarlenParts::TermostatSet::AreAllReady() const {
    TALVERO_EACH_ZONE(z) if (!z->IsReady()) return false;
    return true;
}

void CQuarlenParts::TermostatSet::ClearAllSetTemps() { TALVERO_EACH_ZONE(z) z->SetSetTemp(0.0f); }
void CQuarlenParts::TermostatSet::SetAllZonesCommand(float c) { TALVERO_EACH_ZONE(z) z->SetCommand(c); }

bool CQuarlenParts::TermostatSet::AnyReadingFrozen() const {
    TALVERO_EACH_ZONE(z) if (z->IsFrozen()) return true;
    return false;
}

void CQuarlenParts::TermostatSet::ClearFrozenFlags() { TALVERO_EACH_ZONE(z) z->ClearFrozen(); }

#undef TALVERO_EACH_ZONE

// The low four bits of a role code are the zone's number within its kind, and the test picks the
// kind. Codes 33 and 2097 both carry number 1, so the number alone isn't enough. The first match
// wins, and an n above 15 can't match.
template <class Test>
CQuarlenParts::Termostat* CQuarlenParts::TermostatSet::FindByNumber(int n, Test test) const {
    for (const auto& z : m_zones)
        if (z && (z->GetRoleParam().GetInt() & 15) == n && test(z->GetRoleParam().GetInt())) return z.get();
    return nullptr;
}

CQuarlenParts::Termostat* CQuarlenParts::TermostatSet::FindFlameDetectorZone(int n) const {
    return FindByNumber(n, IsFlameDetectorZoneRole);
}
CQuarlenParts::Termostat* CQuarlenParts::TermostatSet::FindElectrometerZone(int n) const {
    return FindByNumber(n, IsElectrometerZoneRole);
}
CQuarlenParts::Termostat* CQuarlenParts::TermostatSet::FindConductivityDetectorZone(int n) const {
    return FindByNumber(n, IsConductivityDetectorZoneRole);
}

// When no detector zone carries this number, the channel gets a generic numbered name instead of
// an empty one.
wxString CQuarlenParts::TermostatSet::GetChannelZoneName(int n) const {
    if (const Termostat* z = FindByNumber(n, IsDetectorZoneRole)) return z->GetRoleText();
    return FormatC("Канал %d", n);
}

// Each filled slot adds its set, measured and maximum temperature in that order, such as
// "=100.00/99.80/150.00 " after its name.
wxString CQuarlenParts::TermostatSet::GetTemperaturesText() const {
    wxString text = wxString::FromUTF8(" Температуры Зад/Измер/Макс ");
    for (const auto& z : m_zones)
        if (z)
            text += z->GetRoleText() +
                    FormatC("=%.2f/%.2f/%.2f ", z->GetSetTemp(), z->GetMeasuredTemp(), z->GetMaxTemp());
    return text;
}

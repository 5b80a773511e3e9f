/*
 * Runs blocks of two or four cranes: their drive types, positions, switching programmes, heating
 * zones and errors. The state of all cranes of a block lies in shared bit words, so a crane
 * channel passes its requests to the owning block, and ChangePosition is the one place that
 * rewrites the position word. Process collects the recording times of the driver's channels, and
 * ProcessAt compares the position each crane's programme wants with the present one. Programme
 * times have a lock of their own, apart from the lock of the shared words. Availability has to be
 * in place before positions are commanded, since an unavailable crane ignores them.
 */
#include "gc/QuarlenCranes.h"

#include <algorithm>
#include <string>

#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "devices/ADCChannel.h"
#include "devices/AcquisitionHost.h"
#include "devices/DeviceErrorList.h"
#include "devices/SerialADC.h"
#include "gc/ModulBinding.h"
#include "gc/ParamQueue.h"

using namespace gcbind;

// ---- Drive types ----

namespace {

// The group letter selects the set of timings in GetDriveTimings.
struct DriveType {
    const char* text;
    char group;
};

// The position in this table is the drive type's number, so the order must not change and new
// types go at the end.
const DriveType kDriveTypes[] = {
    {"#0 (выключен)", 'H'},
    {"#1 (8-портовой Talvero KM 731 05 400)", 'A'},
    {"#2 (6-портовой Talvero KM 731 05 400)", 'A'},
    {"#3 (3,4-портовой Talvero KM 731 05 400)", 'A'},
    {"#4 (120 градусов Talvero KM 731 05 400)", 'A'},
    {"#5 (10-портовой Talvero KM 731 05 400)", 'A'},
    {"#6 (6-портовой Valco KM 731 05 800)", 'B'},
    {"#7 (10-портовой Valco KM 731 05 800)", 'B'},
    {"#8 (6-портовой Valco KM 731 05 400 пружина)", 'C'},
    {"#9 (10-портовой Valco KM 731 05 400 пружина)", 'C'},
    {"#10 (6-портовой Valco KM 731 05 400 пластина)", 'C'},
    {"#11 (10-портовой Valco KM 731 05 400 пластина)", 'C'},
    {"#12 (6-портовой Valco ZP019 пластина)", 'D'},
    {"#13 (10-портовой Valco ZP019 пластина)", 'D'},
    {"#14 (3,4-портовой Talvero DV 266.08.30)", 'A'},
    {"#15 (6-портовой Talvero DV 266.08.30)", 'A'},
    {"#16 (10-портовой Talvero DV 266.08.30)", 'A'},
    {"#17 (3,4-портовой Talvero KM 731 05 400 пластина)", 'C'},
    {"#18 (6-портовой Talvero KM 731 05 400 пластина)", 'C'},
    {"#19 (10-портовой Talvero KM 731 05 400 пластина)", 'C'},
    {"#20 (3,4-портовой Valco ZP-207 пластина)", 'E'},
    {"#21 (6-портовой Valco ZP-207 пластина)", 'E'},
    {"#22 (10-портовой Valco ZP-207 пластина)", 'E'},
    {"#23 (3,4-портовой Talvero ZP-207 пластина)", 'E'},
    {"#24 (6-портовой Talvero ZP-207 пластина)", 'E'},
    {"#25 (10-портовой Talvero ZP-207 пластина)", 'E'},
    {"#26 (3,4-портовой Valco ZP-207 пластина 2A)", 'F'},
    {"#27 (6-портовой Valco ZP-207 пластина 2A)", 'F'},
    {"#28 (10-портовой Valco ZP-207 пластина 2A)", 'F'},
    {"#29 (14-портовой Valco ZP-207 пластина 2A)", 'F'},
    {"#30 (устройство ДРП, двигатель ZP-207)", 'H'},
    {"#31 (3,4-портовой Valco WT-350 пластина)", 'G'},
    {"#32 (6-портовой Valco WT-350 пластина)", 'G'},
    {"#33 (8-портовой Valco WT-350 пластина)", 'G'},
    {"#34 (10-портовой Valco WT-350 пластина)", 'G'},
    {"#35 (14-портовой Valco WT-350 пластина)", 'G'},
    {"#36 (3,4-портовой Talvero WT-350 пластина)", 'G'},
    {"#37 (6-портовой Talvero WT-350 пластина)", 'G'},
    {"#38 (8-портовой Talvero WT-350 пластина)", 'G'},
    {"#39 (10-портовой Talvero WT-350 пластина)", 'G'},
    {"#40 (14-портовой Talvero WT-350 пластина)", 'G'},
    {"#41 (устройство ДРП, двигатель WT-350)", 'H'},
    {"#42 (устройство Крио)", 'H'},
    {"#43 (12-портовой Valco WT-350 пластина)", 'G'},
};
constexpr int kDriveTypeCount = static_cast<int>(std::size(kDriveTypes));
constexpr const char* kNoSupport = "!!!нет поддержки в текущей прошивке крана!!!";

// These types keep their place as equipment but take no position commands; IsKranPresent still
// counts 30 and 41.
bool IsNeverMoved(int type) { return type == 0 || type == 30 || type == 41; }

}  // namespace

// Some types need a feature of the crane's firmware, told by a modificator bit or the version;
// without it the refusal text stands in for the name.
wxString GetKranDriveTypeName(int type, unsigned modificator, int version) {
    if (type < 0 || type >= kDriveTypeCount) return FormatC("#%d (неизвестный тип %d)", type, type);
    // Types 26-29 need bit 0, types 30 and 41 bit 1, and types 31-40 bit 4. With modificator 0x01,
    // type 27 shows its name and type 31 shows the refusal.
    if ((type >= 26 && type <= 29 && !(modificator & 1)) || ((type == 30 || type == 41) && !(modificator & 2)) ||
        (type >= 31 && type <= 40 && !(modificator & 16)))
        return U(kNoSupport);
    if (type == 42 && !(modificator & 4)) return FormatC("#42 %s", kNoSupport);
    if (type == 43 && version < 0x705) return FormatC("#43 %s", kNoSupport);
    return U(kDriveTypes[type].text);
}

// ---- Crane ----

CQuarlenParts::KranChannel::KranChannel(DevKran* block, int index) : m_index(index), m_block(block), m_zone(index + 8) {}

int CQuarlenParts::KranChannel::GetBase(int index) {
    // The bases do not rise with the index: crane 1 is at 0x2000 and crane 2 at 0x1000.
    static const int bases[] = {0, 0x2000, 0x1000, 0x3000};
    return index >= 0 && index < 4 ? bases[index] : 0;
}

void CQuarlenParts::KranChannel::BindParams(ParamQueue* q, uint8_t a, int level) {
    const int b = GetBase(m_index);
    // Below the service level the drive type is bound for reading only.
    Bind(m_driveType, q, a, b + ParDriveType, 85, level >= Termostat::kServiceLevel ? LOAD : RD,
         ParamInDev::DisplayInt);
    Bind(m_current, q, a, b + ParCurrent, 60, RD);
    // Only cranes of a two-crane block have a heating zone.
    if (m_block && m_block->GetCount() == 2) {
        // Four neighbouring addresses share out zones 8 to 15, two each: crane 1 at address 5 gets
        // 1 + 2 * 1 + 8 = 11. The index is also the one the zone's settings are stored under.
        m_zone.SetIndex(m_index + 2 * (a % 4) + 8);
        m_zone.BindParams(q, a, b, level);
    }
    Bind(m_rollBack, q, a, b + ParRollBack, 3, RW);
}

void CQuarlenParts::KranChannel::DropUnsupportedParams(ParamQueue* q, unsigned modificator, int version) {
    // Without modificator bit 1 the roll-back parameter is taken off the bus again.
    if (!(modificator & 2)) m_rollBack.Unbind();
    if (m_block && m_block->GetCount() == 2) m_zone.DropUnsupportedParams(q, version);
}

void CQuarlenParts::KranChannel::SetPosition(int position) {
    if (!m_block) return;
    // The change goes through the block because the positions of its cranes share one word.
    m_block->ChangePosition(m_index, position);
    // The motor current is read anew after the command; a crane that cannot be moved has nothing
    // to renew.
    if (IsAvailable()) m_current.SetDirty();
}

int CQuarlenParts::KranChannel::GetPosition() const { return m_block ? m_block->GetPosition(m_index) : DevKran::kNoCrane; }

wxString CQuarlenParts::KranChannel::GetPositionName() const {
    const int p = GetPosition();
    if (p == DevKran::kThirdPosition) return U("Пол.3");
    if (p != 0 && p != 1) return "???";
    // In mode 0 the two positions are named by their role in the analysis, in the other modes just
    // by number.
    if (m_softRezhim == 0) return U(p == 0 ? "Отбор" : "Анализ");
    return U(p == 0 ? "Пол.1" : "Пол.2");
}

void CQuarlenParts::KranChannel::SetSoftRezhim(int mode) {
    // The exchange stores the new mode and returns the old one in a single step, so setting the
    // same mode again does not move the crane.
    if (m_softRezhim.exchange(mode) == mode || !m_block) return;
    if (mode == 0) m_block->ChangePosition(m_index, 0);
    // Any other mode leaves the crane where it is.
    if (mode == 1) m_block->ChangePosition(m_index, m_startPosition);
}

void CQuarlenParts::KranChannel::SetStartPosition(int position) {
    // Does not move the crane by itself: in mode 1 the next ProcessAt brings it there when no run
    // is on.
    m_startPosition = position;
    if (IsAvailable()) m_current.SetDirty();
}

wxString CQuarlenParts::KranChannel::GetProgramText() const {
    std::string text;
    // GetProgram returns a copy, so the lock is not held while the text is put together.
    for (const double t : GetProgram()) text += FormatCStd(text.empty() ? "%g" : " %g", t);
    return wxString::FromUTF8(text);
}

void CQuarlenParts::KranChannel::SetProgramText(const wxString& text) {
    const std::string s = text.utf8_string();
    // The minus is a separator, so "1-2" means the times 1 and 2, and a negative time cannot be
    // entered.
    const char* const separators = " \t;-";
    std::vector<double> times;
    for (size_t pos = s.find_first_not_of(separators); pos != std::string::npos;) {
        const size_t end = s.find_first_of(separators, pos);
        times.push_back(AtofC(s.substr(pos, end == std::string::npos ? std::string::npos : end - pos).c_str()));
        pos = end == std::string::npos ? end : s.find_first_not_of(separators, end);
    }
    // GetWantedPosition stops at the first time still to come and therefore needs ascending order.
    // Equal times are kept and cancel each other out.
    std::sort(times.begin(), times.end());
    std::lock_guard<std::mutex> lock(m_programLock);
    m_program = std::move(times);
}

int CQuarlenParts::KranChannel::GetProgramCount() const {
    std::lock_guard<std::mutex> lock(m_programLock);
    return static_cast<int>(m_program.size());
}

double CQuarlenParts::KranChannel::GetProgramTime(int i) const {
    std::lock_guard<std::mutex> lock(m_programLock);
    // An index outside the programme gives 0.0, which looks the same as a real time of zero;
    // GetProgramCount tells them apart.
    return i >= 0 && i < static_cast<int>(m_program.size()) ? m_program[static_cast<size_t>(i)] : 0.0;
}

std::vector<double> CQuarlenParts::KranChannel::GetProgram() const {
    std::lock_guard<std::mutex> lock(m_programLock);
    return m_program;
}

// Each time reached toggles the crane, so an even number of them means the start position. With
// times 1 and 3 and start 0, minute 0.5 gives 0, minute 2 gives 1, and minute 3 gives 0 again,
// because a time counts from its own minute on.
int CQuarlenParts::KranChannel::GetWantedPosition(double minutes) const {
    size_t j = 0;
    {
        std::lock_guard<std::mutex> lock(m_programLock);
        while (j < m_program.size() && m_program[j] <= minutes) ++j;
    }
    const int start = m_startPosition;
    return j % 2 == 0 ? start : 1 - start;
}

bool CQuarlenParts::KranChannel::IsAvailable() const { return m_block && m_block->IsKranAvailable(m_index); }
bool CQuarlenParts::KranChannel::IsPresent() const { return m_block && m_block->IsKranPresent(m_index); }

// The mask removes the heating zone's bits, which CheckErrors finds at 0x700.
int CQuarlenParts::KranChannel::GetErrorBits() const { return m_block ? m_block->GetErrorBits(m_index) & 0xFF : 0; }

std::array<double, 6> CQuarlenParts::KranChannel::GetDriveTimings() const {
    const int type = ReadDriveType();
    // A type outside the table takes group H, whose timings are the default ones.
    const char group = type >= 0 && type < kDriveTypeCount ? kDriveTypes[type].group : 'H';
    switch (group) {
    case 'A': return {0, 0.09, 0.11, 0.22, 0.25, 0.3};
    case 'B': return {0, 0.15, 0.16, 0.3, 0.32, 0.4};
    case 'C': return {0, 0.15, 0.18, 0.6, 0.7, 0.8};
    case 'D': return {0, 0.15, 0.18, 1.2, 1.3, 1.5};
    case 'E': return {0, 0.15, 0.18, 0.8, 0.9, 1.0};
    case 'F': return {0, 0.15, 0.18, 1.7, 1.8, 2.0};
    case 'G': return {0, 0.05, 0.1, 0.8, 0.9, 1.0};
    default: return {0, 0.45, 0.48, 0.52, 0.55, 1.0};
    }
}

bool CQuarlenParts::KranChannel::IsReady(uint32_t& notReady) const {
    // Cranes of a four-crane block have no heating zone to wait for.
    if (!m_block || m_block->GetCount() == 4 || m_zone.IsReady()) return true;
    notReady |= kZoneNotReadyBit;
    return false;
}

namespace {

wxString CraneName(const char* what, int address, int index) { return FormatC("%s_%d_%d", what, address, index); }

}  // namespace

void CQuarlenParts::KranChannel::SaveSettings(const CRegKey& key, int a, bool withZone) const {
    RegWriteDword(key, CraneName("InitialState", a, m_index), static_cast<uint32_t>(m_startPosition.load()));
    // The value names hold the address and the crane's index, so cranes of several blocks can
    // share one key.
    RegWriteDword(key, CraneName("SoftRezhim", a, m_index), static_cast<uint32_t>(m_softRezhim.load()));
    RegWriteDword(key, CraneName("SyncChannel", a, m_index), static_cast<uint32_t>(m_syncChannel.load()));
    if (withZone) m_zone.SaveSettings(key, m_zone.GetIndex());
    const std::vector<double> times = GetProgram();
    for (size_t n = 0; n < times.size(); ++n)
        RegWriteDouble(key, FormatC("Time%d_%d_%d", static_cast<int>(n), a, m_index), times[n]);
}

void CQuarlenParts::KranChannel::LoadSettings(const CRegKey& key, int a, bool withZone) {
    // Goes through the setter, so a changed mode can already command the crane.
    SetSoftRezhim(static_cast<int>(RegReadDword(key, CraneName("SoftRezhim", a, m_index), 0)));
    m_startPosition = static_cast<int>(RegReadDword(key, CraneName("InitialState", a, m_index), 0));
    m_syncChannel = static_cast<int>(RegReadDword(key, CraneName("SyncChannel", a, m_index), 0));
    if (withZone) m_zone.LoadSettings(key, m_zone.GetIndex());
    std::vector<double> times;
    for (int n = 0;; ++n) {
        // The times are numbered without gaps, so the first missing one, read as -1, ends the
        // list. They are taken in stored order, which is ascending because SetProgramText sorts
        // them.
        const double t = RegReadDouble(key, FormatC("Time%d_%d_%d", n, a, m_index), -1.0);
        if (t == -1.0) break;
        times.push_back(t);
    }
    std::lock_guard<std::mutex> lock(m_programLock);
    m_program = std::move(times);
}

// ---- The block ----

CQuarlenParts::DevKran::DevKran(int cranes) : m_count(cranes == 2 ? 2 : 4) {
    // The block owns the cranes and each keeps a plain pointer back, so a crane must not outlive
    // its block.
    for (int i = 0; i < m_count; ++i) m_cranes.push_back(std::make_unique<KranChannel>(this, i));
}

CLogger& CQuarlenParts::DevKran::Log() const {
    // The pointer is read once, so the test and the use see the same queue; before binding the
    // general log serves.
    ParamQueue* queue = m_queue;
    return queue ? queue->GetLog() : GetLogger();
}

void CQuarlenParts::DevKran::BindParams(ParamQueue* q, uint8_t a) {
    m_queue = q;
    // The level is read once and handed to the cranes, so the whole block is bound for the same
    // rights.
    const int level = GetProgrammSetup().GetAccessLevel();
    const bool service = level >= Termostat::kServiceLevel;
    Bind(m_availability, q, a, 1, 80, service ? LOAD : RD, ParamInDev::DisplayHex);
    if (service) Bind(m_param35, q, a, 35, 50, LOAD);
    for (const auto& k : m_cranes) k->BindParams(q, a, level);
    Bind(m_needle, q, a, 21, 10, RW);
    Bind(m_shakeOn, q, a, 22, 10, CMD);
    Bind(m_shakeOff, q, a, 23, 10, CMD);
    Bind(m_vialLoad, q, a, 24, 10, CMD);
    Bind(m_vialDose, q, a, 25, 10, CMD);
    Bind(m_errors, q, a, 2, 52, RD, ParamInDev::DisplayHex);
    Bind(m_positions, q, a, 4, 55, RW, ParamInDev::DisplayHex);
    Bind(m_notReady, q, a, 3, 50, RD, ParamInDev::DisplayHex);
    Modul::BindParams(q, a);
}

void CQuarlenParts::DevKran::DropUnsupportedParams(ParamQueue* q) {
    const unsigned modificator = GetModificator();
    for (const auto& k : m_cranes) k->DropUnsupportedParams(q, modificator, GetVersion());
    // These parameters need modificator bit 1, as the cranes' roll-back does.
    if (!(modificator & 2))
        for (ParamInDev* p : {&m_needle, &m_shakeOn, &m_shakeOff, &m_vialLoad, &m_vialDose, &m_param35}) p->Unbind();
}

CQuarlenParts::KranChannel* CQuarlenParts::DevKran::GetKran(int i) const {
    return IsInside(i) ? m_cranes[static_cast<size_t>(i)].get() : nullptr;
}

void CQuarlenParts::DevKran::SetKranAvailable(int i, bool on) {
    if (!IsInside(i)) return;
    // Reading the word and writing it back must be one step, or a simultaneous change for another
    // crane would be lost.
    std::lock_guard<std::mutex> lock(m_positionLock);
    const int bit = 1 << i;
    const int w = m_availability.GetInt();
    m_availability.SetInt(on ? (w | bit) : (w & ~bit));
}

bool CQuarlenParts::DevKran::IsKranAvailable(int i) const {
    // Available means that the crane can be moved: its bit is set and its drive is not of a
    // never-moved type.
    return IsInside(i) && !IsNeverMoved(GetKranDriveType(i)) && (m_availability.GetInt() & (1 << i));
}

bool CQuarlenParts::DevKran::IsKranPresent(int i) const {
    // Present asks for less than available: a drive that is never moved still counts, unless its
    // type is 0.
    return IsInside(i) && GetKranDriveType(i) != 0 && (m_availability.GetInt() & (1 << i));
}

bool CQuarlenParts::DevKran::IsKranZoneUsed(int i) const { return IsInside(i) && GetKran(i)->IsZoneUsed(); }

int CQuarlenParts::DevKran::GetPositionCode(int i) const {
    if (!IsInside(i)) return kNoCrane;
    const int w = m_positions.GetInt();
    // Bit i holds the position and bit i + 8 marks the third one. With the word 0x0102, crane 0
    // has code 2, the third position, and crane 1 has code 1.
    const int bit = (w >> i) & 1;
    return (w >> (i + 8)) & 1 ? 2 + bit : bit;
}

int CQuarlenParts::DevKran::GetPosition(int i) const {
    const int code = GetPositionCode(i);
    // Codes 2 and 3 are both the third position to callers; ChangePosition needs the difference to
    // know the way back.
    return code == 2 || code == 3 ? kThirdPosition : code;
}

// Requests for an unavailable crane, for its present code or for an unknown position change
// nothing. The lock covers the reading of the old word up to the writing of the new one.
void CQuarlenParts::DevKran::ChangePosition(int i, int p) {
    if (!IsInside(i) || !IsKranAvailable(i)) return;
    std::lock_guard<std::mutex> lock(m_positionLock);
    const int old = GetPositionCode(i);
    if (p == old) return;
    // A crane leaves the third position only towards the one it came from: code 2 was entered from
    // 1 and code 3 from 0, so the opposite way is refused.
    if ((old == 2 && p == 0) || (old == 3 && p == 1)) {
        Log().Printf("? Невозможно изменить положение крана-%d из 3-го положения на:%d", i + 1, p);
        return;
    }
    const int w = m_positions.GetInt();
    const int b = 1 << i, b3 = 1 << (i + 8);
    int next = 0;
    switch (p) {
    case 0: next = w & ~b & ~b3; break;
    case 1: next = (w | b) & ~b3; break;
    case 2:
    case 3:
    // Entering the third position inverts the crane's low bit: crane 0 goes from 0x0000 to 0x0101,
    // code 3, and from 0x0001 to 0x0100, code 2. The refusal above relies on this.
    case kThirdPosition: next = (w ^ b) | b3; break;
    default: return;
    }
    Log().Printf(". Попытка изменить положение крана-%d. Новое положение крана:%d  bits(%04x)", i + 1, p, next);
    m_positions.SetInt(next);
    // The readiness word read earlier no longer fits once a move has been commanded.
    m_notReady.SetDirty();
}

void CQuarlenParts::DevKran::SetKranDriveType(int i, int type) {
    if (IsInside(i)) GetKran(i)->WriteDriveType(type);
}

int CQuarlenParts::DevKran::GetKranDriveType(int i) const { return IsInside(i) ? GetKran(i)->ReadDriveType() : 4; }

int CQuarlenParts::DevKran::GetErrorBits(int i) const {
    if (!IsInside(i)) return 0;
    // Taken as unsigned so that the shifts bring in zeros when the top bit is set.
    const uint32_t w = static_cast<uint32_t>(m_errors.GetInt());
    // Four cranes have 8 bits each and two cranes 16 each. In a two-crane block 0x01000002 means
    // 0x2 for crane 0 and 0x100, a zone error, for crane 1.
    if (m_count == 4) return static_cast<int>((w >> (8 * i)) & 0xFF);
    return static_cast<int>(i == 0 ? w & 0xFFFF : w >> 16);
}

bool CQuarlenParts::DevKran::AreDriveTypesRead() const {
    // While a written availability is still pending, the block does not count as read.
    if (m_availability.IsPendingSet()) return false;
    return std::all_of(m_cranes.begin(), m_cranes.end(), [](const auto& k) { return k->IsDriveTypeRead(); });
}

void CQuarlenParts::DevKran::Process(CSerialADC& driver) {
    // -1 stands for a channel without a commanded recording; ProcessAt takes negative minutes as
    // not running.
    std::vector<double> minutes(static_cast<size_t>(driver.GetChannelCount()), -1.0);
    for (int c = 0; c < driver.GetChannelCount(); ++c) {
        const CADCChannel* channel = driver.GetChannel(c);
        if (channel && channel->IsRecording() && channel->IsCommandedStart())
            minutes[static_cast<size_t>(c)] = channel->GetLastPointTime();
    }
    ProcessAt(GetAcquisitionHost().MonotonicMs(), minutes);
}

// Time and channel minutes come in as arguments, so the decisions depend on no clock or driver of
// their own.
void CQuarlenParts::DevKran::ProcessAt(uint64_t now, const std::vector<double>& channelMinutes) {
    if (now - m_zoneRereadMs > kZoneRereadMs) {
        if (m_count == 2)
            for (const auto& k : m_cranes)
                if (k->IsZoneUsed()) k->GetTermostat().RequestReadings();
        m_zoneRereadMs = now;
    }
    // This renewal is made only while m_notReadyReread is set.
    if (m_notReadyReread && now - m_notReadyRereadMs > kNotReadyRereadMs) {
        m_notReady.SetDirty();
        m_notReadyRereadMs = now;
    }
    for (int i = 0; i < m_count; ++i) {
        KranChannel& k = *m_cranes[static_cast<size_t>(i)];
        // Only mode 1 follows the programme; in the other modes the crane is left to explicit
        // commands.
        if (!IsKranAvailable(i) || k.GetSoftRezhim() != 1) continue;
        const int sync = k.GetSyncChannel();
        // A sync channel the driver does not have counts as not running.
        const bool running = sync >= 0 && sync < static_cast<int>(channelMinutes.size()) &&
                             channelMinutes[static_cast<size_t>(sync)] >= 0.0;
        // Outside a run the start position is wanted, so a crane goes back to it when the
        // recording ends.
        const int wanted = running ? k.GetWantedPosition(channelMinutes[static_cast<size_t>(sync)]) : k.GetStartPosition();
        if (wanted != GetPosition(i)) ChangePosition(i, wanted);
    }
}

bool CQuarlenParts::DevKran::IsReady(uint32_t& notReady) {
    for (const auto& k : m_cranes)
        if (!k->IsReady(notReady)) return false;
    return true;
}

void CQuarlenParts::DevKran::CheckErrors(CDeviceErrorList& errors) {
    if (m_errors.GetInt() == 0) return;
    for (int i = 0; i < m_count; ++i) {
        const int e = GetErrorBits(i);
        // The low three bits concern the drive and exist for both sizes of block.
        if (e & 7) {
            const wxString text = U(" Не переключается кран ") + FormatC("%d ", i + 1) +
                                  FormatC("в блоке кранов %d", GetIndex() + 1);
            if (e & 1) errors.Add(40, text);
            if (e & 2) errors.Add(41, text);
            if (e & 4) errors.Add(42, text);
        }
        // Reached only in two-crane blocks: with four cranes GetErrorBits returns 8 bits, so these
        // are zero.
        if (e & 0x700) {
            wxString text = U(" Ошибка в дополнительной зоне нагрева ") + GetKran(i)->GetTermostat().GetRoleText() + " ";
            // The text grows from one message to the next: with overheating and a sensor break
            // together, the second message names both. The code is offset by the crane, so
            // overheating is 72 for crane 0 and 73 for crane 1.
            if (e & 0x100) errors.Add(72 + i, text += U(",перегрев "));
            if (e & 0x200) errors.Add(77 + i, text += U(",обрыв ТСП "));
            if (e & 0x400) errors.Add(82 + i, text += U(",КЗ ТСП "));
        }
    }
}

void CQuarlenParts::DevKran::SaveSettings(const CRegKey& key) {
    const int a = GetAddress();
    RegWriteDword(key, FormatC("AvailabilityKran_%d", a), static_cast<uint32_t>(m_availability.GetInt()));
    // Zone settings are stored only for two-crane blocks, the same condition as in LoadSettings.
    for (const auto& k : m_cranes) k->SaveSettings(key, a, m_count == 2);
}

void CQuarlenParts::DevKran::LoadSettings(const CRegKey& key) {
    const int a = GetAddress();
    // Must come before the cranes: ChangePosition ignores those without their availability bit.
    m_availability.SetInt(static_cast<int>(RegReadDword(key, FormatC("AvailabilityKran_%d", a), 0)));
    for (int i = 0; i < m_count; ++i) {
        KranChannel& k = *m_cranes[static_cast<size_t>(i)];
        k.LoadSettings(key, a, m_count == 2);
        // Placed after the crane's own settings so that the loaded start position is used. Mode 2
        // keeps the crane where it stands.
        if (k.GetSoftRezhim() != 2) ChangePosition(i, k.GetStartPosition());
    }
}

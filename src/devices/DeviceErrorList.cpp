/*
 * Turns fault codes into Russian texts and keeps a device's lasting faults apart from its passing
 * messages. Add and Raise both lead to Report, which closes repeats that have ended and then
 * either stores a new fault or counts one more repeat of a message. Poll and Clear close repeats
 * through the same helpers. One mutex guards the faults, the repeats, the stop reason, the index
 * and the name source. Codes to broadcast are gathered in a local vector and sent by Announce
 * after the lock is released, while log lines and alarm texts are written under it, so neither may
 * call back into the list.
 */
#include "devices/DeviceErrorList.h"

#include <algorithm>

#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "base/StringTable.h"
#include "devices/AcquisitionHost.h"
#include "devices/DeviceAlarm.h"

namespace {

// Codes 1 to 24: a fault word and one of eight objects.
const char* const kFaultWords[] = {"Перегрев", "Обрыв ТСП", "Короткое замыкание ТСП"};
// The order follows the code arithmetic in CodeText; the empty first entry leaves the bare fault
// word, as for code 1.
const char* const kFaultObjects[] = {"",           " колонок",   " испарителя",   " испарителя 1",
                                     " испарителя 2", " детектора", " детектора 1", " детектора 2"};

struct FixedText {
    int code;
    const char* text;
};

const FixedText kTexts[] = {
    {33, "Невозможно подать водород"},
    {34, "Невозможно подать воздух"},
    {35, "Невозможно подать водород2"},
    {36, "Невозможно подать воздух2"},
    {37, "Сработала защита спирали ДТП"},
    {38, "Невозможно идентифицировать термостатируемый объект с ошибкой"},
    {39, "Ошибка кранов - невозможно переключиться"},
    {40, "Ошибка кранов - долгое переключение"},
    {41, "Ошибка кранов - кран заклинило"},
    {42, "Ошибка кранов - непонятный тип крана"},
    {43, "Внутренняя ошибка прибора - сбой АЦП температур"},
    {44, "Пропало пламя"},
    {45, "Ошибка ДАЖ"},
    {46, "Конфигурация температурных зон прибора не верна."},
    {47, "Невозможно загрузить из прибора названия всех температурных зон."},
    {87, "Превышено максимальное давление газа"},
    {88, "Предупреждение-"},
    {89, "Плохая сеть 220В"},
    {90, "Невозможно поджечь пламя"},
    {91, "Сообщение-"},
    {92, "Ошибка связи"},
    {93, "Ошибка связи - данные не поступают"},
    {94, "Ошибка связи - ошибка CRC"},
    {95, "Поиск синхробайт"},
    {96, "Ошибка связи - параметр не записан"},
};

// Numbered ranges: first code, count, text before the number, first number.
struct NumberedTexts {
    int first;
    int count;
    const char* prefix;
    int firstNumber;
};

// These ranges, the codes 1 to 24 and kTexts do not overlap, so the order in which CodeText
// searches them does not change a result.
const NumberedTexts kNumbered[] = {
    {25, 8, "Невозможно подать газ ", 1},
    {48, 8, "Перегрев зоны ", 0},
    {56, 8, "Обрыв ТСП зоны ", 0},
    {64, 8, "Короткое замыкание ТСП зоны ", 0},
    {72, 5, "Перегрев доп.зоны ", 0},
    {77, 5, "Обрыв ТСП доп.зоны ", 0},
    {82, 5, "Короткое замыкание ТСП доп.зоны ", 0},
};

// Code 12 gives word 11 / 8 = 1 and object 11 % 8 = 3, "Обрыв ТСП испарителя 1". Code 27 falls
// into the range from 25 and gets the number 27 - 25 + 1 = 3, while code 50 gets 50 - 48 + 0 = 2.
wxString CodeText(int code) {
    if (code >= 1 && code <= 24) return U(kFaultWords[(code - 1) / 8]) + U(kFaultObjects[(code - 1) % 8]);
    for (const NumberedTexts& r : kNumbered)
        if (code >= r.first && code < r.first + r.count)
            return U(r.prefix) + FormatC("%d", code - r.first + r.firstNumber);
    for (const auto& t : kTexts)
        if (t.code == code) return U(t.text);
    return FormatC("Неизвестная ошибка %d", code);
}

uint64_t Now() { return GetAcquisitionHost().MonotonicMs(); }

// A fault's own text on a line of its own in the alarm window: without the
// ". " that ends its code's sentence in the log line.
wxString OwnLine(const wxString& text) {
    // Text without a leading dot stays as it is; ".  abc" becomes "abc", and a lone "." becomes
    // empty.
    if (!text.StartsWith(".")) return text;
    size_t from = 1;
    while (from < text.size() && text[from] == ' ') ++from;
    return text.substr(from);
}

}  // namespace

// ---- CErrorOne --------------------------------------------------------------------

CErrorOne::CErrorOne(int code) : m_nCode(code), m_nTick(Now()) {}

void CErrorOne::Set(int code, const wxString& text) {
    m_nCode = code;
    m_strText = text;
    m_nTick = Now();
}

// Nothing is put between the two parts, so a fault's own text has to bring its separator along.
wxString CErrorOne::GetFullText() const { return GetDeviceErrorText(*this) + m_strText; }

wxString GetDeviceErrorText(const CErrorOne& fault) { return CodeText(fault.GetCode()); }

// ---- CDeviceErrorList -----------------------------------------------------------------

namespace {

// What the alarm window says of a device's first fault.
wxString AlarmText(const CErrorOne& fault) {
    return "\r\n" + GetDeviceErrorText(fault) + ".\r\n" + OwnLine(fault.GetText());
}

}  // namespace

CDeviceErrorList::CDeviceErrorList() = default;

// The alarm text is touched only when faults are held, since Report sets one only for a kept
// fault.
CDeviceErrorList::~CDeviceErrorList() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_faults.empty()) Alarm().ClearDeviceText(m_nDeviceIndex, this);
}

CLogger& CDeviceErrorList::Log() const { return m_pLog ? *m_pLog : GetLogger(); }

CDeviceAlarmTexts& CDeviceErrorList::Alarm() const { return m_pAlarm ? *m_pAlarm : GetDeviceAlarmTexts(); }

void CDeviceErrorList::SetNameSource(std::function<wxString()> name) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_name = std::move(name);
}

void CDeviceErrorList::SetDeviceIndex(int index) {
    std::lock_guard<std::mutex> lock(m_lock);
    // The text is cleared under the old number before it is set under the new one. It is rebuilt
    // from the front fault, the same one that set it in Report, because faults are only appended
    // until Clear empties them.
    if (index != m_nDeviceIndex && !m_faults.empty()) {
        Alarm().ClearDeviceText(m_nDeviceIndex, this);
        if (GetProgrammSetup().GetSpecialVersion() != 2) Alarm().SetDeviceText(index, AlarmText(m_faults.front()), this);
    }
    m_nDeviceIndex = index;
}

int CDeviceErrorList::GetDeviceIndex() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nDeviceIndex;
}

// Code 87 is the last one kept; 88 goes the way of the repeated messages.
void CDeviceErrorList::Add(int code, const wxString& text) { Report(code, text, code < kFirstMessageCode); }

void CDeviceErrorList::Raise(int code, const wxString& text) { Report(code, text, true); }

void CDeviceErrorList::Report(int code, const wxString& text, bool keep) {
    CErrorOne fault;
    fault.Set(code, text);
    std::function<wxString()> nameSource;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The name source is copied here and called after the lock is released: the mutex is not
        // recursive, so a source that asks this list for its index would otherwise deadlock.
        nameSource = m_name;
    }
    const wxString name = nameSource ? nameSource() : wxString();

    int index = -1;
    std::vector<int> announce;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        index = m_nDeviceIndex;
        const uint64_t now = fault.GetTick();
        // Ended repeats go first, so their summary stands in the log before the new line, and a
        // message returning after the gap finds no entry and begins anew with a full line.
        EndRepeatsLocked(now, false, announce);
        // The index counts from 0 and the log from 1: index 0 is written as "Прибор 1".
        const wxString line = FormatC("! Прибор %d (", index + 1) + name + ") " + fault.GetFullText();
        bool write = true;
        if (keep) {
            if (m_faults.empty()) {
                // Only the first fault after a Clear becomes the stop reason. It is made from the
                // code alone, so the report's stop line lacks the details, which the fault list
                // below it shows.
                m_stopReason = CErrorOne(code);
                if (GetProgrammSetup().GetSpecialVersion() != 2)
                    Alarm().SetDeviceText(index, AlarmText(fault), this);
            }
            // Faults are matched by code only: a second report of a code with other details is
            // dropped and the first details stay. Messages below are matched by code and text.
            const bool known = std::any_of(m_faults.begin(), m_faults.end(),
                                           [code](const CErrorOne& f) { return f.GetCode() == code; });
            if (known)
                write = false;  // reported before: no line, no announcement
            else
                m_faults.push_back(fault);
        } else {
            const auto same = std::find_if(m_repeated.begin(), m_repeated.end(),
                                           [&](const Repeated& r) { return r.code == code && r.text == text; });
            if (same != m_repeated.end()) {
                write = false;
                ++same->count;
                same->lastTick = now;
                // A message repeated every 2 s since a line at tick 0 is summed up at 60000 as 30
                // repeats in 60 s.
                if (now >= same->lineTick + kSummaryEveryMs && SumUpLocked(*same)) announce.push_back(code);
            } else {
                if (m_repeated.size() >= kMaxRepeated) {
                    // The entry silent for longest gives way, not the one that began first; this
                    // bounds the vector and the linear searches through it.
                    const auto oldest = std::min_element(
                        m_repeated.begin(), m_repeated.end(),
                        [](const Repeated& a, const Repeated& b) { return a.lastTick < b.lastTick; });
                    if (SumUpLocked(*oldest)) announce.push_back(oldest->code);
                    m_repeated.erase(oldest);
                }
                // A new entry starts with count 0, because its first appearance is written as a
                // full line just below.
                m_repeated.push_back(Repeated{code, text, line, now, now, 0});
            }
        }
        if (write) {
            Log().Printf("%s", line.utf8_string().c_str());
            announce.push_back(code);
        }
    }
    Announce(index, announce);
}

bool CDeviceErrorList::SumUpLocked(Repeated& r) {
    // A message that came only once ends without a summary.
    if (r.count == 0) return false;
    // Rounded up to whole seconds and at least 1: a span of 2400 ms gives 3399 / 1000 = 3.
    const uint64_t seconds = std::max<uint64_t>(1, (r.lastTick - r.lineTick + 999) / 1000);
    Log().Printf("%s повторилась %d раз за %llu с", r.line.utf8_string().c_str(), r.count,
                 static_cast<unsigned long long>(seconds));
    // Counting restarts from the last repeat, so the next summary covers only what comes after
    // this one.
    r.lineTick = r.lastTick;
    r.count = 0;
    return true;
}

void CDeviceErrorList::EndRepeatsLocked(uint64_t now, bool every, std::vector<int>& announce) {
    for (auto it = m_repeated.begin(); it != m_repeated.end();) {
        // An entry last seen at tick 1000 stays through 5999 and ends at 6000.
        if (!every && now < it->lastTick + kRepeatGapMs) {
            ++it;
            continue;
        }
        if (SumUpLocked(*it)) announce.push_back(it->code);
        // erase returns the following entry, so the loop must not advance the iterator here.
        it = m_repeated.erase(it);
    }
}

void CDeviceErrorList::Announce(int index, const std::vector<int>& codes) const {
    for (const int code : codes) GetAcquisitionHost().Broadcast(TalveroErrorMessage, static_cast<uint32_t>(index), code);
}

void CDeviceErrorList::Poll() {
    int index = -1;
    std::vector<int> announce;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Leaves before the clock is read, which keeps frequent calls cheap.
        if (m_repeated.empty()) return;
        index = m_nDeviceIndex;
        EndRepeatsLocked(Now(), false, announce);
    }
    Announce(index, announce);
}

void CDeviceErrorList::Clear() {
    int index = -1;
    std::vector<int> announce;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        index = m_nDeviceIndex;
        // With every set the time is not looked at, hence the 0.
        EndRepeatsLocked(0, true, announce);
        if (!m_faults.empty()) {
            Log().Printf("- Все ошибки сброшены");
            Alarm().ClearDeviceText(m_nDeviceIndex, this);
        }
        // Code 0 stands for no stop reason, and GetReport then leaves its paragraph out.
        m_stopReason = CErrorOne();
        m_faults.clear();
    }
    Announce(index, announce);
}

wxString CDeviceErrorList::GetReport() const {
    std::lock_guard<std::mutex> lock(m_lock);
    wxString report;
    if (m_stopReason.GetCode() != 0)
        report += U("Останов прибора произошёл по причине: \r\n") + m_stopReason.GetFullText() + "\r\n\r\n";
    if (!m_faults.empty()) {
        report += U("Ошибки: \r\n");
        for (const CErrorOne& f : m_faults) report += f.GetFullText() + "\r\n";
    }
    return report;
}

std::vector<CErrorOne> CDeviceErrorList::GetFaults() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_faults;
}

CErrorOne CDeviceErrorList::GetStopReason() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_stopReason;
}

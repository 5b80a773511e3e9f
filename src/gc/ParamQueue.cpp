/*
 * Runs the exchange between parameter mirrors and the bus, one awaited parameter request at a
 * time. BuildNextFrame walks the priority-ordered list from a cursor and turns the next live
 * pending parameter into a request; MatchReply takes in a packet, counts time-outs in packets and
 * settles the parameter that answered, while CompleteWithoutReply closes a request nobody answers.
 * A single raw command has its own slot beside the list. List, cursor and log line are shared
 * under one recursive lock, and log lines are collected under it but written after its release.
 */
#include "gc/ParamQueue.h"

#include <algorithm>
#include <bit>

#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "gc/ParamInDev.h"

using ParamInDev = CQuarlenParts::ParamInDev;
using ParamQueue = CQuarlenParts::ParamQueue;

namespace {

constexpr uint16_t kFirstStackNumber = 176;
constexpr uint16_t kLastStackNumber = 191;

// Gives the direction of the request. A parameter in mode 17 (read-write, load first) counts as a
// read while its load flag is set and as a write once ApplyReply has cleared it.
bool IsWrite(const ParamInDev& p) {
    const int mode = p.GetMode();
    return mode == ParamInDev::ModeWrite || mode == ParamInDev::ModeCommand ||
           ((mode & ParamInDev::ModeReadWrite) && !p.IsLoadSet());
}

bool IsRead(const ParamInDev& p) {
    const int mode = p.GetMode();
    return mode == ParamInDev::ModeRead || ((mode & ParamInDev::ModeReadWrite) && p.IsLoadSet());
}

std::string Utf8(const wxString& s) { return s.utf8_string(); }

}  // namespace

ParamQueue::ParamQueue(CLogger* log) : m_pLog(log) {}

ParamQueue::~ParamQueue() {
    Guard lock(m_lock);
    // Walks m_bound rather than m_params, because RemoveByAddress takes parameters off the list
    // and leaves them bound. Without the null pointer their later Unbind would reach a destroyed
    // queue.
    for (ParamInDev* p : m_bound) p->m_queue = nullptr;
}

// ---- The list ------------------------------------------------------------------------

int ParamQueue::Find(const ParamInDev* param) const {
    const auto at = std::find(m_params.begin(), m_params.end(), param);
    return at == m_params.end() ? -1 : static_cast<int>(at - m_params.begin());
}

void ParamQueue::Add(ParamInDev* param) {
    Guard lock(m_lock);
    if (const int listed = Find(param); listed >= 0) m_params.erase(m_params.begin() + listed);
    if (std::find(m_bound.begin(), m_bound.end(), param) == m_bound.end()) m_bound.push_back(param);
    // The first entry of lower priority marks the place, so equals keep their order of joining: a
    // new 5 among 9, 5, 5, 1 lands just before the 1.
    const auto lower = std::find_if(m_params.begin(), m_params.end(), [param](const ParamInDev* p) {
        return p->GetPriority() < param->GetPriority();
    });
    m_params.insert(lower, param);
    m_cursor = 0;
}

void ParamQueue::Remove(ParamInDev* param) {
    Guard lock(m_lock);
    m_bound.erase(std::remove(m_bound.begin(), m_bound.end(), param), m_bound.end());
    // The parameter may be in its destructor, so no later reply may reach it through this pointer.
    if (m_inFlight == param) m_inFlight = nullptr;
    const int listed = Find(param);
    if (listed < 0) {
        m_cursor = 0;
        return;
    }
    m_params.erase(m_params.begin() + listed);
}

void ParamQueue::RemoveByAddress(uint8_t address) {
    Guard lock(m_lock);
    if (m_inFlight && m_inFlight->GetAddress() == address) m_inFlight = nullptr;
    m_params.erase(std::remove_if(m_params.begin(), m_params.end(),
                                  [address](const ParamInDev* p) { return p->GetAddress() == address; }),
                   m_params.end());
    m_cursor = 0;
}

void ParamQueue::Restart() {
    Guard lock(m_lock);
    m_cursor = 0;
}

int ParamQueue::GetCount() const {
    Guard lock(m_lock);
    return static_cast<int>(m_params.size());
}

std::vector<ParamInDev*> ParamQueue::GetParams() const {
    Guard lock(m_lock);
    return m_params;
}

void ParamQueue::AdvanceCursor() {
    if (++m_cursor >= static_cast<int>(m_params.size())) m_cursor = 0;
}

// ---- The work-log line -------------------------------------------------------------------

void ParamQueue::Append(const std::string& text) { m_line += text; }

std::string ParamQueue::TakeLine() {
    std::string line;
    if (m_lineOpen)
        line = m_line;
    else if (!m_line.empty())
        line = FormatCStd("  Прибор %d:", m_lineDevice + 1) + m_line;  // a reply after its exchange ended
    m_line.clear();
    m_lineOpen = false;
    return line;
}

CLogger& ParamQueue::GetLog() const { return m_pLog ? *m_pLog : GetLogger(); }

void ParamQueue::WriteLine(const std::string& line) const {
    if (line.empty()) return;
    GetLog().Printf("%s", line.c_str());
}

// ---- Frames ---------------------------------------------------------------------------------

bool ParamQueue::BuildRawFrame(CGcFrame& frame) {
    Guard lock(m_lock);
    if (!m_raw.pending) return false;
    frame = BuildRequestFrame(m_raw.address, m_raw.number, true, m_raw.value);
    m_packetsSinceSend = 0;
    // Only pending is cleared; set stays true so that MatchReply can still recognise the answer by
    // address and number.
    m_raw.pending = false;
    return true;
}

bool ParamQueue::BuildNextFrame(int deviceIndex, CGcFrame& frame) {
    std::string unfinished;
    bool built = false;
    {
        Guard lock(m_lock);
        // Nothing new goes out while a request awaits its reply, up to kTimeoutPackets packets;
        // beyond that the wait no longer holds up the queue.
        if (m_params.empty() || (m_awaiting && m_packetsSinceSend <= kTimeoutPackets)) return false;
        // Removals can leave the cursor past the end.
        if (m_cursor >= static_cast<int>(m_params.size())) m_cursor = 0;
        // The limit of one full round ends the search when nothing is pending; entries that are
        // done or have used up their attempts are passed over.
        for (size_t examined = 0; examined < m_params.size(); ++examined) {
            ParamInDev& p = *m_params[static_cast<size_t>(m_cursor)];
            if (!p.IsPending()) {
                AdvanceCursor();
                continue;
            }
            unfinished = TakeLine();
            m_lineOpen = true;
            m_lineDevice = deviceIndex;
            m_line = FormatCStd("  Прибор %d: ", deviceIndex + 1) + Utf8(p.GetOperationText()) +
                     Utf8(p.GetDictionaryText());
            const uint32_t value = p.GetWord();
            frame = BuildRequestFrame(p.GetAddress(), p.GetNumber(), IsWrite(p), value);
            m_packetsSinceSend = 0;
            m_awaiting = true;
            m_inFlight = &p;
            // Kept apart from the mirror, which a setter may change before the reply comes; an
            // echo is compared with this copy.
            m_valueSent = value;
            // Moved on before the outcome is known, so a parameter that gets no reply does not by
            // itself hold up those after it.
            AdvanceCursor();
            built = true;
            break;
        }
        if (!built) m_inFlight = nullptr;
    }
    WriteLine(unfinished);
    return built;
}

void ParamQueue::CompleteWithoutReply() {
    std::string line;
    {
        Guard lock(m_lock);
        m_awaiting = false;
        if (m_inFlight) m_inFlight->SentWithoutReplyLocked(m_valueSent);
        line = TakeLine();
    }
    WriteLine(line);
}

// Attempts climb from 0 to 10. At 10 IsPending turns false and BuildNextFrame skips the parameter,
// though its pending flag stays set until one more count clears it.
void ParamQueue::CountAttempt(ParamInDev& p) {
    if (p.m_attempts < ParamInDev::kFailed)
        ++p.m_attempts;
    else
        p.m_pending = 0;
}

void ParamQueue::ApplyError(ParamInDev& p, int32_t code) {
    switch (code) {
    case CGcReply::ExtraDeviceTimeout:
        if (p.m_attempts < ParamInDev::kFailed) {
            ++p.m_attempts;
            Append(" Таймаут доп устройства");
        } else {
            p.m_pending = 0;
            Append(" Таймаут доп устройства - Будем считать, что параметр не существует");
        }
        break;
    case CGcReply::NoSuchParameter:
        // Setting 11 at once skips the remaining attempts; the flag falls too, so the parameter
        // counts as finished until a set or a re-arming revives it.
        p.m_attempts = ParamInDev::kUnsupported;
        p.m_pending = 0;
        Append(" Параметр не существует");
        break;
    case CGcReply::OutOfRange:
        p.m_attempts = ParamInDev::kUnsupported;
        p.m_pending = 0;
        Append(" Значение параметра неверно (вне диапазона)");
        break;
    default:
        // Only logged: neither the attempts nor the pending flag change, so a live pending
        // parameter goes out again in its turn.
        Append(FormatCStd(" Неизвестная ошибка  %08x", static_cast<uint32_t>(code)));
        break;
    }
}

bool ParamQueue::ApplyReply(ParamInDev& p, uint32_t v) {
    if (IsRead(p)) {
        p.m_value = v;
        p.m_load = 0;
        p.m_pending = 0;
        p.m_attempts = 0;
        switch (p.GetDisplay()) {
        case ParamInDev::DisplayHex:
            Append(FormatCStd(" Зачитан ОК  0x%08x", v));
            break;
        case ParamInDev::DisplayInt:
            Append(FormatCStd(" Зачитан ОК  %d", static_cast<int>(v)));
            break;
        case ParamInDev::DisplayFloat:
            Append(FormatCStd(" Зачитан ОК  %g", static_cast<double>(std::bit_cast<float>(v))));
            break;
        default:
            break;
        }
        return true;
    }
    if (p.m_answerKept) {
        p.m_answer = ParamInDev::kAnswered | v;
        p.m_attempts = 0;
        // A value set again while this one was on its way still goes out.
        if (p.m_value == m_valueSent) p.m_pending = 0;
        Append(FormatCStd(" Ответ 0x%08x", v));
        return true;
    }
    if (v == m_valueSent) {
        p.m_attempts = 0;
        // If 5 was sent and the mirror became 7 meanwhile, the echo 5 ends this exchange but
        // leaves the parameter pending, and 7 goes out in a later one.
        if (v == p.m_value) {
            p.m_pending = 0;
            Append(" Записан ОК");
        } else {
            Append(" Записан ОК, Во время записи значение изменилось.");
        }
        return true;
    }
    CountAttempt(p);
    Append(FormatCStd(" Записан неверно. Задано:%08xh Ответ:%08xh", m_valueSent, v));
    return false;
}

bool ParamQueue::MatchReply(uint8_t a, uint16_t w, uint32_t v) {
    std::string timedOut;
    std::string answered;
    bool confirmed = false;
    {
        Guard lock(m_lock);
        // Every call counts, also one with an empty packet, so the time-out runs on packets and
        // not on a clock.
        ++m_packetsSinceSend;
        if (m_packetsSinceSend == kTimeoutPackets && m_awaiting) {
            if (m_inFlight) {
                ParamInDev& p = *m_inFlight;
                if (p.m_attempts < ParamInDev::kFailed) {
                    ++p.m_attempts;
                    Append(" Таймаут");
                } else {
                    p.m_pending = 0;
                    Append(" Таймаут - Будем считать, что параметр не существует");
                }
            }
            m_awaiting = false;
            if (m_raw.pending) {
                m_raw.pending = false;
                m_rawResult = kRawDropped;
            }
            timedOut = TakeLine();
        }
        // Stopping one above the limit keeps the equality test from firing twice for one request
        // and the counter from overflowing.
        m_packetsSinceSend = std::min(m_packetsSinceSend, kTimeoutPackets + 1);

        const bool error = (w & CGcReply::kErrorFlag) != 0;
        const int32_t code = static_cast<int32_t>(v);
        const uint8_t address = a & 0x7F;
        const uint16_t number = w & CGcReply::kNumberMask;
        // The request arrived damaged, so no parameter is charged: the one sent stays pending and
        // goes out again when the cursor returns to it.
        if (error && code == CGcReply::RequestChecksum) {
            Append(" Ошибка передачи параметра - сбой CRC при передаче данных на прибор");
            m_awaiting = false;
            answered = TakeLine();
        } else if (a != 0 || w != 0) {
            // An empty packet, with address and number both 0, does not get here and leaves the
            // request waiting.
            m_awaiting = false;
            if (m_raw.set && address == m_raw.address && number == m_raw.number) m_rawResult = v;
            bool matched = false;
            for (ParamInDev* p : m_params) {
                if (p->GetAddress() != address || p->GetNumber() != number) continue;
                // An error settles the first listed match, pending or not; a value looks on for a
                // pending one, so entries sharing address and number are told apart by their flag.
                if (error) {
                    ApplyError(*p, code);
                    matched = true;
                    break;
                }
                if (!p->m_pending) continue;
                confirmed = ApplyReply(*p, v);
                matched = true;
                break;
            }
            if (!matched && !m_params.empty()) {
                // BuildNextFrame leaves the cursor one past the parameter it sent, so the entry
                // before it is charged, which is that parameter as long as the cursor has not been
                // moved since. Cursor 0 wraps to the last entry, index 4 of 5.
                const size_t before = m_cursor == 0 ? m_params.size() - 1 : static_cast<size_t>(m_cursor - 1);
                CountAttempt(*m_params[std::min(before, m_params.size() - 1)]);
                if (m_inFlight)
                    Append(FormatCStd(" Странный ответ. Addr:%d NParam:%d Value:0x%08x  Ожидалось Addr:%d NParam:%d "
                                      "Value:0x%08x",
                                      address, number, v, m_inFlight->GetAddress(), m_inFlight->GetNumber(),
                                      m_inFlight->GetWord()));
            }
            answered = TakeLine();
        }
    }
    WriteLine(timedOut);
    WriteLine(answered);
    return confirmed;
}

// ---- The raw command ----------------------------------------------------------------------

void ParamQueue::SetRawCommand(uint8_t address, uint16_t number, uint32_t value) {
    Guard lock(m_lock);
    // There is one slot only: a new command replaces an earlier one, sent or not, and resets the
    // result until a reply or a drop fills it.
    m_raw.set = true;
    m_raw.pending = true;
    m_raw.address = address & 0x7F;
    m_raw.number = number & CGcReply::kNumberMask;
    m_raw.value = value;
    m_rawResult = kRawAwaiting;
}

// ---- Questions ------------------------------------------------------------------------------

int ParamQueue::IsIdle() const {
    Guard lock(m_lock);
    // An empty list is idle, and a parameter at 10 attempts no longer counts, so a dead module
    // cannot keep the queue busy for good.
    return std::none_of(m_params.begin(), m_params.end(), [](const ParamInDev* p) { return p->IsPending(); }) ? 1 : 0;
}

int ParamQueue::CountPendingReads() const {
    Guard lock(m_lock);
    // IsPendingRead looks at the mode and the flag alone, so failed parameters with the flag still
    // set are counted, and so are pending load-first ones whose load is over.
    return static_cast<int>(
        std::count_if(m_params.begin(), m_params.end(), [](const ParamInDev* p) { return p->IsPendingRead(); }));
}

int ParamQueue::CountPendingIdentity() const {
    Guard lock(m_lock);
    return static_cast<int>(std::count_if(m_params.begin(), m_params.end(), [](const ParamInDev* p) {
        return p->IsPending() && (p->GetNumber() == kModificator || p->GetNumber() == kFirmwareVersion);
    }));
}

int ParamQueue::CountPendingServiceParams() const {
    Guard lock(m_lock);
    return static_cast<int>(std::count_if(m_params.begin(), m_params.end(), [](const ParamInDev* p) {
        const uint16_t n = p->GetNumber();
        return p->IsPending() && (n == kModificator || n == kFirmwareVersion || n == kSerialNumber);
    }));
}

int ParamQueue::AreSerialsRead() const {
    Guard lock(m_lock);
    return std::any_of(m_params.begin(), m_params.end(),
                       [](const ParamInDev* p) { return p->IsPending() && p->GetNumber() == kSerialNumber; })
               ? 0
               : 1;
}

int ParamQueue::CountPendingAddressStack() const {
    Guard lock(m_lock);
    return static_cast<int>(std::count_if(m_params.begin(), m_params.end(), [](const ParamInDev* p) {
        // The range includes both ends. The bare flag is tested, so entries that reached 10
        // attempts with it set still count.
        return p->GetAddress() == kBoardAddress && p->GetNumber() >= kFirstStackNumber &&
               p->GetNumber() <= kLastStackNumber && p->IsPendingSet();
    }));
}

int ParamQueue::IsModuleResponding(uint8_t address) const {
    Guard lock(m_lock);
    bool any = false;
    for (const ParamInDev* p : m_params) {
        if (p->GetAddress() != address || p->GetMode() == ParamInDev::ModeCommand) continue;
        if (!p->IsFailed()) return 1;
        any = true;
    }
    // With no parameter but commands there is no evidence against the module, so it counts as
    // responding.
    return any ? 0 : 1;
}

int ParamQueue::GetModuleModificator(uint8_t address) const {
    Guard lock(m_lock);
    for (const ParamInDev* p : m_params)
        if (p->GetAddress() == address && p->GetNumber() == kModificator) return static_cast<int>(p->GetWord());
    // A listed modificator that has not been read yet gives 0 as well, since a mirror starts at 0.
    return 0;
}

wxString ParamQueue::GetCurrentParamText() const {
    Guard lock(m_lock);
    if (!m_awaiting || m_params.empty() || !m_inFlight) return wxString();
    return m_inFlight->GetDictionaryText();
}

wxString ParamQueue::GetStatisticsText() const { return GetStatisticsText(GetProgrammSetup().GetAccessLevel()); }

wxString ParamQueue::GetStatisticsText(int accessLevel) const {
    Guard lock(m_lock);
    int good = 0, errors = 0, unsupported = 0, notYet = 0;
    wxString notYetList, errorList, unsupportedList;
    for (const ParamInDev* p : m_params) {
        // IsModuleResponding takes the lock again, which the recursive mutex allows. Parameters of
        // a silent module are counted as errors but not listed by name.
        if (!IsModuleResponding(p->GetAddress())) {
            ++errors;
        } else if (p->GetAttempts() < ParamInDev::kFailed) {
            ++good;
            if (p->IsPendingSet()) {
                ++notYet;
                notYetList += "\r\n" + p->GetDictionaryText();
            }
        } else if (p->IsUnsupported()) {
            ++unsupported;
            unsupportedList += "\r\n" + p->GetDictionaryText();
        } else {
            ++errors;
            errorList += "\r\n" + p->GetDictionaryText();
        }
    }
    // Pending ones are already inside good: 3 good with 1 of them pending, 1 error and 1
    // unsupported make 5.
    const int total = good + errors + unsupported;
    wxString text;
    if (notYetList.empty())
        text = FormatC("\r\n\r\nПараметры:%d", total);
    else
        text = FormatC("\r\n\r\nПараметров:%d Пока ещё не зачитано/не записано:%d, ", total, notYet) + notYetList;
    if (!errorList.empty()) text += FormatC("\r\n\r\nПараметры с ошибками:%d", errors) + errorList;
    if (!unsupportedList.empty() && accessLevel >= 5)
        text += FormatC("\r\n\r\nНеподдерживаемые параметры:%d", unsupported) + unsupportedList;
    return text;
}

// ---- Re-arming ----------------------------------------------------------------------------

void ParamQueue::RearmAll() {
    Guard lock(m_lock);
    for (ParamInDev* p : m_params) {
        // A command is sent only after a set; marking it here would repeat its last value.
        if (p->GetMode() == ParamInDev::ModeCommand) continue;
        p->m_pending = 1;
        p->m_attempts = 0;
    }
}

void ParamQueue::MarkAllForUpload() {
    Guard lock(m_lock);
    for (ParamInDev* p : m_params) {
        const int mode = p->GetMode();
        if (mode & (ParamInDev::ModeWrite | ParamInDev::ModeCommand)) continue;
        // The attempts are left alone, so a failed parameter stays out until something like
        // ResetRetries clears them.
        p->m_pending = 1;
        if (mode & ParamInDev::ModeLoadFirst) p->RequestLoad();
    }
}

void ParamQueue::ResetRetries() {
    Guard lock(m_lock);
    // Pending flags stay as they are: a parameter given up with its flag still set goes out again,
    // one already marked done does not.
    for (ParamInDev* p : m_params) p->m_attempts = 0;
}

// Plug-and-play: the requests and the state machine of the receive thread,
// the frames of the send thread, and the window's procedure.
#include "gc/QuarlenPlugAndPlay.h"

#include <algorithm>

#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/Prompt.h"
#include "devices/AcquisitionHost.h"
#include "devices/SerialStorehouse.h"

namespace {

// The literals in this file are UTF-8. Handing them to wxString as plain char pointers would
// convert them by the current locale instead, and the Russian texts could come out garbled.
wxString U(const char* text) { return wxString::FromUTF8(text); }

// The requests: addresses and numbers.
constexpr int kBroadcast = 40;
constexpr int kBoard = 124;
constexpr int kStart = 16352;
constexpr int kPoll = 16353;
constexpr int kAssign = 16354;
constexpr int kCheck = 16355;
constexpr int kModificator = 16356;
constexpr int kBoardSerial = 16383;
// Entry i of the board's address stack has the number kStackFirst + i, so the kStackSize = 16
// entries take the numbers 176 to 191.
constexpr int kStackFirst = 176;
constexpr uint16_t kErrorFlag = 0x4000;
// Progress steps: 80 and 33 steps to 100.
constexpr double kStepA = 1.25;
constexpr double kStepB = 3.0303030303;
// Replies without an answer that end a wait.
constexpr int kReplyLimit = 5;
// The limits are compared with ">", so a limit of 10 lets state 1 move on with the eleventh
// counted packet at the earliest, 4 lets state 5 move on with the fifth, and kReplyLimit = 5 gives
// a time-out on the sixth.
constexpr int kStartReplies = 10;
constexpr int kAssignReplies = 4;
// The last poll after a find: polls go on up to this many past it.
constexpr int kPollSpan = 40;
// The window's rhythm.
constexpr uint64_t kPollingPauseMs = 500;
constexpr uint64_t kPlanPauseMs = 100;

// A static inside the function is built on first use, so a factory may be installed during another
// file's static initialisation, whatever the order. Until one is set the function object is empty,
// which Run treats like a window that could not be made.
PlugAndPlayWindowFactory& Factory() {
    static PlugAndPlayWindowFactory factory;
    return factory;
}

}  // namespace

void IPlugAndPlayWindow::Pause(uint64_t ms, const std::function<bool()>& stop) {
    GetAcquisitionHost().WaitMs(ms, stop);
}

void SetPlugAndPlayWindowFactory(PlugAndPlayWindowFactory factory) { Factory() = std::move(factory); }
const PlugAndPlayWindowFactory& GetPlugAndPlayWindowFactory() { return Factory(); }

using PlugAndPlay = CQuarlenParts::PlugAndPlay;

PlugAndPlay::PlugAndPlay() = default;

CLogger& PlugAndPlay::Log() const { return m_pLog ? *m_pLog : GetLogger(); }

// ---- The procedure ----

void PlugAndPlay::Start() {
    m_request = 0;
    m_sentAt = kNotSent;
    m_replies = 0;
    m_bLinkEnded = false;
    m_failure = kNoFailure;
    m_state = 0;
}

// A request still waiting is left in m_request: BuildFrame refuses it while the state is idle, and
// the next Start clears it. A reply step under way on the receive thread notices the abort when
// its Go fails.
void PlugAndPlay::Abort() { m_state = kIdle; }

// The flag goes up before the state turns idle, so that Run, when its polling loop ends on the
// idle state, finds the flag at its next check and returns 0.
void PlugAndPlay::OnLinkEnded() {
    m_bLinkEnded = true;
    m_state = kIdle;
}

int PlugAndPlay::GetStackEntry(int i) const {
    return i >= 0 && i < kStackSize ? m_stack[static_cast<size_t>(i)].load() : 0;
}

// The m_req fields and the reset counters must be in place before m_request is stored, since the
// send thread may take the request at once. OnReply reads those fields only after m_request is
// back to 0, so it does not compare a reply with a request that has not been taken yet.
void PlugAndPlay::Request(int kind, int address, int number, uint32_t value) {
    m_reqAddress = address;
    m_reqNumber = number;
    m_reqValue = value;
    m_sentAt = kNotSent;
    m_replies = 0;
    // Poll 5 packs as 0x01283FE100000005: kind 1 (write), address 40 = 0x28, number 16353 =
    // 0x3FE1, value 5. The kind is 1 or 2, so even a request with address, number and value 0
    // differs from the 0 that means none waits.
    m_request = (static_cast<uint64_t>(kind) << 56) | (static_cast<uint64_t>(address & 0xFF) << 48) |
                (static_cast<uint64_t>(number & 0xFFFF) << 32) | value;
}

bool PlugAndPlay::BuildFrame(CGcFrame& frame) {
    if (!IsActive() || IsSent()) return false;
    // No packet counts towards the request's time-out until its frame is on
    // the line (the receive thread takes the request as sent once it is taken).
    m_sentAt = kNotSent;
    // The exchange takes the request whole and marks it as sent in one step, so one request cannot
    // give two frames. A result of 0 means that it was withdrawn after the check above, as Start
    // does.
    const uint64_t r = m_request.exchange(0);
    if (r == 0) return false;
    // The casts do the unpacking: each shift brings a field to the bottom and the narrower type
    // cuts off the fields above it.
    frame = BuildRequestFrame(static_cast<uint8_t>(r >> 48), static_cast<uint16_t>(r >> 32), (r >> 56) == kWrite,
                              static_cast<uint32_t>(r));
    return true;
}

// The count is cleared before the position is stored. Once m_sentAt holds a real position the
// receive thread may count a packet at any moment, and clearing afterwards could wipe that packet
// out.
void PlugAndPlay::OnFrameSent(uint64_t lineEnd) {
    m_replies = 0;
    m_sentAt = lineEnd;
}

// The lambda holds its own copy of the text, as it may run on the GUI thread after the caller's
// string is gone.
void PlugAndPlay::Notify(const wxString& text) {
    GetAcquisitionHost().PostToGui([text] { TalveroMessageBox(text, MB_OK); });
}

wxString PlugAndPlay::GetFailureText() const {
    switch (m_failure) {
    case kBoardSerialTimeout: return U("Таймаут. Ошибка чтения серийного номера CPU.");
    case kStackReadTimeout: return U("Таймаут. Ошибка чтения стека.");
    case kStackWriteTimeout: return U("Таймаут. Ошибка записи стека.");
    default: return wxString();
    }
}

void PlugAndPlay::Fail(Failure failure) {
    // Told before the state goes idle: whoever sees the end sees why.
    m_failure = failure;
    Notify(GetFailureText());
    if (!Go(kIdle)) m_failure = kNoFailure;  // the user ended it first
}

// The exchange starts from m_at, the state OnReply found, and not from a fresh read of m_state. If
// the GUI thread has changed the state meanwhile, it fails and the caller makes no further
// request. A step to the same state, such as 9 to 9 in ScanWrites, is still useful as this check.
bool PlugAndPlay::Go(int to) {
    int from = m_at;
    if (!m_state.compare_exchange_strong(from, to)) return false;
    m_at = to;
    return true;
}

// The value of the poll is its running index m_poll, which starts at 0 and grows by one for each
// further poll of a run.
void PlugAndPlay::Poll() { Request(kWrite, kBroadcast, kPoll, static_cast<uint32_t>(m_poll.load())); }

// Entries beyond the found modules are written as 0, so addresses from an earlier, longer list do
// not stay in the board. With 5 modules, entries 0 to 4 get their addresses and 5 to 15 get 0.
void PlugAndPlay::RequestStackWrite() {
    Guard lock(m_lock);
    const int i = m_stackIndex;
    const uint32_t address =
        i < static_cast<int>(m_elements.size()) ? static_cast<uint32_t>(m_elements[static_cast<size_t>(i)].GetAddress()) : 0;
    Request(kWrite, kBoard, kStackFirst + i, address);
}

// The state machine moves on received packets alone: each packet is either the awaited answer, one
// more towards the time-out, or ignored. While a request still waits for the send thread nothing
// is judged, because no packet can be its answer yet. States 7 and 11 have no step here; leaving 7
// is up to Run or an abort.
void PlugAndPlay::OnReply(uint8_t address, uint16_t word, uint32_t value, uint64_t packetEnd) {
    const int state = m_state;
    if (state == kIdle) return;
    m_at = state;
    if (!IsSent()) return;
    // Packets that were on their way before the frame went out are no answer
    // that failed to come.
    const int replies = packetEnd > m_sentAt ? ++m_replies : m_replies.load();
    const int number = word & 0x7FFF;
    // Packets that carry these two numbers have been counted above but cause no step; states 1 and
    // 5 simply let enough packets pass after their broadcast.
    if (number == kStart || number == kAssign) return;
    const bool matches = (word & CGcReply::kNumberMask) == m_reqNumber;
    const bool error = (word & kErrorFlag) != 0;
    switch (state) {
    case 0: {
        Guard lock(m_lock);
        m_elements.clear();
        m_poll = 0;
        m_bCandidate = false;
        if (Go(1)) Request(kWrite, kBroadcast, kStart, 0);
        break;
    }
    case 1:
        if (replies > kStartReplies) {
            if (Go(2)) Request(kRead, kBoard, kBoardSerial, 0);
        }
        break;
    case 2:
        if (address == kBoard) {
            // Any packet from the board ends this wait. With the error flag or another number the
            // serial becomes 0, the run goes on, and the configuration string then begins with
            // 00000000.
            m_boardSerial = matches && !error ? value : 0;
            m_stackIndex = 0;
            if (Go(3)) Request(kRead, kBoard, kStackFirst, 0);
        } else if (replies > kReplyLimit) {
            Fail(kBoardSerialTimeout);
        }
        break;
    case 3:
        if (address == kBoard) {
            // An entry the board could not deliver is kept as 0 instead of ending the run; only
            // silence from the board leads to a failure. Of a good reply the low byte is kept,
            // which is the module's bus address.
            m_stack[static_cast<size_t>(m_stackIndex.load())] = matches && !error ? static_cast<int>(value & 0xFF) : 0;
            if (++m_stackIndex >= kStackSize) {
                m_poll = 0;
                m_lastFind = 0;
                if (Go(4)) Poll();
            } else {
                Request(kRead, kBoard, kStackFirst + m_stackIndex, 0);
            }
        } else if (replies > kReplyLimit) {
            Fail(kStackReadTimeout);
        }
        break;
    case 4: StepPolling(address, word, value, matches); break;
    case 5:
        if (replies > kAssignReplies) {
            uint32_t serial = 0;
            bool any = false;
            {
                // The lock covers just the copy of the serial number; the request is made from the
                // copy once the state has moved on.
                Guard lock(m_lock);
                any = !m_elements.empty();
                if (any) serial = m_elements.back().GetSerial24();
            }
            if (Go(6) && any) Request(kWrite, kBroadcast, kModificator, serial);
        }
        break;
    case 6: StepModificator(word, value, matches); break;
    case kWriting:
        m_writeIndex = 0;
        Log().Printf("%s", FoundLine().utf8_string().c_str());
        ScanWrites();
        break;
    case 9:
        // The awaited value is the whole serial word with the new address in its top byte, so a
        // module that still reports its old address does not match.
        if (value != 0 && value == m_reqValue) {
            ScanWrites();
        } else if (replies > kReplyLimit) {
            {
                Guard lock(m_lock);
                // ScanWrites leaves m_writeIndex one past the module being written. When that
                // module is erased, its successor slides into its place, so the scan must resume
                // there: with module 2 being written the index is 3, and after the erase it goes
                // back to 2. Otherwise the successor would be skipped.
                const int at = m_writeIndex - 1;
                if (at >= 0 && at < static_cast<int>(m_elements.size())) {
                    Log().Printf("# P&P Устройство serial=%08x не отвечает, отбросим", m_elements[static_cast<size_t>(at)].m_serial);
                    m_elements.erase(m_elements.begin() + at);
                    m_writeIndex = at;
                }
            }
            ScanWrites();
        }
        break;
    case 10: {
        // Address, number and value must all agree before the next entry is written. Any other
        // packet leaves the same request standing until the time-out.
        const bool confirmed = address == m_reqAddress && matches && value == m_reqValue;
        if (confirmed) {
            if (m_stackIndex + 1 >= kStackSize) {
                {
                    // The configuration is filed before the state turns idle, because Run takes
                    // idle as the end and may return to its caller at once.
                    SerialStorehouse store(m_pStore);
                    store.Add(GetConfigString());
                }
                Go(kIdle);
            } else {
                ++m_stackIndex;
                RequestStackWrite();
            }
            break;
        }
        // A packet with address and word both 0 counts towards the time-out but is not logged,
        // which keeps the log free of a line for each such packet.
        if (address != 0 || word != 0)
            Log().Printf("# P&P неправильный ответ при записи стека. Пытаюсь записать: addr=%d nparam=%d value=0x%08x. "
                         "Приходит ответ: addr=%d nparam=%d value=0x%08x.",
                         m_reqAddress, m_reqNumber, m_reqValue, address, word, value);
        if (replies > kReplyLimit) {
            Fail(kStackWriteTimeout);
        }
        break;
    }
    default: break;
    }
}

// A find takes two matching answers. The first gives a candidate, which is written back with
// kCheck; that request also changes the number "matches" is tested against, so the second answer
// belongs to the check. Only when it repeats the candidate exactly is the module added.
void PlugAndPlay::StepPolling(uint8_t, uint16_t, uint32_t value, bool matches) {
    if (value != 0 && matches) {
        if (!m_bCandidate) {
            m_candidate = value;
            m_bCandidate = true;
            Request(kWrite, kBroadcast, kCheck, value);
            return;
        }
        m_bCandidate = false;
        const uint32_t candidate = m_candidate;
        if (value != candidate) {
            Log().Printf("# P&P Ошибка проверки модулей. Ошибка записи своего же адреса. Записывали (0x%08x) при ответе "
                         "(0x%08x).",
                         candidate, value);
            Notify(U("Ошибка проверки модулей. Ошибка записи своего же адреса. Продолжим..."));
            // No request is made here and the state stays 4. The packets that follow run the count
            // past kReplyLimit, and the code below then goes on to the next poll.
            return;
        }
        Log().Printf("# P&P Найдено устройство serial=%08x", candidate);
        AddFound(candidate);
        return;
    }
    // Both an unanswered poll and an unanswered check arrive here. A candidate that did not
    // confirm itself is dropped, and the same pass moves on to the next poll.
    if (m_replies <= kReplyLimit) return;
    if (m_bCandidate) {
        Log().Printf("# P&P Найдено виртуальное устройство - отбросим serial=%08x", m_candidate.load());
        m_bCandidate = false;
    }
    // The last poll is 40 past the last find rounded down to a multiple of 8. With no find, polls
    // 0 to 40 are made; after a find at 10 the span is 40 - 2 = 38, and after one at 13 it is 40 -
    // 5 = 35, so both end with poll 48.
    if (m_poll - m_lastFind < kPollSpan - (m_lastFind % 8)) {
        ++m_poll;
        Poll();
    } else {
        EndPolling();
    }
}

void PlugAndPlay::AddFound(uint32_t serial) {
    {
        Guard lock(m_lock);
        // Only the lower 24 bits are compared, since the top byte is the bus address and the same
        // module may turn up under another one.
        const bool twice = std::any_of(m_elements.begin(), m_elements.end(), [&](const PlugAndPlayElem& e) {
            return e.GetSerial24() == (serial & 0xFFFFFF);
        });
        if (twice) {
            Log().Write(" Такой серийный номер (%08x) уже был! Отбросим.", serial);
        } else {
            PlugAndPlayElem e;
            e.m_serial = serial;
            e.m_poll = m_poll;
            e.m_replies = m_replies;
            // The address is kept apart from m_serial because planning rewrites the top byte
            // there; ScanWrites later compares the two to find the modules that need writing.
            e.m_oldAddress = static_cast<int>(serial >> 24);
            m_elements.push_back(e);
        }
    }
    // A repeated serial number also moves the last find forward, and so extends the polling.
    m_lastFind = m_poll;
    if (Go(5)) Request(kWrite, kBroadcast, kAssign, serial & 0xFFFFFF);
}

// Success, an error reply and a time-out all lead to the next poll. A module whose modificator
// could not be read stays in the list with 0, so one module without this command does not stop the
// search.
void PlugAndPlay::StepModificator(uint16_t word, uint32_t value, bool matches) {
    const uint32_t serial = m_reqValue;
    if (word & kErrorFlag) {
        Log().Printf("# P&P Ошибка загрузки модификатора для модуля serial=%08x (команда 16356 не поддерживается, ошибка "
                     "CRC, др.)",
                     serial);
    } else if (matches) {
        {
            Guard lock(m_lock);
            if (!m_elements.empty()) m_elements.back().m_modificator = value;
        }
        Log().Printf("# P&P Загружен модификатор %d (0x%08x) для модуля serial=%08x", static_cast<int>(value), value, serial);
    } else if (m_replies > kReplyLimit) {
        Log().Printf("# P&P Таймаут при загрузке модификатора для модуля serial=%08x", serial);
    } else {
        return;
    }
    ++m_poll;
    if (Go(4)) Poll();
}

wxString PlugAndPlay::FoundLine() const {
    Guard lock(m_lock);
    std::string line = FormatCStd("# P&P Найдено %d устройств: ", static_cast<int>(m_elements.size()));
    for (const PlugAndPlayElem& e : m_elements) line += FormatCStd("%08x ", e.m_serial);
    return wxString::FromUTF8(line);
}

void PlugAndPlay::EndPolling() {
    Log().Printf("%s", FoundLine().utf8_string().c_str());
    {
        // The lock is held over the whole plan, so the window cannot copy a half-ordered list. It
        // has to be recursive: GetConfigString below takes it again on the same thread.
        Guard lock(m_lock);
        if (MatchesStack()) {
            OrderByStack();
            Log().Printf("# P&P Это тот же самый прибор, без изменений");
        } else {
            SerialStorehouse store(m_pStore);
            const wxString configuration = GetConfigString();
            int record = 0, groups = 0;
            // The sources of the plan are tried from the surest to the weakest: the board's own
            // stack, then a similar stored configuration, then the default order. FindSimilar sets
            // record and groups, which Similarity and GetEntryText then use.
            if (store.FindSimilar(configuration, record, groups)) {
                const double score = store.Similarity(configuration, record, groups);
                Log().Printf("# P&P Этот прибор нам знаком, он похож на тот, что был подключён ранее");
                Log().Printf("# P&P Этот прибор     %s", DescribeModules(configuration).utf8_string().c_str());
                const std::string similar = FormatCStd("%s похожесть:%d", store.GetEntryText(record).utf8_string().c_str(),
                                                       static_cast<int>(score));
                Log().Printf("# P&P Похожий прибор  %s", similar.c_str());
                SetAddressesFromSerialStorehouse();
            } else {
                Log().Printf("# P&P Это совершенно новый прибор");
                SortElements();
            }
        }
        // Twice, as the plan is settled on its own result; the window may
        // reorder only once the state is 7.
        CheckAndSetAdresses();
        CheckAndSetAdresses();
    }
    Go(kPlanReady);
}

// Each call finds the next module whose planned address differs from the one it was found with,
// requests that write and returns; state 9 calls again after the answer. If no such module is
// left, or there was none at all, it goes straight on to the stack.
void PlugAndPlay::ScanWrites() {
    {
        Guard lock(m_lock);
        for (int i = m_writeIndex; i < static_cast<int>(m_elements.size()); ++i) {
            const PlugAndPlayElem& e = m_elements[static_cast<size_t>(i)];
            if (e.GetAddress() == e.m_oldAddress) continue;
            m_writeIndex = i + 1;
            if (Go(9)) Request(kWrite, kBroadcast, kCheck, e.m_serial);
            return;
        }
    }
    // Reading the stack in state 3 left this index at kStackSize, so it must start again from 0
    // before the entries are written.
    m_stackIndex = 0;
    if (Go(10)) RequestStackWrite();
}

// ---- The window's texts ----

int PlugAndPlay::GetProgress() const {
    double p = 50;
    switch (m_state.load()) {
    case 0: p = 0; break;
    case 1: p = 1; break;
    case 2: p = 2; break;
    case 3: p = (m_stackIndex + 3) * kStepA; break;
    case 4:
    case 5: p = (m_poll + 19) * kStepA; break;
    case 6: p = 50; break;
    case 7: p = 100; break;
    case 8: p = 0; break;
    case 9: p = m_writeIndex * kStepB; break;
    case 10: p = (m_stackIndex + 17) * kStepB; break;
    case 11: p = 100; break;
    default: break;
    }
    return static_cast<int>(p);
}

wxString PlugAndPlay::GetStateText() const {
    // The state is read once, so the text fits a single state even if the receive thread moves on
    // meanwhile. The list comes from a copy for the same reason.
    const int state = m_state;
    const int count = GetElementCount();
    std::string text;
    switch (state) {
    case 0: return U("Начало PnP");
    case 11: return U("Конец  PnP");
    case 1:
    case 4: text = FormatCStd("Опрос устройств  t:%d найдено:%d", m_poll.load(), count); break;
    case 2: text = "Загрузка серийного номера CPU"; break;
    case 3: text = FormatCStd("Загрузка стека stack:%d", m_stackIndex.load()); break;
    case 5: text = FormatCStd("Найдено устройство  t:%d найдено:%d", m_poll.load(), count); break;
    case 6: text = "Загрузка модификатора"; break;
    case 7: text = "Опрос устройств завершен."; break;
    case 8: text = "Запись параметров в модули и плату CPU."; break;
    case 9: text = FormatCStd("Запись адресов addr:%d", m_writeIndex.load()); break;
    case 10: text = FormatCStd("Запись стека  stack:%d", m_stackIndex.load()); break;
    default: return U("???");
    }
    text += "\r\n\r\n";
    const auto elements = GetElements();
    for (size_t i = 0; i < elements.size(); ++i) {
        text += FormatCStd("%08x ", elements[i].m_serial);
        // The line breaks after indexes 4, 9, 14 and so on, which gives five serial words a line.
        if (i % 5 == 4) text += "\r\n";
    }
    return wxString::FromUTF8(text);
}

// The key for the configuration store: eight hex digits for the board, then eight for each module
// in list order, so 3 modules give 32 characters. Reordering the list or changing an address
// changes the string.
wxString PlugAndPlay::GetConfigString() const {
    Guard lock(m_lock);
    std::string text = FormatCStd("%08x", m_boardSerial.load());
    for (const PlugAndPlayElem& e : m_elements) text += FormatCStd("%08x", e.m_serial);
    return wxString::FromUTF8(text);
}

std::vector<PlugAndPlay::PlugAndPlayElem> PlugAndPlay::GetElements() const {
    Guard lock(m_lock);
    return m_elements;
}

int PlugAndPlay::GetElementCount() const {
    Guard lock(m_lock);
    return static_cast<int>(m_elements.size());
}

void PlugAndPlay::SetElements(std::vector<PlugAndPlayElem> elements) {
    Guard lock(m_lock);
    m_elements = std::move(elements);
}

// ---- The window's procedure ----

void PlugAndPlay::ShowProgress(IPlugAndPlayWindow& window) const {
    window.SetProgress(GetProgress());
    window.SetStatusText(GetStateText());
}

int PlugAndPlay::Cancelled(IPlugAndPlayWindow&) {
    Abort();
    Log().Printf("# Пользователь прервал поиск модулей");
    return 0;
}

int PlugAndPlay::Run() { return Run(GetPlugAndPlayWindowFactory()); }

// Runs in two phases on the GUI thread. The first refreshes the window until the plan is ready;
// the second waits for Next, and after it follows the writing until the state turns idle. Messages
// are pumped before each look at Cancel, so a press is seen in the same round.
int PlugAndPlay::Run(const PlugAndPlayWindowFactory& createWindow) {
    if (!IsActive()) return 1;
    std::unique_ptr<IPlugAndPlayWindow> window = createWindow ? createWindow() : nullptr;
    if (!window) {
        // Without its window nobody could end it: the link goes back to the queue.
        Abort();
        return 0;
    }
    window->SetProgress(0);
    window->SetStatusText(U("Инициализация PnP..."));
    window->SetPlugAndPlay(this);
    window->EnableNext(false);
    auto ended = [&] { return m_bLinkEnded || window->IsCancelled(); };
    while (IsActive()) {
        ShowProgress(*window);
        window->FillList(true);
        window->PumpMessages();
        // The pause sets the refresh rate of the window; the condition cuts it short so that a
        // finished plan, a cancel or a lost link is handled without waiting out the 500 ms.
        window->Pause(kPollingPauseMs, [&] { return ended() || m_state == kPlanReady || !IsActive(); });
        if (window->IsCancelled()) return Cancelled(*window);
        if (m_bLinkEnded) return 0;
        if (m_state == kPlanReady) {
            BuildCompositionText(1);
            ShowProgress(*window);
            window->EnableNext(true);
            window->FillList(false);
            break;
        }
    }
    bool writing = false;
    for (;;) {
        window->PumpMessages();
        if (window->IsCancelled()) return Cancelled(*window);
        if (m_bLinkEnded) return 0;
        if (!writing) {
            if (window->TakeNextRequest()) {
                // The exchange overwrites this variable when it fails, so each attempt needs a
                // fresh one. It fails if the state is no longer 7, for instance because the link
                // has just ended; the next round then sees that flag.
                int plan = kPlanReady;
                if (m_state.compare_exchange_strong(plan, kWriting)) {
                    window->EnableNext(false);
                    writing = true;
                    continue;
                }
            }
            window->Pause(kPlanPauseMs, ended);
            continue;
        }
        if (!IsActive()) {
            // The window is closed before the result is logged and returned. The lambda "ended"
            // refers to this pointer and must not be called from here on.
            window.reset();
            if (HasFailed()) {
                Log().Printf("# Поиск модулей не выполнен: %s", GetFailureText().utf8_string().c_str());
                return 0;
            }
            Log().Printf("# Завершение поиска модулей");
            return 1;
        }
        ShowProgress(*window);
        window->Pause(kPollingPauseMs, [&] { return ended() || !IsActive(); });
    }
}

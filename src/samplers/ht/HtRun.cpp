/*
 * Drives a series of injections by the sampler's replies. SendNextCommand sends a pending command
 * or a status poll; the reply reaches OnFrame, where DecodeReply updates the status and m_pending,
 * and RunStep moves the run state along the m_steps table and queues the commands of the next
 * state. State 0 is a link not yet confirmed, 1 is idle and 2 begins an injection. The shared
 * state is guarded by m_lock, a std::mutex that cannot be taken twice: methods ending in Locked
 * expect it held and must not call the getters that lock it.
 */
#include "samplers/ht/HtRun.h"

#include <algorithm>
#include <string>

#include "base/Prompt.h"
#include "base/SettingsStore.h"
#include "devices/ADCChannel.h"
#include "devices/ADCManager.h"
#include "devices/AcquisitionHost.h"
#include "devices/DeviceListChange.h"

namespace {

wxString U(const char* text) { return wxString::FromUTF8(text); }

wxString DefaultName(int index) { return wxString::Format(U("Проба %i"), index + 1); }

// The flag of error byte 1 that also drops the pending commands.
constexpr int kCannotBeDone = 4;

}  // namespace

// ---- Construction and settings ---------------------------------------------------------

CHtRun::CHtRun(std::unique_ptr<HT300UserConfig> config, Traits traits)
    : CHtSampler(0), m_config(std::move(config)), m_traits(std::move(traits)) {
    // Runs in the body, once the traits are in place, because ResetLink sizes the list from them.
    BeginLink();
}

void CHtRun::SaveSettings(const CRegKey& key) {
    m_config->Save(key);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Goes over the whole vector, not just the m_nListSize vials shown, so the names given for
        // a larger tray survive a save made with a smaller one.
        for (int i = 0; i < static_cast<int>(m_samples.size()); ++i) {
            const Vial& s = m_samples[static_cast<size_t>(i)];
            RegWriteString(key, wxString::Format("SampleName_%d", i), s.name);
            RegWriteDword(key, wxString::Format("SampleUse_%d", i), s.inWork ? 1 : 0);
            if (!m_traits.vialSettings) continue;
            RegWriteString(key, wxString::Format("Method_%d", i), s.method);
            RegWriteDword(key, wxString::Format("Repeat_%d", i), static_cast<uint32_t>(s.repeat));
        }
    }
    CSerialADC::SaveSettings(key);
}

void CHtRun::LoadSettings(const CRegKey& key) {
    WithConfig([&](HT300UserConfig& config) { config.Load(key); });
    // Every vial stored, whatever the list shows now: the tray's size is
    // known only once the sampler has told it.
    std::vector<Vial> loaded;
    for (int i = 0; i < kMaxSamples; ++i) {
        const wxString name = wxString::Format("SampleName_%d", i);
        RegValue value;
        // The first index without a stored name ends the list, so the values must run from 0
        // without a gap: with names 0 to 9 and 11 present, ten vials are loaded.
        if (!key.GetStore() || !key.GetStore()->QueryValue(key.GetPath(), name, value)) break;
        Vial s;
        RegReadString(s.name, key, name, DefaultName(i));
        s.inWork = RegReadDword(key, wxString::Format("SampleUse_%d", i), 0) != 0;
        if (m_traits.vialSettings) {
            RegReadString(s.method, key, wxString::Format("Method_%d", i), wxString());
            s.repeat = static_cast<int>(RegReadDword(key, wxString::Format("Repeat_%d", i), 1));
        }
        loaded.push_back(s);
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Fills up to the list size because the getters check an index against m_nListSize alone
        // and then read the vector, which must therefore be at least that long. Ten stored vials
        // and a list of 40 add 10 to 39, the first named "Проба 11".
        for (int i = static_cast<int>(loaded.size()); i < m_nListSize; ++i) loaded.push_back({false, 1, DefaultName(i), {}});
        m_samples = std::move(loaded);
    }
    CSerialADC::LoadSettings(key);
}

void CHtRun::TakeDefaultLink(int device) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_config->DeviceIndex = device;
}

void CHtRun::OnDeviceListChanged(const CDeviceListChange& change) {
    std::lock_guard<std::mutex> lock(m_lock);
    samplers::FollowLinkedDevice(m_config->DeviceIndex, change, *this);
}

// ---- The sample list ---------------------------------------------------------------------
// m_nListSize vials are shown; the vector keeps every vial seen, so a
// smaller tray and back loses nothing.

void CHtRun::ResizeLocked(int size) {
    m_nListSize = size;
    // Appends only what is missing: going from 10 to 40 adds 10 to 39, going back to 10 adds and
    // removes nothing.
    for (int i = static_cast<int>(m_samples.size()); i < size; ++i)
        m_samples.push_back({false, 1, m_traits.namedNewVials ? DefaultName(i) : wxString(), {}});
}

int CHtRun::HalfLocked() const { return m_nListSize / 2; }

// With Injectors 3 the two halves of the list share one set of marks, kept in the first half: in a
// list of 40, index 25 reads and changes the mark of 5. Names, methods and repeats are not folded
// this way and belong to each place.
int CHtRun::MarkIndexLocked(int index) const {
    return m_config->Injectors == 3 && index >= HalfLocked() ? index - HalfLocked() : index;
}

int CHtRun::GetSampleCount() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nListSize;
}

// Gives a copy, usable after the lock is released. An index outside the shown list gives a default
// Vial.
CHtRun::Vial CHtRun::GetSample(int index) const {
    std::lock_guard<std::mutex> lock(m_lock);
    return index >= 0 && index < m_nListSize ? m_samples[static_cast<size_t>(index)] : Vial();
}

wxString CHtRun::GetSampleName(int index) const { return GetSample(index).name; }

void CHtRun::SetSampleName(int index, const wxString& name) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (index >= 0 && index < m_nListSize) m_samples[static_cast<size_t>(index)].name = name;
}

void CHtRun::SetSampleMethod(int index, const wxString& method) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (index >= 0 && index < m_nListSize) m_samples[static_cast<size_t>(index)].method = method;
}

void CHtRun::SetSampleRepeat(int index, int repeat) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (index >= 0 && index < m_nListSize) m_samples[static_cast<size_t>(index)].repeat = repeat;
}

bool CHtRun::IsSampleInWork(int index) const {
    std::lock_guard<std::mutex> lock(m_lock);
    index = MarkIndexLocked(index);
    return index >= 0 && index < m_nListSize && m_samples[static_cast<size_t>(index)].inWork;
}

void CHtRun::ToggleSampleInWork(int index) {
    std::lock_guard<std::mutex> lock(m_lock);
    index = MarkIndexLocked(index);
    if (index >= 0 && index < m_nListSize) m_samples[static_cast<size_t>(index)].inWork = !m_samples[static_cast<size_t>(index)].inWork;
}

void CHtRun::SetSampleInWork(int index, bool inWork) {
    std::lock_guard<std::mutex> lock(m_lock);
    index = MarkIndexLocked(index);
    if (index >= 0 && index < m_nListSize) m_samples[static_cast<size_t>(index)].inWork = inWork;
}

CHtRun::Status CHtRun::GetStatus() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_status;
}

int CHtRun::GetRunState() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nRunState;
}

int CHtRun::GetInjector() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nInjector;
}

// The way back from MarkIndexLocked: m_nCurrent counts within a half, and the far injector works
// in the second one. Index 5 in a list of 40 is place 5 for the near injector and 25 for the far
// one. In the other modes both are the same.
int CHtRun::SamplePositionLocked() const {
    return m_nCurrent + (m_config->Injectors == 3 && m_nInjector == 1 ? HalfLocked() : 0);
}

int CHtRun::GetSamplePosition() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return SamplePositionLocked();
}

int CHtRun::GetInjectionNumber() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nInjection + 1;
}

int CHtRun::GetRepeatCount() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return RepeatCountLocked();
}

int CHtRun::GetCurrentIndex() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nCurrent;
}

wxString CHtRun::GetCurrentSampleName() const {
    std::lock_guard<std::mutex> lock(m_lock);
    const int position = SamplePositionLocked();
    return position >= 0 && position < m_nListSize ? m_samples[static_cast<size_t>(position)].name : wxString();
}

uint8_t CHtRun::Mode() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_status.mode;
}

// ---- Start and stop ----------------------------------------------------------------------

void CHtRun::Start() {
    if (m_config->Repeat <= 0)
        TalveroMessageBox(U("Количество дозирований одной пробы должно быть больше нуля."), MB_OK | MB_ICONWARNING);
    int first = -1;
    int device = -1, mask = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (int i = 0; i < m_nListSize && first < 0; ++i)
            if (m_samples[static_cast<size_t>(i)].inWork) first = i;
        device = m_config->DeviceIndex;
        mask = InjectorsMaskLocked();
    }
    if (first < 0) {
        TalveroMessageBox(U("Ни одна из проб не помечена как рабочая."), MB_OK);
        return;
    }
    // The instrument is looked at outside the driver's lock.
    CADCManager* manager = GetManager();
    const wxString refusal =
        manager ? samplers::LinkedInstrumentRefusal(*manager, device, mask, m_traits.channelsInUse)
                : U("Не выбран прибор, в который дозатор вводит пробы.");
    if (!refusal.empty()) {
        TalveroMessageBox(U("Серия не запущена.\n") + refusal, MB_OK | MB_ICONWARNING);
        return;
    }
    // The faults of the last series have been seen.
    GetErrorList().Clear();
    std::lock_guard<std::mutex> lock(m_lock);
    m_nCurrent = first;
    m_refusals.fill(0);
    m_nInjection = 0;
    // Only mode 1 begins with the far injector; modes 2 and 3 begin with the near one, and
    // SelectNextSampleLocked switches to the far.
    m_nInjector = m_config->Injectors == 1 ? 1 : 0;
    // While 10 is pending IsIdleWithParameters stays false, so a reply from before the start does
    // not pass for readiness.
    m_pending.Add(10);
    SetRunStateLocked(2);
}

// Modes 2 and 3 use both injectors, so their channels are joined: the default masks 1 and 2 give
// 3, channels 0 and 1.
int CHtRun::InjectorsMaskLocked() const {
    switch (m_config->Injectors) {
        case 0: return m_config->StartChannelBits[0];
        case 1: return m_config->StartChannelBits[1];
        default: return m_config->StartChannelBits[0] | m_config->StartChannelBits[1];
    }
}

// Returns the words for the operator, or an empty text when no series was running (states 0 and
// 1). The current vial and injection keep their values, so the pages still show where the series
// ended.
wxString CHtRun::StopSeriesLocked() {
    if (m_nRunState == 0 || m_nRunState == 1) return wxString();
    const int position = SamplePositionLocked();
    wxString text = U("Серия остановлена");
    if (position >= 0 && position < m_nListSize) {
        const wxString& name = m_samples[static_cast<size_t>(position)].name;
        text += wxString::Format(U(" на виале %d"), position + m_traits.firstVialNumber);
        if (!name.empty()) text += U(" «") + name + U("»");
        text += wxString::Format(U(", ввод %d из %d"), m_nInjection + 1, RepeatCountLocked());
    }
    if (m_traits.cyclic) {
        const auto shown = m_samples.begin() + m_nListSize;
        // In a cyclic series RunStep takes the mark off each injected vial, so the marks still set
        // are the vials left over. Only shown vials are counted.
        const auto left = std::count_if(m_samples.begin(), shown, [](const Vial& v) { return v.inWork; });
        text += wxString::Format(U("; введённые виалы сняты с работы, в работе осталось виал: %d"),
                                 static_cast<int>(left));
    } else {
        text += U("; отметки виал не изменены");
    }
    SetRunStateLocked(1);
    return text;
}

wxString CHtRun::OnLinkLost() {
    std::lock_guard<std::mutex> lock(m_lock);
    return StopSeriesLocked();
}

void CHtRun::StopForGoneInstrument(int from, const wxString& gone) {
    wxString stopped;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_nRunState != from) return;  // the window thread started or stopped meanwhile
        stopped = StopSeriesLocked();
        m_pending.Add(10);  // as "Стоп": the sampler is told to stop
    }
    GetErrorList().Raise(kFaultLink, samplers::InstrumentGoneText(gone, stopped));
}

// The state changes at once, while command 10 waits in m_pending for its turn. A step in progress
// notices the new state in RunStep and gives up.
void CHtRun::Stop() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_pending.Add(10);
    SetRunStateLocked(1);
}

// ---- The link ----------------------------------------------------------------------------

void CHtRun::ResetLink() {
    ResetLine();
    std::lock_guard<std::mutex> lock(m_lock);
    // 0 stands for "not polled yet" and makes the next idle poll due at once.
    m_nLastPoll = 0;
    m_status = Status();
    m_status.identText = U("Неизвестно");
    ResizeLocked(m_traits.listAfterReset);  // until the tray tells its size
    SetRunStateLocked(0);
}

void CHtRun::BeginLink() {
    // Must come before the lock below, since ResetLink takes m_lock itself.
    ResetLink();
    std::lock_guard<std::mutex> lock(m_lock);
    StartLinkLocked();
    OnLinkBegunLocked();
}

// Asks for the identification (3) and for the syringe and tray (17), and queues command 2. It runs
// when the link begins and again from RunStep on the first reply decoded in state 0, so commands
// left from before a power-on are dropped and the sampler is asked anew.
void CHtRun::StartLinkLocked() {
    m_pending.Clear();
    m_refusals.fill(0);
    m_nCurrent = 0;
    m_nInjection = 0;
    m_nInjector = 0;
    m_pending.Add(3);
    m_pending.Add(17);
    m_pending.Add(2);
}

void CHtRun::SetRunStateLocked(int state) {
    // Setting the same state again must not restart m_nStateSince, which the steps receive in
    // their Moment as the time the state began.
    if (state == m_nRunState) return;
    m_nRunState = state;
    m_nStateSince = GetAcquisitionHost().MonotonicMs();
    OnRunStateChanged(state);
}

// The state in which the run waits for the injection is not fixed in code: it is where the step
// leading to kNextInjection starts. -1 means the table has no such step.
int CHtRun::InjectionStateLocked() const {
    for (const Step& s : m_steps)
        if (s.to == kNextInjection) return s.from;
    return -1;
}

bool CHtRun::PollDueLocked(uint64_t now) {
    // Waiting for the injection: at once, the idle poll's time kept.
    if (m_nRunState == InjectionStateLocked()) return true;
    // The interval has to be exceeded: with pollMs 500 and a poll at 1000, a call at 1500 still
    // waits and one at 1501 polls.
    if (m_nLastPoll != 0 && now - m_nLastPoll <= m_times.pollMs) return false;
    m_nLastPoll = now;
    return true;
}

// Sends at most one request and returns whether it did; false means that nothing was pending and
// no poll was due. Sending does not take a command out of m_pending. DecodeReply does that when
// the sampler accepts it, so an unanswered command goes out again.
bool CHtRun::SendNextCommand() {
    // The run's selection, take and parameters wait, where the driver says
    // so, until the sampler is idle.
    const bool idle = Mode() == 0;
    const int code = m_pending.First(m_traits.scanOrder, [&](int c) {
        return m_traits.paramsWhileIdle && !idle && (c == 19 || c == 7 || c == 6);
    });
    switch (code) {
    case 0: {
        const uint64_t now = GetAcquisitionHost().MonotonicMs();
        bool poll;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            poll = PollDueLocked(now);
        }
        if (poll) PollStatus();
        return poll;
    }
    case 2: {
        const uint8_t start = 1;
        SendFrame(2, 1, &start);
        break;
    }
    case 6: {
        uint8_t data[5];
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // The vial goes out as its index from 0. With Injectors 3 this is the place within the
            // half, not the place in the list; the injector is told separately by command 7.
            data[1] = static_cast<uint8_t>(m_nCurrent);
            data[2] = static_cast<uint8_t>(m_config->IntStandartVial);
            data[3] = static_cast<uint8_t>(m_config->PredSolvent);
            data[4] = static_cast<uint8_t>(m_config->PostSolvent);
        }
        data[0] = 9;
        SendFrame(6, 5, data);
        break;
    }
    case 7: {
        uint8_t data[6] = {};
        data[1] = static_cast<uint8_t>(GetInjector());
        SendFrame(7, 6, data);
        break;
    }
    case 11:
        SendUserConfig();
        break;
    case 19:
        SendMethodParams();
        break;
    default:
        SendFrame(code);
        break;
    }
    return true;
}

void CHtRun::SendUserConfig() {
    uint8_t data[4];
    WithConfig([&](const HT300UserConfig& config) {
        data[0] = static_cast<uint8_t>(config.HandWashSolvent);
        // High byte first: 1000 units, 0x03E8, go out as 03 E8.
        ht::PutHighFirst(data + 1, config.HandWashUnits());
        data[3] = static_cast<uint8_t>(config.HandWashCount);
    });
    SendFrame(11, 4, data);
}

void CHtRun::SendMethodParams() {
    uint8_t block[HT300UserConfig::kBlockSize];
    WithConfig([&](const HT300UserConfig& config) { config.GetParamBlock(block); });
    // GetParamBlock gives the low byte first, the frame wants the high one first, so each of the
    // nine 16-bit fields is turned round in place: a speed of 100 lies in the block as 64 00 and
    // goes out as 00 64. The offsets are tied to the block's layout and must change with it.
    for (const int at : {4, 6, 10, 12, 14, 16, 18, 23, 25}) std::swap(block[at], block[at + 1]);
    SendFrame(19, HT300UserConfig::kBlockSize, block);
}

// ---- Replies -----------------------------------------------------------------------------

void CHtRun::OnPowerOn() {
    std::lock_guard<std::mutex> lock(m_lock);
    // Ends a running series without a message. The next decoded reply finds state 0 in RunStep,
    // which clears the pending commands and begins the link again.
    SetRunStateLocked(0);
}

void CHtRun::OnFrame(const ht::Reply& reply) {
    m_bAwaiting = false;
    OnReply(reply);
    Refusal refusal;
    // A reply too short for its command ends here and moves nothing. A refused one goes on,
    // because it still reports the sampler's mode. DecodeReply has released the lock by now, so
    // the report and the step can take it.
    if (!DecodeReply(reply, refusal)) return;
    if (refusal.command) ReportRefusal(refusal);
    RunStep();
    AfterStep();
}

bool CHtRun::DecodeReply(const ht::Reply& reply, Refusal& refusal) {
    const int command = reply.Command();
    // The least number of data bytes: command 17 is read up to Data(8) below and so needs 9.
    if (!Carries(reply, command == 3 ? 7 : command == 17 ? 9 : 0)) return false;
    std::lock_guard<std::mutex> lock(m_lock);
    m_status.Read(reply);
    if (reply.Errors()) {
        for (const ht::ErrorFlag& flag : ht::kErrorFlags)
            if (reply.Errors() & flag.bit) LogComplaint(flag.text);
        // Must be read before the Clear below, which would make a refused command look as if it
        // had not been pending.
        const bool pending = m_pending.Has(command);
        // Flag 4 empties the whole queue, alone or with others: errors 20 (16 + 4) drop it, while
        // 16 alone keeps it for another try unless the driver clears on any complaint.
        const bool drop = m_traits.clearAllOnComplaint || (reply.Errors() & kCannotBeDone);
        if (drop) m_pending.Clear();
        if (pending) refusal = NoteRefusalLocked(command, reply.Errors(), drop);
        return true;
    }
    // An accepted command starts its count of refusals afresh, so only refusals in a row add up.
    if (command >= 1 && command < static_cast<int>(m_refusals.size())) m_refusals[static_cast<size_t>(command)] = 0;
    m_pending.Remove(command);
    if (command == 3) {
        ReadIdentification(reply, m_status.ident, m_status.identText);
    } else if (command == 17) {
        m_status.info17 = reply.Data(0);
        m_status.syringeVolume = ht::SyringeVolume(reply.Data(2));
        const int capacity = ht::TrayCapacity(reply.Data(8));
        if (capacity != m_status.capacity) {
            m_status.capacity = capacity;
            ResizeLocked(capacity);
        }
    }
    return true;
}

// ---- Refused requests ----------------------------------------------------------------------

CHtRun::Refusal CHtRun::NoteRefusalLocked(int command, int errors, bool dropped) {
    if (command < 1 || command >= static_cast<int>(m_refusals.size())) return {};
    uint8_t& count = m_refusals[static_cast<size_t>(command)];
    // A kept command stays pending and is sent again until this count reaches kMaxRefusals; a
    // limit of 3 would mean two silent retries and giving up at the third refusal. A dropped one
    // gets no retry. The empty Refusal has command 0, which OnFrame takes as nothing to report.
    const int tries = ++count;
    if (!dropped) {
        if (tries < kMaxRefusals) return {};  // it goes again
        m_pending.Remove(command);
    }
    count = 0;
    if (!m_traits.refusalIsFault) return {};
    Refusal r{command, errors, tries, dropped, false};
    // Only a command that the series itself queues stops it; a refused identification or hand wash
    // outside the step table is just reported.
    if (IsRunCommandLocked(command) && m_nRunState != 0 && m_nRunState != 1) {
        // As "Стоп": the sampler is told to stop, the vials keep their marks.
        m_pending.Add(10);
        SetRunStateLocked(1);
        r.runStopped = true;
    }
    return r;
}

bool CHtRun::IsRunCommandLocked(int command) const {
    for (const Step& s : m_steps)
        if (std::find(s.queue.begin(), s.queue.end(), command) != s.queue.end()) return true;
    return false;
}

void CHtRun::ReportRefusal(const Refusal& r) {
    std::string what;
    switch (r.command) {
        case 19: what = "параметры запуска (команда 19)"; break;
        case 7: what = "выбор испарителя (команда 7)"; break;
        case 6: what = "набор пробы (команда 6)"; break;
        default: what = "команду " + std::to_string(r.command); break;
    }
    std::string reasons;
    for (const ht::ErrorFlag& flag : ht::kErrorFlags) {
        if (!(r.errors & flag.bit)) continue;
        if (!reasons.empty()) reasons += "; ";
        reasons += flag.text;
    }
    std::string text = "не принял " + what;
    // The number of tries is named only when retrying ended the command, for example "не принял
    // набор пробы (команда 6), попыток: 3", followed by the reasons in brackets.
    if (!r.dropped) text += ", попыток: " + std::to_string(r.tries);
    text += " (" + reasons + ")";
    if (r.runStopped) text += ". Серия остановлена";
    LogComplaint(("Дозатор " + text).c_str());
    // The operator's alarm, not only the log.
    GetErrorList().Add(kFaultRefused, ". " + CADCManager::GetKindName(GetKind()) + wxString::FromUTF8(" " + text));
}

// ---- The run -----------------------------------------------------------------------------

bool CHtRun::IsIdleWithParameters(const Moment& m) const {
    // A reply already on its way at the start would otherwise count as the
    // sampler's idleness after the start, and the sample would be taken (6,
    // which may go out before 19) with the last run's volume and washes.
    return m.mode == 0 && !m_pending.Has(7) && !m_pending.Has(10) && !m_pending.Has(19);
}

// Called for each decoded reply and takes one step at most. It works on a copy of the state made
// under the lock, then lets go of it, because the instrument check and the step's own functions
// run unlocked. State 0 only begins the link and leaves the table for the next reply.
void CHtRun::RunStep() {
    Moment m;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m = {m_nRunState, m_nInjector, m_status.mode, m_nStateSince};
        if (m.state == 0) {
            StartLinkLocked();
            SetRunStateLocked(1);
            return;
        }
    }
    // The series needs its instrument: one that went is not waited for.
    if (m.state != 1) {
        if (CADCManager* manager = GetManager()) {
            const wxString gone = samplers::LinkedInstrumentGone(*manager, LinkOf(m.injector).device);
            if (!gone.empty()) {
                StopForGoneInstrument(m.state, gone);
                return;
            }
        }
    }
    const auto step = std::find_if(m_steps.begin(), m_steps.end(), [&](const Step& s) { return s.from == m.state; });
    // The state is compared again after the condition, since Start or Stop may have come in while
    // the lock was free; without this the action could run for a series already stopped.
    if (step == m_steps.end() || !step->when(m) || GetRunState() != m.state) return;
    if (step->act) step->act(m);
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_nRunState != m.state) return;  // the window thread started or stopped meanwhile
    if (step->to != kNextInjection) {
        SetRunStateLocked(step->to);
        for (const int code : step->queue) m_pending.Add(code);
        return;
    }
    // The mark goes after the first finished injection, even when repeats or the far injector are
    // still due. Those follow m_nCurrent and do not need it.
    if (m_traits.cyclic && m_nCurrent >= 0 && m_nCurrent < m_nListSize)
        m_samples[static_cast<size_t>(m_nCurrent)].inWork = false;
    SetRunStateLocked(SelectNextSampleLocked() ? 2 : 1);
}

// The injector changes fastest, then the repeat, then the vial: two injectors and two repeats give
// near, far, near, far, and only then the next marked vial. Returns false when the series is over.
bool CHtRun::SelectNextSampleLocked() {
    const int injectors = m_config->Injectors;
    if (injectors == 2 || injectors == 3) {
        if (m_nInjector == 0) {
            m_nInjector = 1;
            return true;
        }
        m_nInjector = 0;
    }
    if (++m_nInjection < RepeatCountLocked()) return true;
    m_nInjection = 0;
    // In mode 3 only the first half is searched, because the marks are kept there and the far
    // injector adds the half itself.
    const int end = injectors == 3 ? HalfLocked() : m_nListSize;
    if (!m_traits.cyclic) {
        for (int i = m_nCurrent + 1; i < end; ++i) {
            if (m_samples[static_cast<size_t>(i)].inWork) {
                m_nCurrent = i;
                return true;
            }
        }
        return false;
    }
    // Cyclically from the next vial, the current one last: vials marked
    // during the series join it.
    for (int k = 1; k <= end; ++k) {
        // With the current vial 8 and end 10 the search goes 9, 0, 1 and so on to 8. An index of
        // -1 makes it begin at 0. With end 0 the loop is not entered, so nothing is divided by
        // zero.
        const int i = ((m_nCurrent < 0 ? -1 : m_nCurrent) + k) % end;
        if (m_samples[static_cast<size_t>(i)].inWork) {
            m_nCurrent = i;
            return true;
        }
    }
    m_nCurrent = -1;
    return false;
}

// ---- The linked instrument -----------------------------------------------------------------

samplers::LinkedChannels CHtRun::LinkOf(int injector) const {
    std::lock_guard<std::mutex> lock(m_lock);
    return {m_config->DeviceIndex, m_config->StartChannelBits[injector & 1]};
}

// Without a device manager the answer is no, so a step that waits for free channels does not go
// on.
bool CHtRun::AreLinkedChannelsFree(int injector) const {
    CADCManager* manager = GetManager();
    const samplers::LinkedChannels link = LinkOf(injector);
    return manager && samplers::LinkedChannelsFree(*manager, link.device, link.mask);
}

void CHtRun::PrepareLinkedChannels(int injector) {
    CSampleInfo info;
    // Taken before the block below, because LinkOf locks m_lock itself. The sample's data are then
    // gathered under one lock, so name, place and injection number belong together, and are handed
    // over after it is released.
    const samplers::LinkedChannels link = LinkOf(injector);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const int position = SamplePositionLocked();
        info.m_nNumberInSeries = m_nInjection + 1;
        info.m_nVial = position;
        info.m_strSample = position >= 0 && position < m_nListSize ? m_samples[static_cast<size_t>(position)].name : wxString();
    }
    if (CADCManager* manager = GetManager()) samplers::HandSampleInfo(*manager, link.device, link.mask, info);
}

void CHtRun::StartLinkedChannels(int injector) {
    const samplers::LinkedChannels link = LinkOf(injector);
    if (CADCManager* manager = GetManager()) samplers::StartLinkedChannels(*manager, link.device, link.mask, this);
}

/*
 * Drives a vial sampler over a request and reply link and runs its sample table through a numbered
 * mode machine. Commands are queued in m_pending, SendNextCommand frames one of them or a status
 * poll, and an accepted reply passes through DecodeReply, CheckNoVial and Step, which moves the
 * mode on. The window thread starts and stops runs while the reader thread handles replies, so
 * samples, status, mode and parameters are shared under m_lock. Methods ending in Locked expect
 * that lock to be held, and calls to the linked instrument are made without it.
 */
#include "samplers/ht200/HT200.h"

#include <algorithm>
#include <cmath>

#include "base/Logger.h"
#include "base/Prompt.h"
#include "base/SettingsStore.h"
#include "devices/ADCChannel.h"
#include "devices/ADCManager.h"
#include "devices/AcquisitionHost.h"
#include "devices/DeviceKind.h"
#include "devices/DeviceKinds.h"
#include "devices/DeviceListChange.h"

namespace {

// The Russian literals are UTF-8 bytes; the plain wxString conversion would read them in the
// encoding of the current locale.
wxString U(const char* text) { return wxString::FromUTF8(text); }

// The codes handed to m_pending.First when the next command is chosen. They cover each code queued
// here (2, 3, 7, 8, 9, 10, 17, 19 and 21); a new command code has to be in this list too.
constexpr int kScanOrder[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                              14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25};

// The device status in which the sampler is ready for a start, and the flags of its status byte.
constexpr int kReadyStatus = 13;
// In a series the vial number of a reply is taken as the missing vial only while the device
// reports this status.
constexpr int kSeriesBusyStatus = 3;
// Ends the run in mode 8 when it is seen while Step waits for an injection.
constexpr int kFlagNotInPlace = 0x04;
constexpr int kFlagNoVial = 0x10;
// A bit of the reply's error mask, not an error number; DecodeReply drops the whole queue when it
// is set.
constexpr int kErrorCannotDo = 4;

// The data a reply must carry for its decoding.
int DataNeeded(int command) {
    // The count is one more than the highest data index read: a reply to command 1 is read up to
    // Data(26), so it needs 27 bytes, and one to command 17 up to Data(2), so 3. Reading a further
    // byte in DecodeReply means raising the count here.
    switch (command) {
    case 1:
        return 27;
    case 3:
        return 7;
    case 17:
        return 3;
    default:
        return 0;
    }
}

using ht::PutHighFirst;

}  // namespace

// ---- Parameters --------------------------------------------------------------------------

void HT200::HT200Params::GetBlock(uint8_t (&b)[kBlockSize]) const {
    // Bytes 7 to 10 are not assigned below and go out as the zeros set here.
    std::fill(std::begin(b), std::end(b), 0);
    b[0] = 9;
    b[1] = AnaHour;
    b[2] = AnaMin;
    b[3] = FurnCnTp;
    b[4] = SyriCnTp;
    b[5] = IncubTmH;
    b[6] = IncubTmM;
    b[11] = StirOnTm;
    b[12] = StirOfTm;
    // The top bit tells the sampler that the volume counts, and the lower 15 bits carry it:
    // VOLFILL2 of 100 gives 0x8064. With PREFIFLAG off the whole word is 0, whatever VOLFILL2
    // holds.
    PutHighFirst(b + 13, static_cast<uint16_t>(PREFIFLAG ? 0x8000 | (VOLFILL2 & 0x7FFF) : 0));
    PutHighFirst(b + 15, VOLSAMP);
    PutHighFirst(b + 17, VOLFILL);
    // Two counts share the byte, NumofInj in the low half and StrokNu in the high one: 1 and 4
    // give 0x41. Each has room for 0 to 15.
    b[19] = static_cast<uint8_t>((NumofInj & 15) | (StrokNu & 15) << 4);
    b[20] = 0;
    b[21] = 1;
    b[22] = PRETIME;
    b[23] = POSTIME;
    PutHighFirst(b + 24, AspSpeed);
    PutHighFirst(b + 26, ViInjSpd);
    b[28] = 0;
    b[29] = FlshTime;
}

// Turns a volume into hundredths, rounded to one decimal below 100 and to a whole number from
// there on: 1.25 becomes 13 * 10 = 130, and 250.4 becomes 25000. Negative volumes give 0, and
// those beyond the 16-bit range give 65535.
uint16_t HT200::HT200Params::VolumeUnits(double ml) {
    const double units = ml < 100 ? std::round(ml * 10) * 10 : std::round(ml) * 100;
    return static_cast<uint16_t>(std::clamp(units, 0.0, 65535.0));
}

namespace {

// The registry names of the byte fields, with their read defaults.
struct ByteField {
    // Used both as the registry value's name and as the lookup key on loading, so a renamed entry
    // no longer finds its stored value and falls back to readDefault.
    const char* name;
    uint8_t HT200::HT200Params::*field;
    uint8_t readDefault;
};
// Save and Load both walk this table, so a byte parameter added here is stored and restored
// without further code.
const ByteField kByteFields[] = {
    {"AnaHour", &HT200::HT200Params::AnaHour, 0},   {"AnaMin", &HT200::HT200Params::AnaMin, 1},
    {"FurnCnTp", &HT200::HT200Params::FurnCnTp, 0}, {"SyriCnTp", &HT200::HT200Params::SyriCnTp, 0},
    {"IncubTmH", &HT200::HT200Params::IncubTmH, 0}, {"IncubTmM", &HT200::HT200Params::IncubTmM, 0},
    {"StirOnTm", &HT200::HT200Params::StirOnTm, 0}, {"StirOfTm", &HT200::HT200Params::StirOfTm, 0},
    {"NumofInj", &HT200::HT200Params::NumofInj, 1}, {"StrokNu", &HT200::HT200Params::StrokNu, 4},
    {"PRETIME", &HT200::HT200Params::PRETIME, 0},   {"POSTIME", &HT200::HT200Params::POSTIME, 0},
    {"FlshTime", &HT200::HT200Params::FlshTime, 0},
};
struct WordField {
    const char* name;
    uint16_t HT200::HT200Params::*field;
    uint16_t readDefault;
};
// Kept apart from the byte table because a member pointer is tied to the type of its field.
const WordField kWordFields[] = {
    {"VOLFILL2", &HT200::HT200Params::VOLFILL2, 0},      {"VOLSAMP", &HT200::HT200Params::VOLSAMP, 100},
    {"VOLFILL", &HT200::HT200Params::VOLFILL, 100},      {"AspSpeed", &HT200::HT200Params::AspSpeed, 10000},
    {"ViInjSpd", &HT200::HT200Params::ViInjSpd, 10000},
};

}  // namespace

void HT200::HT200Params::Save(const CRegKey& key) const {
    for (const ByteField& f : kByteFields) RegWriteDword(key, f.name, this->*f.field);
    for (const WordField& f : kWordFields) RegWriteDword(key, f.name, this->*f.field);
    RegWriteDword(key, "PREFIFLAG", PREFIFLAG ? 1 : 0);
    RegWriteDword(key, "DeviceIndex", static_cast<uint32_t>(DeviceIndex));
    RegWriteDword(key, "StartChannelBits", StartChannelBits);
    RegWriteDword(key, "Injectors", static_cast<uint32_t>(Injectors));
    RegWriteDword(key, "Zagruzka", static_cast<uint32_t>(Zagruzka));
}

// A value absent from the registry takes its default, so a key without settings yields a complete
// parameter set. The casts keep only the low bits that fit the field.
void HT200::HT200Params::Load(const CRegKey& key) {
    for (const ByteField& f : kByteFields) this->*f.field = static_cast<uint8_t>(RegReadDword(key, f.name, f.readDefault));
    for (const WordField& f : kWordFields)
        this->*f.field = static_cast<uint16_t>(RegReadDword(key, f.name, f.readDefault));
    PREFIFLAG = RegReadDword(key, "PREFIFLAG", 0) != 0;
    DeviceIndex = static_cast<int>(RegReadDword(key, "DeviceIndex", 0));
    StartChannelBits = static_cast<uint8_t>(RegReadDword(key, "StartChannelBits", 1));
    Injectors = static_cast<int>(RegReadDword(key, "Injectors", 0));
    // 1 means a series whose vial ranges are loaded into the sampler beforehand; with another
    // value each vial is requested on its own.
    Zagruzka = static_cast<int>(RegReadDword(key, "Zagruzka", 1));
}

// ---- Construction and settings ---------------------------------------------------------

HT200::HT200() : CHtSampler(0) {
    // Both calls below expect m_lock to be held. They leave the startup commands queued and the
    // mode at 0 before there is a link.
    std::lock_guard<std::mutex> lock(m_lock);
    m_samples.resize(kSamples);
    for (int i = 0; i < kSamples; ++i) m_samples[i].index = i;
    ResetLinkStateLocked();
    RestartLocked();
}

// The reader thread runs a lambda that holds this, so the link is dropped here, while the members
// of this class still exist.
HT200::~HT200() { Disconnect(); }

void HT200::SaveSettings(const CRegKey& key) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_params.Save(key);
        for (int i = 0; i < kSamples; ++i) {
            RegWriteString(key, wxString::Format("SampleName_%d", i), m_samples[i].name);
            RegWriteDword(key, wxString::Format("SampleStatus_%d", i), static_cast<uint32_t>(m_samples[i].status));
        }
    }
    // Called after the block above has released m_lock, so the base class does its part without
    // it.
    CSerialADC::SaveSettings(key);
}

// Everything is read into locals and put in place under one lock, so the reader thread does not
// see a half-loaded table.
void HT200::LoadSettings(const CRegKey& key) {
    HT200Params params;
    params.Load(key);
    std::vector<HT200OneSample> samples(kSamples);
    for (int i = 0; i < kSamples; ++i) {
        samples[i].index = i;
        // The default names count from 1: index 0 becomes "Проба 1".
        RegReadString(samples[i].name, key, wxString::Format("SampleName_%d", i), wxString::Format(U("Проба %i"), i + 1));
        samples[i].status = static_cast<int>(RegReadDword(key, wxString::Format("SampleStatus_%d", i), 0));
        // A vial saved in mid-analysis has no run to finish it. As waiting it can be chosen again;
        // the start looks for kWaiting only and would pass it by.
        if (samples[i].status == kInAnalysis) samples[i].status = kWaiting;
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_params = params;
        m_samples = std::move(samples);
    }
    CSerialADC::LoadSettings(key);
}

void HT200::TakeDefaultLink(int device) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_params.DeviceIndex = device;
}

void HT200::OnDeviceListChanged(const CDeviceListChange& change) {
    std::lock_guard<std::mutex> lock(m_lock);
    // The link is kept as a position in the device list, which a change of that list can shift.
    samplers::FollowLinkedDevice(m_params.DeviceIndex, change, *this);
}

HT200::HT200Params HT200::GetParams() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_params;
}

// Nothing is queued here: the parameters reach the sampler with commands 7 and 19, which Start
// queues. Step reads Zagruzka and the channel bits afresh, though, so changing them affects a run
// in progress.
void HT200::SetParams(const HT200Params& params) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_params = params;
}

// ---- The sample table --------------------------------------------------------------------

int HT200::GetSampleCount() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<int>(m_samples.size());
}

int HT200::GetSampleStatus(int index) const {
    std::lock_guard<std::mutex> lock(m_lock);
    // An index outside the table reads as an unused sample, so callers need no range check of
    // their own.
    return index >= 0 && index < static_cast<int>(m_samples.size()) ? m_samples[index].status : kUnused;
}

void HT200::SetSampleStatus(int index, int status) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (index >= 0 && index < static_cast<int>(m_samples.size())) m_samples[index].status = status;
}

wxString HT200::StatusText(int status) {
    // The status value is the index into this array, so a new status needs its text at the same
    // position and the bound of 5 raised.
    static const char* const texts[] = {"-", "Ожидание", "Анализ", "Завершён", "Нет виалы"};
    return U(status >= 0 && status < 5 ? texts[status] : "???");
}

wxString HT200::GetSampleStatusText(int index) const { return StatusText(GetSampleStatus(index)); }

// Vials are numbered in groups of four, group first and then the place in it, both from 0: index 6
// gives "12" and index 13 gives "31".
wxString HT200::VialCodeText(int index) { return wxString::Format("%d%d", index / 4, index % 4); }

wxString HT200::GetSampleName(int index) const {
    std::lock_guard<std::mutex> lock(m_lock);
    return index >= 0 && index < static_cast<int>(m_samples.size()) ? m_samples[index].name : wxString();
}

void HT200::SetSampleName(int index, const wxString& name) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (index >= 0 && index < static_cast<int>(m_samples.size())) m_samples[index].name = name;
}

void HT200::ToggleSample(int index) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Any status but unused turns into unused, so a finished vial takes two toggles to wait again.
    if (index >= 0 && index < static_cast<int>(m_samples.size()))
        m_samples[index].status = m_samples[index].status == kUnused ? kWaiting : kUnused;
}

HT200::Status HT200::GetStatus() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_status;
}

int HT200::GetMode() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nMode;
}

wxString HT200::GetModeName(int mode) {
    // Indexed by m_nMode, the number that Start and Step set. Modes 2 to 6 belong to a run in
    // progress; 7 and 8 are runs ended by a vial error.
    static const char* const names[] = {"Инициализация",
                                        "Ожидание",
                                        "Запись данных в дозатор",
                                        "Запуск",
                                        "Ожидание завершения работы дозатора",
                                        "Ожидание готовности хроматографа",
                                        "Ожидание дозирования",
                                        "Ошибка - Нет виалы",
                                        "Ошибка - Виалы или испарителя нет на месте"};
    return U(mode >= 0 && mode < 9 ? names[mode] : "Неизвестный режим");
}

int HT200::GetCurrentSample() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nCurrent;
}

std::vector<HT200::HT200OneStep> HT200::GetSteps() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_sequence.steps;
}

double HT200::GetMaxDoseVolume() const {
    std::lock_guard<std::mutex> lock(m_lock);
    // The exact comparison holds because DecodeReply stores the literal 5.0 or 2.5. Any volume
    // other than 5.0 gives the lower limit.
    return m_status.syringeVolume == 5.0 ? 4.5 : 2.2;
}

// ---- Start and stop ----------------------------------------------------------------------

bool HT200::BuildSequenceLocked(HT200Sequence& sequence) const {
    // Gathers waiting vials into ranges of neighbours, each marked unsent: waiting vials 0, 1, 2
    // and 5 give {0, 2} and {5, 5}. No waiting vial gives true with an empty list, which is why
    // Start tests for that separately.
    sequence.steps.clear();
    for (int i = 0; i < static_cast<int>(m_samples.size()); ++i) {
        if (m_samples[i].status != kWaiting) continue;
        if (!sequence.steps.empty() && sequence.steps.back().last == i - 1) {
            sequence.steps.back().last = i;
            continue;
        }
        // Checked only when a new range is needed, so the last permitted range can still grow. On
        // overflow the list is emptied rather than left cut short.
        if (static_cast<int>(sequence.steps.size()) == kMaxSteps) {
            sequence.steps.clear();
            return false;
        }
        sequence.steps.push_back({i, i, 1});
    }
    return true;
}

bool HT200::SelectFirstSampleLocked() {
    // Takes the lowest waiting index. When there is none it returns false and leaves m_nCurrent as
    // it was.
    for (int i = 0; i < static_cast<int>(m_samples.size()); ++i) {
        if (m_samples[i].status == kWaiting) {
            m_nCurrent = i;
            m_nInjection = 0;
            m_nInjector = m_params.Injectors == 1 ? 1 : 0;
            return true;
        }
    }
    return false;
}

// Works in three stages: the table is checked under the lock, the instrument is checked and a
// refusal shown without it, and then the lock is taken again to queue the commands and set the
// mode. Holding the lock through the message box would stall the reader thread until the user
// closed it.
bool HT200::Start() {
    wxString refusal;
    int device = -1, mask = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The step list is built for good only as the run starts: the reader
        // sends what it finds unsent there.
        HT200Sequence steps;
        const bool series = m_params.Zagruzka == 1;
        if (series && !BuildSequenceLocked(steps)) {
            m_sequence.steps.clear();
            refusal = U("Количество рабочих виал слишком велико.\nУменьшите количество виал или расставьте их по "
                        "порядку без промежутков.");
        } else if (std::none_of(m_samples.begin(), m_samples.end(),
                              [](const HT200OneSample& s) { return s.status == kWaiting; }))
            refusal = U("Ни одна из проб не помечена как рабочая.");
        device = m_params.DeviceIndex;
        mask = m_params.StartChannelBits;
    }
    // The instrument is looked at outside the driver's lock.
    if (refusal.empty()) {
        CADCManager* manager = GetManager();
        const wxString missing = manager ? samplers::LinkedInstrumentRefusal(*manager, device, mask, true)
                                         : U("Не выбран прибор, в который дозатор вводит пробы.");
        if (!missing.empty()) refusal = U("Серия не запущена.\n") + missing;
    }
    if (!refusal.empty()) {
        TalveroMessageBox(refusal, MB_OK | MB_ICONWARNING);
        return false;
    }
    // The faults of the last series have been seen.
    GetErrorList().Clear();
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_params.Zagruzka == 1) BuildSequenceLocked(m_sequence);
    SelectFirstSampleLocked();
    // Step stays in mode 3 until each of these three commands has been answered, so that the
    // parameters are in the sampler before it is told to inject.
    m_pending.Add(10);
    m_pending.Add(7);
    m_pending.Add(19);
    // A series first waits in mode 2 for its vial ranges to be sent; single vials have none and go
    // straight to mode 3.
    m_nMode = m_params.Zagruzka == 1 ? 2 : 3;
    m_samples[m_nCurrent].status = kInAnalysis;
    m_nNoVial = -1;
    // An injection seen before the start belongs to no sample of this run.
    m_bInjectionSeen = false;
    return true;
}

void HT200::BackToWaitingLocked() {
    for (HT200OneSample& s : m_samples)
        if (s.status == kInAnalysis) s.status = kWaiting;
}

// Works from any mode, so it also clears the error modes 7 and 8. The interrupted vial goes back
// to waiting and the next start takes it again.
void HT200::Stop() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_nCurrent = -1;
    m_pending.Add(10);
    m_nMode = 1;
    BackToWaitingLocked();
}

// Returns an empty text when no run was in progress. It does not queue the stop command: Step adds
// it when the instrument has gone, while OnLinkLost has no link to send it over.
wxString HT200::StopSeriesLocked() {
    if (m_nMode < 2 || m_nMode > 6) return wxString();
    m_nCurrent = -1;
    m_nMode = 1;
    // Done before counting so that the interrupted vial counts as waiting: 3 done, 1 in analysis
    // and 4 waiting are reported as 3 and 5.
    BackToWaitingLocked();
    const auto count = [&](int status) {
        return static_cast<int>(std::count_if(m_samples.begin(), m_samples.end(),
                                              [status](const HT200OneSample& s) { return s.status == status; }));
    };
    return wxString::Format(U("Серия остановлена: завершено виал: %d, ожидают анализа: %d"), count(kDone),
                            count(kWaiting));
}

wxString HT200::OnLinkLost() {
    std::lock_guard<std::mutex> lock(m_lock);
    return StopSeriesLocked();
}

// ---- The link ----------------------------------------------------------------------------

void HT200::ResetLinkStateLocked() {
    // Zero lets the next status poll go out without waiting for the poll interval.
    m_nLastPoll = 0;
    m_status = Status();
    m_status.version = U("Неизвестно");
    m_bInjectionSeen = false;
    m_nNoVial = -1;
    // In mode 0 the next Step queues the startup commands again and moves to mode 1.
    m_nMode = 0;
}

void HT200::RestartLocked() {
    // Commands left from an earlier session or run are dropped, so that only the startup set is
    // sent.
    m_pending.Clear();
    m_nCurrent = -1;
    m_pending.Add(3);
    m_pending.Add(17);
    m_pending.Add(2);
    m_pending.Add(10);
}

// The state and the queue are prepared before the thread starts, so its first pass already finds
// the startup commands.
bool HT200::StartReader() {
    ResetLine();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ResetLinkStateLocked();
        RestartLocked();
    }
    if (StartDeviceThread([this] { ReaderThread(); })) return true;
    Disconnect();
    return false;
}

void HT200::OnNoReply() {
    Log().Printf("! HT200H - Нет ответа от дозатора за %d мсек\n", static_cast<int>(m_times.replyMs));
}

// Returns false when there is nothing to send yet. The chosen code stays in the queue until
// DecodeReply sees its reply without errors, so sending a command does not count as having carried
// it out.
bool HT200::SendNextCommand() {
    const int code = m_pending.First(kScanOrder);
    std::vector<uint8_t> data;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        switch (code) {
        case 0: {
            const uint64_t now = GetAcquisitionHost().MonotonicMs();
            // Polls are spaced by pollMs, except in mode 6, where an injection has to be noticed
            // quickly for the linked channels to start in time.
            if (m_nMode != 6 && m_nLastPoll != 0 && now - m_nLastPoll <= m_times.pollMs) return false;
            m_nLastPoll = now;
            break;
        }
        case 2:
            data = {1};
            break;
        case 7:
            data = {0, static_cast<uint8_t>(m_nInjector), 0, 0, 0, 0, m_params.FurnCnTp, m_params.SyriCnTp, 0, 0, 0};
            break;
        case 8:
            // The index of the last range, counted from 0: three ranges send 2.
            data = {0, static_cast<uint8_t>(m_sequence.steps.size() - 1)};
            break;
        case 9:
            data = {9, static_cast<uint8_t>(m_nCurrent >= 0 ? VialCode(m_nCurrent) : 0), 0, 0, 0};
            break;
        case 10:
            data = {0};
            break;
        case 19: {
            uint8_t block[kBlockSize];
            m_params.GetBlock(block);
            data.assign(block, block + kBlockSize);
            break;
        }
        case 21:
            // The range comes from the three m_step fields that Step filled when it queued the
            // command, so they must not change while 21 is pending.
            data = {static_cast<uint8_t>(m_stepIndex), static_cast<uint8_t>(VialCode(m_stepFirst)),
                    static_cast<uint8_t>(VialCode(m_stepLast)), 0x90};
            break;
        default:
            break;
        }
    }
    // Code 0 stands for an empty queue and goes out as the status poll, command 1. The data was
    // copied under the lock, which is no longer held while sending.
    SendFrame(code == 0 ? 1 : code, static_cast<int>(data.size()), data.data());
    return true;
}

void HT200::OnPowerOn() {
    Log().Printf("! HT200H - Неожиданное сообщение от дозатора, о том, что он только что включен.");
    std::lock_guard<std::mutex> lock(m_lock);
    // A sampler that has just been switched on needs its startup commands again; mode 0 makes the
    // next Step queue them.
    m_nMode = 0;
}

void HT200::OnFrame(const ht::Reply& reply) {
    m_bAwaiting = false;
    // The order matters: CheckNoVial judges the flags just decoded, and Step acts on the missing
    // vial it finds. A reply that is too short stops here and cannot move the mode.
    if (!DecodeReply(reply)) return;
    CheckNoVial();
    Step();
}

bool HT200::DecodeReply(const ht::Reply& reply) {
    const int command = reply.Command();
    if (!Carries(reply, DataNeeded(command))) return false;
    std::lock_guard<std::mutex> lock(m_lock);
    m_status.command = reply.header[0];
    m_status.errors1 = reply.header[1];
    m_status.errors2 = reply.header[2];
    m_status.deviceStatus = reply.header[3];
    m_status.flags = reply.header[4];
    // A reply with errors still returns true, so Step runs on its status and flags. Its command
    // stays queued, except after kErrorCannotDo, where the queue is emptied so that the refused
    // command is not repeated.
    if (reply.Errors()) {
        for (const ht::ErrorFlag& flag : ht::kErrorFlags)
            if (reply.Errors() & flag.bit) Log().Printf("! HT200H - %s", flag.text);
        if (reply.Errors() & kErrorCannotDo) m_pending.Clear();
        return true;
    }
    m_pending.Remove(command);
    if (command == 1) {
        const int counter = reply.Data(0) << 8 | reply.Data(1);
        // An injection shows as a rise of the sampler's counter: 7 then 8 sets the flag, 8 then 0
        // does not. While the stored counter is negative there is nothing to compare with, and the
        // value only becomes the baseline.
        if (m_status.counter >= 0 && m_status.counter < counter) m_bInjectionSeen = true;
        m_status.counter = counter;
        m_status.vialIndex = VialIndex(reply.Data(12));
        m_status.ovenTemp = reply.Data(14);
        m_status.syringeTemp = reply.Data(15);
        m_status.hoursLeft = reply.Data(24);
        m_status.minutesLeft = reply.Data(25);
        m_status.secondsLeft = reply.Data(26);
        m_status.kept[0] = reply.Data(2);
        m_status.kept[1] = reply.Data(3);
        m_status.kept[2] = reply.Data(16);
    } else if (command == 3) {
        ReadIdentification(reply, m_status.ident, m_status.version);
    } else if (command == 17) {
        m_status.syringeByte = reply.Data(0);
        m_status.syringeVolume = reply.Data(2) == 1 ? 5.0 : 2.5;
        m_status.vials = kSamples;
    }
    return true;
}

void HT200::CheckNoVial() {
    int index = -1;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!(m_status.flags & kFlagNoVial)) return;
        // In a series the sampler works through the vials itself, so the missing one is taken from
        // its reply; otherwise it is the vial last asked for.
        if (m_params.Zagruzka == 1) {
            if (m_status.deviceStatus == kSeriesBusyStatus) index = m_status.vialIndex;
        } else {
            index = m_nCurrent;
        }
        // Step uses m_nNoVial as an index into the table, so -1 and anything beyond the last vial
        // must stop here.
        if (index < 0 || index >= kSamples) return;
        m_nNoVial = index;
    }
    Log().Printf("! HT200H - Нет Виалы %d", index);
}

// Closes the vial in analysis and moves to the next waiting one. The search starts from the top of
// the table, so a vial marked as waiting above the current one during the run is taken as well.
bool HT200::AdvanceSampleLocked() {
    for (HT200OneSample& s : m_samples)
        if (s.status == kInAnalysis) s.status = m_status.flags & kFlagNoVial ? kNoVial : kDone;
    for (int i = 0; i < static_cast<int>(m_samples.size()); ++i) {
        if (m_samples[i].status == kWaiting) {
            m_samples[i].status = kInAnalysis;
            m_nCurrent = i;
            return true;
        }
    }
    m_nCurrent = -1;
    return false;
}

bool HT200::IsLinkedDeviceReady() {
    CADCManager* manager = GetManager();
    // GetParams takes m_lock, which is not recursive, so this method must be called without it.
    const HT200Params p = GetParams();
    return manager && samplers::LinkedChannelsFree(*manager, p.DeviceIndex, p.StartChannelBits);
}

void HT200::StartLinkedChannels() {
    CADCManager* manager = GetManager();
    if (!manager) return;
    CSampleInfo info;
    int device, mask;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        info.m_nNumberInSeries = 1;
        info.m_nVial = m_nCurrent >= 0 ? VialCode(m_nCurrent) : 0;
        // A stop from the window thread can clear m_nCurrent just before this; the placeholder
        // name and vial 0 are used then.
        info.m_strSample = m_nCurrent >= 0 ? m_samples[m_nCurrent].name : wxString("??");
        device = m_params.DeviceIndex;
        mask = m_params.StartChannelBits;
    }
    // The sample's name and vial are handed over before the start, so that they are in place when
    // the channels begin.
    samplers::HandSampleInfo(*manager, device, mask, info);
    samplers::StartLinkedChannels(*manager, device, mask, this);
}

// Runs once after each accepted reply. A series goes through modes 2, 3, 4 and 5 and then stays in
// 6 for its injections; single vials go from 3 to 6 for each vial. Both end in mode 1, or in 7 or
// 8 on a vial error. At the end it queues the next unsent range.
void HT200::Step() {
    int mode, device;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        mode = m_nMode;
        device = m_params.DeviceIndex;
    }
    // The series needs its instrument: one that went is not waited for.
    if (CADCManager* manager = GetManager(); manager && mode >= 2 && mode <= 6) {
        const wxString gone = samplers::LinkedInstrumentGone(*manager, device);
        if (!gone.empty()) {
            wxString stopped;
            {
                std::lock_guard<std::mutex> lock(m_lock);
                if (m_nMode != mode) return;  // the window thread started or stopped meanwhile
                stopped = StopSeriesLocked();
                m_pending.Add(10);  // as "Стоп": the sampler is told to stop
            }
            // Raised after the lock is released, with the finished and waiting counts taken when
            // the series was stopped.
            GetErrorList().Raise(kFaultLink, samplers::InstrumentGoneText(gone, stopped));
            return;
        }
    }
    // The checks that look at the linked device run outside the driver's lock.
    bool linkedReady = mode == 5 && IsLinkedDeviceReady();
    bool injected = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_nMode != mode) return;  // the window thread started or stopped meanwhile
        const bool series = m_params.Zagruzka == 1;
        switch (mode) {
        case 0:
            RestartLocked();
            m_nMode = 1;
            break;
        case 2:
            // Both tests are needed: a range stops being unsent as soon as 21 is queued, before
            // its reply has come.
            if (!m_pending.Has(21) &&
                std::none_of(m_sequence.steps.begin(), m_sequence.steps.end(), [](const HT200OneStep& s) { return s.unsent; }))
                m_nMode = 3;
            break;
        case 3:
            // Not before the start's commands have their replies: a reply
            // already on its way at the start would otherwise count as this
            // step, and the sampler could get its 9 before the parameters.
            if (!m_pending.Has(7) && !m_pending.Has(10) && !m_pending.Has(19)) m_nMode = 4;
            break;
        case 4:
            if (m_status.deviceStatus == kReadyStatus) m_nMode = 5;
            break;
        case 5:
            if (linkedReady) {
                // Command 8 starts the whole loaded series, 9 a single vial.
                m_pending.Add(series ? 8 : 9);
                m_nMode = 6;
            }
            break;
        case 6:
            if (m_nNoVial >= 0) {
                // In a series the missing vial need not be the one in analysis; that one returns
                // to waiting, and only the missing one is marked.
                BackToWaitingLocked();
                m_samples[m_nNoVial].status = kNoVial;
                m_nNoVial = -1;
                m_nMode = 7;
                m_nCurrent = -1;
                m_pending.Add(10);
            } else if (m_status.flags & kFlagNotInPlace) {
                m_nNoVial = -1;
                m_nMode = 8;
                m_nCurrent = -1;
                m_pending.Add(10);
            } else if (m_bInjectionSeen) {
                m_bInjectionSeen = false;
                // Only noted here, because StartLinkedChannels takes m_lock itself.
                injected = true;
            }
            break;
        default:
            break;
        }
    }
    if (injected) {
        StartLinkedChannels();
        std::lock_guard<std::mutex> lock(m_lock);
        // Tested again because the lock was free while the channels were started, and a stop in
        // that time must not be overwritten.
        if (m_nMode == 6) {
            if (!AdvanceSampleLocked())
                m_nMode = 1;
            else
                m_nMode = m_params.Zagruzka == 1 ? 6 : 3;
        }
    }
    std::lock_guard<std::mutex> lock(m_lock);
    // The m_step fields hold one range at a time, so the next is queued only after the previous 21
    // has been answered.
    if (m_pending.Has(21)) return;
    for (size_t i = 0; i < m_sequence.steps.size(); ++i) {
        HT200OneStep& s = m_sequence.steps[i];
        if (!s.unsent) continue;
        m_stepFirst = s.first;
        m_stepLast = s.last;
        m_stepIndex = static_cast<int>(i);
        s.unsent = 0;
        m_pending.Add(21);
        break;
    }
}

void RegisterHT200(CDeviceKinds& kinds) {
    // The factory makes a new driver object at each call.
    kinds.Register({DeviceHT200, GetDeviceKindName(DeviceHT200), false, [] { return std::make_unique<HT200>(); }});
}

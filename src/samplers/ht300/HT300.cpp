#include "samplers/ht300/HT300.h"

#include <algorithm>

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

wxString U(const char* text) { return wxString::FromUTF8(text); }

// The order in which pending commands go out.
constexpr int kScanOrder[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};

using ht::PutHighFirst;
using ht::SyringeVolume;
using ht::TrayCapacity;

}  // namespace

// ---- Construction and settings ---------------------------------------------------------

HT300::HT300() : HT300(nullptr) {}

HT300::HT300(std::unique_ptr<HT300UserConfig> config)
    : CHtSerialSampler(0), m_config(config ? std::move(config) : std::make_unique<HT300UserConfig>()) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_samples.resize(10);
    ResizeLocked(10);
}

HT300::~HT300() { Disconnect(); }

void HT300::SaveSettings(const CRegKey& key) {
    m_config->Save(key);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (size_t i = 0; i < m_samples.size(); ++i) {
            RegWriteString(key, wxString::Format("SampleName_%d", static_cast<int>(i)), m_samples[i].name);
            RegWriteDword(key, wxString::Format("SampleUse_%d", static_cast<int>(i)), m_samples[i].inWork ? 1 : 0);
        }
    }
    CSerialADC::SaveSettings(key);
}

void HT300::LoadSettings(const CRegKey& key) {
    WithConfig([&](HT300UserConfig& config) { config.Load(key); });
    std::vector<HT300OneSample> loaded;
    for (int i = 0; i < kMaxSamples; ++i) {
        const wxString name = wxString::Format("SampleName_%d", i);
        RegValue value;
        if (!key.GetStore() || !key.GetStore()->QueryValue(key.GetPath(), name, value)) break;
        HT300OneSample s;
        RegReadString(s.name, key, name, wxString::Format(U("Проба %i"), i + 1));
        s.inWork = RegReadDword(key, wxString::Format("SampleUse_%d", i), 0) != 0;
        loaded.push_back(s);
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (int i = static_cast<int>(loaded.size()); i < m_status.capacity; ++i)
            loaded.push_back({false, wxString::Format(U("Проба %i"), i + 1)});
        m_samples = std::move(loaded);
    }
    CSerialADC::LoadSettings(key);
}

void HT300::OnDeviceListChanged(const CDeviceListChange& change) {
    std::lock_guard<std::mutex> lock(m_lock);
    samplers::FollowLinkedDevice(m_config->DeviceIndex, change, *this);
}

// ---- The sample list ---------------------------------------------------------------------

void HT300::ResizeLocked(int capacity) {
    m_status.capacity = capacity;
    if (static_cast<int>(m_samples.size()) < capacity) m_samples.resize(capacity);
}

int HT300::HalfLocked() const { return m_status.capacity / 2; }

int HT300::GetSampleCount() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_status.capacity;
}

wxString HT300::GetSampleName(int index) const {
    std::lock_guard<std::mutex> lock(m_lock);
    return index >= 0 && index < m_status.capacity ? m_samples[index].name : wxString();
}

void HT300::SetSampleName(int index, const wxString& name) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (index >= 0 && index < m_status.capacity) m_samples[index].name = name;
}

bool HT300::IsSampleInWork(int index) const {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_config->Injectors == 3 && index >= HalfLocked()) index -= HalfLocked();
    return index >= 0 && index < m_status.capacity && m_samples[index].inWork;
}

void HT300::ToggleSampleInWork(int index) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_config->Injectors == 3 && index >= HalfLocked()) index -= HalfLocked();
    if (index >= 0 && index < m_status.capacity) m_samples[index].inWork = !m_samples[index].inWork;
}

void HT300::SetSampleInWork(int index, bool inWork) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_config->Injectors == 3 && index >= HalfLocked()) index -= HalfLocked();
    if (index >= 0 && index < m_status.capacity) m_samples[index].inWork = inWork;
}

HT300::Status HT300::GetStatus() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_status;
}

int HT300::GetRunState() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nRunState;
}

wxString HT300::GetRunStateName() const {
    static const char* const names[] = {"Инициализация",
                                        "Ожидание",
                                        "Запуск",
                                        "Ожидание завершения работы дозатора",
                                        "Ожидание готовности хроматографа",
                                        "Ожидание набора пробы",
                                        "Ожидание готовности хроматографа 2",
                                        "Ожидание дозирования"};
    const int state = GetRunState();
    return U(state >= 0 && state < 8 ? names[state] : "Неизвестный режим");
}

wxString HT300::GetModeName() const {
    static const char* const names[] = {"Ожидание",
                                        "Работа",
                                        "Ожидание готовности хроматографа",
                                        "Проверка",
                                        "Переключение",
                                        "Подготовка к вводу в ближний испаритель",
                                        "Подготовка к вводу в дальний испаритель",
                                        "Промывка",
                                        "Поиск неисправности",
                                        "Останов",
                                        "Ручная установка параметров",
                                        "Поиск опоры",
                                        "Предварительная промывка",
                                        "Промывка пробой",
                                        "Устранение пузырьков",
                                        "Готов для ввода",
                                        "Дозирование в ближний испаритель",
                                        "Дозирование в дальний испаритель",
                                        "Дозирование произведено",
                                        "Промывка после дозирования"};
    const int mode = Mode();
    return U(mode < 20 ? names[mode] : "Неизвестный режим");
}

int HT300::GetInjector() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nInjector;
}

int HT300::SamplePositionLocked() const {
    return m_nCurrent + (m_config->Injectors == 3 && m_nInjector == 1 ? HalfLocked() : 0);
}

int HT300::GetSamplePosition() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return SamplePositionLocked();
}

int HT300::GetInjectionNumber() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nInjection + 1;
}

int HT300::GetCurrentIndex() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nCurrent;
}

wxString HT300::GetCurrentSampleName() const {
    std::lock_guard<std::mutex> lock(m_lock);
    const int position = SamplePositionLocked();
    return position >= 0 && position < m_status.capacity ? m_samples[position].name : wxString();
}

uint8_t HT300::Mode() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_status.mode;
}

// ---- Start and stop ----------------------------------------------------------------------

void HT300::Start() {
    if (m_config->Repeat <= 0)
        TalveroMessageBox(U("Количество дозирований одной пробы должно быть больше нуля."), MB_OK | MB_ICONWARNING);
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (int i = 0; i < m_status.capacity && !found; ++i) {
            if (m_samples[i].inWork) {
                m_nCurrent = i;
                found = true;
            }
        }
        if (found) {
            m_nInjection = 0;
            m_nInjector = m_config->Injectors == 1 ? 1 : 0;
            m_pending.Add(10);
            m_nRunState = 2;
        }
    }
    if (!found) TalveroMessageBox(U("Ни одна из проб не помечена как рабочая."), MB_OK);
}

void HT300::Stop() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_pending.Add(10);
    m_nRunState = 1;
}

// ---- The link ----------------------------------------------------------------------------

bool HT300::StartReader() {
    ResetLink();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        StartLinkLocked();
    }
    if (StartDeviceThread([this] { ReaderThread(); })) return true;
    Disconnect();
    return false;
}

void HT300::StopDeviceThreads() {
    // The base has cancelled the port's waits and writes; the stop goes out
    // on its own, then the reader is woken again.
    std::lock_guard<std::mutex> lock(m_writeLock);
    GetPort().ResetCancel();
    const uint8_t stop = 0;
    const std::string request = ht::BuildRequest(2, 1, &stop, true);
    Write(request.data(), static_cast<int>(request.size()));
    GetPort().Cancel();
}

void HT300::ResetLink() {
    m_assembler.Reset();
    m_bAwaiting = false;
    std::lock_guard<std::mutex> lock(m_lock);
    m_nLastPoll = 0;
    m_status = Status();
    m_status.identText = U("Неизвестно");
    ResizeLocked(10);
    m_nRunState = 0;
}

void HT300::StartLinkLocked() {
    m_pending.Clear();
    m_nCurrent = 0;
    m_nInjection = 0;
    m_nInjector = 0;
    m_pending.Add(3);
    m_pending.Add(17);
    m_pending.Add(2);
}

bool HT300::SendNextCommand() {
    const int code = m_pending.First(kScanOrder);
    switch (code) {
    case 0: {
        const uint64_t now = GetAcquisitionHost().MonotonicMs();
        bool poll;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            poll = m_nRunState == 7 || now - m_nLastPoll > m_times.pollMs || m_nLastPoll == 0;
            if (poll && m_nRunState != 7) m_nLastPoll = now;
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

void HT300::OnReceive(const uint8_t* data, int count) {
    ht::Reply reply;
    for (int i = 0; i < count; ++i) {
        switch (m_assembler.Feed(data[i], reply)) {
        case ht::LineAssembler::Event::PowerOn: {
            std::lock_guard<std::mutex> lock(m_lock);
            m_nRunState = 0;
            break;
        }
        case ht::LineAssembler::Event::Frame:
            OnFrame(reply);
            break;
        case ht::LineAssembler::Event::BadFrame:
            m_bAwaiting = false;
            break;
        case ht::LineAssembler::Event::None:
            break;
        }
    }
}

void HT300::OnFrame(const ht::Reply& reply) {
    m_bAwaiting = false;
    if (!DecodeReply(reply)) return;
    RunStep();
}

bool HT300::DecodeReply(const ht::Reply& reply) {
    const int command = reply.Command();
    const int needs = reply.Errors() ? 0 : command == 3 ? 7 : command == 17 ? 9 : 0;
    if (reply.DataCount() < needs) return false;
    std::lock_guard<std::mutex> lock(m_lock);
    m_status.command = reply.header[0];
    m_status.errors1 = reply.header[1];
    m_status.errors2 = reply.header[2];
    m_status.mode = reply.header[3];
    m_status.status2 = reply.header[4];
    if (reply.Errors()) {
        const std::string kind = CADCManager::GetKindName(GetKind()).utf8_string();
        for (const ht::ErrorFlag& flag : ht::kErrorFlags)
            if (reply.Errors() & flag.bit) Log().Printf("! Прибор %s %s", kind.c_str(), flag.text);
        m_pending.Clear();
        return true;
    }
    m_pending.Remove(command);
    if (command == 3) {
        m_status.ident[0] = reply.Data(0);
        m_status.ident[1] = reply.Data(1);
        char text[5];
        for (int k = 0; k < 5; ++k) text[k] = static_cast<char>(reply.Data(2 + k));
        m_status.identText = wxString(text, wxConvISO8859_1, 5);
    } else if (command == 17) {
        m_status.info17 = reply.Data(0);
        m_status.syringeVolume = SyringeVolume(reply.Data(2));
        const int capacity = TrayCapacity(reply.Data(8));
        if (capacity != m_status.capacity) ResizeLocked(capacity);
    }
    return true;
}

bool HT300::Advance(int from, int to) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_nRunState != from) return false;
    m_nRunState = to;
    return true;
}

samplers::LinkedChannels HT300::LinkOf(int injector) const {
    std::lock_guard<std::mutex> lock(m_lock);
    return {m_config->DeviceIndex, m_config->StartChannelBits[injector & 1]};
}

void HT300::RunStep() {
    int state, injector, mode;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        state = m_nRunState;
        injector = m_nInjector;
        mode = m_status.mode;
    }
    const samplers::LinkedChannels link = LinkOf(injector);
    CADCManager* manager = GetManager();
    switch (state) {
    case 0: {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_nRunState == 0) {
            StartLinkLocked();
            m_nRunState = 1;
        }
        break;
    }
    case 2:
        if (Advance(2, 3)) {
            m_pending.Add(7);
            m_pending.Add(19);
        }
        break;
    case 3:
        // Not before the run's selection, stop and parameters have their
        // replies: a reply already on its way at the start would otherwise
        // count as this step, and the sample would be taken (6, which goes
        // out before 19) with the last run's volume and washes.
        if (mode == 0 && !m_pending.Has(7) && !m_pending.Has(10) && !m_pending.Has(19)) Advance(3, 4);
        break;
    case 4:
        if (manager && samplers::LinkedChannelsFree(*manager, link.device, link.mask) && Advance(4, 5))
            m_pending.Add(6);
        break;
    case 5:
        if (IsReadyForInjection()) {
            PrepareLinkedChannels(injector);
            Advance(5, 6);
        }
        break;
    case 6:
        if (manager && samplers::LinkedChannelsFree(*manager, link.device, link.mask) && Advance(6, 7))
            m_pending.Add(4);
        break;
    case 7:
        if (IsInjectionDone() && GetRunState() == 7) {
            StartLinkedChannels(injector);
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_nRunState == 7) m_nRunState = SelectNextSampleLocked() ? 2 : 1;
        }
        break;
    default:
        break;
    }
}

bool HT300::SelectNextSampleLocked() {
    const int injectors = m_config->Injectors;
    if (injectors == 2 || injectors == 3) {
        if (m_nInjector == 0) {
            m_nInjector = 1;
            return true;
        }
        m_nInjector = 0;
    }
    if (++m_nInjection < m_config->Repeat) return true;
    m_nInjection = 0;
    const int end = injectors == 3 ? HalfLocked() : m_status.capacity;
    for (int i = m_nCurrent + 1; i < end; ++i) {
        if (m_samples[i].inWork) {
            m_nCurrent = i;
            return true;
        }
    }
    return false;
}

bool HT300::IsReadyForInjection() const { return Mode() == 15; }

bool HT300::IsInjectionDone() { return Mode() == 18; }

void HT300::PrepareLinkedChannels(int injector) {
    CSampleInfo info;
    const samplers::LinkedChannels link = LinkOf(injector);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const int position = SamplePositionLocked();
        info.m_nNumberInSeries = m_nInjection + 1;
        info.m_nVial = position;
        info.m_strSample = position >= 0 && position < m_status.capacity ? m_samples[position].name : wxString();
    }
    if (CADCManager* manager = GetManager())
        samplers::HandSampleInfo(*manager, link.device, link.mask, info);
}

void HT300::StartLinkedChannels(int injector) {
    const samplers::LinkedChannels link = LinkOf(injector);
    if (CADCManager* manager = GetManager()) samplers::StartLinkedChannels(*manager, link.device, link.mask, this);
}

void HT300::SendUserConfig() {
    uint8_t data[4];
    WithConfig([&](const HT300UserConfig& config) {
        data[0] = static_cast<uint8_t>(config.HandWashSolvent);
        PutHighFirst(data + 1, config.HandWashUnits());
        data[3] = static_cast<uint8_t>(config.HandWashCount);
    });
    SendFrame(11, 4, data);
}

void HT300::SendMethodParams() {
    uint8_t block[HT300UserConfig::kBlockSize];
    WithConfig([&](const HT300UserConfig& config) { config.GetParamBlock(block); });
    for (const int at : {4, 6, 10, 12, 14, 16, 18, 23, 25}) std::swap(block[at], block[at + 1]);
    SendFrame(19, HT300UserConfig::kBlockSize, block);
}

void HT300::PollStatus() { SendFrame(5); }

// ---- HT310L ------------------------------------------------------------------------------

HT310L::HT310L() : HT300(std::make_unique<HT310LUserConfig>()) {}

HT310L::~HT310L() { Disconnect(); }

wxString HT310L::GetModeName() const {
    static const char* const names[] = {"Ожидание",
                                        "Работа",
                                        "Ожидание готовности хроматографа",
                                        "Проверка",
                                        nullptr,
                                        "Подготовка к вводу в испаритель",
                                        nullptr,
                                        "Промывка",
                                        "Поиск неисправности",
                                        "Ожидание ___",
                                        "Останов",
                                        "Ручная установка параметров",
                                        "Поиск опоры"};
    const int mode = Mode();
    return U(mode < 13 && names[mode] ? names[mode] : "Неизвестный режим");
}

std::vector<uint8_t> HT310LMethodParams(const HT300UserConfig& c, double syringeVolume) {
    std::vector<uint8_t> d(29, 0);
    const auto syringe = static_cast<uint16_t>(c.ToDeviceUnits(syringeVolume) & 0xFFFF);
    const int pre = c.CLNCOUNT & 15, post = c.CLNCOUNT >> 4;
    d[0] = 9;
    d[1] = c.ISOENAB ? 0x40 : 0;
    d[2] = static_cast<uint8_t>(pre << 4 | post);
    d[3] = static_cast<uint8_t>((c.CLNMODE & 3) + ((c.CLNMODE >> 4) & 3) * 16);
    PutHighFirst(&d[4], c.PREVOL);
    PutHighFirst(&d[6], c.POSVOL);
    d[8] = static_cast<uint8_t>(std::max(pre, post) * 17);
    d[9] = c.BUBBLE;
    PutHighFirst(&d[10], c.AspSpeed);
    PutHighFirst(&d[12], c.EjeSpeed);
    PutHighFirst(&d[14], c.VOLSAMP);
    PutHighFirst(&d[18], syringe);
    d[20] = 23;
    d[21] = 59;
    PutHighFirst(&d[23], c.ISSolv);
    PutHighFirst(&d[25], c.VOLFILL);
    PutHighFirst(&d[27], syringe);
    return d;
}

std::vector<uint8_t> HT310LHandWash(const HT300UserConfig& c) {
    std::vector<uint8_t> d(5, 0);
    d[0] = static_cast<uint8_t>(c.HandWashSolvent);
    PutHighFirst(&d[1], static_cast<uint16_t>((static_cast<int>(c.GetHandWashVolume()) & 0xFFFF) * 10));
    d[3] = static_cast<uint8_t>(c.HandWashCount);
    return d;
}

void HT310L::SendUserConfig() {
    const std::vector<uint8_t> d = WithConfig([](const HT300UserConfig& config) { return HT310LHandWash(config); });
    SendFrame(11, static_cast<int>(d.size()), d.data());
}

void HT310L::SendMethodParams() {
    const double syringe = GetStatus().syringeVolume;
    const std::vector<uint8_t> d =
        WithConfig([&](const HT300UserConfig& config) { return HT310LMethodParams(config, syringe); });
    SendFrame(19, static_cast<int>(d.size()), d.data());
}

bool HT310L::IsReadyForInjection() const { return Mode() == 1; }

bool HT310L::IsInjectionDone() {
    CADCManager* manager = GetManager();
    const samplers::LinkedChannels link = LinkOf(GetInjector());
    return manager && samplers::LinkedChannelRecording(*manager, link.device, link.mask);
}

void HT310L::PollStatus() { SendFrame(12); }

void RegisterHTSamplers(CDeviceKinds& kinds) {
    kinds.Register({DeviceHT300, GetDeviceKindName(DeviceHT300), false, [] { return std::make_unique<HT300>(); }});
    kinds.Register({DeviceHT310L, GetDeviceKindName(DeviceHT310L), false, [] { return std::make_unique<HT310L>(); }});
}

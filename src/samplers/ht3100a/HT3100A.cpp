#include "samplers/ht3100a/HT3100A.h"

#include "devices/NetAddress.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "base/Logger.h"
#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/SettingsStore.h"
#include "devices/ADCChannel.h"
#include "devices/ADCManager.h"
#include "devices/AcquisitionHost.h"
#include "devices/DeviceKind.h"
#include "devices/DeviceKinds.h"

namespace {

wxString U(const char* text) { return wxString::FromUTF8(text); }

// The order in which pending commands go out.
constexpr int kScanOrder[] = {4, 19, 7, 6, 1, 3, 5, 10, 17, 29, 2, 11, 18};
// Commands the sampler takes only while it waits (device mode 0).
bool NeedsIdleSampler(int code) { return code == 19 || code == 7 || code == 6; }

constexpr int kStatusPoll = 29;
constexpr int kInjectionSignal = 40;  // device mode "Подача сигнала дозирования"
constexpr int kListAfterReset = 15;

constexpr const char* kClosedBySampler = "  Прибор %d: HT3100A - Соединение закрыто дозатором";

// The sampler's end has gone: it closed the connection with a request of
// ours still unread (the system then resets it) or reset it. Whichever call
// meets it first (the wait, the receive or a send), the line says so.
bool ClosedBySampler(int error) { return error == ECONNRESET || error == EPIPE || error == ECONNABORTED; }

using ht::PutHighFirst;
using ht::SyringeVolume;
using ht::TrayCapacity;

// A line of the peer for the work log: the bytes before its CR, control
// characters and bytes that are not plain text written as "\xNN".
std::string PeerText(const char* line, int size) {
    std::string text;
    for (int i = 0; i < size && line[i] != '\r'; ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c < 0x20 || c >= 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            text += escaped;
        } else {
            text += static_cast<char>(c);
        }
    }
    return text;
}

const char* const kModeNames[] = {
    "В режиме ожидания",
    "Инициализация",
    "Выход за границу – В режиме ожидания",
    "Выход за границу – Ручные операции",
    "Выход за границу – Выполнение функции BMO",
    "Выход за границу – Отмена функции BMO",
    "Настройка – В режиме ожидания",
    "Настройка – Выравнивание переднего испарителя",
    "Настройка – Прерывание выравнивания переднего испарителя",
    "Настройка – Выравнивание заднего испарителя",
    "Настройка – Прерывание выравнивания заднего испарителя",
    "Настройка – Касание промывочной пробирки",
    "Настройка – Отмена касания промывочной пробирки",
    "Настройка – Касание пробирки в лотке",
    "Настройка – Отмена касания пробирки в лотке",
    "Настройка – Касание переднего испарителя",
    "Настройка – Отмена касания переднего испарителя",
    "Настройка – Касание заднего испарителя",
    "Настройка – Отмена касания заднего испарителя",
    "Настройка – Установка нуля штока",
    "Настройка – Отмена установки нуля штока",
    "Настройка – Ручные операции",
    "Ожидание – Открытие или закрытие лотка",
    "Ожидание – Отмена открытия или закрытия лотка",
    "Промывка шприца – Выполнение промывки",
    "Промывка шприца – Отмена выполнения промывки",
    "Дозирование – Проверка параметров",
    "Дозирование – Ожидание сигнала опустошения",
    "Дозирование – Ожидание окончания задержки синхронизации",
    "Дозирование – Предварительная промывка",
    "Дозирование – Промывка с пробой",
    "Дозирование – Выполнение функции удаления пузырьков",
    "Дозирование – Набор стандарта",
    "Дозирование – Набор пробы",
    "Дозирование – Ожиданиесигнала готовности",
    "Дозирование – Ожидание истечения времени анализа",
    "Дозирование – Подача сигнала запуска",
    "Дозирование – Ожидание сигнала запуска",
    "Дозирование в ближний испаритель",
    "Дозирование в дальний испаритель",
    "Подача сигнала дозирования",
    "Промывка после дозирования",
    "Дозирование – Возвращение в режиме ожидания",
    "Дозирование – Отмена дозирования",
    "Дозирование – В процессе выполнения найдена ошибка",
    "Автоматическое выполнение – Проверка параметров",
    "Автоматическое выполнение – Ожидание сигнала опустошения",
    "Автоматическое выполнение – Ожидание окончания задержки синхронизации",
    "Автоматическое выполнение – Предварительная промывка",
    "Автоматическое выполнение – Промывка с пробой",
    "Автоматическое выполнение – Выполнение функции удаления пузырьков",
    "Автоматическое выполнение – Набор стандарта",
    "Автоматическое выполнение – Набор пробы",
    "Автоматическое выполнение – Ожидание сигнала готовности Хроматографа",
    "Автоматическое выполнение – Ожидание истечения времени анализа",
    "Автоматическое выполнение – Подача сигнала запуска",
    "Автоматическое выполнение – Ожидание сигнала запуска",
    "Автоматическое выполнение – Инъекция в передний испаритель",
    "Автоматическое выполнение – Инъекция в задний испаритель",
    "Автоматическое выполнение – Подача сигнала дозирования",
    "Автоматическое выполнение – Промывка после инъекции",
    "Автоматическое выполнение – Возвращение в режиме ожидания",
    "Автоматическое выполнение – Отмена дозирования",
    "Автоматическое выполнение – В процессе выполнения найдена ошибка",
    "Настройка – Тестирование BCR",
    "Настройка – Проверка RFID шприца",
    "Дозирование – Чтение штрих-кода",
    "Автоматическое выполнение – Чтение штрих-кода",
    "Дозирование – Чтение RFID",
    "Автоматическое выполнение – Чтение RFID",
};
static_assert(std::size(kModeNames) == 70);

}  // namespace

// ---- Configuration -----------------------------------------------------------------------

void HT3100A::HT3100AConfig::Save(const CRegKey& key) const {
    // The HT300's values, then those stored otherwise here: "pre" is the
    // high nibble, the manual wash is in hundredths of a microlitre.
    HT300UserConfig::Save(key);
    RegWriteDword(key, "HandWashVolume", static_cast<uint32_t>(GetHandWashVolume() * 100));
    RegWriteDword(key, "CLNCOUNT_post", CLNCOUNT & 15);
    RegWriteDword(key, "CLNCOUNT_pre", CLNCOUNT >> 4);
    RegWriteDword(key, "CLNMODE_post", CLNMODE & 15);
    RegWriteDword(key, "CLNMODE_pre", CLNMODE >> 4);
    RegWriteDword(key, "POSVOL", POSVOL);
    RegWriteDword(key, "VariousMethod", VariousMethod ? 1 : 0);
    RegWriteDword(key, "VariousRepeat", VariousRepeat ? 1 : 0);
}

void HT3100A::HT3100AConfig::Load(const CRegKey& key) {
    HT300UserConfig::Load(key);
    const auto nibbles = [&](const char* pre, const char* post, uint32_t d) {
        return static_cast<uint8_t>((RegReadDword(key, pre, d) & 15) << 4 | (RegReadDword(key, post, d) & 15));
    };
    CLNCOUNT = nibbles("CLNCOUNT_pre", "CLNCOUNT_post", 1);
    CLNMODE = nibbles("CLNMODE_pre", "CLNMODE_post", 0);
    SetHandWashVolume(RegReadDword(key, "HandWashVolume", 500) / 100.0);
    HandWashCount = static_cast<int>(RegReadDword(key, "HandWashCount", 3));
    POSVOL = static_cast<uint16_t>(RegReadDword(key, "POSVOL", 0));
    VariousMethod = RegReadDword(key, "VariousMethod", 0) != 0;
    VariousRepeat = RegReadDword(key, "VariousRepeat", 0) != 0;
}

// ---- Construction and settings -------------------------------------------------------------

HT3100A::HT3100A() : CSerialADC(0) {
    ResetLink();
    std::lock_guard<std::mutex> lock(m_lock);
    StartLinkLocked();
}

HT3100A::~HT3100A() { Disconnect(); }

void HT3100A::SaveSettings(const CRegKey& key) {
    m_config.Save(key);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (int i = 0; i < m_nListSize; ++i) {
            const HT3100AOneSample& s = m_samples[i];
            RegWriteString(key, wxString::Format("SampleName_%d", i), s.name);
            RegWriteDword(key, wxString::Format("SampleUse_%d", i), s.inWork ? 1 : 0);
            RegWriteString(key, wxString::Format("Method_%d", i), s.method);
            RegWriteDword(key, wxString::Format("Repeat_%d", i), static_cast<uint32_t>(s.repeat));
        }
    }
    CSerialADC::SaveSettings(key);
}

void HT3100A::LoadSettings(const CRegKey& key) {
    WithConfig([&](HT3100AConfig& config) { config.Load(key); });
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (int i = 0; i < m_nListSize; ++i) {
            HT3100AOneSample& s = m_samples[i];
            RegReadString(s.name, key, wxString::Format("SampleName_%d", i), wxString::Format(U("Проба %i"), i + 1));
            s.inWork = RegReadDword(key, wxString::Format("SampleUse_%d", i), 0) != 0;
            RegReadString(s.method, key, wxString::Format("Method_%d", i), wxString());
            s.repeat = static_cast<int>(RegReadDword(key, wxString::Format("Repeat_%d", i), 1));
        }
    }
    CSerialADC::LoadSettings(key);
}

// ---- The sample list -----------------------------------------------------------------------
// m_nListSize vials are visible; the vector keeps every vial seen, so a
// smaller tray and back loses nothing.

void HT3100A::ResizeLocked(int size) {
    m_nListSize = size;
    for (int i = static_cast<int>(m_samples.size()); i < size; ++i)
        m_samples.push_back({false, 1, wxString::Format(U("Проба %i"), i + 1), wxString()});
}

int HT3100A::HalfLocked() const { return m_nListSize / 2; }

int HT3100A::GetSampleCount() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nListSize;
}

HT3100A::HT3100AOneSample HT3100A::GetSample(int index) const {
    std::lock_guard<std::mutex> lock(m_lock);
    return index >= 0 && index < m_nListSize ? m_samples[index] : HT3100AOneSample();
}

void HT3100A::SetSampleName(int index, const wxString& name) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (index >= 0 && index < m_nListSize) m_samples[index].name = name;
}

void HT3100A::SetSampleMethod(int index, const wxString& method) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (index >= 0 && index < m_nListSize) m_samples[index].method = method;
}

void HT3100A::SetSampleRepeat(int index, int repeat) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (index >= 0 && index < m_nListSize) m_samples[index].repeat = repeat;
}

bool HT3100A::IsSampleInWork(int index) const {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_config.Injectors == 3 && index >= HalfLocked()) index -= HalfLocked();
    return index >= 0 && index < m_nListSize && m_samples[index].inWork;
}

void HT3100A::ToggleSampleInWork(int index) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_config.Injectors == 3 && index >= HalfLocked()) index -= HalfLocked();
    if (index >= 0 && index < m_nListSize) m_samples[index].inWork = !m_samples[index].inWork;
}

void HT3100A::SetSampleInWork(int index, bool inWork) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_config.Injectors == 3 && index >= HalfLocked()) index -= HalfLocked();
    if (index >= 0 && index < m_nListSize) m_samples[index].inWork = inWork;
}

HT3100A::Status HT3100A::GetStatus() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_status;
}

int HT3100A::GetRunState() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nRunState;
}

wxString HT3100A::GetRunStateName(int state) {
    static const char* const names[] = {"Инициализация",
                                        "Ожидание",
                                        "Запуск",
                                        "Ожидание завершения работы дозатора",
                                        "Ожидание загрузки метода в прибор",
                                        "Ожидание готовности хроматографа",
                                        "Ожидание набора пробы",
                                        "Ожидание готовности хроматографа 2",
                                        "Ожидание дозирования"};
    return U(state >= 0 && state < 9 ? names[state] : "Неизвестный режим");
}

wxString HT3100A::GetRunStateName() const { return GetRunStateName(GetRunState()); }

wxString HT3100A::GetModeName(int mode) { return U(mode >= 0 && mode < 70 ? kModeNames[mode] : "Неизвестный режим"); }

wxString HT3100A::GetModeName() const { return GetModeName(GetStatus().mode); }

int HT3100A::GetInjector() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nInjector;
}

int HT3100A::SamplePositionLocked() const {
    return m_nCurrent + (m_config.Injectors == 3 && m_nInjector == 1 ? HalfLocked() : 0);
}

int HT3100A::GetSamplePosition() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return SamplePositionLocked();
}

int HT3100A::GetInjectionNumber() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nInjection + 1;
}

int HT3100A::RepeatCountLocked() const {
    if (!m_config.VariousRepeat) return m_config.Repeat;
    const int position = SamplePositionLocked();
    return position >= 0 && position < m_nListSize ? m_samples[position].repeat : -1;
}

int HT3100A::GetRepeatCount() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return RepeatCountLocked();
}

int HT3100A::GetCurrentIndex() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nCurrent;
}

wxString HT3100A::GetCurrentSampleName() const {
    std::lock_guard<std::mutex> lock(m_lock);
    const int position = SamplePositionLocked();
    return position >= 0 && position < m_nListSize ? m_samples[position].name : wxString();
}

// ---- Start and stop ------------------------------------------------------------------------

void HT3100A::Start() {
    if (m_config.Repeat <= 0)
        TalveroMessageBox(U("Количество дозирований одной пробы должно быть больше нуля."), MB_OK | MB_ICONWARNING);
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (int i = 0; i < m_nListSize && !found; ++i) {
            if (m_samples[i].inWork) {
                m_nCurrent = i;
                found = true;
            }
        }
        if (found) {
            m_nInjection = 0;
            m_nInjector = m_config.Injectors == 1 ? 1 : 0;
            m_pending.Add(10);
            SetRunStateLocked(2);
        }
    }
    if (!found) TalveroMessageBox(U("Ни одна из проб не помечена как рабочая."), MB_OK);
}

void HT3100A::Stop() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_pending.Add(10);
    SetRunStateLocked(1);
}

// ---- The link ------------------------------------------------------------------------------

void HT3100A::LogLine(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Log().Printf("%s", text);
}

bool HT3100A::LogsExchangeOf(int command) const {
    return command != kStatusPoll || GetProgrammSetup().GetAccessLevel() >= 3;
}

wxString HT3100A::GetLinkText() const { return CNetAddress::Parse(GetDopParam(), m_nTcpPort).Text(); }

int HT3100A::Connect() {
    if (IsConnected()) return ConnectOk;
    JoinDeviceThreads();  // a thread that ended the last connection has left
    m_connectFailure.Set(std::string());
    const CNetAddress address = CNetAddress::Parse(GetDopParam(), m_nTcpPort);
    int error = 0;
    const auto result = m_tcp.Connect(address.host.utf8_string(), address.port, m_times.connectMs, &error);
    if (result != samplers::CTcpClient::Result::Ok) {
        const std::string reason = samplers::CTcpClient::ReasonText(result, error);
        m_connectFailure.Set(address.Text().utf8_string() + ": " + reason);
        LogLine("! Прибор %d: HT3100A - Невозможно подключиться к дозатору %s: %s", GetDeviceIndex() + 1,
                address.Text().utf8_string().c_str(), reason.c_str());
        Disconnect();
        return result == samplers::CTcpClient::Result::NoSocket ? kConnectNoNetwork : kConnectRefused;
    }
    ResetLink();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        StartLinkLocked();
    }
    // The probe: command 3 goes out and stays the request in flight, so its
    // reply is the first the thread reads.
    const CAcquisitionHost& host = GetAcquisitionHost();
    bool answered = false;
    if (SendFrame(3)) {
        const uint64_t began = host.MonotonicMs();
        for (uint64_t waited = 0; !answered && waited < m_times.replyMs; waited = host.MonotonicMs() - began) {
            const int w = m_tcp.WaitReadable(
                static_cast<int>(CAcquisitionHost::WaitSliceMs(m_times.replyMs - waited)), &error);
            if (w < 0) break;
            answered = w > 0;
        }
    }
    if (!answered) {
        m_connectFailure.Set(address.Text().utf8_string() + ": " + "дозатор не ответил");
        Disconnect();
        return ConnectNoAnswer;
    }
    m_bConnected = true;
    if (!StartDeviceThread([this] { ReceiveThread(); })) {
        Disconnect();
        return kConnectThreadFailed;
    }
    return ConnectOk;
}

void HT3100A::StopDeviceThreads() { m_tcp.Wake(); }

void HT3100A::Disconnect() {
    CSerialADC::Disconnect();
    // Every other user of the socket has left (joined), or is this thread.
    m_tcp.Close();
}

void HT3100A::EndLink(const char* format, int error) {
    if (!IsConnected()) return;  // our own disconnect woke the thread
    LogLine(format, GetDeviceIndex() + 1,
            samplers::CTcpClient::ReasonText(samplers::CTcpClient::Result::Refused, error).c_str());
    Disconnect();
}

bool HT3100A::SendFrame(int command, int count, const uint8_t* data) {
    const std::string request = ht::BuildRequest(command, count, data, false);
    int error = 0;
    bool sent;
    {
        std::lock_guard<std::mutex> lock(m_sendLock);
        sent = m_tcp.SendAll(request.data(), request.size(), &error);
    }
    if (!sent) {
        EndLink(ClosedBySampler(error) ? kClosedBySampler
                                       : "! Прибор %d: HT3100A - Ошибка отправки (%s), соединение закрыто",
                error);
        return false;
    }
    if (LogsExchangeOf(command))
        LogLine("  Прибор %d: HT3100A - Отправка: %s", GetDeviceIndex() + 1,
                PeerText(request.data(), static_cast<int>(request.size())).c_str());
    m_bAwaiting = true;
    return true;
}

void HT3100A::ResetLink() {
    m_assembler.Reset();
    m_bAwaiting = false;
    m_bSilent = false;
    std::lock_guard<std::mutex> lock(m_lock);
    m_nLastPoll = 0;
    m_bSummaryWritten = false;
    m_status = Status();
    m_status.identText = U("Неизвестно");
    ResizeLocked(kListAfterReset);  // until the tray tells its size
    SetRunStateLocked(0);
}

void HT3100A::StartLinkLocked() {
    m_pending.Clear();
    m_nCurrent = 0;
    m_nInjection = 0;
    m_nInjector = 0;
    m_pending.Add(3);
    m_pending.Add(17);
    m_pending.Add(2);
}

void HT3100A::SetRunStateLocked(int state) {
    if (state == m_nRunState) return;
    m_nRunState = state;
    m_nStateSince = GetAcquisitionHost().MonotonicMs();
    LogLine("  Прибор %d: HT3100A - Переход в режим %s", GetDeviceIndex() + 1,
            GetRunStateName(state).utf8_string().c_str());
}

void HT3100A::ReceiveThread() {
    const CAcquisitionHost& host = GetAcquisitionHost();
    while (IsConnected()) {
        if (m_bAwaiting) {
            const int got = AwaitReply();
            if (got < 0) return;
            if (got == 0) {
                // Unanswered: the request's bit stays, so it goes out again.
                if (!m_bSilent) LogLine("! Прибор %d: HT3100A - Нет ответа от дозатора", GetDeviceIndex() + 1);
                m_bSilent = true;
                m_bAwaiting = false;
            }
            continue;
        }
        if (!SendNextCommand()) host.WaitMs(m_times.idleMs, [this] { return !IsConnected(); });
    }
}

int HT3100A::AwaitReply() {
    const CAcquisitionHost& host = GetAcquisitionHost();
    const uint64_t from = host.MonotonicMs();
    uint8_t buffer[ht::kLineSize];
    while (IsConnected()) {
        if (!m_bAwaiting) return 1;
        const uint64_t waited = host.MonotonicMs() - from;
        if (waited >= m_times.replyMs) return 0;
        int error = 0;
        const int ready =
            m_tcp.WaitReadable(static_cast<int>(CAcquisitionHost::WaitSliceMs(m_times.replyMs - waited)), &error);
        if (ready < 0) {
            EndLink(ClosedBySampler(error) ? kClosedBySampler : "! Прибор %d: HT3100A - Ошибка сокета: %s",
                    error);
            return -1;
        }
        if (ready == 0) continue;
        const int n = m_tcp.Receive(buffer, sizeof buffer, &error);
        if (n == 0 || (n < 0 && ClosedBySampler(error))) {
            EndLink(kClosedBySampler);
            return -1;
        }
        if (n < 0) {
            EndLink("! Прибор %d: HT3100A - Ошибка приёма: %s", error);
            return -1;
        }
        OnReceive(buffer, n);
    }
    return -1;
}

bool HT3100A::SendNextCommand() {
    const int mode = GetStatus().mode;
    int code = 0;
    for (const int c : kScanOrder) {
        if (m_pending.Has(c) && (mode == 0 || !NeedsIdleSampler(c))) {
            code = c;
            break;
        }
    }
    switch (code) {
    case 0: {
        const uint64_t now = GetAcquisitionHost().MonotonicMs();
        {
            std::lock_guard<std::mutex> lock(m_lock);
            const uint64_t since = now - m_nLastPoll;
            if (since <= m_times.pollMs && !(m_nRunState == 8 && since > m_times.fastPollMs)) return false;
            m_nLastPoll = now;
        }
        SendFrame(kStatusPoll);
        return true;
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
            data[2] = static_cast<uint8_t>(m_config.IntStandartVial);
            data[3] = static_cast<uint8_t>(m_config.PredSolvent);
            data[4] = static_cast<uint8_t>(m_config.PostSolvent);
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
    case 11: {
        uint8_t data[4];
        WithConfig([&](const HT3100AConfig& config) {
            data[0] = static_cast<uint8_t>(config.HandWashSolvent);
            PutHighFirst(data + 1, config.HandWashUnits());
            data[3] = static_cast<uint8_t>(config.HandWashCount);
        });
        SendFrame(11, 4, data);
        break;
    }
    case 19: {
        uint8_t block[HT300UserConfig::kBlockSize];
        WithConfig([&](const HT3100AConfig& config) { config.GetParamBlock(block); });
        for (const int at : {4, 6, 10, 12, 14, 16, 18, 23, 25}) std::swap(block[at], block[at + 1]);
        SendFrame(19, HT300UserConfig::kBlockSize, block);
        break;
    }
    default:
        SendFrame(code);
        break;
    }
    return true;
}

void HT3100A::OnReceive(const uint8_t* data, int count) {
    ht::Reply reply;
    for (int i = 0; i < count; ++i) {
        switch (m_assembler.Feed(data[i], reply)) {
        case ht::LineAssembler::Event::PowerOn: {
            std::lock_guard<std::mutex> lock(m_lock);
            SetRunStateLocked(0);
            LogLine("  Прибор %d: HT3100A - Первоначальное включение дозатора", GetDeviceIndex() + 1);
            break;
        }
        case ht::LineAssembler::Event::Frame:
            OnFrame(reply);
            break;
        case ht::LineAssembler::Event::BadFrame:
            m_bAwaiting = false;  // the request's bit stays: it goes out again
            break;
        case ht::LineAssembler::Event::None:
            break;
        }
    }
}

void HT3100A::OnFrame(const ht::Reply& reply) {
    m_bAwaiting = false;
    m_bSilent = false;
    if (LogsExchangeOf(reply.Command()))
        LogLine("  Прибор %d: HT3100A - Получено: %s", GetDeviceIndex() + 1,
                PeerText(reply.line, static_cast<int>(ht::kLineSize)).c_str());
    if (!DecodeReply(reply)) return;
    RunStep();
    LogStatus();
}

bool HT3100A::DecodeReply(const ht::Reply& reply) {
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
        for (const ht::ErrorFlag& flag : ht::kErrorFlags) {
            if (!(reply.Errors() & flag.bit)) continue;
            LogLine("! Прибор %d: HT3100A - %s", GetDeviceIndex() + 1, flag.text);
            if (flag.bit == 4) m_pending.Clear();
        }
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
        if (capacity != m_status.capacity) {
            m_status.capacity = capacity;
            ResizeLocked(capacity);
        }
    }
    return true;
}

void HT3100A::RunStep() {
    int state, injector, mode;
    uint64_t since;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        state = m_nRunState;
        injector = m_nInjector;
        mode = m_status.mode;
        since = m_nStateSince;
    }
    const samplers::LinkedChannels link = LinkOf(injector);
    // Moves the run on unless the window thread changed it meanwhile.
    const auto advance = [this](int from, int to) {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_nRunState != from) return false;
        SetRunStateLocked(to);
        return true;
    };
    switch (state) {
    case 0: {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_nRunState == 0) {
            StartLinkLocked();
            SetRunStateLocked(1);
        }
        break;
    }
    case 2:
        if (LinkedChannelsFree(link)) {
            ApplySampleMethod(link);
            if (advance(2, 4)) {
                m_pending.Add(7);
                m_pending.Add(19);
            }
        }
        break;
    case 4:
        if (GetAcquisitionHost().MonotonicMs() - since > m_times.methodMs) advance(4, 3);
        break;
    case 3:
        if (mode == 0) advance(3, 5);
        break;
    case 5:
        if (IsLinkedDeviceReady(link.device) && advance(5, 8)) m_pending.Add(6);
        break;
    case 8:
        if (mode == kInjectionSignal) {
            StartLinkedChannels(injector);
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_nRunState == 8) {
                if (m_nCurrent >= 0 && m_nCurrent < m_nListSize) m_samples[m_nCurrent].inWork = false;
                SetRunStateLocked(SelectNextSampleLocked() ? 2 : 1);
            }
        }
        break;
    default:
        break;
    }
}

void HT3100A::LogStatus() {
    const uint64_t now = GetAcquisitionHost().MonotonicMs();
    Status status;
    int state;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_bSummaryWritten && now - m_nLastSummary < m_times.summaryMs) return;
        m_bSummaryWritten = true;
        m_nLastSummary = now;
        status = m_status;
        state = m_nRunState;
    }
    LogLine("t Прибор %d: HT3100A - текущие значения: Режим:%d (%s) Статус-12:%d (%s) Статус-34:%d Ошибки-12:%d "
            "Ошибки-34:%d ",
            GetDeviceIndex() + 1, state, GetRunStateName(state).utf8_string().c_str(), status.mode,
            GetModeName(status.mode).utf8_string().c_str(), status.status2, status.errors1, status.errors2);
}

bool HT3100A::SelectNextSampleLocked() {
    const int injectors = m_config.Injectors;
    if (injectors == 2 || injectors == 3) {
        if (m_nInjector == 0) {
            m_nInjector = 1;
            return true;
        }
        m_nInjector = 0;
    }
    if (++m_nInjection < RepeatCountLocked()) return true;
    m_nInjection = 0;
    // Cyclically from the next vial, the current one last: vials marked
    // during the series join it.
    const int end = injectors == 3 ? HalfLocked() : m_nListSize;
    for (int k = 1; k <= end; ++k) {
        const int i = ((m_nCurrent < 0 ? -1 : m_nCurrent) + k) % end;
        if (m_samples[i].inWork) {
            m_nCurrent = i;
            return true;
        }
    }
    m_nCurrent = -1;
    return false;
}

// ---- The linked instrument -----------------------------------------------------------------

samplers::LinkedChannels HT3100A::LinkOf(int injector) const {
    std::lock_guard<std::mutex> lock(m_lock);
    return {m_config.DeviceIndex, m_config.StartChannelBits[injector & 1]};
}

bool HT3100A::LinkedChannelsFree(const samplers::LinkedChannels& link) {
    CADCManager* manager = GetManager();
    if (!manager) return true;
    CManagerLock lock(*manager);
    const CSerialADC* device = manager->GetDevice(link.device);
    if (!device) return true;
    for (int i = 0; i < device->GetChannelCount() && i < kMaxChannels; ++i) {
        const CADCChannel* channel = device->GetChannel(i);
        if ((link.mask >> i & 1) && channel && channel->IsInUse() && channel->IsRecording()) return false;
    }
    return true;
}

bool HT3100A::IsLinkedDeviceReady(int deviceIndex) {
    CADCManager* manager = GetManager();
    if (!manager) return false;
    CManagerLock lock(*manager);
    CSerialADC* device = manager->GetDevice(deviceIndex);
    if (!device || !device->IsConnected()) return false;
    if (device->GetState() == StateGasEconomy) {
        device->SetState(StateAfterGasEconomy);
        return false;
    }
    return samplers::IsLinkedDeviceUp(device);
}

void HT3100A::ApplySampleMethod(const samplers::LinkedChannels& link) {
    CADCManager* manager = GetManager();
    wxString method;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_config.VariousMethod || !manager) return;
        if (m_nCurrent >= 0 && m_nCurrent < m_nListSize) method = m_samples[m_nCurrent].method;
    }
    // Each call looks the channel up under the manager's lock and waits for
    // the main window after leaving it; a disconnect gives the wait up.
    for (int channel = 0; channel < 4; ++channel)
        if (link.mask >> channel & 1) manager->SetChannelMethod(link.device, channel, method, this);
}

void HT3100A::StartLinkedChannels(int injector) {
    CADCManager* manager = GetManager();
    if (!manager) return;
    CSampleInfo info;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const int position = SamplePositionLocked();
        info.m_nNumberInSeries = m_nInjection + 1;
        info.m_nVial = position;
        info.m_strSample = position >= 0 && position < m_nListSize ? m_samples[position].name : wxString();
    }
    const samplers::LinkedChannels link = LinkOf(injector);
    samplers::HandSampleInfo(*manager, link.device, link.mask, info);
    samplers::StartLinkedChannels(*manager, link.device, link.mask, this);
}

void RegisterHT3100A(CDeviceKinds& kinds) {
    kinds.Register({DeviceHT3100A, GetDeviceKindName(DeviceHT3100A), false, [] { return std::make_unique<HT3100A>(); },
                    HT3100A::kDefaultPort});
}

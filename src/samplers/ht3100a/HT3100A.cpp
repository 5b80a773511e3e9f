/*
 * Drives an autosampler over TCP. Connect opens the socket, sends a probe and starts the reader
 * thread, which exchanges requests and replies and moves the run along the step table given in the
 * constructor. The steps watch the sampler's mode and the linked instrument, may load the sample's
 * method, and start recording at the injection signal. The run state, the status and the sample
 * list are shared under m_lock, while m_sendLock covers only the sending. A link that fails while
 * connected ends through EndLink; Disconnect lets the reader finish before the socket is closed.
 */
#include "samplers/ht3100a/HT3100A.h"

#include "devices/NetAddress.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "base/SettingsStore.h"
#include "devices/ADCChannel.h"
#include "devices/ADCManager.h"
#include "devices/AcquisitionHost.h"
#include "devices/DeviceKind.h"
#include "devices/DeviceKinds.h"
#include "devices/LinkTrouble.h"

namespace {

wxString U(const char* text) { return wxString::FromUTF8(text); }

constexpr int kStatusPoll = 29;
constexpr int kInjectionSignal = 40;  // device mode "Подача сигнала дозирования"
constexpr int kAwaitingInjection = 8;  // the run state that waits for it

// Takes only the device number. EndLink also passes a reason text, which printf-style formatting
// ignores when the format has no place for it.
constexpr const char* kClosedBySampler = "  Прибор %d: HT3100A - Соединение закрыто дозатором";

// The sampler's end has gone: it closed the connection with a request of
// ours still unread (the system then resets it) or reset it. Whichever call
// meets it first (the wait, the receive or a send), the line says so.
bool ClosedBySampler(int error) { return error == ECONNRESET || error == EPIPE || error == ECONNABORTED; }

// A line of the peer for the work log: the bytes before its CR, control
// characters and bytes that are not plain text written as "\xNN".
std::string PeerText(const char* line, int size) {
    // The bytes 41 01 0D become "A\x01": the first is printable, the second is escaped and the CR
    // ends the text. Without a CR the text ends at size.
    std::string text;
    for (int i = 0; i < size && line[i] != '\r'; ++i) {
        // Where char is signed, a byte such as 0x80 would be negative and print as FFFFFF80, so it
        // is made unsigned before the tests and the formatting.
        const auto c = static_cast<unsigned char>(line[i]);
        if (c < 0x20 || c >= 0x7F) {
            // Room for the backslash, the x, two hex digits and the closing zero.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            text += escaped;
        } else {
            text += static_cast<char>(c);
        }
    }
    return text;
}

// The index is the mode number the sampler reports, so the order is fixed: entry 40 is the one
// kInjectionSignal stands for. A name inserted in the middle would shift all the later ones.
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
    "Дозирование – Ожидание сигнала готовности",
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
// GetModeName tests its argument against a literal 70; a change in the number of names stops the
// build here until both are brought into line.
static_assert(std::size(kModeNames) == 70);

}  // namespace

// ---- Configuration -----------------------------------------------------------------------

void HT3100A::HT3100AConfig::Save(const CRegKey& key) const {
    // The HT300's values, then those stored otherwise here: "pre" is the
    // high nibble, the manual wash is in hundredths of a microlitre.
    HT300UserConfig::Save(key);
    RegWriteDword(key, "HandWashVolume", static_cast<uint32_t>(GetHandWashVolume() * 100));
    // Two four-bit values share one byte: CLNCOUNT 0x21 is stored as post 1 and pre 2. Load puts
    // them together again.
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
    // Joins two stored values into one byte, pre in the high half. Both are cut to four bits, so a
    // stored 18 counts as 2. The default d serves both halves: with d 1 and nothing stored the
    // result is 0x11.
    const auto nibbles = [&](const char* pre, const char* post, uint32_t d) {
        return static_cast<uint8_t>((RegReadDword(key, pre, d) & 15) << 4 | (RegReadDword(key, post, d) & 15));
    };
    CLNCOUNT = nibbles("CLNCOUNT_pre", "CLNCOUNT_post", 1);
    CLNMODE = nibbles("CLNMODE_pre", "CLNMODE_post", 0);
    // Back from hundredths: the default 500 means 5 microlitres.
    SetHandWashVolume(RegReadDword(key, "HandWashVolume", 500) / 100.0);
    HandWashCount = static_cast<int>(RegReadDword(key, "HandWashCount", 3));
    POSVOL = static_cast<uint16_t>(RegReadDword(key, "POSVOL", 0));
    VariousMethod = RegReadDword(key, "VariousMethod", 0) != 0;
    VariousRepeat = RegReadDword(key, "VariousRepeat", 0) != 0;
}

// ---- Construction ------------------------------------------------------------------------

HT3100A::HT3100A()
    : CHtRun(std::make_unique<HT3100AConfig>(), {.listAfterReset = 15,
                                                 .namedNewVials = true,
                                                 .vialSettings = true,
                                                 .cyclic = true,
                                                 .clearAllOnComplaint = false,
                                                 .paramsWhileIdle = true,
                                                 .refusalIsFault = true,
                                                 .channelsInUse = false,
                                                 .firstVialNumber = 1,
                                                 .scanOrder = {4, 19, 7, 6, 1, 3, 5, 10, 17, 29, 2, 11, 18}}) {
    // A row holds a state, the condition for leaving it, an optional action on leaving and the
    // state that follows. The run goes 2, 4, 3, 5, 8 and then on to the next injection, so the row
    // order here is the path and not the numbering. State 4 is a plain delay of more than
    // m_nMethodMs after its start, and it passes in the same way when no method was applied.
    SetSteps({
        {2, [this](const Moment& m) { return AreChannelsIdle(m.injector); },
         [this](const Moment& m) { ApplySampleMethod(m.injector); }, 4, {7, 19}},
        {4, [this](const Moment& m) { return GetAcquisitionHost().MonotonicMs() - m.since > m_nMethodMs; }, nullptr, 3, {}},
        {3, [this](const Moment& m) { return IsIdleWithParameters(m); }, nullptr, 5, {}},
        {5, [this](const Moment& m) { return IsLinkedDeviceReady(m.injector); }, nullptr, kAwaitingInjection, {6}},
        {kAwaitingInjection, [](const Moment& m) { return m.mode == kInjectionSignal; },
         [this](const Moment& m) {
             // The channels are prepared before they are started, and both happen only once the
             // sampler reports mode 40. That mode is seen through status polls, so the recording
             // starts late by up to the time between two polls.
             PrepareLinkedChannels(m.injector);
             StartLinkedChannels(m.injector);
         },
         kNextInjection, {}},
    });
}

// Must run here and not only in a base destructor: the reader thread uses this class's socket and
// overrides, and both are gone once this destructor has ended.
HT3100A::~HT3100A() { Disconnect(); }

// The values are written without a lock while the reader thread reads them, so they are to be set
// before connecting.
void HT3100A::SetTimings(const Timings& t) {
    m_times = {t.replyMs, t.idleMs, t.pollMs, t.tries};
    m_nFastPollMs = t.fastPollMs;
    m_nMethodMs = t.methodMs;
    m_nSummaryMs = t.summaryMs;
    m_nConnectMs = t.connectMs;
}

// The caller holds m_lock, since the sample list is read. With VariousRepeat off, all samples
// share the configured count; with it on, the sample at the current position gives its own, and a
// position outside the list gives -1.
int HT3100A::RepeatCountLocked() const {
    if (!Config().VariousRepeat) return Config().Repeat;
    const int position = SamplePositionLocked();
    return position >= 0 && position < m_nListSize ? m_samples[static_cast<size_t>(position)].repeat : -1;
}

// ---- Names ---------------------------------------------------------------------------------

wxString HT3100A::GetRunStateName(int state) {
    // Indexed by the run state, with the same numbers as the step table: 2 is the start, 4 the
    // method delay, 8 the wait for the injection.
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

wxString HT3100A::GetModeName(int mode) { return U(mode >= 0 && mode < 70 ? kModeNames[mode] : "Неизвестный режим"); }

wxString HT3100A::GetModeName() const { return GetModeName(Mode()); }

// ---- The work log --------------------------------------------------------------------------

void HT3100A::LogLine(const char* format, ...) {
    // The arguments go to printf-style formatting unchecked, so strings must be passed as C
    // strings and not as wxString or std::string.
    va_list args;
    va_start(args, format);
    Log().PrintfV(format, args);
    va_end(args);
}

// The status request repeats all through the link and would flood the log, so it is written only
// from access level 3 up. Sending and receiving both ask here, so a request and its reply are
// shown or hidden together.
bool HT3100A::LogsExchangeOf(int command) const {
    return command != kStatusPoll || GetProgrammSetup().GetAccessLevel() >= 3;
}

// Device indices count from 0 and the log shows them from 1, here and in the other messages.
void HT3100A::LogComplaint(const char* text) { LogLine("! Прибор %d: HT3100A - %s", GetDeviceIndex() + 1, text); }

void HT3100A::OnRunStateChanged(int state) {
    LogLine("  Прибор %d: HT3100A - Переход в режим %s", GetDeviceIndex() + 1,
            GetRunStateName(state).utf8_string().c_str());
}

// Writes a summary at most once per m_nSummaryMs. The values are copied under m_lock and formatted
// after it is released, so they belong to one moment and the log does not hold up other threads.
void HT3100A::LogStatus() {
    const uint64_t now = GetAcquisitionHost().MonotonicMs();
    Status status;
    int state;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The flag lets the first summary of a link through at once, whatever time m_nLastSummary
        // still holds from an earlier link.
        if (m_bSummaryWritten && now - m_nLastSummary < m_nSummaryMs) return;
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

// ---- The link ------------------------------------------------------------------------------

wxString HT3100A::GetLinkText() const { return CNetAddress::Parse(GetDopParam(), m_nTcpPort).Text(); }

// Returns ConnectOk only when the sampler has answered and the reader runs; the failures after the
// first check go through Disconnect, so nothing half open is left behind. The order is socket,
// link state, probe, connected flag, thread.
int HT3100A::Connect() {
    if (IsConnected()) return ConnectOk;
    JoinDeviceThreads();  // a thread that ended the last connection has left
    m_connectFailure.Clear();
    const CNetAddress address = CNetAddress::Parse(GetDopParam(), m_nTcpPort);
    int error = 0;
    // The callback is there so that a cancelled connect need not wait out the whole of
    // m_nConnectMs.
    const auto result = m_tcp.Connect(address.host.utf8_string(), address.port, m_nConnectMs, &error,
                                      [this] { return IsConnectCancelled(); });
    if (result != samplers::CTcpClient::Result::Ok) {
        const std::string reason = samplers::CTcpClient::ReasonText(result, error);
        m_connectFailure.Set(address.Text().utf8_string() + ": " + reason);
        LogLine("! Прибор %d: HT3100A - Невозможно подключиться к дозатору %s: %s", GetDeviceIndex() + 1,
                address.Text().utf8_string().c_str(), reason.c_str());
        Disconnect();
        // A socket that could not be made is told apart from a sampler that could not be reached.
        return result == samplers::CTcpClient::Result::NoSocket ? kConnectNoNetwork : kConnectRefused;
    }
    BeginLink();
    // The probe: command 3 goes out and stays the request in flight, so its
    // reply is the first the thread reads.
    const CAcquisitionHost& host = GetAcquisitionHost();
    bool answered = false;
    // m_bConnected is not set yet, so a failed send makes EndLink return without reporting a lost
    // link, and the failure comes out below as no answer.
    if (SendFrame(3)) {
        const uint64_t began = host.MonotonicMs();
        // The elapsed time is taken from the clock after each slice, not added up from slice
        // lengths, so slices that end early or late do not stretch or shorten the total.
        for (uint64_t waited = 0; !answered && waited < m_times.replyMs; waited = host.MonotonicMs() - began) {
            const int w = m_tcp.WaitReadable(
                static_cast<int>(CAcquisitionHost::WaitSliceMs(m_times.replyMs - waited)), &error);
            if (w < 0) break;
            // Readable data is enough. The bytes are left in the socket, unchecked, for the reader
            // thread to decode.
            answered = w > 0;
        }
    }
    if (!answered) {
        m_connectFailure.SetNoAnswer(address.Text(), LinkKind::Network, m_times.replyMs, "дозатор");
        Disconnect();
        return ConnectNoAnswer;
    }
    // Set before the thread starts, because AwaitReply loops only while connected and would
    // otherwise give up at once.
    m_bConnected = true;
    if (!StartDeviceThread([this] { ReaderThread(); })) {
        Disconnect();
        return kConnectThreadFailed;
    }
    return ConnectOk;
}

// Called with m_lock held. A new link reports its first missing reply and its first status summary
// afresh, whatever the last link had already logged.
void HT3100A::OnLinkBegunLocked() {
    m_bSilent = false;
    m_bSummaryWritten = false;
}

// Gets the reader out of a socket wait, so that joining it need not last until the reply time is
// over.
void HT3100A::StopDeviceThreads() { m_tcp.Wake(); }

void HT3100A::Disconnect() {
    // The order matters: a socket closed while the reader still waits on it could have its
    // descriptor reused by another connection.
    CSerialADC::Disconnect();
    // Every other user of the socket has left (joined), or is this thread.
    m_tcp.Close();
}

// The format receives the device number and then the reason. The flag closed only chooses the text
// of the fault: the sampler closed the connection, or the connection failed with the given reason.
void HT3100A::EndLink(bool closed, const char* format, int error) {
    if (!IsConnected()) return;  // our own disconnect woke the thread
    const std::string reason = samplers::CTcpClient::ReasonText(samplers::CTcpClient::Result::Refused, error);
    LogLine(format, GetDeviceIndex() + 1, reason.c_str());
    EndLostLink(kFaultLink,
                closed ? U("дозатор закрыл соединение") : FormatC("соединение не работает (%s)", reason.c_str()));
}

// Returns false after a failed send, with the link already ended, so callers need no error
// handling of their own.
bool HT3100A::SendFrame(int command, int count, const uint8_t* data) {
    const std::string request = ht::BuildRequest(command, count, data, false);
    int error = 0;
    // The lock spans the whole frame, so two senders cannot mix their bytes. It is released before
    // EndLink and the logging, which do not need it.
    bool sent;
    {
        std::lock_guard<std::mutex> lock(m_sendLock);
        sent = m_tcp.SendAll(request.data(), request.size(), &error);
    }
    if (!sent) {
        const bool closed = ClosedBySampler(error);
        EndLink(closed, closed ? kClosedBySampler : "! Прибор %d: HT3100A - Ошибка отправки (%s), соединение закрыто",
                error);
        return false;
    }
    if (LogsExchangeOf(command))
        LogLine("  Прибор %d: HT3100A - Отправка: %s", GetDeviceIndex() + 1,
                PeerText(request.data(), static_cast<int>(request.size())).c_str());
    // Tells AwaitReply that a reply is owed. For the probe this is set before the reader exists,
    // so the reader's first wait is for the probe's reply.
    m_bAwaiting = true;
    return true;
}

void HT3100A::OnNoReply() {
    // Unanswered: the request's bit stays, so it goes out again (until the
    // tries are used up and the link ends).
    if (!m_bSilent) LogLine("! Прибор %d: HT3100A - Нет ответа от дозатора", GetDeviceIndex() + 1);
    // Only the first of several missing replies in a row is logged; OnReply clears the flag, so a
    // later silence is reported again.
    m_bSilent = true;
}

// The pause ends early once the link is gone. The result is true in that case too, so it says
// nothing about the connection.
bool HT3100A::Rest() {
    GetAcquisitionHost().WaitMs(m_times.idleMs, [this] { return !IsConnected(); });
    return true;
}

// Returns true when the reply has come or its time has run out, and false when the link has ended.
// The caller therefore cannot tell an answer from a timeout by the result; m_bAwaiting still being
// set marks the timeout.
bool HT3100A::AwaitReply() {
    const CAcquisitionHost& host = GetAcquisitionHost();
    const uint64_t from = host.MonotonicMs();
    uint8_t buffer[ht::kLineSize];
    size_t late = 0;  // bytes read after the time was up
    while (IsConnected()) {
        if (!m_bAwaiting) return true;
        const uint64_t waited = host.MonotonicMs() - from;
        const bool over = waited >= m_times.replyMs;
        // A peer that keeps sending without ever answering could hold the loop for good. After the
        // time is up, at most about one buffer of further bytes is read before the wait is given
        // up.
        if (over && late >= sizeof buffer) return true;
        int error = 0;
        // Bytes that came while this thread was held up are read before the
        // time counts as passed without them.
        const int ready = m_tcp.WaitReadable(
            over ? 0 : static_cast<int>(CAcquisitionHost::WaitSliceMs(m_times.replyMs - waited)), &error);
        if (ready < 0) {
            const bool closed = ClosedBySampler(error);
            EndLink(closed, closed ? kClosedBySampler : "! Прибор %d: HT3100A - Ошибка сокета: %s", error);
            return false;
        }
        // Nothing to read: before the time is up only a slice has ended and the wait goes on,
        // afterwards the request counts as unanswered.
        if (ready == 0) {
            if (over) return true;
            continue;
        }
        const int n = m_tcp.Receive(buffer, sizeof buffer, &error);
        // On a TCP stream a receive of 0 bytes is the peer's orderly close. A reset is handled in
        // the same way, so the log shows one message for both.
        if (n == 0 || (n < 0 && ClosedBySampler(error))) {
            EndLink(true, kClosedBySampler);
            return false;
        }
        if (n < 0) {
            EndLink(false, "! Прибор %d: HT3100A - Ошибка приёма: %s", error);
            return false;
        }
        if (over) late += static_cast<size_t>(n);
        // A reply may arrive in several pieces, so the loop goes on and looks at m_bAwaiting again
        // after each one.
        OnReceive(buffer, n);
    }
    return false;
}

// The caller holds m_lock. A true answer also restarts the interval, so it must be followed by a
// poll; asking twice would lose one.
bool HT3100A::PollDueLocked(uint64_t now) {
    const uint64_t since = now - m_nLastPoll;
    // With a normal interval of 1000 ms and a fast one of 200, a poll 300 ms after the last is due
    // only in the state that waits for the injection, where a late look at the mode delays the
    // start of recording.
    if (since <= m_times.pollMs && !(m_nRunState == kAwaitingInjection && since > m_nFastPollMs)) return false;
    m_nLastPoll = now;
    return true;
}

// The result can be dropped because SendFrame ends the link itself when it fails.
void HT3100A::PollStatus() { SendFrame(kStatusPoll); }

// The sampler has started anew, so the run falls back to state 0, initialisation, whatever step it
// was in. The lock is held for SetRunStateLocked; LogLine does not take it.
void HT3100A::OnPowerOn() {
    std::lock_guard<std::mutex> lock(m_lock);
    SetRunStateLocked(0);
    LogLine("  Прибор %d: HT3100A - Первоначальное включение дозатора", GetDeviceIndex() + 1);
}

void HT3100A::OnBadFrame() {
    LogLine("! Прибор %d: HT3100A - Ошибка CRC в посылке от дозатора", GetDeviceIndex() + 1);
    CHtRun::OnBadFrame();  // the request's bit stays: it goes out again
}

// Any reply at all ends a silence, whichever command it belongs to. The whole line buffer goes to
// PeerText, which stops at the CR.
void HT3100A::OnReply(const ht::Reply& reply) {
    m_bSilent = false;
    if (LogsExchangeOf(reply.Command()))
        LogLine("  Прибор %d: HT3100A - Получено: %s", GetDeviceIndex() + 1,
                PeerText(reply.line, static_cast<int>(ht::kLineSize)).c_str());
}

// ---- The linked instrument -----------------------------------------------------------------

bool HT3100A::AreChannelsIdle(int injector) {
    CADCManager* manager = GetManager();
    const samplers::LinkedChannels link = LinkOf(injector);
    // Without a manager there are no channels to wait for and the step passes. IsLinkedDeviceReady
    // answers the opposite in that case, so such a run stops there, before the injection.
    return !manager || !samplers::LinkedChannelRecording(*manager, link.device, link.mask);
}

// False means not yet: the step asks again later, so a missing or disconnected instrument holds
// the run without ending it.
bool HT3100A::IsLinkedDeviceReady(int injector) {
    CADCManager* manager = GetManager();
    if (!manager) return false;
    const int deviceIndex = LinkOf(injector).device;
    // Held to the end of the method, since the device pointer is good only while the manager's
    // list cannot change.
    CManagerLock lock(*manager);
    CSerialADC* device = manager->GetDevice(deviceIndex);
    if (!device || !device->IsConnected()) return false;
    // An instrument in gas economy is first told to leave it, and this call still answers no. A
    // later call finds the new state and judges readiness by IsLinkedDeviceUp.
    if (device->GetState() == StateGasEconomy) {
        device->SetState(StateAfterGasEconomy);
        return false;
    }
    return samplers::IsLinkedDeviceUp(device);
}

// Does its work only with VariousMethod on; otherwise the channels keep the method they have.
void HT3100A::ApplySampleMethod(int injector) {
    CADCManager* manager = GetManager();
    // Bit n of the mask stands for channel n, so a mask of 5 reaches channels 0 and 2.
    const samplers::LinkedChannels link = LinkOf(injector);
    wxString method;
    {
        // The name is copied and the lock released before the channels are touched.
        // SetChannelMethod can wait for the main window, and if that window wanted m_lock
        // meanwhile, both would wait for ever.
        std::lock_guard<std::mutex> lock(m_lock);
        if (!Config().VariousMethod || !manager) return;
        if (m_nCurrent >= 0 && m_nCurrent < m_nListSize) method = m_samples[static_cast<size_t>(m_nCurrent)].method;
    }
    // Each call looks the channel up under the manager's lock and waits for
    // the main window after leaving it; a disconnect gives the wait up.
    for (int channel = 0; channel < 4; ++channel)
        if (link.mask >> channel & 1) manager->SetChannelMethod(link.device, channel, method, this);
}

// The kind gets a factory that makes a new driver on each call, and the default port for its
// network address.
void RegisterHT3100A(CDeviceKinds& kinds) {
    kinds.Register({DeviceHT3100A, GetDeviceKindName(DeviceHT3100A), false, [] { return std::make_unique<HT3100A>(); },
                    HT3100A::kDefaultPort});
}

/*
 * Runs an autosampler over TCP with JSON-RPC requests, one awaited at a time. Connect opens the
 * socket, probes it and starts a thread, which sends the command at the head of m_queue, waits for
 * the reply with the same id, applies it to the config or the state and calls Step. Other threads
 * add commands and read copies under m_lock, which guards m_config, m_state and m_queue;
 * m_sendLock keeps two outgoing texts from mixing. A command leaves the queue when its reply is
 * accepted or carries an error object, so one that was answered unreadably is still at the head
 * and goes out again. With an empty queue the thread reads the config first and then polls the
 * status.
 */
#include "samplers/network/VxoSampler.h"

#include "devices/NetAddress.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/SettingsStore.h"
#include "devices/AcquisitionHost.h"
#include "devices/DeviceKind.h"
#include "devices/DeviceKinds.h"
#include "devices/LinkTrouble.h"
#include "devices/DeviceListChange.h"
#include "samplers/common/LinkedInstrument.h"

namespace {

// EndLink passes its formats the device number and then the reason. A format without a %s, like
// this one, simply leaves the reason unused, but the order of the two must hold.
constexpr const char* kClosedBySampler = "  Прибор %d: ДАЖ-Ривол - Соединение закрыто дозатором";
constexpr const char* kParseError = "! Прибор %d: ДАЖ-Ривол - Ответ дозатора не разобран";
// The longest piece of a reply the work log shows.
constexpr size_t kLoggedReply = 900;
// A status that changes to this value makes ParseReply switch the mode to VxoStop.
constexpr int kStatusStopped = 5;

// The sampler's end has gone (closed with bytes of ours unread, or reset).
bool ClosedBySampler(int error) { return error == ECONNRESET || error == EPIPE || error == ECONNABORTED; }

// The name is for people, in the log and through CommandName; the method is what goes into the
// request.
struct CommandInfo {
    const char* name;
    const char* method;
};
// The row number is the command type, so rows must stay in step with the Cmd constants. Several
// types share a method and differ in their parameters: the four washes all send "washing".
constexpr CommandInfo kCommands[] = {
    {"нет", ""},
    {"Стоп", "stop"},
    {"Чтение состояния", "status"},
    {"Калибровка", "calibration"},
    {"Отбор пробы", "sampling"},
    {"Ввод пробы", "inject"},
    {"Промывка", "washing"},
    {"Чтение параметров", "config.get"},
    {"Запись параметров", "config.set"},
    {"Чтение калибровки осей", "config.get"},
    {"Запись калибровки осей", "config.set"},
    {"Промывка перед вводом", "washing"},
    {"Промывка пробой", "washing"},
    {"Промывка после ввода", "washing"},
    {"Внутренний стандарт", "sampling"},
    {"Включение", "dev.enable"},
    {"Выключение", "dev.disable"},
    {"Замена шприца", "syringe.change"},
};

// A type outside the table gives the word null, which RequestText still puts in quotes as a method
// name.
const char* MethodOf(int type) {
    return type > 0 && type < static_cast<int>(std::size(kCommands)) ? kCommands[type].method : "null";
}

// Indexed by the mode number through ModeName, so a new mode needs its row at the same place.
const char* const kModeNames[] = {"Ожидание команды",
                                  "Чтение параметров",
                                  "Запись параметров",
                                  "Калибровка",
                                  "Следующая виала",
                                  "Ожидание загрузки метода",
                                  "Ожидание готовности хроматографа",
                                  "Промывка перед вводом",
                                  "Промывка пробой",
                                  "Промывка после ввода",
                                  "Удаление пузырьков",
                                  "Отбор пробы",
                                  "Внутренний стандарт",
                                  "Ввод пробы",
                                  "Старт серии",
                                  "Стоп",
                                  "Применение метода в конце серии"};

// For sample 3 with no delay, no count and a volume of 1.5 this gives
// {"sample":3,"timeout":0,"count":0,"volume":1.500000}.
std::string Sampling(int sample, int timeout, int count, float volume) {
    return FormatCStd("{\"sample\":%d,\"timeout\":%d,\"count\":%d,\"volume\":%f}", sample, timeout, count,
                      static_cast<double>(volume));
}

std::string Washing(int sample, int washing, int count, float volume) {
    return FormatCStd("{\"sample\":%d,\"washing\":%d,\"count\":%d,\"volume\":%f}", sample, washing, count,
                      static_cast<double>(volume));
}

}  // namespace

VxoSampler::VxoSampler() : CSerialADC(0), m_random(std::random_device{}()) { ResetState(); }

// The device thread runs this object's ReceiveThread, so it has to be ended before the members it
// uses are destroyed.
VxoSampler::~VxoSampler() { Disconnect(); }

// ---- Settings -------------------------------------------------------------------------------

void VxoSampler::SaveSettings(const CRegKey& key) {
    {
        // The lock covers m_config alone and is released before the base class saves its part, so
        // nothing called there can meet m_lock already held by this thread.
        std::lock_guard<std::mutex> lock(m_lock);
        m_config.Save(key);
    }
    CSerialADC::SaveSettings(key);
}

void VxoSampler::LoadSettings(const CRegKey& key) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_config.Load(key);
    }
    CSerialADC::LoadSettings(key);
}

void VxoSampler::TakeDefaultLink(int device) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_config.DeviceIndex = device;
}

void VxoSampler::OnDeviceListChanged(const CDeviceListChange& change) {
    std::lock_guard<std::mutex> lock(m_lock);
    samplers::FollowLinkedDevice(m_config.DeviceIndex, change, *this);
}

VxoSamplerConfig VxoSampler::GetConfig() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_config;
}

// The callback runs with m_lock held, and a std::mutex cannot be taken twice by one thread. It
// must not call GetConfig, PushCommand or another function here that locks, nor keep the
// reference.
void VxoSampler::EditConfig(const std::function<void(VxoSamplerConfig&)>& edit) {
    std::lock_guard<std::mutex> lock(m_lock);
    edit(m_config);
}

// A copy taken under one lock, so its fields belong to the same moment; reading them through
// separate calls would not give that.
VxoSampler::Snapshot VxoSampler::GetSnapshot() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_state;
}

// ---- The queue ------------------------------------------------------------------------------

const char* VxoSampler::CommandName(int type) {
    // ParseReply also asks for the name of CmdNone when a reply matches no queued command; a type
    // outside the table gets the first row's name.
    return type > 0 && type < static_cast<int>(std::size(kCommands)) ? kCommands[type].name : kCommands[0].name;
}

void VxoSampler::PushCommand(int type) {
    std::lock_guard<std::mutex> lock(m_lock);
    PushCommandLocked(type);
}

// The caller holds m_lock. Ids are drawn from 0 to 32767 and drawn again while taken, and nothing
// here stops the same type from being queued twice.
void VxoSampler::PushCommandLocked(int type) {
    std::uniform_int_distribution<int> draw(0, 32767);
    int id;
    const auto taken = [&](int candidate) {
        // The id in flight is checked apart from the queue, because its command may have been
        // removed while its reply is still due. A new command with that id would take the old
        // reply for its own.
        if (candidate == kDirectId || candidate == m_nInFlightId) return true;
        for (const Command_t& c : m_queue)
            if (c.id == candidate) return true;
        return false;
    };
    do id = draw(m_random);
    while (taken(id));
    m_queue.push_back({id, type});
}

bool VxoSampler::IsCommandPending(int type) const {
    std::lock_guard<std::mutex> lock(m_lock);
    return IsCommandPendingLocked(type);
}

// A command that has been sent and awaits its reply still counts as pending, since it stays in the
// queue until then.
bool VxoSampler::IsCommandPendingLocked(int type) const {
    for (const Command_t& c : m_queue)
        if (c.type == type) return true;
    return false;
}

int VxoSampler::FindCommandType(int id) const {
    std::lock_guard<std::mutex> lock(m_lock);
    for (const Command_t& c : m_queue)
        if (c.id == id) return c.type;
    return CmdNone;
}

// An id that is not queued changes nothing. Removing the command in flight does not end the wait:
// its reply is still matched by m_nInFlightId, but finds no type and so changes neither config nor
// state.
void VxoSampler::RemoveCommand(int id) {
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        if (it->id == id) {
            m_queue.erase(it);
            return;
        }
    }
}

std::deque<VxoSampler::Command_t> VxoSampler::GetQueue() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_queue;
}

// ---- Modes ----------------------------------------------------------------------------------

const char* VxoSampler::ModeName(int mode) {
    return mode >= 0 && mode < static_cast<int>(std::size(kModeNames)) ? kModeNames[mode] : "неизвестный";
}

void VxoSampler::SetMode(int mode) {
    std::lock_guard<std::mutex> lock(m_lock);
    SetModeLocked(mode);
}

int VxoSampler::GetMode() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_state.mode;
}

void VxoSampler::SetModeLocked(int mode) {
    // Setting the current mode again does nothing, so the log shows real changes alone.
    if (mode == m_state.mode) return;
    m_state.mode = mode;
    LogLine("  Прибор %d: ДАЖ-Ривол - Переход в режим %s", GetDeviceIndex() + 1, ModeName(mode));
}

// The caller holds m_lock. Clearing the queue also takes out a command already sent, whose late
// reply is then applied to nothing.
void VxoSampler::ResetSequenceLocked() {
    m_state.currentSample = -1;
    m_state.repeatIndex = -1;
    m_bWashNow = false;
    m_queue.clear();
}

// The cutter and m_bWaiting belong to the device thread and are reset without the lock, so no such
// thread may be running: the calls here come from the constructor and from StartReader before the
// thread starts. The settings in m_config stay as they are.
void VxoSampler::ResetState() {
    m_cutter.Reset();
    m_bWaiting = false;
    std::lock_guard<std::mutex> lock(m_lock);
    m_state.configLoaded = m_state.axisLoaded = m_state.injectFlag = false;
    m_state.configRead = m_state.axisRead = false;
    m_state.status = m_state.deviceError = 0;
    // Written directly and not through SetModeLocked, so the reset leaves no mode change in the
    // log.
    m_state.mode = VxoLoadConfig;
    m_nLastPoll = 0;
    // Drawn ids start at 0, so -1 matches none of them.
    m_nInFlightId = -1;
    ResetSequenceLocked();
}

// ---- The link -------------------------------------------------------------------------------

void VxoSampler::LogLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Log().PrintfV(format, args);
    va_end(args);
}

std::string VxoSampler::RequestText(int id, const char* method, const std::string& params) {
    // params goes in as it stands and must be one complete JSON value. Id 7, method stop and
    // params null give {"jsonrpc":"2.0","method":"stop","params":null,"id":7}.
    return FormatCStd("{\"jsonrpc\":\"2.0\",\"method\":\"%s\",\"params\":%s,\"id\":%d}", method, params.c_str(), id);
}

wxString VxoSampler::GetLinkText() const { return CNetAddress::Parse(GetDopParam(), m_nTcpPort).Text(); }

int VxoSampler::Connect() {
    if (IsConnected()) return ConnectOk;
    JoinDeviceThreads();  // a thread that ended the last connection has left
    m_connectFailure.Clear();
    const CNetAddress address = CNetAddress::Parse(GetDopParam(), m_nTcpPort);
    // The address is text typed in settings; escaped and cut this way it keeps the failure message
    // and the log to one short line.
    const std::string shown = vxo::PeerText(address.Text().utf8_string(), 96);
    int error = 0;
    const auto result = m_tcp.Connect(address.host.utf8_string(), address.port, m_times.connectMs, &error,
                                      [this] { return IsConnectCancelled(); });
    if (result != samplers::CTcpClient::Result::Ok) {
        const std::string reason = samplers::CTcpClient::ReasonText(result, error);
        m_connectFailure.Set(shown + ": " + reason);
        LogLine("! Прибор %d: ДАЖ-Ривол - Невозможно подключиться к дозатору %s: %s", GetDeviceIndex() + 1,
                shown.c_str(), reason.c_str());
        m_tcp.Close();
        return result == samplers::CTcpClient::Result::NoSocket ? 1 : 2;
    }
    // Marked connected before the probe, so that a failed probe or a thread that does not start is
    // undone through the same Disconnect as a working link.
    m_bConnected = true;
    OnPortOpened();
    if (!Probe()) {
        m_connectFailure.SetNoAnswer(wxString::FromUTF8(shown), LinkKind::Network, m_times.probeMs, "дозатор");
        Disconnect();
        return ConnectNoAnswer;
    }
    if (!StartReader()) {
        Disconnect();
        return ConnectReaderNotStarted;
    }
    return ConnectOk;
}

// Readiness to read is the whole test: the bytes are neither received nor looked at here. A wait
// that ends without data returns 0 and the loop goes on until probeMs has passed.
bool VxoSampler::Probe() {
    // "dev.enable" past the queue; its reply stays unread for the thread,
    // where its id matches nothing.
    if (!SendDirect("dev.enable")) return false;
    const CAcquisitionHost& host = GetAcquisitionHost();
    const uint64_t began = host.MonotonicMs();
    // The time is measured from the start and not summed from the slices, so waits that overrun do
    // not add up. The loop condition keeps probeMs - waited above zero.
    for (uint64_t waited = 0; waited < m_times.probeMs; waited = host.MonotonicMs() - began) {
        int error = 0;
        const int ready =
            m_tcp.WaitReadable(static_cast<int>(CAcquisitionHost::WaitSliceMs(m_times.probeMs - waited)), &error);
        if (ready > 0) return true;
        if (ready < 0) {
            LogLine("! Прибор %d: ДАЖ-Ривол - Проверка соединения, невозможно подключиться к дозатору: %s",
                    GetDeviceIndex() + 1,
                    samplers::CTcpClient::ReasonText(samplers::CTcpClient::Result::Refused, error).c_str());
            return false;
        }
    }
    return false;
}

bool VxoSampler::StartReader() {
    // Must come before the thread starts: it drops bytes and commands of the last connection and
    // clears configLoaded, which makes reading the config the first command when none is queued.
    ResetState();
    return StartDeviceThread([this] { ReceiveThread(); });
}

// The farewell goes out before Wake, while the socket is still in use; Wake then ends the device
// thread's wait for data. Whether the sending worked does not matter at this point.
void VxoSampler::StopDeviceThreads() {
    if (m_tcp.IsOpen()) SendDirect("dev.disable");
    m_tcp.Wake();
}

void VxoSampler::Disconnect() {
    CSerialADC::Disconnect();
    // Every other user of the socket has left (joined), or is this thread.
    m_tcp.Close();
}

// Logs why the link ended and then disconnects. The check comes first so that an intended
// disconnect is not reported as a failure.
void VxoSampler::EndLink(const char* format, int error) {
    if (!IsConnected()) return;  // our own disconnect woke the thread
    LogLine(format, GetDeviceIndex() + 1,
            samplers::CTcpClient::ReasonText(samplers::CTcpClient::Result::Refused, error).c_str());
    Disconnect();
}

// Goes past the queue under kDirectId and leaves m_bWaiting alone, so no reply is awaited. A
// failure is just returned and does not end the link, which lets StopDeviceThreads call this while
// disconnecting.
bool VxoSampler::SendDirect(const char* method) {
    const std::string text = RequestText(kDirectId, method, "null");
    int error = 0;
    bool sent;
    {
        // Requests may come from the device thread and from the one that disconnects. The stream
        // has no framing, so two texts written at once could not be told apart.
        std::lock_guard<std::mutex> lock(m_sendLock);
        sent = m_tcp.SendAll(text.data(), text.size(), &error);
    }
    if (sent) LogLine("  Прибор %d: ДАЖ-Ривол - Отправка: %s", GetDeviceIndex() + 1, text.c_str());
    return sent;
}

bool VxoSampler::SendRequest(int id, const char* method, const std::string& params) {
    const std::string text = RequestText(id, method, params);
    int error = 0;
    bool sent;
    {
        std::lock_guard<std::mutex> lock(m_sendLock);
        sent = m_tcp.SendAll(text.data(), text.size(), &error);
    }
    if (!sent) {
        EndLink(ClosedBySampler(error) ? kClosedBySampler
                                       : "! Прибор %d: ДАЖ-Ривол - Ошибка отправки (%s), соединение закрыто",
                error);
        return false;
    }
    LogLine("  Прибор %d: ДАЖ-Ривол - Отправка: %s", GetDeviceIndex() + 1, text.c_str());
    // The reply time starts once the whole request has been handed over. Setting the wait after
    // sending loses no reply, since the device thread, which also does the receiving, is the one
    // that sends here.
    m_nSentAt = GetAcquisitionHost().MonotonicMs();
    m_bWaiting = true;
    return true;
}

// The caller holds m_lock. Parameters are built when the command is sent, not when it is queued,
// so a command that waits or goes out again carries the settings and the current sample of that
// moment.
std::string VxoSampler::ParamsLocked(int type) const {
    const VxoSamplerConfig& c = m_config;
    const int sample = m_state.currentSample;
    switch (type) {
    case CmdSampling:
        return Sampling(sample, c.NoBubbleDelay, c.NoBubbleCount, c.GetSampleVolume(sample));
    case CmdInject:
        return FormatCStd("{\"inject\":%d}", 0);
    case CmdWashing:
        return Washing(c.HandWashVialS, c.HandWashVialW, c.HandWashCount, c.HandWashVolume);
    case CmdReadConfig:
        return "[\"version\",\"vials\",\"fill_spd\",\"inject_spd\",\"tbefore_inject\",\"tafter_inject\","
               "\"vial_depth\",\"injector_depth\",\"syringe\",\"syringe_in_spd\",\"syringe_out_spd\"]";
    case CmdSaveConfig:
        // Speeds are written with two decimals, so 0.126 goes out as 0.13. After an accepted write
        // the config is read again, and m_config then takes the values the sampler reports.
        return FormatCStd("{\"fill_spd\":%.02f,\"inject_spd\":%.02f,\"tbefore_inject\":%d,\"tafter_inject\":%d,"
                          "\"vial_depth\":%d,\"injector_depth\":%d,\"syringe\":%d,\"syringe_in_spd\":%.02f,"
                          "\"syringe_out_spd\":%.02f}",
                          static_cast<double>(c.fill_spd), static_cast<double>(c.inject_spd), c.tbefore_inject,
                          c.tafter_inject, c.vial_depth, c.injector_depth, c.syringe,
                          static_cast<double>(c.syringe_in_spd), static_cast<double>(c.syringe_out_spd));
    case CmdReadCalibration:
        return "[\"x_axis_shift\",\"z_axis_zone10\",\"z_axis_zone11\",\"z_axis_zone20\",\"z_axis_zone21\"]";
    case CmdSaveCalibration:
        return FormatCStd("{\"x_axis_shift\":%d,\"z_axis_zone10\":%d,\"z_axis_zone11\":%d,\"z_axis_zone20\":%d,"
                          "\"z_axis_zone21\":%d}",
                          c.x_axis_shift, c.z_axis_zone10, c.z_axis_zone11, c.z_axis_zone20, c.z_axis_zone21);
    case CmdBeforeWashing:
        return Washing(c.BeforeWashVialS, c.BeforeWashVialW, c.BeforeWashCount, c.BeforeWashVolume);
    case CmdSampleWashing:
        // Takes the vial of the current sample, as CmdSampling does; currentSample is -1 after a
        // reset, so both need a sample chosen first.
        return Washing(sample, c.SampleWashVialW, c.SampleWashCount, c.SampleWashVolume);
    case CmdAfterWashing:
        return Washing(c.AfterWashVialS, c.AfterWashVialW, c.AfterWashCount, c.AfterWashVolume);
    case CmdInternalStandard:
        return Sampling(c.InternalStandardVial, 0, 0, c.InternalStandardVolume);
    default:
        return "null";
    }
}

// One thread both sends and receives: with no reply due it sends the next command, otherwise it
// waits for bytes. That is why a second request does not go out before the first is settled.
void VxoSampler::ReceiveThread() {
    const CAcquisitionHost& host = GetAcquisitionHost();
    uint8_t buffer[1024];
    while (IsConnected()) {
        if (!m_bWaiting) {
            // A command pushed while the thread is idle goes out after idleMs at the latest; the
            // condition cuts the pause short when the link ends.
            if (!SendNextCommand()) host.WaitMs(m_times.idleMs, [this] { return !IsConnected(); });
            continue;
        }
        const uint64_t waited = host.MonotonicMs() - m_nSentAt;
        // Counted from the sending of the request. Bytes that do not settle it, such as half a
        // reply or the answer to a direct request, do not extend the time.
        if (waited >= m_times.replyMs) {
            EndLink("! Прибор %d: ДАЖ-Ривол - Нет ответа от дозатора, соединение закрыто");
            return;
        }
        int error = 0;
        const int ready =
            m_tcp.WaitReadable(static_cast<int>(CAcquisitionHost::WaitSliceMs(m_times.replyMs - waited)), &error);
        if (ready < 0) {
            EndLink(ClosedBySampler(error) ? kClosedBySampler : "! Прибор %d: ДАЖ-Ривол - Ошибка сокета: %s",
                    error);
            return;
        }
        if (ready == 0) continue;
        const int n = m_tcp.Receive(buffer, sizeof buffer, &error);
        // Receiving 0 bytes from a socket that was ready means the other end closed the connection
        // in order; a reset is reported the same way.
        if (n == 0 || (n < 0 && ClosedBySampler(error))) {
            EndLink(kClosedBySampler);
            return;
        }
        if (n < 0) {
            EndLink("! Прибор %d: ДАЖ-Ривол - Ошибка приёма: %s", error);
            return;
        }
        OnReceive(buffer, n);
    }
}

// Returns false when nothing is due. A failed send also returns true, and the loop in
// ReceiveThread then stops because the link has been ended.
bool VxoSampler::SendNextCommand() {
    Command_t head;
    std::string params;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_queue.empty()) {
            const uint64_t now = GetAcquisitionHost().MonotonicMs();
            const uint64_t since = now - m_nLastPoll;
            // Until the config has been read, an empty queue gives another CmdReadConfig and
            // status polls wait. Clearing configLoaded is therefore enough to have it read again.
            if (!m_state.configLoaded) {
                PushCommandLocked(CmdReadConfig);
            } else if (since > m_times.pollMs || (m_state.mode == VxoInject && since > m_times.fastPollMs)) {
                // Polls come after pollMs, or after the separate fastPollMs during VxoInject.
                // m_nLastPoll starts at 0, so the first poll normally comes right after the
                // config.
                m_nLastPoll = now;
                PushCommandLocked(CmdReadStatus);
            } else {
                return false;
            }
        }
        // The command is copied and left in the queue; ParseReply removes it once it is answered.
        head = m_queue.front();
        params = ParamsLocked(head.type);
        m_nInFlightId = head.id;
    }
    // Sent with m_lock released: sending may take time, and a failure leads through EndLink to
    // Disconnect.
    SendRequest(head.id, MethodOf(head.type), params);
    return true;
}

// ---- Replies --------------------------------------------------------------------------------

void VxoSampler::OnReceive(const uint8_t* data, int count) {
    // The sink runs inside Feed on the device thread, so a reply is parsed and Step is called
    // before the next byte is looked at.
    m_cutter.Feed(reinterpret_cast<const char*>(data), static_cast<size_t>(count),
                  [this](vxo::CJsonObjectCutter::Event event, std::string_view object) {
                      switch (event) {
                      case vxo::CJsonObjectCutter::Event::Object:
                          OnReply(object);
                          break;
                      case vxo::CJsonObjectCutter::Event::TooLong:
                          LogLine("! Прибор %d: ДАЖ-Ривол - Слишком длинный ответ", GetDeviceIndex() + 1);
                          OnUnreadable();
                          break;
                      case vxo::CJsonObjectCutter::Event::Junk:
                          // Stray bytes do not end the wait; the awaited reply may still follow,
                          // and replyMs limits how long that takes.
                          LogLine(kParseError, GetDeviceIndex() + 1);
                          break;
                      case vxo::CJsonObjectCutter::Event::Unclosed:
                          // Only logged: what follows may be the reply awaited.
                          LogLine("! Прибор %d: ДАЖ-Ривол - Незавершённый ответ отброшен: %s", GetDeviceIndex() + 1,
                                  vxo::PeerText(object, kLoggedReply).c_str());
                          break;
                      }
                  });
}

// Ends the wait without touching the queue. If Step leaves the queue alone, the same command goes
// out again with the same id.
void VxoSampler::OnUnreadable() {
    m_bWaiting = false;
    Step();
}

void VxoSampler::OnReply(std::string_view reply) {
    LogLine("  Прибор %d: ДАЖ-Ривол - Получено: %s", GetDeviceIndex() + 1, vxo::PeerText(reply, kLoggedReply).c_str());
    // The result says whether the wait is over, not whether the command succeeded. Step runs in
    // both cases.
    if (ParseReply(reply)) m_bWaiting = false;
    Step();
}

// Returns true when the wait is over. An unreadable reply, or one without an id, ends it with the
// command still queued; a reply with some other id is logged at most and the wait goes on.
bool VxoSampler::ParseReply(std::string_view reply) {
    vxo::CJsonTokens json;
    if (!json.Parse(reply)) {
        LogLine(kParseError, GetDeviceIndex() + 1);
        return true;
    }
    // Looked up among the message's own members, since an "id" nested inside the result could
    // belong to something else.
    const int idToken = json.Member("id");
    std::optional<int64_t> id;
    if (idToken >= 0 && !vxo::JsonTokenEquals(json, idToken, "null")) id = vxo::JsonTokenToInt(json, idToken, INT_MIN, INT_MAX);
    if (!id) {
        LogLine("! Прибор %d: ДАЖ-Ривол - В ответе нет номера запроса", GetDeviceIndex() + 1);
        return true;
    }
    bool awaited;
    int type;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The type stays CmdNone when the command was taken from the queue after it was sent; the
        // reply then still ends the wait.
        awaited = m_bWaiting && *id == m_nInFlightId && *id != kDirectId;
        type = CmdNone;
        if (awaited)
            for (const Command_t& c : m_queue)
                if (c.id == *id) {
                    type = c.type;
                    break;
                }
    }
    const int error = json.Member("error");
    // Just an object counts as a refusal by JSON-RPC. A number under "error" is read further down
    // as the device's own error in a status reply.
    const bool refused = error >= 0 && json.Tok(error).type == vxo::CJsonTokens::Object;
    if (refused) {
        const int64_t code = vxo::JsonTokenToInt(json, json.Member("code", error), INT_MIN, INT_MAX).value_or(0);
        const int message = json.Member("message", error);
        const std::string text = message >= 0 && json.Tok(message).type == vxo::CJsonTokens::String
                                     ? vxo::PeerText(json.Text(message), 63)
                                     : std::string();
        LogLine("! Прибор %d: ДАЖ-Ривол - Команда \"%s\": ошибка %d '%s'", GetDeviceIndex() + 1, CommandName(type),
                static_cast<int>(code), text.c_str());
    }
    if (!awaited) return false;
    // A result of false keeps the command queued: a washing sent as id 7 and answered with
    // {"jsonrpc":"2.0","id":7,"result":false} is sent as id 7 again. Status and config commands
    // are left out of this test.
    if (type != CmdReadStatus && type != CmdReadConfig && type != CmdSaveConfig &&
        vxo::JsonTokenEquals(json, json.Member("result"), "false")) {
        LogLine("! Прибор %d: ДАЖ-Ривол - Команда \"%s\" отклонена дозатором", GetDeviceIndex() + 1, CommandName(type));
        return true;  // the command stays at the head and goes out again
    }
    std::lock_guard<std::mutex> lock(m_lock);
    // The lock was released since the first search, so the command is looked up by id again; the
    // head may be another one by now.
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        if (it->id == *id) {
            m_queue.erase(it);
            break;
        }
    }
    // A refused command is gone from the queue and changes nothing else, unlike one answered with
    // false, which is repeated.
    if (refused) return true;
    VxoSamplerConfig& c = m_config;
    // A member that is missing or not a number leaves its field as it is.
    const auto byte = [&](const char* name, uint8_t& field) {
        // Clamped before narrowing, so 300 is stored as 255 and does not wrap to 44.
        field = static_cast<uint8_t>(vxo::JsonGetInt(json, name, 0, 255).value_or(field));
    };
    const auto real = [&](const char* name, float& field) { field = vxo::JsonGetFloat(json, name).value_or(field); };
    switch (type) {
    case CmdReadStatus: {
        const int before = m_state.status;
        // Here a missing member reads as 0 and does not keep the last value, unlike the settings
        // below.
        m_state.status = static_cast<int>(vxo::JsonGetInt(json, "status", INT_MIN, INT_MAX).value_or(0));
        m_state.deviceError = static_cast<int>(vxo::JsonGetInt(json, "error", INT_MIN, INT_MAX).value_or(0));
        m_state.injectFlag = vxo::JsonGetBool(json, "inject");
        // Acts on the change alone. While the sampler goes on reporting the same status, a mode
        // set since then is not pushed back to VxoStop.
        if (m_state.status != before && m_state.status == kStatusStopped) SetModeLocked(VxoStop);
        break;
    }
    case CmdReadConfig:
        byte("vials", c.vials);
        real("fill_spd", c.fill_spd);
        real("inject_spd", c.inject_spd);
        byte("tbefore_inject", c.tbefore_inject);
        byte("tafter_inject", c.tafter_inject);
        byte("syringe", c.syringe);
        byte("vial_depth", c.vial_depth);
        byte("injector_depth", c.injector_depth);
        real("syringe_in_spd", c.syringe_in_spd);
        real("syringe_out_spd", c.syringe_out_spd);
        // configLoaded is cleared again by a write, to have the config read back; configRead stays
        // set until ResetState.
        m_state.configLoaded = m_state.configRead = true;
        break;
    case CmdSaveConfig:
        // Makes SendNextCommand read the config back as soon as the queue is empty.
        m_state.configLoaded = false;
        break;
    case CmdReadCalibration: {
        // FindKey looks at any depth, so the members are found inside "result" without naming it.
        // The shift may be negative, while the zones below are clamped to 0 to 65535.
        c.x_axis_shift = static_cast<int32_t>(vxo::JsonGetInt(json, "x_axis_shift", INT32_MIN, INT32_MAX).value_or(c.x_axis_shift));
        for (auto [name, field] : {std::pair{"z_axis_zone10", &c.z_axis_zone10}, std::pair{"z_axis_zone11", &c.z_axis_zone11},
                                   std::pair{"z_axis_zone20", &c.z_axis_zone20}, std::pair{"z_axis_zone21", &c.z_axis_zone21}})
            *field = static_cast<uint16_t>(vxo::JsonGetInt(json, name, 0, 65535).value_or(*field));
        m_state.axisLoaded = m_state.axisRead = true;
        break;
    }
    case CmdSaveCalibration:
        // SendNextCommand does not look at this flag, so unlike the config the axis values are not
        // read again from there; that takes a CmdReadCalibration in the queue.
        m_state.axisLoaded = false;
        break;
    default:
        break;
    }
    return true;
}

// The factory holds its own copy of the hook, because it is called long after this function has
// returned, and gives it to each sampler it makes.
void RegisterVxoSampler(CDeviceKinds& kinds, VxoSampler::MethodAtEndHook methodAtEnd) {
    kinds.Register({DeviceVxoSampler, GetDeviceKindName(DeviceVxoSampler), false, [methodAtEnd] {
                        auto sampler = std::make_unique<VxoSampler>();
                        sampler->SetMethodAtEndHook(methodAtEnd);
                        return sampler;
                    },
                    VxoSampler::kDefaultPort});
}

/*
 * Drives an autosampler over its own serial line. Received bytes go from ReceiveLoop through
 * OnByte and the packet assembler to OnPacket, which answers at once and notes the news in
 * atomics; TimerStep then sends whatever still has repeats left. Calls from other threads do not
 * write to the port: they store values and raise a repeat counter that the receive thread works
 * off, and an acknowledgement sets that counter to zero. Open and Close share a mutex and bound
 * the life of the thread, so the port outlives every use the thread makes of it.
 */
#include "gc/QuarlenRovel.h"

#include <algorithm>

#include "base/Logger.h"
#include "devices/LinkTrouble.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "devices/AcquisitionHost.h"
#include "devices/DeviceErrorList.h"
#include "devices/PortFailure.h"
#include "devices/SerialADC.h"

using DopDevRovel = CQuarlenParts::DopDevRovel;

namespace {

// Registry names and defaults of the run parameters, in their order.
struct RovelValue {
    const char* name;
    int fallback;
};
// The rows must stay in the order of the Param enum: the row number is also the index into
// m_params and the place in the parameter packet. The volume is in tenths, so its default 10 means
// 1.0 ul.
constexpr RovelValue kParamValues[DopDevRovel::ParamCount] = {
    {"Rovel_BeginViala", 1}, {"Rovel_EndViala", 1},  {"Rovel_VProba01", 10},
    {"Rovel_SkorNabora", 2}, {"Rovel_SkorVvoda", 9}, {"Rovel_Promyvka", 5},
    {"Rovel_TProgreva", 0},  {"Rovel_Prokachek", 4}, {"Rovel_NVvod", 1},
};

uint8_t XorOf(const uint8_t* bytes, int count) {
    uint8_t x = 0;
    for (int i = 0; i < count; ++i) x = static_cast<uint8_t>(x ^ bytes[i]);
    return x;
}

}  // namespace

DopDevRovel::DopDevRovel(CLogger* log) : m_pLog(log) {
    for (int p = 0; p < ParamCount; ++p) m_params[p] = kParamValues[p].fallback;
}

DopDevRovel::~DopDevRovel() { Close(); }

// The pointer is read once into a local, since SetLog may change it between the test and the use.
CLogger& DopDevRovel::Log() const { CLogger* log = m_pLog; return log ? *log : GetLogger(); }

// The text goes through "%s", so a percent sign in it is not taken for a format.
void DopDevRovel::Print(const char* text) const { Log().Printf("%s", text); }

// The result of Open is not looked at: m_bUse holds what was asked for, and IsRunning tells
// whether the link is really up.
void DopDevRovel::SetUse(bool use) {
    if (m_bUse == use) return;
    m_bUse = use;
    if (use)
        Open();
    else
        Close();
}

bool DopDevRovel::Open() {
    std::lock_guard<std::mutex> lock(m_openLock);
    // The flag stays set for as long as the attachment is open, not just during this call, so a
    // second Open returns false. Close and each failure path below clear it.
    if (m_bOpening.exchange(true)) return false;
    if (m_thread.joinable()) {
        // A thread that ended by itself (hang-up) is still to be joined.
        m_thread.join();
        m_port.Close();
    }
    try {
        m_port.SetOwnerName(U("приставка ДАЖ-Ровел"));
        m_port.Open(m_nPort.load(), 9600, CSerialPort::NoParity, 8, CSerialPort::OneStopBit,
                    CSerialPort::NoFlowControl);
    } catch (const CSerialException& e) {
        // The port's text names it with its file: "COM6 (/dev/ttyUSB0): ...".
        Log().Printf("! ДАЖРовел: Невозможно открыть порт %s", PortFailureText(m_nPort.load(), e).utf8_str().data());
        m_bOpening = false;
        return false;
    }
    try {
        m_port.SetMask(EV_RXCHAR);
        m_port.Setup(1024, 1024);
        m_port.Purge(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
        CSerialTimeouts t;
        t.ReadIntervalTimeout = CSerialTimeouts::kMaxTimeout;
        t.ReadTotalTimeoutMultiplier = 0;
        t.ReadTotalTimeoutConstant = 1000;
        // Two milliseconds per byte: the 13-byte parameter packet gets 26 ms, while at 9600 baud
        // with 10 bits per byte it needs about 14 ms.
        t.WriteTotalTimeoutMultiplier = 2;
        t.WriteTotalTimeoutConstant = 0;
        m_port.SetTimeouts(t);
    } catch (const CSerialException&) {
        // A failure to set up the queues or timeouts does not end the opening; the line error is
        // cleared and the port is used as it is.
        uint32_t errors = 0;
        try {
            m_port.ClearError(errors);
        } catch (const CSerialException&) {
        }
    }
    // Unlike the setup above, the control lines are required: without them the port is given back
    // and the flag cleared, so that Open can be tried again.
    try {
        m_port.SetDTR();
        m_port.ClearRTS();
    } catch (const CSerialException&) {
        m_port.Close();
        m_bOpening = false;
        return false;
    }
    // The parser and the link flags are reset before the thread exists, so nothing left from an
    // earlier connection, such as half a packet, reaches it.
    m_packets.Reset();
    m_bAlive = false;
    m_bReceived = false;
    m_bSent = false;
    // Set before the thread starts, because ReceiveLoop leaves as soon as it finds this false.
    m_bRunning = true;
    try {
        m_thread = std::thread([this] { ReceiveLoop(); });
    } catch (const std::system_error&) {
        m_bRunning = false;
        m_port.Close();
        m_bOpening = false;
        return false;
    }
    return true;
}

// Must not be called on the receive thread, which it joins. The order matters: m_bRunning is
// cleared first so that the thread woken by Cancel sees it and leaves, and the port is closed only
// after the join, when nobody reads or writes it any more.
void DopDevRovel::Close() {
    std::lock_guard<std::mutex> lock(m_openLock);
    m_bRunning = false;
    if (m_thread.joinable()) {
        m_port.Cancel();
        m_thread.join();
    }
    if (m_port.IsOpen()) {
        try {
            m_port.SetMask(0);
            m_port.Purge(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
        } catch (const CSerialException&) {
        }
        m_port.Close();
    }
    m_bOpening = false;
}

// A CSerialException from any port call in the loop, including the writes made while answering a
// packet or in the timer step, ends the thread through the one catch below.
void DopDevRovel::ReceiveLoop() {
    CAcquisitionHost& host = GetAcquisitionHost();
    uint8_t chunk[80];
    try {
        while (m_bRunning) {
            bool cancelled = false;
            const bool arrived = m_port.WaitForData(CAcquisitionHost::WaitSliceMs(kWaitMs), &cancelled);
            if (!m_bRunning) break;
            if (arrived) {
                for (;;) {
                    // Asks for no more than is already queued, so Read has no reason to wait for
                    // its timeout; longer input is taken in chunks of up to 80 bytes until the
                    // queue is empty.
                    const uint32_t queued = std::min<uint32_t>(m_port.GetQueuedCount(), sizeof chunk);
                    if (queued == 0) break;
                    const uint32_t n = m_port.Read(chunk, queued);
                    if (n == 0) break;
                    for (uint32_t i = 0; i < n && m_bRunning; ++i) OnByte(chunk[i]);
                }
            }
            TimerStep(host.MonotonicMs());
        }
    } catch (const CSerialException& e) {
        // The port number counts from zero, so 1 is shown as COM2.
        Log().Printf("! ДАЖРовел: Связь с ДАЖ-Ровел прервана (порт COM%d: %s)", m_nPort.load() + 1,
                     e.GetErrorText().utf8_str().data());
    }
    // After a hang-up this makes IsRunning false; the thread object and the port still wait for
    // Close.
    m_bRunning = false;
}

DopDevRovel::PacketAssembler::Event DopDevRovel::PacketAssembler::Feed(uint8_t b) {
    // A packet of N data bytes takes N + 3 bytes, so at most 3 data bytes fit into the six. A
    // greater length never completes, and the seventh byte ends up here.
    if (m_nBuffered >= kMaxPacket) {
        m_nBuffered = 0;
        return Event::TooLong;
    }
    m_buffer[m_nBuffered++] = b;
    // Only the first byte can fail this test; later bytes are kept whatever their value, so 0x55
    // may occur inside a packet.
    if (m_buffer[0] != kSync) {
        m_nBuffered = 0;
        return Event::None;
    }
    // The length byte is looked at only once it belongs to this packet; before that it is left
    // over from the last one.
    if (m_nBuffered < 2 || m_nBuffered < m_buffer[1] + 3) return Event::None;
    const int length = m_buffer[1];
    // Only the count is reset. The bytes stay in place, which keeps Data() and Count() valid for
    // OnPacket. Example: 55 02 01 00 03 is complete at its fifth byte, and 02 ^ 01 ^ 00 = 03
    // matches the check byte.
    m_nBuffered = 0;
    return XorOf(m_buffer + 1, length + 1) == m_buffer[length + 2] ? Event::Packet : Event::BadCheck;
}

void DopDevRovel::OnByte(uint8_t b) {
    switch (m_packets.Feed(b)) {
    case PacketAssembler::Event::Packet:
        OnPacket(m_packets.Data(), m_packets.Count());
        break;
    case PacketAssembler::Event::TooLong:
        Print("! ДАЖ-Ровел:   Сбой синхронизации - пакет данных слишком длинный.");
        break;
    case PacketAssembler::Event::BadCheck:
        Print("! ДАЖ-Ровел:   Ошибка CRC");
        break;
    case PacketAssembler::Event::None:
        break;
    }
}

void DopDevRovel::OnPacket(const uint8_t* data, int count) {
    // Any packet with a good check byte restarts the silence count, even one without data.
    m_lastReceive = GetAcquisitionHost().MonotonicMs();
    m_bReceived = true;
    if (count < 1) return;
    // -1 stands for a missing second byte and matches none of the branches below.
    const int second = count > 1 ? data[1] : -1;
    switch (data[0]) {
    case 0:
        // The second byte of an acknowledgement names the command it answers: 2 is start or stop,
        // 3 the parameters. The repeats still pending are dropped.
        if (second == 2) {
            m_nCommandRepeats = 0;
        } else if (second == 3) {
            m_nParamRepeats = 0;
            m_nLinkState = LinkConfirmed;
        }
        break;
    case 1:
        SendPacket({0, 1});
        if (second == 0) {
            m_bInjection = true;
            ++m_nInjections;
            m_nLinkState = LinkInjected;
            Print("  ДАЖ-Ровел:   Доза.");
        } else if (second == 2) {
            // StopSeries also queues the stop command, so the autosampler is sent a stop even
            // though it reported the end itself.
            StopSeries();
            Print("  ДАЖ-Ровел:   Конец серии анализов.");
        }
        break;
    case 2:
        if (second == 0) {
            // Identification is answered and logged only on the change to alive; repeats are
            // ignored until TimerStep has declared the link silent.
            if (!m_bAlive) {
                SendPacket({0, 2});
                Print("  ДАЖ-Ровел:   Идентификация ДАЖ-Ровел.");
            }
            m_bAlive = true;
        } else if (second > 0) {
            // The last fault code is kept until ClearFault; ReportFault passes it on from the
            // driver's side.
            m_nFault = second;
        }
        break;
    case 3:
        SendPacket({1, static_cast<uint8_t>(m_nInstrumentState.load()), 0});
        break;
    default:
        break;  // accepted, nothing more
    }
}

void DopDevRovel::TimerStep(uint64_t now) {
    if (!m_bAlive) return;
    // After more than 6 s without a packet the autosampler has to identify itself again before
    // anything is sent from here, and the parameters are queued anew for that moment.
    if (m_bReceived && now - m_lastReceive > kSilenceMs) {
        m_bAlive = false;
        m_nLinkState = LinkSilent;
        m_nParamRepeats = 2;
        Print("! ДАЖ-Ровел:   В течении большого времени нет посылок от ДАЖ-Ровел.");
        return;
    }
    // Only packets sent by this method are spaced; the answers from OnPacket go out at once and do
    // not move m_lastSend.
    if (m_bSent && now - m_lastSend < kSendEveryMs) return;
    bool sent = false;
    // Parameters go before commands. With both pending and no acknowledgement, the parameters go
    // at about 0 and 1.5 s and the command at 3 and 4.5 s.
    if (m_nParamRepeats > 0) {
        --m_nParamRepeats;
        // Length 10 is the command byte 3 and nine parameters; with sync, length and check byte
        // that makes 13. Only the low byte of each parameter is sent, so values have to lie in 0
        // to 255.
        uint8_t p[13] = {kSync, 10, 3};
        for (int i = 0; i < ParamCount; ++i) p[3 + i] = static_cast<uint8_t>(m_params[i].load());
        p[12] = XorOf(p + 1, 11);
        SendBytes(p, 13);
        Print("  ДАЖ-Ровел:   Передача параметров.");
        sent = true;
    } else if (m_nCommandRepeats > 0) {
        --m_nCommandRepeats;
        const int command = m_nCommand;
        SendPacket({2, static_cast<uint8_t>(command)});
        Print(command == CommandStart ? "  ДАЖ-Ровел:   Старт." : "  ДАЖ-Ровел:   Стоп.");
        sent = true;
    }
    if (sent) {
        m_lastSend = now;
        m_bSent = true;
    }
}

void DopDevRovel::SendPacket(std::initializer_list<uint8_t> data) {
    uint8_t p[kMaxPacket + 8] = {kSync, static_cast<uint8_t>(data.size())};
    int n = 2;
    for (uint8_t b : data) p[n++] = b;
    // The check covers the length and the data but not the sync byte: {0, 1} goes out as 55 02 00
    // 01 03. The buffer has room for at most 11 data bytes.
    p[n] = XorOf(p + 1, n - 1);
    SendBytes(p, n + 1);
}

void DopDevRovel::SendBytes(const uint8_t* bytes, int count) {
    const uint32_t written = m_port.Write(bytes, static_cast<uint32_t>(count));
    // A short write is only logged with the line's error flags; a lost command or parameter packet
    // is covered by its remaining repeat.
    if (written != static_cast<uint32_t>(count)) {
        uint32_t errors = 0;
        m_port.ClearError(errors);
        Log().Printf("! ДАЖРовел: Ошибка записи в COM-порт (операция не завершена): %s(флаги ошибок линии %u)",
                     LineErrorText(errors), errors);
    }
}

void DopDevRovel::StartSeries() {
    m_nInjections = 0;
    m_nCommand = CommandStart;
    m_bSeries = true;
    // Raised last: the receive thread tests this counter before it reads m_nCommand, so it finds
    // the new command already stored.
    m_nCommandRepeats = 2;
}

void DopDevRovel::StopSeries() {
    m_nCommand = CommandStop;
    m_nCommandRepeats = 2;
    m_nInjections = 0;
    m_bSeries = false;
    m_nLinkState = LinkConfirmed;
}

// Outside a series the autosampler is told "not ready" whatever the instrument does. Within one,
// states that match neither range below also count as not ready.
void DopDevRovel::SetInstrumentState(int state) {
    int code = InstrumentNotReady;
    if (m_bSeries) {
        if (state == StateReady || state == StateWaitingForInjection)
            code = InstrumentReady;
        else if (state >= StateAnalysis && state <= 14)
            code = InstrumentAnalysis;
    }
    m_nInstrumentState = code;
}

// The exchange reads and clears in one step, so a report is handed out once. Two reports before a
// call count as one here, while m_nInjections counts both.
int DopDevRovel::TakeInjection() { return m_bInjection.exchange(false) ? 1 : 0; }

wxString DopDevRovel::GetFaultText(int code) {
    static const char* const kTexts[] = {
        " - Не работает устройство поворота виал",
        " - Ошибка датчика поршня шприца",
        " - Нет датчика  верхнего  положения  каретки",
        " - Нет  датчика  среднего  положения  каретки",
        " - Нет  датчика  нижнего  положения  каретки ",
        " - Плохо установлен дозатор на испаритель",
    };
    if (code < 1 || code > 6) return wxString();
    return wxString::FromUTF8(kTexts[code - 1]);
}

void DopDevRovel::ReportFault(CDeviceErrorList& faults) {
    // Read once, so the test and the text use the same code. A code outside 1 to 6 is still
    // listed, with an empty text.
    const int code = m_nFault;
    if (code == 0) return;
    faults.Add(kFaultCode, GetFaultText(code));
    // The series stops once; later passes only keep the fault listed.
    if (m_bSeries) StopSeries();
}

void DopDevRovel::ResendParameters() {
    m_nParamRepeats = 2;
    m_nLinkState = LinkSilent;
}

void DopDevRovel::SetSettings(int firstVial, int lastVial, float volume, int drawSpeed, int injectSpeed, int topWash,
                              int injectTime, int pumpStrokes, int injections, int channel) {
    m_params[FirstVial] = firstVial;
    m_params[LastVial] = lastVial;
    // The added 0.5 rounds a non-negative volume to the nearest tenth: 1.26 ul gives 13.1 and is
    // stored as 13.
    m_params[SampleVolume] = static_cast<int>(static_cast<double>(volume) * 10.0 + 0.5);
    m_params[DrawSpeed] = drawSpeed;
    m_params[InjectionSpeed] = injectSpeed;
    m_params[Washes] = topWash;
    m_params[InjectionTime] = injectTime;
    m_params[PumpStrokes] = pumpStrokes;
    m_params[Injections] = injections;
    m_nSyncChannel = channel;
    // Comes after all the values are stored, so a packet that caught a mix of old and new ones is
    // followed by one with the full new set.
    ResendParameters();
}

void DopDevRovel::LoadSettings(const CRegKey& key) {
    // Stored directly and not through SetUse, so loading does not open the port; that takes a call
    // of Open.
    m_bUse = RegReadDword(key, "Rovel_Use", 0) != 0;
    for (int p = 0; p < ParamCount; ++p)
        m_params[p] = static_cast<int>(RegReadDword(key, kParamValues[p].name, kParamValues[p].fallback));
    m_nPort = static_cast<int>(RegReadDword(key, "Rovel_ComPort", 1));
    // The spelling of this name is the same in SaveSettings; changing it would lose the values
    // already stored.
    m_nSyncChannel = static_cast<int>(RegReadDword(key, "Rovel_SyncCannel", 0));
    ResendParameters();
}

void DopDevRovel::SaveSettings(const CRegKey& key) const {
    RegWriteDword(key, "Rovel_Use", m_bUse ? 1 : 0);
    for (int p = 0; p < ParamCount; ++p)
        RegWriteDword(key, kParamValues[p].name, static_cast<uint32_t>(m_params[p].load()));
    RegWriteDword(key, "Rovel_ComPort", static_cast<uint32_t>(m_nPort.load()));
    RegWriteDword(key, "Rovel_SyncCannel", static_cast<uint32_t>(m_nSyncChannel.load()));
}

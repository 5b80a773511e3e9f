// The serial link of a device: connecting (open, configure, probe, start the
// reader), the reader thread, disconnecting, and the drivers' reads and
// writes with their lines in the work log.
#include <algorithm>
#include <functional>
#include <system_error>

#include "base/Logger.h"
#include "devices/SerialADC.h"

namespace {

// The device whose reader runs on this thread.
thread_local const CSerialADC* t_readerOf = nullptr;

constexpr uint32_t kPurgeAll = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;

// The text of the first line error set, for the log.
const char* LineErrorText(uint32_t flags) {
    if (flags & CE_RXOVER) return "Переполнение входного буфера ";
    if (flags & CE_OVERRUN) return "Переполнение буфера на один символ. Следующий байт будет потерян. ";
    if (flags & CE_RXPARITY) return "Аппаратная ошибка чётности. ";
    if (flags & CE_FRAME) return "Аппаратная ошибка кадра. ";
    if (flags & CE_BREAK) return "Аппаратная ошибка обрыва. ";
    return "Какие-то другие ошибки. ";
}

}  // namespace

CLogger& CSerialADC::Log() const { return m_pLog ? *m_pLog : GetLogger(); }

// ---- Connecting -------------------------------------------------------------------

int CSerialADC::Connect() {
    if (m_bConnected) return ConnectOk;
    JoinReader();  // a reader that ended the last link by itself has left
    {
        std::unique_lock<std::shared_mutex> lock(m_portLock);
        try {
            m_port.Open(GetComPort(), 9600);
        } catch (const CSerialException&) {
            return ConnectPortNotOpened;
        }
        // The steps before the line settings only clear the port's errors
        // when they fail; the connection goes on.
        CSerialTimeouts timeouts;
        timeouts.ReadIntervalTimeout = CSerialTimeouts::kMaxTimeout;
        timeouts.ReadTotalTimeoutConstant = m_timings.readTotalMs;
        timeouts.WriteTotalTimeoutMultiplier = m_timings.writeMsPerByte;
        const std::function<void()> steps[] = {
            [&] { m_port.SetMask(EV_RXCHAR); },
            [&] { m_port.Setup(static_cast<uint32_t>(GetInQueueSize()), static_cast<uint32_t>(GetOutQueueSize())); },
            [&] { m_port.Purge(kPurgeAll); },
            [&] { m_port.SetTimeouts(timeouts); },
        };
        for (const auto& step : steps) {
            try {
                step();
            } catch (const CSerialException&) {
                TakeErrorFlags();
            }
        }
    }
    if (!ConfigurePort(9600)) {
        ClosePort(false);
        return ConnectPortNotConfigured;
    }
    m_bConnected = true;
    OnPortOpened();
    if (!Probe()) {
        ClosePort(false);
        m_bConnected = false;
        return ConnectNoAnswer;
    }
    if (!StartReader()) {
        m_bConnected = false;
        return ConnectReaderNotStarted;
    }
    return ConnectOk;
}

bool CSerialADC::ConfigurePort(int baudRate) {
    std::shared_lock<std::shared_mutex> lock(m_portLock);
    try {
        termios state {};
        m_port.GetState(state);
        CSerialPort::SetLine(state, static_cast<uint32_t>(baudRate), CSerialPort::NoParity, 8,
                             CSerialPort::OneStopBit, CSerialPort::NoFlowControl);
        m_port.SetState(state);
        m_port.SetDTR();
        m_port.SetRTS();
        return true;
    } catch (const CSerialException&) {
        return false;
    }
}

bool CSerialADC::Probe() {
    std::shared_lock<std::shared_mutex> lock(m_portLock);
    try {
        m_port.SetMask(EV_RXCHAR);
    } catch (const CSerialException&) {
        return false;
    }
    bool answered = false;
    try {
        m_port.Purge(kPurgeAll);
        answered = m_port.WaitForData(m_timings.probeMs);
    } catch (const CSerialException&) {
        answered = false;
    }
    try {
        m_port.Purge(kPurgeAll);  // what came is no part of the exchange
    } catch (const CSerialException&) {
    }
    return answered;
}

void CSerialADC::ReportReaderState(int state) {
    {
        std::lock_guard<std::mutex> lock(m_readerStateLock);
        m_nReaderState = state;
    }
    m_readerStateChanged.notify_all();
}

bool CSerialADC::StartReader() {
    {
        std::lock_guard<std::mutex> lock(m_readerStateLock);
        m_nReaderState = 0;
    }
    try {
        std::lock_guard<std::mutex> lock(m_readerLock);
        m_reader = std::thread(&CSerialADC::ReaderLoop, this);
    } catch (const std::system_error&) {
        m_bConnected = false;
        ClosePort(false);
        return false;
    }
    int state = 0;
    {
        std::unique_lock<std::mutex> lock(m_readerStateLock);
        m_readerStateChanged.wait(lock, [this] { return m_nReaderState != 0; });
        state = m_nReaderState;
    }
    if (state == 2) {
        Disconnect();
        return false;
    }
    return true;
}

// ---- The reader -------------------------------------------------------------------

void CSerialADC::StopRecordingChannels() {
    for (int c = 0; c < GetChannelCount(); ++c) {
        CADCChannel* channel = GetChannel(c);
        if (channel->IsRecording()) channel->StopRecording(true);
    }
}

void CSerialADC::ReaderLoop() {
    t_readerOf = this;
    ReportReaderState(1);
    uint8_t buffer[kReadChunk];
    while (m_bConnected) {
        bool cancelled = false;
        bool arrived = false;
        bool failed = false;
        wxString failure;
        try {
            arrived = m_port.WaitForData(m_timings.silenceMs, &cancelled);
        } catch (const CSerialException& e) {
            failed = true;
            failure = e.GetErrorText();
        }
        if (!m_bConnected) break;
        if (cancelled) continue;
        if (!failed && !arrived) {
            if (OnReadTimeout()) continue;
            StopRecordingChannels();
            Disconnect();
            break;
        }
        while (!failed) {
            const int n = ReadChunk(buffer, sizeof buffer, &failure);
            failed = n < 0;
            if (n <= 0) break;
            if (m_bConnected) OnReceive(buffer, n);
        }
        if (failed) {
            // The cable or adapter is gone: silence would follow for ever.
            const std::string name = GetDisplayName().utf8_string();
            Log().Printf("! Прибор %d (%s): COM%d не работает (%s), прибор отключен", GetDeviceIndex() + 1,
                         name.c_str(), GetComPort() + 1, failure.utf8_string().c_str());
            StopRecordingChannels();
            Disconnect();
            break;
        }
    }
    t_readerOf = nullptr;
}

// ---- Disconnecting ---------------------------------------------------------------------

void CSerialADC::JoinReader() {
    std::lock_guard<std::mutex> lock(m_readerLock);
    if (m_reader.joinable() && m_reader.get_id() != std::this_thread::get_id()) m_reader.join();
}

void CSerialADC::ClosePort(bool orderly) {
    std::unique_lock<std::shared_mutex> lock(m_portLock);
    if (!m_port.IsOpen()) return;
    if (orderly) {
        try {
            m_port.SetMask(0);
            m_port.ClearDTR();
            m_port.Purge(kPurgeAll);
        } catch (const CSerialException&) {
        }
    }
    m_port.Close();
}

void CSerialADC::Disconnect() {
    const bool onReader = t_readerOf == this;
    std::unique_lock<std::mutex> lock(m_disconnectLock, std::defer_lock);
    if (!onReader) lock.lock();  // the reader never waits here: it may be what the others wait for
    if (!m_bConnected.exchange(false)) {
        if (!onReader) JoinReader();
        return;
    }
    BeginDisconnect();
    // The reader's wait and a write in progress end at once.
    m_port.Cancel();
    if (!onReader) JoinReader();
    ClosePort(true);
    m_errors.Clear();
    EndDisconnect();
}

// ---- Reading and writing ------------------------------------------------------------------

uint32_t CSerialADC::TakeErrorFlags() {
    uint32_t flags = 0;
    try {
        if (m_port.IsOpen()) m_port.ClearError(flags);
    } catch (const CSerialException&) {
    }
    return flags;
}

bool CSerialADC::ClearError(uint32_t* errors) {
    std::shared_lock<std::shared_mutex> lock(m_portLock);
    uint32_t flags = 0;
    bool ok = false;
    try {
        if (m_port.IsOpen()) {
            m_port.ClearError(flags);
            ok = true;
        }
    } catch (const CSerialException&) {
    }
    if (errors) *errors = flags;
    return ok;
}

bool CSerialADC::Flush() {
    std::shared_lock<std::shared_mutex> lock(m_portLock);
    try {
        if (!m_port.IsOpen()) return false;
        m_port.Flush();
        return true;
    } catch (const CSerialException&) {
        return false;
    }
}

bool CSerialADC::Write(const void* data, int count) {
    if (count < 0) return false;
    std::shared_lock<std::shared_mutex> lock(m_portLock);
    if (!m_port.IsOpen()) return false;
    const char* what = nullptr;
    try {
        if (m_port.Write(data, static_cast<uint32_t>(count)) == static_cast<uint32_t>(count)) return true;
        what = " (операция не завершена)";
    } catch (const CSerialException&) {
        what = "(какие-то другие ошибки)";
    }
    if (const uint32_t flags = TakeErrorFlags())
        Log().Printf("! Прибор %d: Ошибка записи в COM-порт %s <ClearCommErrorFlags-%u>", GetDeviceIndex() + 1, what,
                     flags);
    return false;
}

int CSerialADC::Read(void* buffer, unsigned count) { return std::max(ReadChunk(buffer, count, nullptr), 0); }

int CSerialADC::ReadChunk(void* buffer, unsigned count, wxString* failure) {
    std::shared_lock<std::shared_mutex> lock(m_portLock);
    if (!m_port.IsOpen()) return -1;
    uint32_t waiting = 0;
    try {
        TakeErrorFlags();
        waiting = m_port.GetQueuedCount();
    } catch (const CSerialException& e) {
        if (failure) *failure = e.GetErrorText();
        return -1;
    }
    const uint32_t asked = std::min<uint32_t>(count, waiting);
    if (asked == 0) return 0;
    try {
        const uint32_t n = m_port.Read(buffer, asked);
        if (n < asked) {
            if (const uint32_t flags = TakeErrorFlags())
                Log().Printf("! Прибор %d: Ошибка чтения из COM-порта (не дождались получения всех данных) "
                             "<ClearCommErrorFlags-%u>",
                             GetDeviceIndex() + 1, flags);
        }
        return static_cast<int>(n);
    } catch (const CSerialException& e) {
        if (const uint32_t flags = TakeErrorFlags())
            Log().Printf("! Прибор %d: Ошибка чтения из COM-порта ( %s) <ClearCommErrorFlags-%u>", GetDeviceIndex() + 1,
                         LineErrorText(flags), flags);
        if (failure) *failure = e.GetErrorText();
        return -1;
    }
}

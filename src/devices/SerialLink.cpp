// The serial link of a device: connecting (open, configure, probe, start the
// reader), the reader thread, disconnecting, and the drivers' reads and
// writes with their lines in the work log.
#include <algorithm>
#include <functional>
#include <system_error>

#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/StringTable.h"
#include "devices/AcquisitionHost.h"
#include "devices/LinkTrouble.h"
#include "devices/PortFailure.h"
#include "devices/SerialADC.h"

namespace {

// The device whose thread this is (its reader or a driver's own).
thread_local const CSerialADC* t_deviceOf = nullptr;

constexpr uint32_t kPurgeAll = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;

}  // namespace

CLogger& CSerialADC::Log() const { return m_pLog ? *m_pLog : GetLogger(); }

wxString CSerialADC::GetPortFailure() const {
    std::lock_guard<std::mutex> lock(m_failureLock);
    return m_strPortFailure;
}

void CSerialADC::BeginPortOpen(CSerialPort& port) {
    {
        std::lock_guard<std::mutex> lock(m_failureLock);
        m_strPortFailure.clear();
        m_connectFailure.Clear();
    }
    const std::string name = GetDisplayName().utf8_string();
    port.SetOwnerName(FormatC("прибор %d (%s)", GetDeviceIndex() + 1, name.c_str()));
}

void CSerialADC::NotePortFailure(const CSerialException& e) {
    const wxString text = PortFailureText(GetComPort(), e);
    std::lock_guard<std::mutex> lock(m_failureLock);
    m_strPortFailure = text;
}

void CSerialADC::NoteConnectFailure(const wxString& what) {
    const wxString place = GetLinkPlace();
    std::lock_guard<std::mutex> lock(m_failureLock);
    if (m_connectFailure.IsEmpty()) m_connectFailure.Set(place, what, LinkKind::Serial);
}

void CSerialADC::NoteNoAnswer(uint64_t ms, const char* about) {
    const wxString place = GetLinkPlace();
    std::lock_guard<std::mutex> lock(m_failureLock);
    if (m_connectFailure.IsEmpty()) m_connectFailure.SetNoAnswer(place, LinkKind::Serial, ms, "прибор", about);
}

// ---- Connecting -------------------------------------------------------------------

int CSerialADC::Connect() {
    if (m_bConnected) return ConnectOk;
    JoinDeviceThreads();  // threads that ended the last link by themselves have left
    BeginPortOpen(m_port);
    {
        std::unique_lock<std::shared_mutex> lock(m_portLock);
        try {
            m_port.Open(GetComPort(), 9600);
        } catch (const CSerialException& e) {
            NotePortFailure(e);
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
    // A cancel that came before the port was open woke no wait of it.
    if (IsConnectCancelled()) {
        ClosePort(false);
        return ConnectNoAnswer;
    }
    if (!ConfigurePort(9600)) {
        ClosePort(false);
        NoteConnectFailure(LineRefusedText(9600));
        return ConnectPortNotConfigured;
    }
    m_bConnected = true;
    OnPortOpened();
    if (!Probe()) {
        ClosePort(false);
        m_bConnected = false;
        NoteNoAnswer(m_timings.probeMs);
        return ConnectNoAnswer;
    }
    m_nSilenceFrom = GetAcquisitionHost().MonotonicMs();
    if (!StartReader()) {
        m_bConnected = false;
        NoteConnectFailure(U("не удалось запустить поток приёма данных"));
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
        const std::string request = ProbeRequest();
        if (!request.empty()) m_port.Write(request.data(), static_cast<uint32_t>(request.size()));
        const CAcquisitionHost& host = GetAcquisitionHost();
        const uint64_t began = host.MonotonicMs();
        bool cancelled = false;
        for (uint64_t waited = 0; !answered && !cancelled && waited < m_timings.probeMs;
             waited = host.MonotonicMs() - began)
            answered = m_port.WaitForData(CAcquisitionHost::WaitSliceMs(m_timings.probeMs - waited), &cancelled);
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
    if (!StartDeviceThread([this] { ReaderLoop(); })) {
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

bool CSerialADC::StopRecordingChannels() {
    bool recorded = false;
    for (int c = 0; c < GetChannelCount(); ++c) {
        CADCChannel* channel = GetChannel(c);
        if (!channel->IsRecording()) continue;
        recorded = true;
        channel->StopRecording(true);
    }
    return recorded;
}

void CSerialADC::EndLostLink(int code, const wxString& what) {
    const wxString kept = OnLinkLost();
    const bool recorded = StopRecordingChannels();
    Disconnect();
    // Raised once the link is down: the disconnection clears the list. The
    // fault stays until the device is connected again (BeginConnecting), so
    // that the alarm window tells the operator what ended the run.
    m_errors.Raise(code, LinkLostText(*this, kept.empty() ? what : what + ". " + kept, recorded));
}

void CSerialADC::ReaderLoop() {
    ReportReaderState(1);
    uint8_t buffer[kReadChunk];
    for (;;) {
        const int n = ReceiveSome(buffer, kReadChunk);
        if (n < 0) break;
        if (n > 0 && m_bConnected) OnReceive(buffer, n);
    }
}

bool CSerialADC::HasQueuedBytes() {
    try {
        return m_port.GetQueuedCount() > 0;
    } catch (const CSerialException&) {
        return false;  // the wait below meets the failure
    }
}

uint32_t CSerialADC::QueuedByteCount() {
    std::shared_lock<std::shared_mutex> lock(m_portLock);
    try {
        return m_port.IsOpen() ? m_port.GetQueuedCount() : 0;
    } catch (const CSerialException&) {
        return 0;
    }
}

int CSerialADC::ReceiveSome(uint8_t* buffer, int size) {
    if (!m_bConnected) return -1;
    m_errors.Poll();  // a message repeated until now may have ended
    const CAcquisitionHost& host = GetAcquisitionHost();
    const uint64_t now = host.MonotonicMs();
    const uint64_t from = m_nSilenceFrom;
    const uint64_t silent = now > from ? now - from : 0;
    // Bytes that came while this thread was held up are no silence.
    if (silent >= m_timings.silenceMs && !HasQueuedBytes()) {
        if (OnReadTimeout()) {
            m_nSilenceFrom = now;
            return 0;
        }
        if (!m_bConnected) return -1;
        EndLostLink(kFaultNoData, FormatC("от прибора нет данных дольше %s с",
                                          SecondsText(m_timings.silenceMs).utf8_string().c_str()));
        return -1;
    }
    bool cancelled = false;
    bool arrived = false;
    bool failed = false;
    int failure = 0;
    try {
        arrived = m_port.WaitForData(CAcquisitionHost::WaitSliceMs(m_timings.silenceMs - silent), &cancelled);
    } catch (const CSerialException& e) {
        failed = true;
        failure = e.GetError();
    }
    if (!m_bConnected) return -1;
    if (cancelled || (!failed && !arrived)) return 0;
    int n = 0;
    if (!failed) {
        n = ReadChunk(buffer, static_cast<unsigned>(std::max(size, 0)), &failure);
        failed = n < 0;
    }
    if (failed) {
        // The cable or adapter is gone, or the instrument hung up: silence
        // would follow for ever.
        EndLostLink(kFaultLink, PortLostText(failure));
        return -1;
    }
    if (n > 0) m_nSilenceFrom = host.MonotonicMs();
    return n;
}

// ---- Disconnecting ---------------------------------------------------------------------

bool CSerialADC::IsDeviceThread() const { return t_deviceOf == this; }

bool CSerialADC::StartDeviceThread(std::function<void()> body) {
    std::lock_guard<std::mutex> lock(m_threadsLock);
    try {
        m_threads.emplace_back([this, body = std::move(body)] {
            t_deviceOf = this;
            body();
            t_deviceOf = nullptr;
        });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void CSerialADC::JoinDeviceThreads() {
    // Taken out under the lock and joined outside it: a thread being joined
    // may itself be disconnecting and join the others. One that another
    // caller took is waited for by that caller, which is a device thread
    // still listed (and so joined by whoever comes next) or the only
    // disconnecting thread outside the device.
    std::vector<std::thread> ending;
    {
        std::lock_guard<std::mutex> lock(m_threadsLock);
        const auto self = std::this_thread::get_id();
        for (auto it = m_threads.begin(); it != m_threads.end();) {
            if (it->get_id() == self) {
                ++it;
                continue;
            }
            ending.push_back(std::move(*it));
            it = m_threads.erase(it);
        }
    }
    for (std::thread& thread : ending)
        if (thread.joinable()) thread.join();
}

void CSerialADC::ClosePort(bool orderly) {
    std::unique_lock<std::shared_mutex> lock(m_portLock);
    if (!m_port.IsOpen()) return;
    if (orderly) {
        // What the driver wrote last (a stop command) goes out before the
        // line drops; only what came in is thrown away.
        try {
            m_port.SetMask(0);
            m_port.DrainOutput(m_timings.drainMs);
        } catch (const CSerialException&) {
        }
        try {
            m_port.ClearDTR();
            m_port.Purge(PURGE_RXABORT | PURGE_RXCLEAR);
        } catch (const CSerialException&) {
        }
    }
    m_port.Close();
}

void CSerialADC::Disconnect() {
    const bool own = IsDeviceThread();
    std::unique_lock<std::mutex> lock(m_disconnectLock, std::defer_lock);
    if (!own) lock.lock();  // a device thread never waits here: it may be what the others wait for
    if (!m_bConnected.exchange(false)) {
        if (!own) JoinDeviceThreads();
        return;
    }
    BeginDisconnect();
    // The reader's wait and a write in progress end at once.
    m_port.Cancel();
    StopDeviceThreads();
    JoinDeviceThreads();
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
        Log().Printf("! Прибор %d: Ошибка записи в COM-порт %s: %s(флаги ошибок линии %u)", GetDeviceIndex() + 1, what,
                     LineErrorText(flags), flags);
    return false;
}

int CSerialADC::Read(void* buffer, unsigned count) { return std::max(ReadChunk(buffer, count, nullptr), 0); }

int CSerialADC::ReadChunk(void* buffer, unsigned count, int* failure) {
    std::shared_lock<std::shared_mutex> lock(m_portLock);
    if (!m_port.IsOpen()) return -1;
    uint32_t waiting = 0;
    try {
        TakeErrorFlags();
        waiting = m_port.GetQueuedCount();
    } catch (const CSerialException& e) {
        if (failure) *failure = e.GetError();
        return -1;
    }
    const uint32_t asked = std::min<uint32_t>(count, waiting);
    if (asked == 0) return 0;
    try {
        const uint32_t n = m_port.Read(buffer, asked);
        if (n < asked) {
            if (const uint32_t flags = TakeErrorFlags())
                Log().Printf("! Прибор %d: Ошибка чтения из COM-порта (не дождались получения всех данных): %s"
                             "(флаги ошибок линии %u)",
                             GetDeviceIndex() + 1, LineErrorText(flags), flags);
        }
        return static_cast<int>(n);
    } catch (const CSerialException& e) {
        if (const uint32_t flags = TakeErrorFlags())
            Log().Printf("! Прибор %d: Ошибка чтения из COM-порта: %s(флаги ошибок линии %u)", GetDeviceIndex() + 1,
                         LineErrorText(flags), flags);
        if (failure) *failure = e.GetError();
        return -1;
    }
}

/*
 * Drives a serial line through a non-blocking terminal descriptor and adds the waiting, time-outs
 * and cancelling on top of it. Open checks the settings, locks the device, switches it to raw mode
 * and enters the port in a process-wide table, from which a later failed opening learns which port
 * of ours is in the way. Read and Write try the system call first and turn to WaitFor when it
 * would block; WaitFor polls the port together with an eventfd of the calling thread. Cancel and
 * Purge change shared state under m_waitLock and write those eventfds to end waits of other
 * threads. System failures are thrown as CSerialException with an errno value, while time-outs and
 * cancels show as short counts or false.
 */
#include "devices/SerialPort.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>
#include <utility>

#include <wx/log.h>

#include "base/ErrnoText.h"
#include "devices/PortNames.h"

namespace {

using Clock = std::chrono::steady_clock;

struct BaudRate {
    uint32_t rate;
    speed_t speed;
};

// These are all the rates SetLine accepts; one that is not listed is refused with EINVAL. The B
// constants are codes for termios and need not equal the rate, so a number must go through this
// table.
constexpr BaudRate kBaudRates[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000},
};

// The wake-up descriptor of the calling thread: Cancel and Purge write it
// while the thread waits in an operation of some port.
class CThreadWake {
public:
    // Non-blocking, so that Drain stops at an empty counter instead of hanging.
    CThreadWake() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~CThreadWake() {
        if (m_fd >= 0) close(m_fd);
    }
    CThreadWake(const CThreadWake&) = delete;
    CThreadWake& operator=(const CThreadWake&) = delete;
    int Fd() const { return m_fd; }

private:
    int m_fd;
};

// One descriptor per thread, made at its first wait and closed when the thread ends. Ports can
// share it because a thread waits in one operation at a time. The check matters: poll skips a
// negative descriptor, so the wait would go on with nothing able to wake it.
int ThreadWakeFd() {
    thread_local CThreadWake wake;
    if (wake.Fd() < 0) RaiseSerialException(EMFILE);
    return wake.Fd();
}

// Reading an eventfd returns its whole counter and sets it to zero, so three wake-ups go in one
// read and the next read fails and ends the loop.
void Drain(int fd) {
    uint64_t value = 0;
    while (read(fd, &value, sizeof value) > 0) {
    }
}

void Wake(int fd) {
    const uint64_t one = 1;
    // The result may be ignored: a write refused because the counter is full leaves the descriptor
    // readable, which wakes the thread just as well.
    [[maybe_unused]] const ssize_t n = write(fd, &one, sizeof one);
}

// Milliseconds left until the deadline, for poll (-1: no deadline).
int PollMs(const Clock::time_point* deadline) {
    if (!deadline) return -1;
    // Rounded up: a wait never ends before its deadline.
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(*deadline - Clock::now()).count();
    // With 1500 microseconds left, (1500 + 999) / 1000 gives 2 ms; a deadline already past is
    // clamped to 0, which makes poll return at once. The upper bound keeps the value within int.
    return static_cast<int>(std::clamp<int64_t>((left + 999) / 1000, 0, 1 << 30));
}

// The ioctl is not there for this kind of device.
bool Unsupported(int error) { return error == ENOTTY || error == EINVAL; }

// The ports this program holds open, by device number, with their owners'
// names: a port that another of ours holds is told apart from one that
// another program holds.
struct HeldPorts {
    std::mutex lock;
    // The pointer serves only to recognise the owner in Unregister and is not dereferenced; the
    // name is for messages.
    std::map<uint64_t, std::pair<const void*, wxString>> owners;
};

// Never destroyed: a port closed late in the program's exit still finds it.
HeldPorts& Held() {
    static HeldPorts* held = new HeldPorts;
    return *held;
}

// The device number of a character device file; 0 for anything else.
uint64_t DeviceOf(const struct stat& st) { return S_ISCHR(st.st_mode) ? static_cast<uint64_t>(st.st_rdev) : 0; }

// The owner's name of the port of ours that holds the device file, if any.
wxString HolderOf(const wxString& path) {
    // Compares device numbers, not paths: stat follows links, so a link and the device file it
    // leads to find the same holder. An empty result means that no port of ours is known to hold
    // it.
    struct stat st {};
    if (stat(path.utf8_string().c_str(), &st) != 0) return wxString();
    const uint64_t device = DeviceOf(st);
    if (device == 0) return wxString();
    HeldPorts& held = Held();
    std::lock_guard<std::mutex> lock(held.lock);
    const auto it = held.owners.find(device);
    return it == held.owners.end() ? wxString() : it->second.second;
}

}  // namespace

// ---- CSerialException -------------------------------------------------------------

CSerialException::CSerialException(int error) : m_nError(error) {
    m_strText = ErrnoText(error).utf8_string();
}

// Marks the failure as one of opening. The holder is empty unless another port of this program has
// the device.
CSerialException::CSerialException(int error, const wxString& path, const wxString& holder)
    : CSerialException(error) {
    m_bOpening = true;
    m_strPath = path;
    m_strHolder = holder;
}

wxString CSerialException::GetErrorText() const { return wxString::FromUTF8(m_strText.c_str()); }

// Zero stands for the current errno, so such a call must follow the failed system call directly,
// before anything else can change errno.
void RaiseSerialException(int error) { throw CSerialException(error != 0 ? error : errno); }

// ---- Opening and closing ------------------------------------------------------------

CSerialPort::CSerialPort() = default;

CSerialPort::~CSerialPort() { Close(); }

void CSerialPort::Open(int port, uint32_t baudRate, Parity parity, uint8_t dataBits, StopBits stopBits,
                       FlowControl flowControl) {
    const wxString path = GetPortNames().GetPath(port);
    // A number without a device still closes the port held until now, as the other Open would, so
    // a failed opening never leaves the old device in use.
    if (path.empty()) {
        Close();
        throw CSerialException(ENOENT, wxString(), wxString());
    }
    Open(path, baudRate, parity, dataBits, stopBits, flowControl);
}

void CSerialPort::Open(const wxString& name, uint32_t baudRate, Parity parity, uint8_t dataBits,
                       StopBits stopBits, FlowControl flowControl) {
    Close();
    termios state {};
    SetLine(state, baudRate, parity, dataBits, stopBits, flowControl);  // bad settings are refused before opening

    wxString path = GetPortNames().ResolveDeviceName(name);
    // A name the port table cannot resolve is tried as a file path as it stands.
    if (path.empty()) path = name;
    // Every failure from here on tells the file and, for a port in use,
    // which port of ours holds it.
    const auto fail = [&path](int error) {
        throw CSerialException(error, path, error == EBUSY ? HolderOf(path) : wxString());
    };
    // O_NONBLOCK keeps the opening from waiting for a carrier and later makes read and write
    // return EAGAIN, on which all waiting here rests. O_NOCTTY keeps the device from becoming the
    // controlling terminal of the process.
    const int fd = open(path.utf8_string().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) fail(errno);
    // Closes the descriptor when a step below throws, until m_fd takes it over.
    struct Guard {
        int fd;
        ~Guard() {
            if (fd >= 0) close(fd);
        }
    } guard{fd};

    // The lock belongs to this opening of the file, so a second port of the same program is
    // refused too. It binds only programs that also call flock; TIOCEXCL below makes ordinary
    // later openings fail with EBUSY. Turning EWOULDBLOCK into EBUSY gives both cases one error,
    // the one for which fail looks up the holder.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) fail(errno == EWOULDBLOCK ? EBUSY : errno);
    if (tcgetattr(fd, &state) != 0) fail(errno);  // not a terminal
    if (ioctl(fd, TIOCEXCL) != 0) fail(errno);
    // Over the port's own settings, so that what raw mode leaves alone stays.
    SetLine(state, baudRate, parity, dataBits, stopBits, flowControl);
    if (tcsetattr(fd, TCSANOW, &state) != 0) {
        // Saved first, since the ioctl that takes back the exclusive mode may overwrite errno.
        const int error = errno;
        ioctl(fd, TIOCNXCL);
        fail(error);
    }

    m_fd = fd;
    guard.fd = -1;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Time-outs start from the defaults at each opening, so a caller sets its own after Open,
        // as CSerialADC::Connect does.
        m_timeouts = CSerialTimeouts();
    }
    m_nMask = 0;
    Register();
    ResetCounters();
    // Forgets a Cancel that came during the opening. A caller that can be cancelled at that time
    // needs a flag of its own to check afterwards, as Connect does with IsConnectCancelled.
    ResetCancel();
}

void CSerialPort::Register() {
    struct stat st {};
    // A descriptor that is no character device stays out of the table, and m_nDevice stays 0,
    // which tells Unregister that there is nothing to remove.
    if (fstat(m_fd, &st) != 0 || DeviceOf(st) == 0) return;
    m_nDevice = DeviceOf(st);
    HeldPorts& held = Held();
    std::lock_guard<std::mutex> lock(held.lock);
    held.owners[m_nDevice] = {this, m_strOwner};
}

void CSerialPort::Unregister() noexcept {
    if (m_nDevice == 0) return;
    HeldPorts& held = Held();
    std::lock_guard<std::mutex> lock(held.lock);
    // Only our own entry: the device may be another port's already.
    const auto it = held.owners.find(m_nDevice);
    if (it != held.owners.end() && it->second.first == this) held.owners.erase(it);
    m_nDevice = 0;
}

void CSerialPort::Close() noexcept {
    if (m_fd < 0) return;
    // The exclusive mode belongs to the terminal, not to this descriptor:
    // it would outlive us while anyone else keeps the device open.
    ioctl(m_fd, TIOCNXCL);
    // Not retried on failure: Linux has released the descriptor even then, and its number may
    // already belong to another file.
    if (close(m_fd) != 0) wxLogDebug("serial port: close failed, errno %d", errno);
    m_fd = -1;
    // Comes after close, so another port may have opened the device and replaced the entry in
    // between; Unregister therefore compares the owner.
    Unregister();
    ResetCancel();
}

// Takes over the descriptor, which Close will close. Line settings, time-outs and mask stay as
// they are. The descriptor must already be non-blocking, or a read with nothing to fetch would
// block outside WaitFor, where Cancel cannot reach it.
void CSerialPort::Attach(int fd) {
    Close();
    m_fd = fd;
    Register();
    ResetCounters();
    ResetCancel();
}

// Hands the descriptor to the caller, who must close it; -1 if the port was closed. The file lock
// and exclusive mode stay in force on it.
int CSerialPort::Detach() noexcept {
    const int fd = m_fd;
    m_fd = -1;
    Unregister();
    ResetCancel();
    return fd;
}

void CSerialPort::CheckOpen() const {
    if (m_fd < 0) RaiseSerialException(EBADF);
}

// ---- Line settings ----------------------------------------------------------------

void CSerialPort::SetLine(termios& state, uint32_t baudRate, Parity parity, uint8_t dataBits, StopBits stopBits,
                          FlowControl flowControl) {
    const auto rate = std::find_if(std::begin(kBaudRates), std::end(kBaudRates),
                                   [baudRate](const BaudRate& b) { return b.rate == baudRate; });
    if (rate == std::end(kBaudRates) || parity < NoParity || parity > SpaceParity || dataBits < 5 || dataBits > 8 ||
        stopBits < OneStopBit || stopBits > TwoStopBits || flowControl < NoFlowControl ||
        flowControl > XonXoffFlowControl)
        RaiseSerialException(EINVAL);

    // Raw: binary, no parity check, no stripping or translation, no echo,
    // no line editing, no signals.
    cfmakeraw(&state);
    // cfmakeraw leaves INPCK, IGNPAR, IXOFF and IXANY alone, and state may hold what an earlier
    // user of the port set.
    state.c_iflag &= ~static_cast<tcflag_t>(INPCK | IGNPAR | PARMRK | ISTRIP | IXON | IXOFF | IXANY | IGNBRK);
    // CREAD turns the receiver on; CLOCAL ignores the carrier line, so devices that do not drive
    // it still work.
    state.c_cflag |= CREAD | CLOCAL;
    // Cleared before the choices below are added with OR, or bits of the earlier settings would
    // mix with them.
    state.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    // The range check above keeps the index within 0 to 3: 8 data bits give sizes[3], CS8.
    state.c_cflag |= sizes[dataBits - 5];
    switch (parity) {
        case OddParity: state.c_cflag |= PARENB | PARODD; break;
        case EvenParity: state.c_cflag |= PARENB; break;
        // With CMSPAR the parity bit is constant, and PARODD picks its value: set for mark, clear
        // for space.
        case MarkParity: state.c_cflag |= PARENB | CMSPAR | PARODD; break;
        case SpaceParity: state.c_cflag |= PARENB | CMSPAR; break;
        default: break;
    }
    // With five data bits the line sends one and a half stop bits for CSTOPB.
    if (stopBits != OneStopBit) state.c_cflag |= CSTOPB;
    switch (flowControl) {
        case CtsRtsFlowControl:
        // Both hardware choices give RTS/CTS control; DTR takes no part in it.
        case CtsDtrFlowControl: state.c_cflag |= CRTSCTS; break;
        case XonXoffFlowControl: state.c_iflag |= IXON | IXOFF; break;
        default: break;
    }
    state.c_cc[VSTART] = 0x11;
    state.c_cc[VSTOP] = 0x13;
    // A read() never blocks (the descriptor is non-blocking); waiting is poll's.
    state.c_cc[VMIN] = 1;
    state.c_cc[VTIME] = 0;
    cfsetispeed(&state, rate->speed);
    cfsetospeed(&state, rate->speed);
}

void CSerialPort::GetState(termios& state) {
    CheckOpen();
    if (tcgetattr(m_fd, &state) != 0) RaiseSerialException();
}

void CSerialPort::SetState(const termios& state) {
    CheckOpen();
    if (tcsetattr(m_fd, TCSANOW, &state) != 0) RaiseSerialException();
}

// ---- Waiting ------------------------------------------------------------------------

CSerialPort::WaitEnd CSerialPort::WaitFor(short events, int64_t milliseconds, bool receiving, short* revents) {
    CheckOpen();
    // Lives on this stack and is listed by pointer, so it must leave the list before the function
    // returns; Leave sees to that on every way out, exceptions included.
    Waiter self{ThreadWakeFd(), receiving, 0};
    {
        std::lock_guard<std::mutex> lock(m_waitLock);
        // Tested under the lock that Cancel takes: either the flag is seen here, or this wait is
        // already listed and Cancel wakes it. No cancel falls in between.
        if (m_bCancelled) return WaitEnd::Cancelled;
        // Remembers the abort count at the start, so only a later Purge ends this wait. If it was
        // 4 and a purge makes it 5, the comparison after the wake-up differs and the wait ends as
        // cancelled.
        self.aborts = receiving ? m_nRxAborts : m_nTxAborts;
        m_waiters.push_back(&self);
    }
    struct Leave {
        CSerialPort& port;
        Waiter& self;
        ~Leave() {
            std::lock_guard<std::mutex> lock(port.m_waitLock);
            port.m_waiters.erase(std::find(port.m_waiters.begin(), port.m_waiters.end(), &self));
            Drain(self.wake);  // a wake-up meant for this wait never reaches the next one
        }
    } leave{*this, self};

    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max<int64_t>(milliseconds, 0));
    for (;;) {
        pollfd fds[2] = {{m_fd, events, 0}, {self.wake, POLLIN, 0}};
        // The time left is worked out anew on each pass, so signals and stray wake-ups do not
        // lengthen the wait.
        const int n = poll(fds, 2, PollMs(milliseconds < 0 ? nullptr : &deadline));
        if (n < 0) {
            if (errno == EINTR) continue;
            RaiseSerialException();
        }
        // Looked at before the port, so a cancel wins over data that came at the same moment. A
        // wake-up with neither a cancel nor an abort for this direction does not end the wait.
        if (fds[1].revents) {
            Drain(self.wake);
            std::lock_guard<std::mutex> lock(m_waitLock);
            if (m_bCancelled || self.aborts != (receiving ? m_nRxAborts : m_nTxAborts)) return WaitEnd::Cancelled;
        }
        if (fds[0].revents) {
            if (revents) *revents = fds[0].revents;
            return WaitEnd::Ready;
        }
        if (n == 0) return WaitEnd::TimedOut;
    }
}

// The flag stays set, so waits begun later also end at once, until ResetCancel. Bytes already
// received can still be read, because Read tries the port before it waits.
void CSerialPort::Cancel() {
    std::lock_guard<std::mutex> lock(m_waitLock);
    m_bCancelled = true;
    for (Waiter* w : m_waiters) Wake(w->wake);
}

void CSerialPort::ResetCancel() {
    std::lock_guard<std::mutex> lock(m_waitLock);
    m_bCancelled = false;
}

bool CSerialPort::HungUp() const {
    pollfd fd{m_fd, POLLIN, 0};
    return poll(&fd, 1, 0) > 0 && (fd.revents & (POLLHUP | POLLERR | POLLNVAL));
}

// False means either a time-out or a cancel; the cancelled argument tells them apart. The mask is
// replaced for the length of the wait and put back on every way out.
bool CSerialPort::WaitForData(uint32_t milliseconds, bool* cancelled) {
    if (cancelled) *cancelled = false;
    CheckOpen();
    const uint32_t savedMask = m_nMask.exchange(EV_RXCHAR);
    struct Restore {
        std::atomic<uint32_t>& mask;
        uint32_t saved;
        ~Restore() { mask = saved; }
    } restore{m_nMask, savedMask};

    short revents = 0;
    const WaitEnd end = WaitFor(POLLIN, milliseconds, true, &revents);
    if (end == WaitEnd::Cancelled && cancelled) *cancelled = true;
    if (end != WaitEnd::Ready) return false;
    // A hung-up line makes poll return at once every time; without this the caller would be told
    // again and again that data had come.
    if (revents & (POLLHUP | POLLERR | POLLNVAL)) RaiseSerialException(EIO);
    return true;
}

// ---- Reading and writing --------------------------------------------------------------

bool CSerialPort::ReadAvailable(uint8_t* buffer, uint32_t count, uint32_t& done) {
    bool any = false;
    while (done < count) {
        const ssize_t n = read(m_fd, buffer + done, count - done);
        if (n > 0) {
            done += static_cast<uint32_t>(n);
            any = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) RaiseSerialException();
        // Nothing there: a terminal that hung up reads as empty for ever.
        if (n == 0 && HungUp()) RaiseSerialException(EIO);
        break;
    }
    return any;
}

uint32_t CSerialPort::Read(void* buffer, uint32_t count) {
    CheckOpen();
    CSerialTimeouts t;
    GetTimeouts(t);
    auto* bytes = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    if (count == 0) return 0;
    constexpr uint32_t kMax = CSerialTimeouts::kMaxTimeout;

    ReadAvailable(bytes, count, done);
    if (done == count) return done;
    // An interval of kMax with both totals zero means no waiting at all.
    if (t.ReadIntervalTimeout == kMax && t.ReadTotalTimeoutMultiplier == 0 && t.ReadTotalTimeoutConstant == 0)
        return done;  // at once with what is there
    if (t.ReadIntervalTimeout == kMax && t.ReadTotalTimeoutMultiplier == kMax && t.ReadTotalTimeoutConstant != 0 &&
        t.ReadTotalTimeoutConstant != kMax) {
        // Something at once, else the first bytes within the constant.
        if (done > 0) return done;
        if (WaitFor(POLLIN, t.ReadTotalTimeoutConstant, true) == WaitEnd::Ready) ReadAvailable(bytes, count, done);
        return done;
    }

    // Widened before multiplying, so a large count cannot overflow 32 bits. With a multiplier of
    // 2, a count of 10 and a constant of 50 the whole read has 70 ms.
    const uint64_t total = static_cast<uint64_t>(t.ReadTotalTimeoutMultiplier) * count + t.ReadTotalTimeoutConstant;
    const bool limited = t.ReadTotalTimeoutMultiplier != 0 || t.ReadTotalTimeoutConstant != 0;
    const bool interval = t.ReadIntervalTimeout != 0 && t.ReadIntervalTimeout != kMax;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(total);
    Clock::time_point lastByte = Clock::now();
    while (done < count) {
        int64_t wait = -1;
        if (limited) wait = PollMs(&deadline);
        // The gap between bytes counts only after the first one. With a 20 ms interval and a 70 ms
        // total, a byte at 60 ms leaves 20 ms by the interval but 10 ms by the total, so the wait
        // is 10 ms. A negative wait means no limit and must not go into min, which would choose
        // it.
        if (interval && done > 0) {
            const Clock::time_point until = lastByte + std::chrono::milliseconds(t.ReadIntervalTimeout);
            const int64_t left = PollMs(&until);
            wait = wait < 0 ? left : std::min(wait, left);
        }
        if (wait == 0) break;
        // A time-out and a cancel both end the read with the bytes received so far, not with an
        // exception.
        if (WaitFor(POLLIN, wait, true) != WaitEnd::Ready) break;
        if (ReadAvailable(bytes, count, done)) lastByte = Clock::now();
    }
    return done;
}

// Returns once the driver has accepted the bytes, which may be before they are sent; Flush and
// DrainOutput wait for that. A count below the one asked for means time-out or cancel, and
// CSerialADC::Write treats it as a failure.
uint32_t CSerialPort::Write(const void* buffer, uint32_t count) {
    CheckOpen();
    CSerialTimeouts t;
    GetTimeouts(t);
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    const bool limited = t.WriteTotalTimeoutMultiplier != 0 || t.WriteTotalTimeoutConstant != 0;
    const uint64_t total =
        static_cast<uint64_t>(t.WriteTotalTimeoutMultiplier) * count + t.WriteTotalTimeoutConstant;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(total);
    uint32_t done = 0;
    while (done < count) {
        const ssize_t n = write(m_fd, bytes + done, count - done);
        if (n > 0) {
            done += static_cast<uint32_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) RaiseSerialException();
        // The deadline is looked at only when the driver takes no more, so even a spent time limit
        // allows a first attempt.
        const int wait = limited ? PollMs(&deadline) : -1;
        if (wait == 0 || WaitFor(POLLOUT, wait, false) != WaitEnd::Ready) break;
    }
    return done;
}

// Does not wait: a full output queue raises EAGAIN.
void CSerialPort::TransmitChar(char ch) {
    CheckOpen();
    ssize_t n;
    do {
        n = write(m_fd, &ch, 1);
    } while (n < 0 && errno == EINTR);
    if (n != 1) RaiseSerialException(n < 0 ? errno : EAGAIN);
}

// CSerialADC::ReadChunk asks for no more than this count, so that its Read finds the bytes there
// and need not wait.
uint32_t CSerialPort::GetQueuedCount() {
    CheckOpen();
    int n = 0;
    if (ioctl(m_fd, FIONREAD, &n) != 0) RaiseSerialException();
    return static_cast<uint32_t>(std::max(n, 0));
}

// ---- Time-outs, mask, lines -----------------------------------------------------------

void CSerialPort::GetTimeouts(CSerialTimeouts& timeouts) const {
    CheckOpen();
    std::lock_guard<std::mutex> lock(m_lock);
    timeouts = m_timeouts;
}

void CSerialPort::SetTimeouts(const CSerialTimeouts& timeouts) {
    CheckOpen();
    std::lock_guard<std::mutex> lock(m_lock);
    m_timeouts = timeouts;
}

// Starts from a fresh set, so the write time-outs go back to their defaults as well;
// SetReadAtOnceReadTimeouts keeps them.
void CSerialPort::SetReadAtOnceTimeouts() {
    CSerialTimeouts t;
    t.ReadIntervalTimeout = CSerialTimeouts::kMaxTimeout;
    SetTimeouts(t);
}

// With both values zero, Write waits without a deadline until there is room or a cancel comes.
void CSerialPort::SetUnlimitedWriteTimeouts() {
    CSerialTimeouts t;
    GetTimeouts(t);
    t.WriteTotalTimeoutMultiplier = 0;
    t.WriteTotalTimeoutConstant = 0;
    SetTimeouts(t);
}

void CSerialPort::SetReadAtOnceReadTimeouts() {
    CSerialTimeouts t;
    GetTimeouts(t);
    t.ReadIntervalTimeout = CSerialTimeouts::kMaxTimeout;
    t.ReadTotalTimeoutMultiplier = 0;
    t.ReadTotalTimeoutConstant = 0;
    SetTimeouts(t);
}

void CSerialPort::SetMask(uint32_t mask) {
    CheckOpen();
    // Only stored: WaitFor polls for the events passed to it and does not consult the mask.
    m_nMask = mask;
}

void CSerialPort::SetBreak() { Escape(SETBREAK); }

void CSerialPort::ClearBreak() { Escape(CLRBREAK); }

void CSerialPort::Escape(int function) {
    CheckOpen();
    int rc = 0;
    // Stays 0 for the functions that touch no modem line, so the leniency below covers RTS and DTR
    // but not break or flow control.
    int line = 0;
    switch (function) {
        case SETXOFF: rc = tcflow(m_fd, TCOOFF); break;
        case SETXON: rc = tcflow(m_fd, TCOON); break;
        case SETBREAK: rc = ioctl(m_fd, TIOCSBRK); break;
        case CLRBREAK: rc = ioctl(m_fd, TIOCCBRK); break;
        case SETRTS:
        case CLRRTS:
            line = TIOCM_RTS;
            rc = ioctl(m_fd, function == SETRTS ? TIOCMBIS : TIOCMBIC, &line);
            break;
        case SETDTR:
        case CLRDTR:
            line = TIOCM_DTR;
            rc = ioctl(m_fd, function == SETDTR ? TIOCMBIS : TIOCMBIC, &line);
            break;
        default: RaiseSerialException(EINVAL);
    }
    if (rc == 0) return;
    if (line != 0 && Unsupported(errno)) return;  // no modem lines (a pseudo-terminal)
    RaiseSerialException();
}

uint32_t CSerialPort::GetModemStatus() {
    CheckOpen();
    int lines = 0;
    // Unlike Escape, this raises on a device without modem lines, since there is no status to
    // return.
    if (ioctl(m_fd, TIOCMGET, &lines) != 0) RaiseSerialException();
    uint32_t status = 0;
    if (lines & TIOCM_CTS) status |= MS_CTS_ON;
    if (lines & TIOCM_DSR) status |= MS_DSR_ON;
    if (lines & TIOCM_RNG) status |= MS_RING_ON;
    if (lines & TIOCM_CAR) status |= MS_RLSD_ON;
    return status;
}

// ---- Errors and queues ------------------------------------------------------------------

void CSerialPort::ResetCounters() {
    serial_icounter_struct counts {};
    const bool has = ioctl(m_fd, TIOCGICOUNT, &counts) == 0;
    std::lock_guard<std::mutex> lock(m_lock);
    m_bHasCounters = has;
    const int now[5] = {counts.buf_overrun, counts.overrun, counts.parity, counts.frame, counts.brk};
    for (int i = 0; i < 5; ++i) m_counters[i] = static_cast<uint32_t>(now[i]);
}

void CSerialPort::ClearError(uint32_t& errors) {
    CheckOpen();
    errors = 0;
    // Held across reading and comparing, so two callers at once do not report the same error
    // twice.
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_bHasCounters) return;
    serial_icounter_struct counts {};
    if (ioctl(m_fd, TIOCGICOUNT, &counts) != 0) {
        if (Unsupported(errno)) return;
        RaiseSerialException();
    }
    // Same order as now[] here and in ResetCounters; a change must be made in all three.
    static constexpr uint32_t flags[5] = {CE_RXOVER, CE_OVERRUN, CE_RXPARITY, CE_FRAME, CE_BREAK};
    const int now[5] = {counts.buf_overrun, counts.overrun, counts.parity, counts.frame, counts.brk};
    for (int i = 0; i < 5; ++i) {
        // Tested for a difference, not for growth, so a counter that wraps round still counts.
        // Going from 7 to 9 sets the flag once, and the next call reports nothing unless the count
        // moves again.
        if (static_cast<uint32_t>(now[i]) != m_counters[i]) errors |= flags[i];
        m_counters[i] = static_cast<uint32_t>(now[i]);
    }
}

void CSerialPort::GetStatus(CSerialStatus& status) {
    CheckOpen();
    int in = 0, out = 0;
    if (ioctl(m_fd, FIONREAD, &in) != 0 || ioctl(m_fd, TIOCOUTQ, &out) != 0) RaiseSerialException();
    status.cbInQue = static_cast<uint32_t>(std::max(in, 0));
    status.cbOutQue = static_cast<uint32_t>(std::max(out, 0));
}

// tcdrain has no time limit and Cancel does not reach it; DrainOutput first waits for the queue to
// empty within a bound.
void CSerialPort::Flush() {
    CheckOpen();
    while (tcdrain(m_fd) != 0)
        if (errno != EINTR) RaiseSerialException();
}

bool CSerialPort::DrainOutput(uint32_t milliseconds) {
    CheckOpen();
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        int queued = 0;
        if (ioctl(m_fd, TIOCOUTQ, &queued) != 0) RaiseSerialException();
        if (queued <= 0) break;
        // Checked after the queue, so a limit of 0 still succeeds when nothing is queued. On false
        // the rest of the output is still in the queue.
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The queue is empty; the last character leaves the transmitter within
    // the driver's own bound.
    Flush();
    return true;
}

void CSerialPort::Purge(uint32_t flags) {
    CheckOpen();
    const bool rx = flags & PURGE_RXCLEAR, tx = flags & PURGE_TXCLEAR;
    // Clearing drops bytes in the driver's queues, received but unread or written but unsent;
    // aborting below ends waits. The flags are independent, and all four together flush both
    // queues and abort both directions.
    if ((rx || tx) && tcflush(m_fd, rx && tx ? TCIOFLUSH : rx ? TCIFLUSH : TCOFLUSH) != 0) RaiseSerialException();
    if (!(flags & (PURGE_RXABORT | PURGE_TXABORT))) return;
    std::lock_guard<std::mutex> lock(m_waitLock);
    // Unlike Cancel, an abort leaves no lasting flag: waits that begin after it take the new count
    // as their base and run normally.
    if (flags & PURGE_RXABORT) ++m_nRxAborts;
    if (flags & PURGE_TXABORT) ++m_nTxAborts;
    for (Waiter* w : m_waiters)
        if (w->receiving ? (flags & PURGE_RXABORT) : (flags & PURGE_TXABORT)) Wake(w->wake);
}

// The queue sizes have no effect here; the call fails only on a closed port.
void CSerialPort::Setup(uint32_t inQueue, uint32_t outQueue) {
    (void)inQueue;
    (void)outQueue;
    CheckOpen();
}

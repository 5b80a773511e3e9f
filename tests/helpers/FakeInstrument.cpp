#include "helpers/FakeInstrument.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace {

// The terminal states put on character devices, by device number: the
// instrument reads back what its pseudo-terminal does not keep.
std::mutex g_setLock;
std::map<dev_t, termios> g_set;

bool DeviceOf(int fd, dev_t& device) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    device = st.st_rdev;
    return true;
}

uint32_t BaudOf(speed_t speed) {
    static const std::pair<speed_t, uint32_t> kRates[] = {
        {B50, 50},         {B75, 75},         {B110, 110},       {B134, 134},         {B150, 150},
        {B200, 200},       {B300, 300},       {B600, 600},       {B1200, 1200},       {B1800, 1800},
        {B2400, 2400},     {B4800, 4800},     {B9600, 9600},     {B19200, 19200},     {B38400, 38400},
        {B57600, 57600},   {B115200, 115200}, {B230400, 230400}, {B460800, 460800},   {B500000, 500000},
        {B576000, 576000}, {B921600, 921600}, {B1000000, 1000000}, {B2000000, 2000000}, {B4000000, 4000000},
    };
    for (const auto& [s, baud] : kRates)
        if (s == speed) return baud;
    return 0;
}

}  // namespace

// Every terminal state set in this process passes here on its way to the C
// library and is kept for its device when it was taken.
extern "C" int tcsetattr(int fd, int action, const termios* state) noexcept {
    using Real = int (*)(int, int, const termios*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "tcsetattr"));
    const int rc = real(fd, action, state);
    dev_t device {};
    if (rc == 0 && DeviceOf(fd, device)) {
        const int saved = errno;
        std::lock_guard<std::mutex> lock(g_setLock);
        g_set[device] = *state;
        errno = saved;
    }
    return rc;
}

CFakeInstrument::CFakeInstrument(IPeerClock* clock) : CScriptedPeer(clock) {
    char name[256] = {};
    int master = -1;
    if (openpty(&master, &m_slave, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    m_master = master;
    m_path = name;
    int on = 1;
    ioctl(m_master, TIOCPKT, &on);
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    fcntl(m_master, F_SETFD, FD_CLOEXEC);
    fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    // A pseudo-terminal number is used again once free: what an earlier
    // one was set to is not this one's.
    dev_t device {};
    if (DeviceOf(m_slave, device)) {
        std::lock_guard<std::mutex> lock(g_setLock);
        g_set.erase(device);
    }
    LineOpened();
    Start();
}

CFakeInstrument::~CFakeInstrument() {
    Stop();
    close(m_slave);
    if (m_master >= 0) close(m_master);
}

void CFakeInstrument::OnReadable() {
    char buffer[512];
    const ssize_t n = read(m_master, buffer, sizeof buffer);
    if (n <= 0) return;
    if (buffer[0] == TIOCPKT_DATA) {
        Arrived(std::string(buffer + 1, static_cast<size_t>(n - 1)));
        return;
    }
    if (!(buffer[0] & TIOCPKT_FLUSHREAD)) return;
    std::function<void(int)> handler;
    int flushes = 0;
    {
        std::lock_guard<std::mutex> lock(m_flushLock);
        flushes = ++m_nFlushes;
        handler = m_onFlush;
    }
    Notify();
    if (handler) handler(flushes);
}

void CFakeInstrument::DropLine(bool) {
    close(m_master);
    m_master = -1;
}

void CFakeInstrument::OnInputFlush(std::function<void(int)> handler) {
    std::lock_guard<std::mutex> lock(m_flushLock);
    m_onFlush = std::move(handler);
}

int CFakeInstrument::Flushes() const {
    std::lock_guard<std::mutex> lock(m_flushLock);
    return m_nFlushes;
}

bool CFakeInstrument::WaitForFlushes(int count) {
    return WaitFor([&] { return Flushes() >= count; });
}

termios CFakeInstrument::LineSettings() const {
    termios t {};
    tcgetattr(m_slave, &t);
    return t;
}

namespace {

// The bytes waiting at one end of the pseudo-terminal. What the other end
// wrote reaches this end's input on a kernel worker: until that has run, the
// bytes are in neither end's count and a reader seems to have caught up with
// bytes it has not even been handed. A poll of this end pushes them through
// first (it reads nothing).
int Waiting(int fd) {
    if (fd < 0) return 0;
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, 0);
    int n = 0;
    return ioctl(fd, FIONREAD, &n) == 0 ? n : 0;
}

}  // namespace

int CFakeInstrument::Unread() const { return Waiting(m_slave); }

int CFakeInstrument::Incoming() const { return Waiting(m_master); }

bool CFakeInstrument::Rests() {
    // The reply is sent before the port can read it.
    return Quiet() && Unread() == 0;
}

CFakeInstrument::Line CFakeInstrument::LineSeen() const {
    const termios t = LineSettings();
    tcflag_t cflag = t.c_cflag;
    dev_t device {};
    if (DeviceOf(m_slave, device)) {
        std::lock_guard<std::mutex> lock(g_setLock);
        const auto set = g_set.find(device);
        if (set != g_set.end()) {
            constexpr tcflag_t kDropped = CSIZE | PARENB;
            cflag = (cflag & ~kDropped) | (set->second.c_cflag & kDropped);
        }
    }
    Line line;
    line.baud = BaudOf(cfgetospeed(&t));
    switch (cflag & CSIZE) {
        case CS5: line.dataBits = 5; break;
        case CS6: line.dataBits = 6; break;
        case CS7: line.dataBits = 7; break;
        default: line.dataBits = 8; break;
    }
    if (cflag & PARENB) {
        if (cflag & CMSPAR) line.parity = (cflag & PARODD) ? 'M' : 'S';
        else line.parity = (cflag & PARODD) ? 'O' : 'E';
    }
    line.stopBits = (cflag & CSTOPB) ? 2 : 1;
    line.rtsCts = (cflag & CRTSCTS) != 0;
    line.xonXoff = (t.c_iflag & (IXON | IXOFF)) != 0;
    return line;
}

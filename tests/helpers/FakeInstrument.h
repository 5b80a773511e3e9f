// A fake instrument behind a pseudo-terminal pair: the slave's path stands
// for a serial port's device file, the instrument sits at the master end.
// A thread of its own collects what the port writes and notices each time
// the port drops its received bytes (the master runs in packet mode, which
// reports the slave's input flushes), so that a test can send exactly after
// a purge. The instrument keeps a slave descriptor of its own open, as a
// modem line would stay up; Hangup closes the master like a pulled cable.
#pragma once
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "helpers/Patience.h"

class CFakeInstrument {
public:
    CFakeInstrument() {
        char name[256] = {};
        if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
        m_path = name;
        int on = 1;
        ioctl(m_master, TIOCPKT, &on);
        m_stop = eventfd(0, EFD_CLOEXEC);
        m_hangup = eventfd(0, EFD_CLOEXEC);
        m_thread = std::thread([this] { Run(); });
    }
    ~CFakeInstrument() {
        Signal(m_stop);
        m_thread.join();
        close(m_stop);
        close(m_hangup);
        close(m_slave);
        if (m_master >= 0) close(m_master);
    }
    CFakeInstrument(const CFakeInstrument&) = delete;
    CFakeInstrument& operator=(const CFakeInstrument&) = delete;

    const std::string& Path() const { return m_path; }

    // Called on the instrument's thread with the count of input flushes so far.
    void OnInputFlush(std::function<void(int)> handler) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_onFlush = std::move(handler);
    }

    void Send(const std::string& bytes) {
        std::lock_guard<std::mutex> lock(m_writeLock);
        if (m_master >= 0 && write(m_master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("the instrument could not send");
    }
    // The port's peer is gone: the master is closed (by the instrument's
    // thread, which may be waiting on it).
    void Hangup() {
        Signal(m_hangup);
        std::unique_lock<std::mutex> lock(m_writeLock);
        m_closed.wait(lock, [this] { return m_master < 0; });
    }

    // The port's line settings as the instrument's end sees them.
    termios LineSettings() const {
        termios t {};
        tcgetattr(m_slave, &t);
        return t;
    }
    // Bytes received by the port and not yet read (seen from the instrument's slave descriptor).
    int Unread() const {
        int n = 0;
        ioctl(m_slave, FIONREAD, &n);
        return n;
    }

    int Flushes() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_nFlushes;
    }
    // False when they did not come in time.
    bool WaitForFlushes(int count) {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, kStuckLimit, [&] { return m_nFlushes >= count; });
    }
    std::string Received() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_received;
    }

private:
    static void Signal(int fd) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(fd, &one, sizeof one);
    }

    void Run() {
        char buffer[512];
        for (;;) {
            pollfd fds[3] = {{m_stop, POLLIN, 0}, {m_hangup, POLLIN, 0}, {m_master, POLLIN, 0}};
            if (poll(fds, m_master >= 0 ? 3 : 2, -1) < 0) continue;
            if (fds[0].revents) return;
            if (fds[1].revents) {
                uint64_t value = 0;
                [[maybe_unused]] const ssize_t r = read(m_hangup, &value, sizeof value);
                std::lock_guard<std::mutex> lock(m_writeLock);
                close(m_master);
                m_master = -1;
                m_closed.notify_all();
                continue;
            }
            if (!(fds[2].revents & POLLIN)) continue;
            const ssize_t n = read(m_master, buffer, sizeof buffer);
            if (n <= 0) continue;
            std::function<void(int)> handler;
            int flushes = 0;
            {
                std::lock_guard<std::mutex> lock(m_lock);
                if (buffer[0] == TIOCPKT_DATA) {
                    m_received.append(buffer + 1, static_cast<size_t>(n - 1));
                } else if (buffer[0] & TIOCPKT_FLUSHREAD) {
                    flushes = ++m_nFlushes;
                    handler = m_onFlush;
                }
            }
            m_changed.notify_all();
            if (handler) handler(flushes);
        }
    }

    int m_master = -1;
    int m_slave = -1;
    int m_stop = -1;
    int m_hangup = -1;
    std::string m_path;
    std::mutex m_writeLock;  // m_master, changed only by the instrument's thread
    std::condition_variable m_closed;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::function<void(int)> m_onFlush;
    int m_nFlushes = 0;
    std::string m_received;
    std::thread m_thread;
};

// Waits until the condition holds; false when the program is stuck.
template <class F>
bool Eventually(F condition) {
    return WaitUntil(condition, std::chrono::milliseconds(1));
}

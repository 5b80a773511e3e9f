// A fake instrument behind a pseudo-terminal pair: the slave's path stands
// for a serial port's device file, the instrument sits at the master end and
// answers by its script (Script(), see PeerScript.h and ScriptedPeer.h).
// It notices each time the port drops its received bytes (the master runs in
// packet mode, which reports the slave's input flushes), so that a test can
// send exactly after a purge. The instrument keeps a slave descriptor of its
// own open, as a modem line would stay up; Hangup (or a script's hang-up)
// closes the master like a pulled cable, and the terminal drops what the
// port had not read yet.
#pragma once
#include <termios.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "helpers/ScriptedPeer.h"

class CFakeInstrument : public CScriptedPeer {
public:
    // The line settings the port asked for, as the instrument sees them.
    struct Line {
        uint32_t baud = 0;
        int dataBits = 8;
        char parity = 'N';  // N, O, E, M or S
        int stopBits = 1;   // 1 or 2 (one and a half shows as 2)
        bool rtsCts = false;
        bool xonXoff = false;
        bool operator==(const Line&) const = default;
        friend std::ostream& operator<<(std::ostream& out, const Line& l) {
            return out << l.baud << ' ' << l.dataBits << l.parity << l.stopBits << (l.rtsCts ? " rts/cts" : "")
                       << (l.xonXoff ? " xon/xoff" : "");
        }
    };

    // On the given clock (the real one when null).
    explicit CFakeInstrument(IPeerClock* clock = nullptr);
    ~CFakeInstrument() override;

    const std::string& Path() const { return m_path; }

    // A pseudo-terminal forces eight data bits without parity onto its
    // terminal state; those two come from the last line settings the port
    // put on it (recorded as they are set), the rest from the state itself.
    Line LineSeen() const;
    // The port's terminal state as the instrument's end sees it.
    termios LineSettings() const;
    // Bytes received by the port and not yet read (seen from the instrument's slave descriptor).
    int Unread() const;
    // Bytes the port wrote and the instrument has not read yet (0 once the line is down).
    int Incoming() const;
    // The line rests: the instrument is quiet (Quiet) and the port has read
    // all it sent, so that nothing it sent before a step reaches the driver
    // after it. For a driver whose reader takes every byte as it comes.
    bool Rests();

    // Called on the instrument's thread with the count of input flushes so far.
    void OnInputFlush(std::function<void(int)> handler);
    int Flushes() const;
    // False when they did not come in time.
    bool WaitForFlushes(int count);

protected:
    int LineFd() const override { return m_master; }
    void OnReadable() override;
    void DropLine(bool reset) override;
    int PendingIn() const override { return Incoming(); }

private:
    std::atomic<int> m_master{-1};  // the peer's thread closes it; tests look at what waits on it
    int m_slave = -1;
    std::string m_path;
    mutable std::mutex m_flushLock;
    std::function<void(int)> m_onFlush;
    int m_nFlushes = 0;
};

// Waits, within the instrument's patience, until the condition holds; false
// when it did not. For conditions on what the instrument cannot tell of
// (CScriptedPeer::WaitFor wakes on the peer's changes).
template <class F>
bool Eventually(F condition) {
    const auto until = std::chrono::steady_clock::now() + CFakeInstrument::kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

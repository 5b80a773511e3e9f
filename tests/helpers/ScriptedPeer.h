// What the test peers have in common, whatever their line: a thread of their
// own that runs the script (PeerScript.h) on the peer's clock (PeerClock.h),
// and the record of every byte each way with the time on that clock. The
// lines are in CFakeInstrument (a pseudo-terminal) and CLoopbackPeer (a TCP
// connection); every operation on a line runs on the peer's thread.
//
// Tests wait for what they expect with WaitFor, which wakes on every change
// of the peer and gives up only after kPatience.
#pragma once
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "helpers/Patience.h"
#include "helpers/PeerClock.h"
#include "helpers/PeerScript.h"

class CScriptedPeer {
public:
    // How long a test waits for something that must happen before it fails.
    static constexpr auto kPatience = kStuckLimit;

    // One read or write of the peer.
    struct Transfer {
        enum Direction { In, Out };
        Direction direction;
        uint64_t atMs;  // on the peer's clock
        std::string bytes;
        bool operator==(const Transfer&) const = default;
        friend std::ostream& operator<<(std::ostream& out, const Transfer& t) {
            return out << (t.direction == In ? "in " : "out ") << t.atMs << " \"" << t.bytes << '"';
        }
    };

    virtual ~CScriptedPeer();
    CScriptedPeer(const CScriptedPeer&) = delete;
    CScriptedPeer& operator=(const CScriptedPeer&) = delete;

    CPeerScript& Script() { return m_script; }
    IPeerClock& Clock() const { return m_clock; }

    // Sends bytes at once, past the script (nothing when the line is down);
    // returns when they are written.
    void Send(const std::string& bytes);
    // The line drops now; a TCP connection is reset instead of closed when
    // asked. Returns when it has.
    void Hangup(bool reset = false);
    bool LineUp() const;

    // Every read and write so far, in order.
    std::vector<Transfer> Log() const;
    // Everything read, and everything written.
    std::string Received() const;
    std::string Sent() const;
    // Times the line dropped (by the peer or the other end).
    int Drops() const;

    // Waits, within kPatience, until the condition holds, looking again at
    // each change of the peer; false when it did not. The condition may call
    // any of the peer's accessors.
    bool WaitFor(const std::function<bool()>& condition) const;
    // Waits until the bytes have come in (since the peer started) and the
    // script has taken them.
    bool WaitForReceived(const std::string& bytes) const;
    // The peer has nothing to do now: it has read what came on the line,
    // answered (or by its script left unanswered) every request, and no
    // reply or frame of its is due. A test that moves the devices' clock
    // only while its peer is quiet never lets a request's time run out while
    // the peer is still making its reply (a loaded machine may hold the
    // peer's thread up for longer than a request's time on the moved clock).
    bool Quiet() const;

protected:
    explicit CScriptedPeer(IPeerClock* clock);
    // The derived class starts the thread at the end of its constructor and
    // stops it at the start of its destructor, while its line still exists.
    void Start();
    void Stop();

    // ---- The line, on the peer's thread ------------------------------------------
    // The descriptor to read from and write to; -1 while the line is down.
    virtual int LineFd() const = 0;
    // Something to read (or the line's end) on it: reads, then calls Arrived
    // with the data, or drops the line.
    virtual void OnReadable() = 0;
    // Writes some of the bytes; the count written, or -1 with errno.
    virtual ssize_t WriteSome(const char* bytes, size_t count);
    // Closes the line (or resets it). Called once per line.
    virtual void DropLine(bool reset) = 0;
    // Another descriptor to watch (a listening socket), -1 for none, and what
    // to do when it is ready.
    virtual int OtherFd() const { return -1; }
    virtual void OnOtherReadable() {}
    // Any thread: bytes that came on the line and wait unread by the peer.
    virtual int PendingIn() const { return 0; }

    // For the derived class, on the peer's thread.
    void LineOpened();
    void Arrived(std::string bytes);
    void LineDropped();  // after DropLine, or when the other end went
    // Something changed that a waiting test may look at.
    void Notify();
    // Runs the task on the peer's thread and returns when it has (at once
    // when called there); an exception it throws is thrown again here.
    void RunOnPeer(const std::function<void()>& task);
    bool OnPeerThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    void Run();
    void Wake();
    void WriteNow(const std::string& bytes);
    void RunTasks();
    void Record(Transfer::Direction direction, std::string bytes);

    struct Task {
        const std::function<void()>* run;
        std::exception_ptr error;
        bool done = false;
    };

    IPeerClock& m_clock;
    CPeerScript m_script;
    int m_clockWatch = 0;
    int m_stop = -1;
    int m_wake = -1;
    std::thread m_thread;
    // The peer's thread is taking what came in and answering it.
    std::atomic<bool> m_bBusy{false};

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    uint64_t m_generation = 0;
    std::vector<Transfer> m_log;
    int m_nDrops = 0;
    bool m_bLineUp = false;
    std::deque<Task*> m_tasks;
};

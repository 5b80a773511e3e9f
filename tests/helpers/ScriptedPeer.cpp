/*
 * Runs a peer's end of a line as one poll loop on its own thread: due script writes go out first,
 * then the loop sleeps until a stop or wake signal, line input or the next due time. Other threads
 * don't touch the line themselves; they queue a task, signal m_wake and block until the loop has
 * run it. The mutex guards the log, the line state, the task queue and a generation counter, which
 * Notify raises so that waiting tests look again. A derived class supplies the descriptors and
 * reports back through LineOpened, Arrived and LineDropped.
 */
#include "helpers/ScriptedPeer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace {

void Signal(int fd) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(fd, &one, sizeof one);
}

// One read sets the eventfd's counter back to zero, so several wakes before it, say three, cost
// one pass of the loop.
void Drain(int fd) {
    uint64_t value = 0;
    [[maybe_unused]] const ssize_t n = read(fd, &value, sizeof value);
}

}  // namespace

CScriptedPeer::CScriptedPeer(IPeerClock* clock)
    : m_clock(clock ? *clock : CSteadyPeerClock::Instance()), m_script(m_clock) {
    // Blocking is harmless here because m_stop is only polled, not read: once signalled it stays
    // readable, so both the poll in Run and the one in WriteNow see it.
    m_stop = eventfd(0, EFD_CLOEXEC);
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_stop < 0 || m_wake < 0) throw std::runtime_error("eventfd failed");
}

CScriptedPeer::~CScriptedPeer() {
    Stop();
    close(m_stop);
    close(m_wake);
}

void CScriptedPeer::Start() {
    m_script.OnChange([this] { Wake(); });
    m_clockWatch = m_clock.Watch([this] { Wake(); });
    m_thread = std::thread([this] { Run(); });
}

void CScriptedPeer::Stop() {
    // A second call, such as the destructor's after a derived class has already stopped the
    // thread, ends here.
    if (!m_thread.joinable()) return;
    Signal(m_stop);
    m_thread.join();
    m_clock.Unwatch(m_clockWatch);
    m_script.OnChange(nullptr);
}

void CScriptedPeer::Wake() { Signal(m_wake); }

void CScriptedPeer::Notify() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ++m_generation;
    }
    m_changed.notify_all();
}

void CScriptedPeer::Run() {
    for (;;) {
        // What is due leaves first.
        while (auto write = m_script.Next(m_clock.NowMs())) {
            // A write that falls due while the line is down is taken from the script and
            // discarded, not kept for the next line.
            if (LineFd() < 0) continue;
            WriteNow(write->bytes);
            if (write->hangUp && LineFd() >= 0) {
                DropLine(write->reset);
                LineDropped();
            }
        }
        // What came has been answered, and the answers due have left.
        m_bBusy = false;
        const uint64_t due = m_script.NextDue();
        // With nothing due the poll has no time limit; a change of the script or the clock signals
        // m_wake, and the wait is then worked out anew.
        const int timeout = due == CPeerScript::kNever ? -1 : m_clock.RealWaitMs(due);
        pollfd fds[4] = {{m_stop, POLLIN, 0}, {m_wake, POLLIN, 0}, {LineFd(), POLLIN, 0}, {OtherFd(), POLLIN, 0}};
        if (poll(fds, 4, timeout) < 0) continue;
        if (fds[0].revents) return;
        if (fds[1].revents) {
            // Drained before the tasks are taken: a task queued after the swap in RunTasks signals
            // again and gets another pass.
            Drain(m_wake);
            RunTasks();
        }
        // A task may just have dropped or replaced the line, so the poll result counts only if it
        // belongs to the present descriptor.
        if (fds[2].revents && fds[2].fd == LineFd()) {
            m_bBusy = true;  // before the read: what it takes is then no longer waiting on the line
            OnReadable();
        }
        if (fds[3].revents && fds[3].fd == OtherFd()) OnOtherReadable();
    }
}

ssize_t CScriptedPeer::WriteSome(const char* bytes, size_t count) { return write(LineFd(), bytes, count); }

void CScriptedPeer::WriteNow(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size() && LineFd() >= 0) {
        const ssize_t n = WriteSome(bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            // The other end reads too slowly: wait until it has, or until stopped.
            pollfd fds[2] = {{m_stop, POLLIN, 0}, {LineFd(), POLLOUT, 0}};
            if (poll(fds, 2, -1) < 0 || fds[0].revents == 0) continue;
            break;
        }
        // The other end went.
        DropLine(false);
        LineDropped();
    }
    // Only what really left is logged: if 4 of 10 bytes went before the line dropped, the entry
    // holds those 4.
    if (done > 0) Record(Transfer::Out, bytes.substr(0, done));
}

void CScriptedPeer::RunTasks() {
    std::deque<Task*> tasks;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        tasks.swap(m_tasks);
    }
    for (Task* task : tasks) {
        try {
            (*task->run)();
        } catch (...) {
            task->error = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(m_lock);
        // The task lives on the stack of the waiting caller, which may return once done is set, so
        // it isn't touched afterwards. The error is stored before that, for the caller to find.
        task->done = true;
    }
    if (!tasks.empty()) Notify();
}

void CScriptedPeer::RunOnPeer(const std::function<void()>& run) {
    // Queueing from the peer's own thread would wait for a loop that can't go on, so the task runs
    // directly.
    if (OnPeerThread()) {
        run();
        return;
    }
    Task task{&run, nullptr};
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_tasks.push_back(&task);
    }
    Wake();
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [&] { return task.done; });
    if (task.error) std::rethrow_exception(task.error);
}

void CScriptedPeer::Send(const std::string& bytes) {
    RunOnPeer([&] { WriteNow(bytes); });
}

void CScriptedPeer::Hangup(bool reset) {
    RunOnPeer([&] {
        // A line already down is not dropped again, so Drops doesn't count it twice.
        if (LineFd() < 0) return;
        DropLine(reset);
        LineDropped();
    });
}

void CScriptedPeer::LineOpened() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_bLineUp = true;
    }
    Notify();
}

void CScriptedPeer::LineDropped() {
    m_script.LineDropped();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_bLineUp = false;
        ++m_nDrops;
    }
    Notify();
}

void CScriptedPeer::Arrived(std::string bytes) {
    const uint64_t now = m_clock.NowMs();
    // Taken first, so that a test that saw the bytes come sees the script's
    // answer under way.
    m_script.Take(bytes, now);
    Record(Transfer::In, std::move(bytes));
}

void CScriptedPeer::Record(Transfer::Direction direction, std::string bytes) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_log.push_back({direction, m_clock.NowMs(), std::move(bytes)});
    }
    Notify();
}

bool CScriptedPeer::LineUp() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_bLineUp;
}

std::vector<CScriptedPeer::Transfer> CScriptedPeer::Log() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_log;
}

std::string CScriptedPeer::Received() const {
    std::string out;
    for (const Transfer& t : Log())
        if (t.direction == Transfer::In) out += t.bytes;
    return out;
}

std::string CScriptedPeer::Sent() const {
    std::string out;
    for (const Transfer& t : Log())
        if (t.direction == Transfer::Out) out += t.bytes;
    return out;
}

int CScriptedPeer::Drops() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nDrops;
}

bool CScriptedPeer::WaitFor(const std::function<bool()>& condition) const {
    const auto until = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
        uint64_t seen = 0;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // Noted before the condition is checked: if it reads 5 and a change makes it 6 during
            // the check, the wait below returns at once instead of missing it.
            seen = m_generation;
        }
        // Called without the lock, since the accessors a condition may use take the same
        // non-recursive mutex.
        if (condition()) return true;
        std::unique_lock<std::mutex> lock(m_lock);
        if (!m_changed.wait_until(lock, until, [&] { return m_generation != seen; })) {
            lock.unlock();
            return condition();
        }
    }
}

bool CScriptedPeer::Quiet() const {
    // Looked at in this order: bytes read after the first look were taken
    // with the busy mark already set, which stays until their answers left.
    if (PendingIn() > 0 || m_bBusy) return false;
    return m_script.NextDue() > m_clock.NowMs();
}

bool CScriptedPeer::WaitForReceived(const std::string& bytes) const {
    // Searches the joined input, so bytes split over two reads are found too.
    return WaitFor([&] { return Received().find(bytes) != std::string::npos; });
}

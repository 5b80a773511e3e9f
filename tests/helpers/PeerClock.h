// The clock of a test peer (CFakeInstrument, CLoopbackPeer): delays, gaps
// between chunks and frames sent at a rate run on it. The peers take any
// clock of this interface: the real steady clock by default, or one that
// moves only when a test moves it (CManualPeerClock, or the test host's), so
// that a test of time runs in fast time and in a fixed order.
#pragma once
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

class IPeerClock {
public:
    virtual ~IPeerClock() = default;
    // Milliseconds since some fixed point; never goes back.
    virtual uint64_t NowMs() const = 0;
    // How long in real time (ms) a peer may sleep before the clock can reach
    // the time: -1 for a clock that moves only when told (it calls the peers'
    // wake-ups instead).
    virtual int RealWaitMs(uint64_t deadline) const = 0;
    // Registers a wake-up called, on any thread, each time the clock is
    // moved; Unwatch returns after any call of it has ended.
    virtual int Watch(std::function<void()> wake) = 0;
    virtual void Unwatch(int key) = 0;
};

// The real steady clock; it never calls wake-ups.
class CSteadyPeerClock : public IPeerClock {
public:
    uint64_t NowMs() const override {
        using namespace std::chrono;
        return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    int RealWaitMs(uint64_t deadline) const override {
        const uint64_t now = NowMs();
        return deadline <= now ? 0 : static_cast<int>(std::min<uint64_t>(deadline - now, 60000));
    }
    int Watch(std::function<void()>) override { return 0; }
    void Unwatch(int) override {}

    // The one the peers take when given none.
    static CSteadyPeerClock& Instance() {
        static CSteadyPeerClock clock;
        return clock;
    }
};

// A clock that moves only when a test moves it, waking whoever watches it.
class CMovedPeerClock : public IPeerClock {
public:
    int RealWaitMs(uint64_t deadline) const override { return deadline <= NowMs() ? 0 : -1; }
    int Watch(std::function<void()> wake) override {
        std::lock_guard<std::mutex> lock(m_watchLock);
        m_watchers.emplace(++m_nextKey, std::move(wake));
        return m_nextKey;
    }
    void Unwatch(int key) override {
        std::lock_guard<std::mutex> lock(m_watchLock);
        m_watchers.erase(key);
    }

protected:
    // After each move.
    void Moved() {
        std::lock_guard<std::mutex> lock(m_watchLock);
        for (const auto& [key, wake] : m_watchers) wake();
    }

private:
    std::mutex m_watchLock;  // held while the wake-ups run, so Unwatch waits for them
    std::map<int, std::function<void()>> m_watchers;
    int m_nextKey = 0;
};

// A clock of its own that moves only by Advance.
class CManualPeerClock : public CMovedPeerClock {
public:
    explicit CManualPeerClock(uint64_t start = 1000000) : m_now(start) {}

    uint64_t NowMs() const override { return m_now; }
    void Advance(uint64_t ms) {
        m_now += ms;
        Moved();
    }

private:
    std::atomic<uint64_t> m_now;
};

// What the X server shows across the middle of the screen, sampled from a
// thread and a connection of its own, so that it sees the screen whatever
// the window thread does: seven lines over the middle three quarters, every
// 20 ms, each sample all black or not (a sample whose lines the server did
// not give counts not). Samples taken while opening is set (from the start to
// the end of the sample) are counted apart.
#pragma once
#include <atomic>
#include <thread>

class CScreenSampler {
public:
    CScreenSampler();
    ~CScreenSampler();
    CScreenSampler(const CScreenSampler&) = delete;
    CScreenSampler& operator=(const CScreenSampler&) = delete;

    // Ends the sampling (and waits for it).
    void Stop();
    // False when the display could not be reached.
    bool IsSampling() const { return !m_failed; }

    std::atomic<bool> opening{false};
    std::atomic<int> whileOpening{0};
    std::atomic<int> blackWhileOpening{0};

private:
    void Run();

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_failed{false};
    std::thread m_thread;
};

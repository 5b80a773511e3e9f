// Moves a test host's clock on, 10 ms each real millisecond, while it runs:
// for windows over a driver whose threads wait on the host's clock.
#pragma once
#include <atomic>
#include <chrono>
#include <thread>

#include "helpers/TestHost.h"

class CTestClockTicker {
public:
    explicit CTestClockTicker(CTestHost& host) : m_host(host) {}
    ~CTestClockTicker() { Stop(); }
    void Start() {
        if (m_thread.joinable()) return;
        m_stop = false;
        m_thread = std::thread([this] {
            while (!m_stop) {
                m_host.Advance(10);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    void Stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }

private:
    CTestHost& m_host;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

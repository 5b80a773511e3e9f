// Holds the thread of a background job (base/BackgroundJob.h) at one of its
// steps until the test lets it go: step number holdAt (from 1) of all the
// jobs' steps together; every other step passes. watch, when set before the
// jobs start, sees each step first, on the job's thread.
#pragma once
#include <condition_variable>
#include <functional>
#include <mutex>

#include "base/BackgroundJob.h"
#include "helpers/Patience.h"

class CJobGate {
public:
    explicit CJobGate(int holdAt = 1) {
        CBackgroundJob::SetPacer([this, holdAt](CBackgroundJob& job) {
            if (watch) watch(job);
            std::unique_lock<std::mutex> lock(m_lock);
            if (++m_steps != holdAt) return;
            m_holding = true;
            m_changed.notify_all();
            m_changed.wait_for(lock, kStuckLimit, [this] { return m_open; });
            m_holding = false;
        });
    }
    ~CJobGate() {
        Open();
        CBackgroundJob::SetPacer(nullptr);
    }
    CJobGate(const CJobGate&) = delete;
    CJobGate& operator=(const CJobGate&) = delete;

    void Open() {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    bool IsHolding() {
        const std::lock_guard<std::mutex> lock(m_lock);
        return m_holding;
    }
    // Waits until the gate holds a job (false when the program is stuck).
    bool WaitHeld() {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, kStuckLimit, [this] { return m_holding; });
    }

    std::function<void(CBackgroundJob& job)> watch;

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_steps = 0;
    bool m_holding = false;
    bool m_open = false;
};

/*
 * Runs work on its own thread, which reports progress and learns of cancellation through Step.
 */
#include "base/BackgroundJob.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace {

std::mutex& PacerLock() {
    static std::mutex lock;
    return lock;
}

std::function<void(CBackgroundJob&)>& Pacer() {
    static std::function<void(CBackgroundJob&)> pacer;
    return pacer;
}

}  // namespace

CBackgroundJob::CBackgroundJob(Work work, std::function<void()> ended) {
    m_thread = std::thread([this, work = std::move(work), ended = std::move(ended)] {
        work(*this);
        // Set before the callback, so ended already finds the job marked as finished.
        m_bEnded = true;
        if (ended) ended();
    });
}

CBackgroundJob::~CBackgroundJob() {
    // Cancelling first lets work stop at its next Step; destroying a joinable thread would end the
    // program.
    Cancel();
    Wait();
}

bool CBackgroundJob::Step(uint64_t done, uint64_t total) {
    // 5 of 8 gives 625; a total of 0 keeps the previous value.
    if (total > 0) m_nPermille = static_cast<int>(std::min<uint64_t>(done, total) * 1000 / total);
    std::function<void(CBackgroundJob&)> pacer;
    {
        const std::lock_guard<std::mutex> lock(PacerLock());
        // Copied so that the pacer runs without the lock.
        pacer = Pacer();
    }
    if (pacer) pacer(*this);
    return !m_bCancelled;
}

void CBackgroundJob::Wait() {
    if (m_thread.joinable()) m_thread.join();
}

void CBackgroundJob::SetPacer(std::function<void(CBackgroundJob& job)> pacer) {
    const std::lock_guard<std::mutex> lock(PacerLock());
    Pacer() = std::move(pacer);
}

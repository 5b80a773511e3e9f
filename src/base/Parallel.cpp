#include "base/Parallel.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int kMostParts = 8;
constexpr std::chrono::microseconds kSpin{100};

inline void Pause() {
#if defined(__x86_64__)
    __builtin_ia32_pause();
#endif
}

// The parts one after the other on the caller's thread; the first exception
// is thrown again after the last part.
void RunHere(int parts, const std::function<void(int)>& job) {
    std::exception_ptr error;
    for (int part = 0; part < parts; ++part) {
        try {
            job(part);
        } catch (...) {
            if (!error) error = std::current_exception();
        }
    }
    if (error) std::rethrow_exception(error);
}

int AllowedProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

class Pool {
public:
    static Pool& Instance() {
        static Pool pool;
        return pool;
    }

    ~Pool() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_threads) t.join();
    }

    void Run(int parts, const std::function<void(int)>& job) {
        std::unique_lock busy(m_busy, std::try_to_lock);
        if (!busy.owns_lock() || m_threads.empty()) return RunHere(parts, job);
        {
            std::lock_guard lock(m_mutex);
            m_job = &job;
            m_parts = parts;
            m_next.store(0);
            m_left = parts;
            m_error = nullptr;
            ++m_round;
        }
        m_wake.notify_all();
        Take();
        std::unique_lock lock(m_mutex);
        // No thread is still in Take when the next call sets up its job.
        m_done.wait(lock, [&] { return m_left == 0 && m_active == 0; });
        m_job = nullptr;
        if (m_error) std::rethrow_exception(std::exchange(m_error, nullptr));
    }

private:
    Pool() {
        const int threads = parallel::Parts() - 1;
        for (int i = 0; i < threads; ++i) m_threads.emplace_back([this] { Serve(); });
    }

    // Runs parts of the current job until none is left.
    void Take() {
        for (;;) {
            const int part = m_next.fetch_add(1);
            if (part >= m_parts) return;
            std::exception_ptr error;
            try {
                (*m_job)(part);
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard lock(m_mutex);
            if (error && !m_error) m_error = error;
            if (--m_left == 0) m_done.notify_all();
        }
    }

    void Serve() {
        unsigned seen = 0;
        for (;;) {
            // Work often comes in several calls one after the other: a
            // thread looks for the next for a little while before it sleeps,
            // which costs more than that to wake from.
            const auto until = std::chrono::steady_clock::now() + kSpin;
            while (m_round.load(std::memory_order_relaxed) == seen && std::chrono::steady_clock::now() < until) Pause();
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return m_stop || (m_round != seen && m_job); });
                if (m_stop) return;
                seen = m_round;
                ++m_active;
            }
            Take();
            std::lock_guard lock(m_mutex);
            if (--m_active == 0) m_done.notify_all();
        }
    }

    std::mutex m_busy;  // held by the call that has the pool
    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    std::vector<std::thread> m_threads;
    const std::function<void(int)>* m_job = nullptr;
    int m_parts = 0;
    std::atomic<int> m_next{0};
    int m_left = 0;    // parts not ended
    int m_active = 0;  // pool threads taking parts of the current job
    std::atomic<unsigned> m_round{0};
    bool m_stop = false;
    std::exception_ptr m_error;
};

}  // namespace

namespace parallel {

int Parts() {
    static const int parts = std::min(AllowedProcessors(), kMostParts);
    return parts;
}

void For(int parts, const std::function<void(int)>& job) {
    if (parts <= 0) return;
    if (parts == 1) {
        job(0);
        return;
    }
    Pool::Instance().Run(parts, job);
}

}  // namespace parallel

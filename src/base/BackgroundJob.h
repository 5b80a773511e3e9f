// A piece of work on a thread of its own. Its owner, on any thread, sees how
// far it got, may ask it to stop and learns when it has ended; the object's
// end asks the work to stop and waits for its thread, so the work never
// outlives what it was given.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

class CBackgroundJob {
public:
    // The work, on the job's thread; it tells how far it got through Step.
    using Work = std::function<void(CBackgroundJob& job)>;

    // Starts the work. ended (when given) is called on the job's thread once
    // the work has returned, HasEnded being true by then.
    explicit CBackgroundJob(Work work, std::function<void()> ended = nullptr);
    ~CBackgroundJob();
    CBackgroundJob(const CBackgroundJob&) = delete;
    CBackgroundJob& operator=(const CBackgroundJob&) = delete;

    // For the work: done of total so far; false once the owner asked it to
    // stop, and the work then ends without finishing.
    bool Step(uint64_t done, uint64_t total);

    // Asks the work to stop at its next step.
    void Cancel() { m_bCancelled = true; }
    bool IsCancelled() const { return m_bCancelled; }
    bool HasEnded() const { return m_bEnded; }
    // The share done at the last step, 0 to 1000.
    int GetPermille() const { return m_nPermille; }
    // Waits until the work has ended.
    void Wait();

    // Tests: called by the thread of every job at each of its steps, before
    // the step looks whether to stop; a test holds a job there. Null: none.
    static void SetPacer(std::function<void(CBackgroundJob& job)> pacer);

private:
    std::atomic<bool> m_bCancelled{false};
    std::atomic<bool> m_bEnded{false};
    std::atomic<int> m_nPermille{0};
    std::thread m_thread;
};

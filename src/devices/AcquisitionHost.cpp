/*
 * Carries requests of the acquisition code to the GUI thread, to other programs and to the clock,
 * with defaults that work without windows. GetAcquisitionHost gives the installed host or a static
 * default. RunOnGui is built on PostToGui and waits on a state it shares with the queued task,
 * while Broadcast hands its message to a replaceable transport. WaitMs measures by MonotonicMs, so
 * a host that overrides the clock also governs the waits.
 */
#include "devices/AcquisitionHost.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <thread>

#include <wx/app.h>
#include <wx/thread.h>

#include "chromatogram/Chromatogram.h"

namespace {

std::atomic<CAcquisitionHost*> g_host{nullptr};

// How often a waiting device thread asks whether it should give up.
constexpr auto kCancelPoll = std::chrono::milliseconds(10);
// How often a wait on the host's clock looks at it.
constexpr uint64_t kClockPollMs = 5;
// How long a wait on a port lasts at most before it looks at the clock.
constexpr uint64_t kSliceMs = 100;

}  // namespace

CWindowPlace CStartWindowCascade::Next(int frameLeft, int frameTop, int frameBottom) {
    ++m_counter;
    // The counter starts at -1, so the first window gets step 0. With frameTop 0 and frameBottom
    // 500, step 10 still fits (300 > 300 is false) and step 11 (320) goes back to 0.
    if (m_counter * 20 + frameTop + 100 > frameBottom - 200) m_counter = 0;
    return {frameLeft + m_counter * 20 + 10, frameTop + m_counter * 20 + 100};
}

CStartWindowCascade& GetStartWindowCascade() {
    static CStartWindowCascade cascade;
    return cascade;
}

CAcquisitionHost::CAcquisitionHost() = default;
CAcquisitionHost::~CAcquisitionHost() = default;

bool CAcquisitionHost::IsGuiThread() const { return wxThread::IsMain(); }

void CAcquisitionHost::PostToGui(std::function<void()> task) {
    // The application object as the GUI-free layers know it (wxTheApp would
    // name the window toolkit's class).
    if (wxAppConsole* app = wxAppConsole::GetInstance())
        app->CallAfter(std::move(task));
    else
        task();  // no event loop: the calling thread is the only one
}

bool CAcquisitionHost::RunOnGui(const std::function<void()>& task, const std::function<bool()>& cancelled) {
    if (IsGuiThread()) {
        task();
        return true;
    }
    if (cancelled && cancelled()) return false;

    enum class Stage { Pending, Running, Done, Abandoned };
    struct State {
        std::mutex lock;
        std::condition_variable changed;
        Stage stage = Stage::Pending;
    };
    // Shared ownership, because a cancelled caller returns while the queued task may still reach
    // this state later.
    auto state = std::make_shared<State>();
    PostToGui([state, task] {
        {
            std::lock_guard<std::mutex> lock(state->lock);
            if (state->stage == Stage::Abandoned) return;  // the sender gave up: never run
            state->stage = Stage::Running;
        }
        // The destructor marks the task done even when it leaves by an exception; otherwise the
        // sender would wait forever.
        struct Finish {
            State& s;
            ~Finish() {
                {
                    std::lock_guard<std::mutex> lock(s.lock);
                    s.stage = Stage::Done;
                }
                s.changed.notify_all();
            }
        } finish{*state};
        task();
    });

    std::unique_lock<std::mutex> lock(state->lock);
    while (state->stage != Stage::Done) {
        // Nothing signals a cancellation, so the wait has to time out to ask about it; the loop
        // also absorbs spurious wake-ups.
        state->changed.wait_for(lock, kCancelPoll);
        // A task that has begun is waited for: the GUI thread is running it.
        if (state->stage == Stage::Pending && cancelled && cancelled()) {
            // The lock is held from the Pending check to here, so the GUI thread cannot begin the
            // task in between.
            state->stage = Stage::Abandoned;
            return false;
        }
    }
    return true;
}

void CAcquisitionHost::Broadcast(RemoteMessage message, uint32_t wParam, int32_t lParam) {
    BroadcastTransport transport;
    {
        std::lock_guard<std::mutex> lock(m_transportLock);
        // The transport is copied under the lock and called outside it, so a slow one holds nobody
        // up and it may itself call SetBroadcastTransport.
        transport = m_transport;
    }
    if (transport) transport(message, wParam, lParam);
}

void CAcquisitionHost::SetBroadcastTransport(BroadcastTransport transport) {
    std::lock_guard<std::mutex> lock(m_transportLock);
    m_transport = std::move(transport);
}

CChromatogram* CAcquisitionHost::CreateChromatogram() { return new CChromatogram; }

void CAcquisitionHost::DeleteChromatogram(CChromatogram* chromatogram) { delete chromatogram; }

IStartWindow* CAcquisitionHost::OpenStartWindow(CADCChannel& channel) {
    (void)channel;
    return nullptr;
}

IRunWindow* CAcquisitionHost::OpenRunWindow(CADCChannel& channel, CChromatogram& chromatogram) {
    (void)channel;
    (void)chromatogram;
    return nullptr;
}

void CAcquisitionHost::ShowPassport(CChromatogram& chromatogram) { (void)chromatogram; }

void CAcquisitionHost::PlaySound(const wxString& fileName) { (void)fileName; }

void CAcquisitionHost::PlayLoopedSound(const wxString& fileName) { (void)fileName; }

void CAcquisitionHost::StopLoopedSound() {}

uint64_t CAcquisitionHost::MonotonicMs() const {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool CAcquisitionHost::WaitMs(uint64_t ms, const std::function<bool()>& stop) const {
    const uint64_t deadline = MonotonicMs() + ms;
    for (;;) {
        // Stop is asked before the deadline is checked, so it wins even when ms is 0. With 12 ms
        // left the sleeps are at most 5, 5 and 2 ms, if each wakes on time.
        if (stop && stop()) return false;
        const uint64_t now = MonotonicMs();
        if (now >= deadline) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint64_t>(deadline - now, kClockPollMs)));
    }
}

uint32_t CAcquisitionHost::WaitSliceMs(uint64_t ms) { return static_cast<uint32_t>(std::min<uint64_t>(ms, kSliceMs)); }

int64_t CAcquisitionHost::NewStartTime() { return static_cast<int64_t>(m_startTimes.Get()); }

void BroadcastMethodMessage(int device, int channel, int32_t value) {
    // The mask keeps the device to 24 bits, so the product fits in 32: device 2, channel 3 gives
    // 515, and device -1, channel 0 gives 0xFFFFFF00.
    const uint32_t wParam = (static_cast<uint32_t>(device) & 0xFFFFFFu) * 256u + static_cast<uint32_t>(channel);
    GetAcquisitionHost().Broadcast(TalveroMethodMessage, wParam, value);
}

CAcquisitionHost& GetAcquisitionHost() {
    if (CAcquisitionHost* host = g_host.load()) return *host;
    // Built at the first call that finds no installed host; C++ makes this initialization happen
    // once even when several threads arrive together.
    static CAcquisitionHost fallback;
    return fallback;
}

void SetAcquisitionHost(CAcquisitionHost* host) { g_host = host; }

/*
 * Plays files through one libcanberra context, made at the first sound and guarded by m_lock. A
 * loop runs on a thread of its own that starts a round, waits for the finish call-back and then
 * for the minimum spacing. The call-back and StopLooped wake that thread through m_loopChanged,
 * and the flags they set are guarded by m_loopLock.
 */
#include "devices/ui/SoundPlayer.h"

#include <canberra.h>

#include <chrono>

#include "base/Logger.h"

namespace {

// The id of the looping sound's rounds, for cancelling them.
constexpr uint32_t kLoopId = 1;

}  // namespace

struct CCanberraPlayer::Context {
    ca_context* context = nullptr;
    ~Context() {
        if (context) ca_context_destroy(context);
    }
};

CCanberraPlayer::CCanberraPlayer() = default;

CCanberraPlayer::~CCanberraPlayer() { StopLooped(); }

bool CCanberraPlayer::EnsureContext() {
    // A failure is final: later calls do not try again, so the log gets a single line.
    if (m_bFailed) return false;
    if (!m_context) {
        auto context = std::make_unique<Context>();
        const int rc = ca_context_create(&context->context);
        if (rc != CA_SUCCESS) {
            m_bFailed = true;
            GetLogger().Printf("* Звуки программы не воспроизводятся: %s", ca_strerror(rc));
            return false;
        }
        m_context = std::move(context);
    }
    return true;
}

void CCanberraPlayer::Play(const wxString& path) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!EnsureContext()) return;
    // Played in the library's own thread; the call returns at once.
    ca_context_play(m_context->context, 0, CA_PROP_MEDIA_FILENAME, path.utf8_string().c_str(), nullptr);
}

void CCanberraPlayer::PlayLooped(const wxString& path) {
    // Assigning to a std::thread that is still joinable ends the program, so the earlier loop is
    // joined first, even one that has already returned by itself.
    StopLooped();
    m_loop = std::thread([this, file = path.utf8_string()] { RunLoop(file); });
}

void CCanberraPlayer::StopLooped() {
    if (!m_loop.joinable()) return;
    {
        // The flag is set before m_lock is taken: a round then either sees it and does not start,
        // or has started already and is cancelled below.
        std::lock_guard<std::mutex> loop(m_loopLock);
        m_bLoopStop = true;
    }
    m_loopChanged.notify_all();
    {
        // After this no round plays and no call-back of one is to come.
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_context) ca_context_cancel(m_context->context, kLoopId);
    }
    m_loop.join();
    std::lock_guard<std::mutex> loop(m_loopLock);
    // Cleared only after the join: the old thread must still see the flag, and the next one must
    // not.
    m_bLoopStop = false;
}

void CCanberraPlayer::OnRoundFinished(ca_context*, uint32_t, int error, void* player) {
    auto* self = static_cast<CCanberraPlayer*>(player);
    {
        std::lock_guard<std::mutex> loop(self->m_loopLock);
        self->m_bRoundFinished = true;
        self->m_nRoundError = error;
    }
    self->m_loopChanged.notify_all();
}

void CCanberraPlayer::RunLoop(const std::string& path) {
    for (;;) {
        const auto began = std::chrono::steady_clock::now();
        {
            std::lock_guard<std::mutex> lock(m_lock);
            {
                std::lock_guard<std::mutex> loop(m_loopLock);
                if (m_bLoopStop) return;
                // Reset before the play call, since the call-back may come from inside it; a later
                // reset could erase that finish and leave the wait hanging.
                m_bRoundFinished = false;
            }
            if (!EnsureContext()) return;
            ca_proplist* props = nullptr;
            if (ca_proplist_create(&props) != CA_SUCCESS) return;
            ca_proplist_sets(props, CA_PROP_MEDIA_FILENAME, path.c_str());
            const int rc = ca_context_play_full(m_context->context, kLoopId, props, &OnRoundFinished, this);
            ca_proplist_destroy(props);
            if (rc != CA_SUCCESS) return;  // no such file, no sound service: no loop
        }
        std::unique_lock<std::mutex> loop(m_loopLock);
        m_loopChanged.wait(loop, [this] { return m_bLoopStop || m_bRoundFinished; });
        if (m_bLoopStop || m_nRoundError != CA_SUCCESS) return;
        // The spacing counts from the round's start: a 300 ms file waits another 700 ms, a 2500 ms
        // file repeats at once.
        m_loopChanged.wait_until(loop, began + std::chrono::milliseconds(kLoopMinMs), [this] { return m_bLoopStop; });
        if (m_bLoopStop) return;
    }
}

// Plays the program's sound files (*.wav) asynchronously, from any thread;
// one sound (the alarm) may also loop until it is stopped.
#pragma once
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <wx/string.h>

struct ca_context;

class ISoundPlayer {
public:
    virtual ~ISoundPlayer() = default;
    // Starts playing the file and returns; a file that cannot be played is
    // skipped silently.
    virtual void Play(const wxString& path) = 0;
    // Plays the file again and again until StopLooped (a player that cannot
    // loop plays it once). The thread that starts the loop stops it.
    virtual void PlayLooped(const wxString& path) { Play(path); }
    virtual void StopLooped() {}
};

// The desktop's sound service through libcanberra (wxSound of the GTK port
// plays only through the old OSS devices). Without a sound service the
// sounds are skipped; the first failure goes to the work log.
class CCanberraPlayer : public ISoundPlayer {
public:
    CCanberraPlayer();
    ~CCanberraPlayer() override;
    CCanberraPlayer(const CCanberraPlayer&) = delete;
    CCanberraPlayer& operator=(const CCanberraPlayer&) = delete;

    void Play(const wxString& path) override;
    // A round begins at the earliest kLoopMinMs after the one before.
    void PlayLooped(const wxString& path) override;
    void StopLooped() override;

    static constexpr int kLoopMinMs = 1000;

private:
    struct Context;
    // The context, made on first use; false when there is none (m_lock held).
    bool EnsureContext();
    void RunLoop(const std::string& path);
    static void OnRoundFinished(ca_context* context, uint32_t id, int error, void* player);

    std::mutex m_lock;  // the context (m_loopLock may be taken inside it, never the reverse)
    std::unique_ptr<Context> m_context;
    bool m_bFailed = false;

    // Taken by the library's finish call-back, which may come from any thread
    // and from inside the library's calls: never held while calling it.
    std::mutex m_loopLock;
    std::condition_variable m_loopChanged;
    bool m_bLoopStop = false;
    bool m_bRoundFinished = false;
    int m_nRoundError = 0;
    std::thread m_loop;
};

// Plays the program's sound files (*.wav) asynchronously, from any thread.
#pragma once
#include <memory>
#include <mutex>

#include <wx/string.h>

class ISoundPlayer {
public:
    virtual ~ISoundPlayer() = default;
    // Starts playing the file and returns; a file that cannot be played is
    // skipped silently.
    virtual void Play(const wxString& path) = 0;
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

private:
    struct Context;
    std::mutex m_lock;
    std::unique_ptr<Context> m_context;
    bool m_bFailed = false;
};

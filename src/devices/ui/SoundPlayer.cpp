#include "devices/ui/SoundPlayer.h"

#include <canberra.h>

#include "base/Logger.h"

struct CCanberraPlayer::Context {
    ca_context* context = nullptr;
    ~Context() {
        if (context) ca_context_destroy(context);
    }
};

CCanberraPlayer::CCanberraPlayer() = default;
CCanberraPlayer::~CCanberraPlayer() = default;

void CCanberraPlayer::Play(const wxString& path) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_bFailed) return;
    if (!m_context) {
        auto context = std::make_unique<Context>();
        const int rc = ca_context_create(&context->context);
        if (rc != CA_SUCCESS) {
            m_bFailed = true;
            GetLogger().Printf("* Звуки программы не воспроизводятся: %s", ca_strerror(rc));
            return;
        }
        m_context = std::move(context);
    }
    // Played in the library's own thread; the call returns at once.
    ca_context_play(m_context->context, 0, CA_PROP_MEDIA_FILENAME, path.utf8_string().c_str(), nullptr);
}

// Why a device's last connection failed (CSerialADC::GetConnectFailureText):
// set by the thread that connects, read by the one that asked for the
// connection. UTF-8 inside.
//
// A failure on a link keeps its parts - the place, what happened, the kind
// of link, and for an instrument that was not heard who did not answer
// within how long - so that a connection of several attempts is told with
// its attempts and the whole time the user waited. A failure told in words
// of its own (a state of the instrument, not a wait) is kept whole.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>

#include <wx/string.h>

#include "devices/LinkTrouble.h"

class CConnectFailure {
public:
    // A failure told in words of its own, shown as it is.
    void Set(const std::string& utf8) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_parts = Parts();
        m_parts.whole = utf8;
    }
    void Set(const wxString& text) { Set(text.utf8_string()); }
    // At the place (a port with its file, or an address) what happened;
    // the text adds what to check on a link of the kind.
    void Set(const wxString& place, const wxString& what, LinkKind kind) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_parts = Parts();
        m_parts.place = place.utf8_string();
        m_parts.what = what.utf8_string();
        m_parts.kind = kind;
    }
    // Nothing was heard: who ("прибор", "дозатор") did not answer within
    // ms at an attempt; about: what it was asked (" на запрос серийного
    // номера"), or nothing.
    void SetNoAnswer(const wxString& place, LinkKind kind, uint64_t ms, const char* who = "прибор",
                     const char* about = "") {
        std::lock_guard<std::mutex> lock(m_lock);
        m_parts = Parts();
        m_parts.place = place.utf8_string();
        m_parts.kind = kind;
        m_parts.noAnswerMs = ms;
        m_parts.who = who;
        m_parts.about = about;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_parts = Parts();
    }
    bool IsEmpty() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_parts.whole.empty() && m_parts.place.empty() && m_parts.what.empty() && m_parts.who.empty();
    }
    // The text (LinkTroubleText for a failure on a link); after several
    // attempts it also says how many there were and how long they took.
    wxString Text(const CConnectAttempts& attempts = CConnectAttempts()) const {
        Parts parts;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            parts = m_parts;
        }
        if (!parts.whole.empty()) return wxString::FromUTF8(parts.whole);
        if (parts.place.empty() && parts.what.empty() && parts.who.empty()) return wxString();
        const wxString what = parts.who.empty()
                                  ? WithAttempts(wxString::FromUTF8(parts.what), attempts)
                                  : NoAnswerText(parts.noAnswerMs, parts.who.c_str(), attempts, parts.about.c_str());
        return LinkTroubleText(wxString::FromUTF8(parts.place), what, parts.kind);
    }

private:
    struct Parts {
        std::string whole;
        std::string place;
        std::string what;
        LinkKind kind = LinkKind::Serial;
        std::string who;  // of an instrument that did not answer
        uint64_t noAnswerMs = 0;
        std::string about;
    };

    mutable std::mutex m_lock;
    Parts m_parts;
};

// Why a device's last connection failed (CSerialADC::GetConnectFailureText):
// set by the thread that connects, read by the one that asked for the
// connection. UTF-8 inside.
#pragma once
#include <mutex>
#include <string>

#include <wx/string.h>

class CConnectFailure {
public:
    void Set(const std::string& utf8) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_text = utf8;
    }
    void Set(const wxString& text) { Set(text.utf8_string()); }
    void Clear() { Set(std::string()); }
    std::string Get() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_text;
    }
    wxString Text() const { return wxString::FromUTF8(Get()); }

private:
    mutable std::mutex m_lock;
    std::string m_text;
};

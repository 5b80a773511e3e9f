#include "devices/NetAddress.h"

#include "base/NumberFormat.h"
#include "base/StringTable.h"

uint16_t CNetAddress::ParsePort(const wxString& text) {
    const wxString t = wxString(text).Trim().Trim(false);
    unsigned long port = 0;
    if (t.empty() || !t.IsNumber() || !t.ToULong(&port) || port < 1 || port > 65535) return 0;
    return static_cast<uint16_t>(port);
}

CNetAddress CNetAddress::Parse(const wxString& text, uint16_t defaultPort) {
    CNetAddress address;
    address.host = wxString(text).Trim().Trim(false);
    address.port = defaultPort;
    const int colon = address.host.Find(':', true);
    if (colon != wxNOT_FOUND) {
        const uint16_t port = ParsePort(address.host.Mid(static_cast<size_t>(colon) + 1));
        if (port != 0) address.port = port;
        address.host = address.host.Left(static_cast<size_t>(colon)).Trim();
    }
    return address;
}

wxString CNetAddress::Stored(uint16_t defaultPort) const {
    return port == defaultPort || port == 0 ? host : host + FormatC(":%u", static_cast<unsigned>(port));
}

wxString CNetAddress::Text() const { return host + FormatC(":%u", static_cast<unsigned>(port)); }

wxString CNetAddress::HostProblem(const wxString& host) {
    if (host.empty()) return U("не указан адрес прибора");
    // A host name of letters, digits, dots and hyphens (RFC 1123), or a
    // dotted address, which is such a name too.
    for (const wxUniChar c : host) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                             c == '-';
        if (!allowed) return U("в адресе «") + host + U("» недопустимый знак «") + wxString(c) + U("»");
    }
    if (host.length() > 253 || host.StartsWith(".") || host.EndsWith(".") || host.Contains("..") ||
        host.StartsWith("-"))
        return U("«") + host + U("» не адрес узла");
    return wxString();
}

/*
 * Converts between the text of a network address and its host and port. Parse never fails: a bad
 * port falls back to the default and the host is taken as it stands, so HostProblem has to be
 * asked separately whether the host is usable.
 */
#include "devices/NetAddress.h"

#include "base/NumberFormat.h"
#include "base/StringTable.h"

#include <wx/arrstr.h>

// The digits are checked by hand because ToULong alone would also take a sign. "65536" passes that
// check and fails the range, giving 0.
uint16_t CNetAddress::ParsePort(const wxString& text) {
    const wxString t = wxString(text).Trim().Trim(false);
    unsigned long port = 0;
    bool digits = !t.empty() && t.length() <= 5;
    for (const wxUniChar c : t) digits = digits && c >= '0' && c <= '9';
    if (!digits || !t.ToULong(&port) || port < 1 || port > 65535) return 0;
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
    // Four numbers of 0 to 255 with dots between (no names: a name would be
    // looked up on the network whenever the device connects).
    wxArrayString parts = wxSplit(host, '.', '\0');
    bool ok = parts.size() == 4;
    for (const wxString& part : parts) {
        unsigned long n = 0;
        // An empty part, as in "1.2..4", is refused here although the count of four is right.
        bool digits = !part.empty() && part.length() <= 3;
        for (const wxUniChar c : part) digits = digits && c >= '0' && c <= '9';
        ok = ok && digits && part.ToULong(&n) && n <= 255;
    }
    return ok ? wxString() : U("«") + host + U("» — не IPv4-адрес (четыре числа через точку, например 192.168.0.10)");
}

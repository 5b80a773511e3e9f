// The address of a device that talks over the network (the HT3100A and the
// network autosampler "ДАЖ-Ривол"): a host and a TCP port. It is kept in
// the device's extra parameter text, as it always was: "host" when the port
// is the kind's own, "host:port" otherwise, so that settings written before
// the port could be chosen read as they did.
#pragma once
#include <cstdint>

#include <wx/string.h>

struct CNetAddress {
    wxString host;
    uint16_t port = 0;

    // Reads the extra parameter text; no port, or one that is no number of
    // 1 to 65535, gives defaultPort.
    static CNetAddress Parse(const wxString& text, uint16_t defaultPort);
    // The extra parameter text of the address: the port only when it is not
    // the kind's own.
    wxString Stored(uint16_t defaultPort) const;
    // "host:port", as the device list, the captions and the work log show it.
    wxString Text() const;

    // Why the text is no host's IPv4 address; empty when it is one.
    static wxString HostProblem(const wxString& host);
    // The port of a text: 1 to 65535, else 0.
    static uint16_t ParsePort(const wxString& text);
};

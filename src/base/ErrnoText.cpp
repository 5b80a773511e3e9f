#include "base/ErrnoText.h"

#include <cstring>

wxString ErrnoText(int err) {
    char buffer[256] = {};
    // The GNU strerror_r gives the text, in the buffer or elsewhere; unlike
    // strerror it is safe on any thread.
    const char* text = strerror_r(err, buffer, sizeof buffer);
    wxString reason = wxString::FromUTF8(text);
    // Messages of a locale in another code set than UTF-8.
    if (reason.empty() && *text) reason = wxString(text, wxConvLibc);
    return reason;
}

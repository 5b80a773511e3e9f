#include "reports/web/DataUri.h"

#include <mutex>

#include <wx/base64.h>
#include <wx/mstream.h>
#include <wx/uri.h>

namespace {

// Splits "data:<type>;base64,<data>" into the type and the data.
bool SplitDataUri(const wxString& location, wxString& type, wxString& data) {
    if (!location.Lower().StartsWith("data:")) return false;
    const int comma = location.Find(',');
    if (comma == wxNOT_FOUND) return false;
    wxString head = location.Mid(5, static_cast<size_t>(comma) - 5);
    if (!head.Lower().EndsWith(";base64")) return false;
    head.Truncate(head.length() - 7);
    type = head.BeforeFirst(';').Trim().Trim(false);
    if (type.empty()) type = "text/plain";
    // The data may be URL-encoded (an HTML writer turns the line breaks of an
    // attribute into "%0D%0A").
    data = wxURI::Unescape(location.Mid(static_cast<size_t>(comma) + 1));
    return true;
}

// A memory stream that keeps the bytes it reads alive.
class COwningStream : public wxMemoryInputStream {
public:
    explicit COwningStream(const wxMemoryBuffer& bytes)
        : wxMemoryInputStream(bytes.GetData(), bytes.GetDataLen()), m_bytes(bytes) {}

private:
    wxMemoryBuffer m_bytes;
};

}  // namespace

bool CDataUriHandler::CanOpen(const wxString& location) {
    wxString type, data;
    return SplitDataUri(location, type, data);
}

wxFSFile* CDataUriHandler::OpenFile(wxFileSystem& fs, const wxString& location) {
    (void)fs;
    wxString type, data;
    if (!SplitDataUri(location, type, data)) return nullptr;
    const wxMemoryBuffer bytes = wxBase64Decode(data, wxBase64DecodeMode_SkipWS);
    if (bytes.IsEmpty()) return nullptr;
    return new wxFSFile(new COwningStream(bytes), location, type, wxString(), wxDateTime());
}

void RegisterDataUriHandler() {
    static std::once_flag once;
    std::call_once(once, [] { wxFileSystem::AddHandler(new CDataUriHandler); });
}

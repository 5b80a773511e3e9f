// Pictures embedded in the HTML reports as "data:<type>;base64,<data>"
// locations, for wxFileSystem (and so for wxHtmlWindow and wxHtmlPrintout).
// The data may be URL-encoded, and whitespace in it is ignored: the reports
// wrap their Base64 text with CR LF every 76 characters.
#pragma once
#include <wx/filesys.h>

class CDataUriHandler : public wxFileSystemHandler {
public:
    bool CanOpen(const wxString& location) override;
    // The decoded bytes with the location's media type; null when the
    // location is not Base64 data or does not decode.
    wxFSFile* OpenFile(wxFileSystem& fs, const wxString& location) override;
};

// Adds the handler to wxFileSystem once per process.
void RegisterDataUriHandler();

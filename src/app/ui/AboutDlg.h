// The About box: the program's version, build date and source revision, and
// the file name, version and checksum of the quantitation library as loaded,
// with the maker's web and e-mail addresses (settings "MakerWeb" and
// "MakerMail", per user or for the machine) as links.
#pragma once
#include <wx/dialog.h>

class wxStaticText;

class CAboutDlg : public wxDialog {
public:
    // Control ids.
    enum : int {
        IDC_WEB = 2424,
        IDC_MAIL = 2425,
        IDC_BUILD_DATE = 2435,
        IDC_CHECKSUM = 2436,
        IDC_REVISION = 2464,
        IDC_PROGRAM_VERSION = 2690,
        IDC_LIBRARY_VERSION = 2691,
        IDC_LIBRARY_NAME = 2882,
    };

    explicit CAboutDlg(wxWindow* parent);

    // The maker's addresses; empty when not configured.
    static wxString GetMakerWeb();
    static wxString GetMakerMail();
    // What a click on a link opens: "http(s)://..." or "mailto:<address>";
    // empty for an address that is not of that form.
    static wxString WebTarget(const wxString& address);
    static wxString MailTarget(const wxString& address);

private:
    wxStaticText* AddLink(wxWindow* parent, int id, const wxString& text, const wxString& target);

    wxStaticText* m_pWeb = nullptr;
    wxStaticText* m_pMail = nullptr;
};

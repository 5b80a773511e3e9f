/*
 * Fills the About box once, in its constructor: a group for the program, a group for the
 * calculation library, two links and an OK button. The link addresses come from the settings
 * through ReadSetting and are shown as configured. WebTarget and MailTarget then decide what a
 * click opens, and AddLink binds a click handler only when that target is not empty.
 */
#include "base/StringTable.h"
#include "app/ui/AboutDlg.h"

#include <wx/button.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "base/Crc32Static.h"
#include "base/NumberFormat.h"
#include "base/Process.h"
#include "base/Prompt.h"
#include "base/SettingsStore.h"
#include "app/CalcLibInfo.h"
#include "base/Version.h"
#include "ui/GroupBox.h"

namespace {


// A value of the program's key: the user's, else the machine's.
wxString ReadSetting(const char* name) {
    wxString value;
    // The user's hive comes first. A value of blanks only counts as unset, so the machine's value
    // is then tried.
    for (CSettingsStore* hive : {&CSettingsStore::User(), &CSettingsStore::Machine()}) {
        CRegKey key;
        if (key.Open(*hive, kTalveroKey)) RegReadString(value, key, name);
        if (!value.Strip(wxString::both).empty()) return value.Strip(wxString::both);
    }
    return wxString();
}

bool HasNoBlanks(const wxString& text) {
    // An empty text passes; both callers reject it by their other conditions.
    for (wxUniChar c : text)
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') return false;
    return true;
}

}  // namespace

wxString CAboutDlg::GetMakerWeb() { return ReadSetting("MakerWeb"); }
wxString CAboutDlg::GetMakerMail() { return ReadSetting("MakerMail"); }

wxString CAboutDlg::WebTarget(const wxString& address) {
    const wxString lower = address.Lower();
    if (!HasNoBlanks(address) || !(lower.StartsWith("http://") || lower.StartsWith("https://"))) return wxString();
    return address;
}

wxString CAboutDlg::MailTarget(const wxString& address) {
    const int at = address.Find('@');
    // Find gives -1 for no '@', so at <= 0 covers a missing and a leading one. For "a@" the
    // position 1 equals length - 1 and is rejected; "a@b" passes.
    if (!HasNoBlanks(address) || at <= 0 || at == static_cast<int>(address.length()) - 1 || address.StartsWith("-"))
        return wxString();
    return "mailto:" + address;
}

CAboutDlg::CAboutDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, U("О программе")) {
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* program = NewGroupBox(this, U("Программа Талверо"));
    // The texts are made children of the static box rather than of the dialog, as wxWidgets
    // advises for controls inside a box sizer.
    wxWindow* box = program->GetStaticBox();
    program->Add(new wxStaticText(box, IDC_PROGRAM_VERSION, GetProgramVersionText()), 0, wxALL, 4);
    program->Add(new wxStaticText(box, IDC_REVISION, FormatRevisionText(GetSourceRevision())), 0, wxALL, 4);
    program->Add(new wxStaticText(box, IDC_BUILD_DATE, FormatBuildDateRu(GetBuildDateText())), 0, wxALL, 4);
    top->Add(program, 0, wxEXPAND | wxALL, 8);

    auto* library = NewGroupBox(this, U("Модуль расчёта"));
    box = library->GetStaticBox();
    const wxString libraryPath = GetCalcLibPath();
    uint32_t crc = 0;
    CCrc32Static::FileCrc32(libraryPath, crc);
    wxLogDebug("\nCRC32=0x%x", crc);
    library->Add(new wxStaticText(box, IDC_LIBRARY_NAME, U("Имя модуля: ") + GetCalcLibFileName()), 0, wxALL, 4);
    library->Add(new wxStaticText(box, IDC_LIBRARY_VERSION, GetCalcLibVersionText()), 0, wxALL, 4);
    // Hexadecimal without padding: a checksum of 0x00ab12cd shows as "ab12cd".
    library->Add(new wxStaticText(box, IDC_CHECKSUM, U("Контрольная сумма: ") + FormatC("%x", crc)), 0, wxALL, 4);
    top->Add(library, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);

    const wxString web = GetMakerWeb();
    const wxString mail = GetMakerMail();
    m_pWeb = AddLink(this, IDC_WEB, web, WebTarget(web));
    m_pMail = AddLink(this, IDC_MAIL, mail, MailTarget(mail));
    top->Add(m_pWeb, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, 8);
    top->Add(m_pMail, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, 4);

    top->Add(new wxButton(this, wxID_OK, "OK"), 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 8);
    SetSizerAndFit(top);
    CentreOnParent();
}

wxStaticText* CAboutDlg::AddLink(wxWindow* parent, int id, const wxString& text, const wxString& target) {
    auto* link = new wxStaticText(parent, id, text, wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
    wxFont font = link->GetFont();
    font.SetWeight(wxFONTWEIGHT_NORMAL);
    font.SetUnderlined(true);
    link->SetFont(font);
    link->SetForegroundColour(wxColour(0, 0, 127));
    link->SetCursor(wxCursor(wxCURSOR_HAND));
    // Without a configured address the control still exists but is hidden, and the sizer gives it
    // no room.
    link->Show(!text.empty());
    if (!target.empty())
        link->Bind(wxEVT_LEFT_UP, [target](wxMouseEvent& event) {
            wxString error;
            if (!OpenInViewer(target, &error)) TalveroMessageBox(error, MB_OK);
            event.Skip();
        });
    return link;
}

/*
 * Lets the user pick a folder: BrowseForFolder settles the title and start folder, asks the
 * installed chooser or else the desktop's dialog, and stores the path once OnSelectionChanged
 * accepts it.
 */
#include "ui/DirDialog.h"

#include <wx/dirdlg.h>
#include <wx/filefn.h>

#include "base/ControlMath.h"

namespace {

bool DesktopChooser(wxWindow* parent, const wxString& title, const wxString& startFolder, wxString& chosen) {
    wxDirDialog dialog(parent, title, startFolder, wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return false;
    chosen = dialog.GetPath();
    return !chosen.empty();
}

CDirDialog::Chooser& InstalledChooser() {
    static CDirDialog::Chooser chooser;
    return chooser;
}

}  // namespace

CDirDialog::CDirDialog() : m_strPrompt("Open") {}

CDirDialog::~CDirDialog() = default;

// The chooser is shared by all CDirDialog objects, so a temporary replacement should be undone by
// passing the returned one back.
CDirDialog::Chooser CDirDialog::SetChooser(Chooser chooser) {
    Chooser old = std::move(InstalledChooser());
    InstalledChooser() = std::move(chooser);
    return old;
}

bool CDirDialog::OnSelectionChanged(const wxString&, wxString&) { return true; }

bool CDirDialog::BrowseForFolder(wxWindow* pParent) {
    // A missing root fails before any chooser appears, and the caller gets the same false as for a
    // cancel.
    if (!m_strRootFolder.empty() && !wxDirExists(m_strRootFolder)) return false;
    wxString start = TrimStartFolder(m_strStartFolder);
    if (start.empty()) start = m_strRootFolder;
    const wxString title = m_strCaption.empty() ? m_strPrompt : m_strCaption;

    wxString chosen;
    const Chooser& chooser = InstalledChooser();
    const bool ok = chooser ? chooser(pParent, title, start, chosen) : DesktopChooser(pParent, title, start, chosen);
    if (!ok || chosen.empty()) return false;
    wxString status;
    if (!OnSelectionChanged(chosen, status)) return false;
    m_strResultPath = chosen;
    return true;
}

/*
 * Runs the open and save dialogs and remembers, per kind of file, the folder last chosen in them.
 * A dialog starts in the folder read from the user settings, and an accepted path writes its
 * folder back.
 */
#include "ui/FileDialogFolder.h"

#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include "base/SettingsStore.h"

namespace {

constexpr const char* kSection = "FileDialogs";

wxString AskPath(wxWindow* parent, const wxString& kind, const wxString& title, const wxString& name,
                 const wxString& wildcard, long style) {
    wxFileDialog dialog(parent, title, FileDialogFolder(kind), name, wildcard, style);
    // Cancelling leaves the remembered folder as it was.
    if (dialog.ShowModal() != wxID_OK) return wxString();
    RememberFileDialogFolder(kind, dialog.GetPath());
    return dialog.GetPath();
}

}  // namespace

wxString FileDialogFolder(const wxString& kind, const wxString& otherwise) {
    wxString folder;
    CRegKey key;
    if (key.Open(CSettingsStore::User(), wxString(kTalveroKey) + "\\" + kSection)) RegReadString(folder, key, kind);
    // A remembered folder may have been deleted or be on a drive that is gone, so it counts only
    // while it exists.
    if (!folder.empty() && wxDirExists(folder)) return folder;
    return !otherwise.empty() && wxDirExists(otherwise) ? otherwise : GetUserDataFolder();
}

void RememberFileDialogFolder(const wxString& kind, const wxString& path) {
    // Keeps the directory part alone: "C:\Data\run.txt" gives "C:\Data". A bare file name gives an
    // empty folder, which is not stored.
    const wxString folder = wxFileName(path).GetPath();
    CRegKey key;
    if (!folder.empty() && key.Create(CSettingsStore::User(), wxString(kTalveroKey) + "\\" + kSection))
        RegWriteString(key, kind, folder);
}

wxString AskSavePath(wxWindow* parent, const wxString& kind, const wxString& title, const wxString& name,
                     const wxString& wildcard) {
    return AskPath(parent, kind, title, name, wildcard, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
}

wxString AskOpenPath(wxWindow* parent, const wxString& kind, const wxString& title, const wxString& name,
                     const wxString& wildcard) {
    return AskPath(parent, kind, title, name, wildcard, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
}

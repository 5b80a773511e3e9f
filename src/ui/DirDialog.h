// The folder picker: the desktop's folder chooser with a caption and a start
// folder. A caller fills the texts, calls BrowseForFolder with its window and,
// on true, takes m_strResultPath:
//
//   CDirDialog dlg;
//   dlg.m_strCaption = U("Сохранять копии в папку");
//   dlg.m_strPrompt = U("Папка");
//   dlg.m_strStartFolder = current;
//   if (dlg.BrowseForFolder(this)) current = dlg.m_strResultPath;
//
// The chooser itself is one replaceable function, so window tests of the
// callers answer it without showing the desktop's dialog.
#pragma once
#include <functional>

#include <wx/string.h>

class wxWindow;

class CDirDialog {
public:
    CDirDialog();
    virtual ~CDirDialog();

    // Runs the chooser owned by pParent (may be null). True when a folder was
    // chosen and accepted by OnSelectionChanged; its path is then in
    // m_strResultPath, which is left alone otherwise.
    bool BrowseForFolder(wxWindow* pParent);

    // Asked about the chosen folder before it is taken (the chooser reports no
    // intermediate selection); true accepts it. status is for the caller's
    // message and is not shown. The base accepts every folder.
    virtual bool OnSelectionChanged(const wxString& path, wxString& status);

    wxString m_strCaption;      // the chooser's window caption; empty: m_strPrompt
    wxString m_strResultPath;   // the chosen folder after a successful browse
    wxString m_strRootFolder;   // when not empty: must exist, and the chooser starts there without a start folder
    wxString m_strStartFolder;  // the folder shown first; empty for none
    wxString m_strPrompt;       // "Open" at start

    // The chooser: shows title over startFolder and fills chosen; false when
    // the user cancelled.
    using Chooser = std::function<bool(wxWindow* parent, const wxString& title, const wxString& startFolder,
                                       wxString& chosen)>;
    // Installs a chooser (an empty one restores the desktop's); the previous one.
    static Chooser SetChooser(Chooser chooser);
};

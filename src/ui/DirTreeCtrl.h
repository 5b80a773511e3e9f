// A tree of the machine's folders that reads each folder only when it is
// expanded. ShowTree("") shows the file system's root "/" closed; ShowTree of a
// folder shows that folder open. A folder not read yet (or collapsed) holds
// one placeholder child with an empty text, so that it shows an expand button;
// a folder is read anew at every expansion. The owner takes the selected
// folder with GetItemPath(GetSelection()) on the tree's selection events.
#pragma once
#include <wx/treectrl.h>

class CDirTreeCtrl : public wxTreeCtrl {
public:
    CDirTreeCtrl() = default;
    CDirTreeCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize, long style = wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT);
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT);

    // Shows "/" (root empty) or the root folder, expanded. False, with the
    // reason in m_strLastError, when the icons or the root folder cannot be had.
    bool ShowTree(const wxString& root);
    // Expands the tree along path, reading each folder afresh, and selects its
    // last folder. Names match exactly, or ignoring case when no name matches
    // exactly. False when path is not under a top-level item or does not exist
    // (then the tree stays as it was), or when a folder on the way is missing
    // from the tree (the folders above it stay expanded).
    bool SelectPath(const wxString& path);
    // The item's folder: the texts from its top-level item down, joined with "/".
    wxString GetItemPath(const wxTreeItemId& item) const;

    wxString m_strLastError;   // the text of the last failure, for the owner to show
    wxString m_strRootFolder;  // the root folder shown, ending with "/"; empty when "/" is shown closed

private:
    bool AttachSystemImages();
    // Adds the folder as the parent's last child; an invalid id (and
    // m_strLastError) when it is no folder.
    wxTreeItemId AddFolderItem(const wxTreeItemId& parent, const wxString& path);
    void FillFolder(const wxTreeItemId& item, const wxString& path);
    wxTreeItemId FindChildItem(const wxTreeItemId& item, const wxString& name) const;
    // Collapses an item opened before (its children replaced by the placeholder) and opens it again.
    void ReadAgain(const wxTreeItemId& item);
    void OnItemExpanded(wxTreeEvent& event);
    void OnItemCollapsed(wxTreeEvent& event);
};

/*
 * Shows folders in a tree that is filled on demand. The expand handler replaces a folder's
 * children with a fresh listing, and the collapse handler swaps them for an empty placeholder.
 * Items carry no data of their own: their texts are the path parts from which GetItemPath rebuilds
 * the folder. ShowTree has to come before SelectPath, because it creates the hidden root that the
 * search starts from.
 */
#include "ui/DirTreeCtrl.h"

#include <algorithm>

#include <wx/artprov.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/imaglist.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "base/ControlMath.h"
#include "base/SortStringArray.h"

namespace {

// These are positions in the image list, so they must match the order in which AttachSystemImages
// adds the icons.
enum { IMAGE_FOLDER = 0, IMAGE_FOLDER_OPEN = 1, IMAGE_DISK = 2 };

}  // namespace

CDirTreeCtrl::CDirTreeCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) {
    Create(parent, id, pos, size, style);
}

bool CDirTreeCtrl::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) {
    // Several top-level items hang under a hidden root.
    if (!wxTreeCtrl::Create(parent, id, pos, size, style | wxTR_HIDE_ROOT)) return false;
    Bind(wxEVT_TREE_ITEM_EXPANDED, &CDirTreeCtrl::OnItemExpanded, this);
    Bind(wxEVT_TREE_ITEM_COLLAPSED, &CDirTreeCtrl::OnItemCollapsed, this);
    return true;
}

bool CDirTreeCtrl::AttachSystemImages() {
    const wxSize size(16, 16);
    wxImageList* images = new wxImageList(size.x, size.y, true, 3);
    for (const char* id : {wxART_FOLDER, wxART_FOLDER_OPEN, wxART_HARDDISK}) {
        const wxBitmap bitmap = wxArtProvider::GetBitmap(id, wxART_OTHER, size);
        if (!bitmap.IsOk()) {
            delete images;
            m_strLastError = "Cannot retrieve the Handle of SystemImageList!";
            return false;
        }
        images->Add(bitmap);
    }
    // From here the tree owns the list and deletes it; until this call a failure has to delete it
    // by hand.
    AssignImageList(images);
    return true;
}

bool CDirTreeCtrl::ShowTree(const wxString& root) {
    // Label editing is switched off because a changed text would change the path that GetItemPath
    // builds.
    SetWindowStyleFlag(GetWindowStyleFlag() & ~wxTR_EDIT_LABELS);
    DeleteAllItems();
    if (!AttachSystemImages()) return false;
    const wxTreeItemId hidden = AddRoot(wxString());
    if (root.empty()) {
        m_strRootFolder.clear();
        const wxTreeItemId top = AddFolderItem(hidden, "/");
        if (!top.IsOk()) return false;
        AppendItem(top, wxString());
        return true;
    }
    m_strRootFolder = root.EndsWith("/") ? root : root + "/";
    const wxTreeItemId top = AddFolderItem(hidden, m_strRootFolder);
    if (!top.IsOk()) return false;
    // Filled before Expand, since an item without children cannot be expanded. Expand then raises
    // the event whose handler reads the folder once more.
    FillFolder(top, m_strRootFolder);
    Expand(top);
    return true;
}

wxTreeItemId CDirTreeCtrl::AddFolderItem(const wxTreeItemId& parent, const wxString& path) {
    const wxString folder = path.EndsWith("/") ? path : path + "/";
    if (!wxDirExists(folder)) {
        m_strLastError = "Error Gettting SystemFileInfo!";
        return wxTreeItemId();
    }
    // Without the final slash AfterLast gives the folder's name: "/data/logs/" becomes "logs"
    // below another item, while a top-level item keeps "/data/logs".
    const wxString full = StripFinalSeparators(folder);
    const bool top = parent == GetRootItem();
    const wxString text = top ? full : full.AfterLast('/');
    const bool disk = top && full == "/";
    return AppendItem(parent, text, disk ? IMAGE_DISK : IMAGE_FOLDER, disk ? IMAGE_DISK : IMAGE_FOLDER_OPEN);
}

void CDirTreeCtrl::FillFolder(const wxTreeItemId& item, const wxString& path) {
    CSortStringArray folders;
    {
        wxLogNull quiet;  // an unreadable folder simply shows nothing
        wxDir dir(path);
        wxString name;
        // The empty filter matches every name, and without wxDIR_DOTDOT the entries "." and ".."
        // are left out.
        if (dir.IsOpened() && dir.GetFirst(&name, wxString(), wxDIR_DIRS | wxDIR_HIDDEN)) {
            const wxString base = path.EndsWith("/") ? path : path + "/";
            do folders.Add(base + name);
            while (dir.GetNext(&name));
        }
    }
    folders.Sort();
    wxBusyCursor wait;
    Freeze();
    for (const wxString& folder : folders) {
        const wxTreeItemId child = AddFolderItem(item, folder);
        // A folder that vanished since the listing gives an invalid id and is passed over.
        if (child.IsOk()) AppendItem(child, wxString());
    }
    Thaw();
}

void CDirTreeCtrl::OnItemExpanded(wxTreeEvent& event) {
    const wxTreeItemId item = event.GetItem();
    if (item.IsOk() && item != GetRootItem()) {
        // Removes the placeholder or older children first, so nothing appears twice. A folder
        // without subfolders ends up with no children.
        DeleteChildren(item);
        FillFolder(item, GetItemPath(item));
    }
    event.Skip();
}

void CDirTreeCtrl::OnItemCollapsed(wxTreeEvent& event) {
    const wxTreeItemId item = event.GetItem();
    if (item.IsOk() && item != GetRootItem()) {
        DeleteChildren(item);
        AppendItem(item, wxString());
    }
    event.Skip();
}

wxString CDirTreeCtrl::GetItemPath(const wxTreeItemId& item) const {
    std::vector<wxString> texts;
    const wxTreeItemId root = GetRootItem();
    // Climbs from the item to the top, collecting "logs", "data", "/" for example; the reversal
    // puts them in path order.
    for (wxTreeItemId i = item; i.IsOk() && i != root; i = GetItemParent(i)) texts.push_back(GetItemText(i));
    std::reverse(texts.begin(), texts.end());
    return JoinTreePath(texts);
}

wxTreeItemId CDirTreeCtrl::FindChildItem(const wxTreeItemId& item, const wxString& name) const {
    std::vector<wxTreeItemId> ids;
    std::vector<wxString> names;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = GetFirstChild(item, cookie); c.IsOk(); c = GetNextChild(item, cookie)) {
        ids.push_back(c);
        names.push_back(GetItemText(c));
    }
    // Both vectors were filled in step, so the index of the name is also that of its id.
    const int i = FindFolderName(names, name);
    return i < 0 ? wxTreeItemId() : ids[static_cast<size_t>(i)];
}

void CDirTreeCtrl::ReadAgain(const wxTreeItemId& item) {
    if (IsExpanded(item)) {
        CollapseAndReset(item);
        // CollapseAndReset deletes the children, including a placeholder the collapse handler may
        // have added. Without a child the Expand below would do nothing and the folder would not
        // be read.
        if (GetChildrenCount(item, false) == 0) AppendItem(item, wxString());
    }
    Expand(item);
}

bool CDirTreeCtrl::SelectPath(const wxString& path) {
    const wxTreeItemId root = GetRootItem();
    if (!root.IsOk() || path.empty()) return false;
    // The top-level item the path lies under: exactly, else ignoring case.
    wxTreeItemId top;
    std::vector<wxString> names;
    // The exact pass covers all top-level items before case is ignored, so an exact match wins
    // wherever it stands.
    for (const bool ignoreCase : {false, true}) {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = GetFirstChild(root, cookie); c.IsOk() && !top.IsOk(); c = GetNextChild(root, cookie))
            if (PathNamesBelow(GetItemText(c), path, ignoreCase, names)) top = c;
        if (top.IsOk()) break;
    }
    if (!top.IsOk() || !wxDirExists(path)) return false;

    Freeze();
    wxTreeItemId item = top;
    ReadAgain(item);
    bool found = true;
    for (const wxString& name : names) {
        const wxTreeItemId child = FindChildItem(item, name);
        if (!child.IsOk()) {
            found = false;
            // Leaves the loop rather than the method, so that Thaw still runs.
            break;
        }
        // Reading replaces the child's own children, so it must happen before the next name is
        // looked up among them.
        ReadAgain(child);
        item = child;
    }
    Thaw();
    if (found) {
        SelectItem(item);
        EnsureVisible(item);
    }
    return found;
}

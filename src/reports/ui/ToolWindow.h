// What the modeless tool windows of the reports share (statistics,
// verification): one window of a kind at a time, held by a global pointer;
// the list of chromatogram files with its buttons; the opening of the files
// listed.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include <wx/app.h>
#include <wx/string.h>
#include <wx/toplevel.h>

#include "ui/DocFrames.h"

class CGridCtrl;
class wxImageList;
class wxSizer;

// Brings the window of current forward (restoring it when minimized), or
// shows a new one that make(parent) creates over the main window (so that
// it ends with the program). A window on its way out counts as gone.
template <class Window, class Make>
void ShowToolWindow(Window*& current, Make make) {
    if (current && current->IsBeingDeleted()) current = nullptr;
    if (!current) {
        wxWindow* parent = GetMdiParent();
        if (!parent && wxTheApp) parent = wxTheApp->GetTopWindow();
        make(parent)->Show();
        return;
    }
    if (current->IsIconized()) current->Iconize(false);
    current->Show();
    current->Raise();
}

// Opens each file in a window of its own (or brings its window forward),
// restoring the main window first when it is minimized; the number opened.
inline int OpenListedFiles(const std::vector<wxString>& paths) {
    if (wxTopLevelWindow* main = GetMdiParent(); main && main->IsIconized()) main->Iconize(false);
    int opened = 0;
    for (const wxString& path : paths) opened += OpenDocumentFile(path) != nullptr;
    return opened;
}

// The ids of the list's buttons, the same in every tool window.
enum : int { IDC_SERIES_ADD = 2085, IDC_SERIES_DELETE = 2086, IDC_SERIES_DELETE_ALL = 2088, IDC_SERIES_OPEN = 2175 };

// The one image of the chromatogram list's rows.
std::unique_ptr<wxImageList> MakeSeriesImages();

// The chromatogram list (made with its columns) with images and, on its
// right, "&Добавить", "&Удалить", "Удалить &все" and "Открыть" (disabled
// until the list has rows): the row that holds them.
wxSizer* MakeSeriesRow(wxWindow* parent, CGridCtrl* list, wxImageList* images, int gap);

// Runs the chromatogram open dialog for several files: true with the chosen
// paths in their order, false when it was cancelled.
bool AskSeriesFiles(wxWindow* parent, std::vector<wxString>& paths);

// Deletes the selected rows of the list, the focused row among them: each
// row's path (pathOf) leaves the model through remove; then the first of the
// remaining rows is selected.
void DeleteSelectedRows(CGridCtrl* list, const std::function<wxString(int row)>& pathOf,
                        const std::function<void(const wxString& path)>& remove);

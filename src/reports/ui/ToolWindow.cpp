/*
 * Builds the file list with its buttons and does the parts of adding and deleting that do not
 * depend on the window's model. The caller owns the image list from MakeSeriesImages and passes
 * MakeSeriesRow a plain pointer to it; DeleteSelectedRows reaches the model only through its two
 * callbacks.
 */
#include "reports/ui/ToolWindow.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/imaglist.h>
#include <wx/sizer.h>

#include "base/Prompt.h"
#include "base/StringTable.h"
#include "db/ui/JournalUi.h"
#include "ui/GridCtrl.h"
#include "views/ui/OpenChrmDlg.h"

std::unique_ptr<wxImageList> MakeSeriesImages() {
    auto images = std::make_unique<wxImageList>(16, 16, true, 1);
    images->Add(wxArtProvider::GetBitmap(wxART_NORMAL_FILE, wxART_LIST, wxSize(16, 16)));
    return images;
}

wxSizer* MakeSeriesRow(wxWindow* parent, CGridCtrl* list, wxImageList* images, int gap) {
    list->SetImageList(images);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    buttons->Add(MakeImageButton(parent, IDC_SERIES_ADD, U("&Добавить"), wxART_PLUS), 0, wxEXPAND | wxBOTTOM, gap);
    buttons->Add(MakeImageButton(parent, IDC_SERIES_DELETE, U("&Удалить"), wxART_MINUS), 0, wxEXPAND | wxBOTTOM, gap);
    buttons->Add(MakeImageButton(parent, IDC_SERIES_DELETE_ALL, U("Удалить &все"), wxART_DELETE), 0,
                 wxEXPAND | wxBOTTOM, gap);
    auto* open = new wxButton(parent, IDC_SERIES_OPEN, U("Открыть"));
    open->Disable();
    buttons->Add(open, 0, wxEXPAND);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(list, 1, wxEXPAND | wxRIGHT, gap);
    row->Add(buttons, 0);
    return row;
}

bool AskSeriesFiles(wxWindow* parent, std::vector<wxString>& paths) {
    COpenChrmDlg dialog(parent);
    if (dialog.DoModalEx(COpenChrmDlg::Selection::Several) != IDOK) return false;
    // Cleared only after OK, so a cancelled dialog leaves the caller's paths as they were.
    paths.clear();
    for (int i = 0; i < dialog.GetSelectedCount(); ++i) paths.push_back(dialog.GetSelectedFile(i));
    return true;
}

void DeleteSelectedRows(CGridCtrl* list, const std::function<wxString(int row)>& pathOf,
                        const std::function<void(const wxString& path)>& remove) {
    const int focused = list->GetGridCursorRow();
    // Lets a row that has only the cursor be deleted as well; the range check covers an empty list
    // and a missing cursor.
    if (focused >= 0 && focused < list->GetItemCount()) list->SetItemSelected(focused, true);
    // The selection is asked for again on each pass because a deletion shifts the row numbers. The
    // path is read first, while the row still exists.
    for (int row = list->GetSelectedItem(); row >= 0; row = list->GetSelectedItem()) {
        const wxString path = pathOf(row);
        list->DeleteRow(row);
        remove(path);
    }
    if (list->GetItemCount() > 0) list->SelectItem(0);
}

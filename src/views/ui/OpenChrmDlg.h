// The chromatogram open dialog ("Открытие хроматограммы"): a folder tree, the
// chromatograms of the chosen folder with their date, sample and file name,
// filters by method, sampling point, sampling spot and kind, the passport of
// the clicked file, copying, moving and deleting files, creating and renaming
// folders, and storing the results of chosen files in the journal. Callers
// make it on the stack and read the chosen paths after IDOK:
//
//   COpenChrmDlg dialog(this);
//   if (dialog.DoModalEx(COpenChrmDlg::Selection::Several) != IDOK) return;
//   for (int i = 0; i < dialog.GetSelectedCount(); ++i) Open(dialog.GetSelectedFile(i));
//
// The paths come in the dialog's order: the focused row first, then the other
// chosen rows in list order (a caller that wants one file takes the first).
#pragma once
#include <functional>
#include <vector>

#include <wx/string.h>

#include "ui/FormDialog.h"
#include "views/OpenChrmModel.h"

class wxCheckBox;
class wxChoice;
class wxStaticText;
class wxTextCtrl;
class wxTreeEvent;
class wxGridEvent;
class CDirTreeCtrl;
class CGridCtrl;
class CGridNotifyEvent;

class COpenChrmDlg : public CFormDialog {
public:
    // How many files the operator may choose.
    enum class Selection { One, Several };

    // Control ids.
    enum : int {
        ID_TREE = 2690,
        ID_WHOLE_FILE_SYSTEM = 2691,
        ID_FOLDER = 2177,
        ID_METHOD = 2113,
        ID_KIND = 2116,
        ID_POINT = 2114,
        ID_SPOT = 2115,
        ID_LIST = 2074,
        ID_PREVIEW = 2075,
        ID_COPY = 2175,
        ID_MOVE = 2176,
        ID_DELETE = 2174,
        ID_CREATE_FOLDER = 2749,
        ID_RENAME_FOLDER = 2751,
        ID_STORE = 2750,
        ID_JOINT = 2618,
    };
    static constexpr const char* kHelpTopic = "Html/Opencrm.html";

    // parent: null for the main window.
    explicit COpenChrmDlg(wxWindow* parent = nullptr);

    // Runs the dialog; IDOK when the operator chose files, IDCANCEL otherwise.
    int DoModalEx(Selection selection);
    int GetSelectedCount() const { return static_cast<int>(m_selected.size()); }
    // The index-th chosen full path; empty for an index out of range.
    wxString GetSelectedFile(int index) const;

    // The chooser that stands in for the window (tests): given the selection
    // kind, fills the chosen paths; false when the operator cancelled.
    using Chooser = std::function<bool(Selection selection, std::vector<wxString>& chosen)>;
    // Installs a chooser (an empty one shows the window again); the previous one.
    static Chooser SetChooser(Chooser chooser);

    // The parts, for the tests.
    COpenChrmModel& GetModel() { return m_model; }
    CGridCtrl* GetList() const { return m_list; }
    CDirTreeCtrl* GetTree() const { return m_tree; }
    wxTextCtrl* GetPreview() const { return m_preview; }
    // The entry index of each row of the list.
    const std::vector<int>& GetRows() const { return m_rows; }

private:
    void BuildControls();
    void OnInit(wxInitDialogEvent& event);
    // Controls -> the model's kind, whole-file-system and joint values.
    void ReadControls();
    // The tree over the chromatogram folder or over the whole file system,
    // at the last folder of that mode; then the folder is read again.
    void SetUpTree();
    // Reads the folder and fills the filter lists and the list.
    void Rescan();
    // Fills the list with the entries that pass the filters.
    void RefillList();
    // The focused row, -1 when the operator has not moved to any.
    int FocusedRow() const;
    // The paths of the chosen rows, the focused row first (which becomes selected).
    std::vector<wxString> CollectSelection();

    void OnTreeSelChanged(wxTreeEvent& event);
    void OnGridNotify(CGridNotifyEvent& event);
    void OnCellClick(wxGridEvent& event);
    void OnSelectCell(wxGridEvent& event);
    void OnRowClicked(int row);
    void OnOpen();
    void OnTransfer(bool move);
    void OnDelete();
    void OnCreateFolder();
    void OnRenameFolder();
    void OnStore();
    void OnHelp();

    COpenChrmModel m_model;
    bool m_bSingle = false;
    bool m_bSettingUpTree = false;
    bool m_bFilling = false;
    int m_nFocusedRow = -1;
    std::vector<int> m_rows;          // the entry index of each row
    std::vector<wxString> m_selected; // the result

    CDirTreeCtrl* m_tree = nullptr;
    wxCheckBox* m_whole = nullptr;
    wxStaticText* m_folder = nullptr;
    wxChoice* m_method = nullptr;
    wxChoice* m_kind = nullptr;
    wxChoice* m_point = nullptr;
    wxChoice* m_spot = nullptr;
    CGridCtrl* m_list = nullptr;
    wxTextCtrl* m_preview = nullptr;
    wxCheckBox* m_joint = nullptr;
};

// The table control of the dialogs and views: a grid of text rows with
// full-row selection and grid lines, where every row carries a record of its
// own (text colour, background colour, one value of the owner's), a cell is
// edited in place only through EditCell, and a click on a column header sorts
// the rows. The owner (the window that contains the grid, or any window above
// it) steers the grid by answering its notifications:
//
//   Bind(EVT_GRIDN, [this](CGridNotifyEvent& e) {
//       switch (e.GetCode()) {
//           case GRIDN_BEGINEDIT: e.SetResult(e.GetFirst() >= 0 && e.GetSecond() == 2); break;
//           case GRIDN_ENDEDIT:   e.SetResult(TakeName(e.GetFirst(), m_grid->GetItemText(e.GetFirst(), 2))); break;
//           case GRIDN_SORT:      e.SetResult(GRID_SORT_NUMBER); break;
//           default: e.Skip();
//       }
//   }, ID_GRID);
//
// An owner that does not answer a code answers 0: a grid whose owner does not
// answer GRIDN_BEGINEDIT cannot be edited, one that does not answer
// GRIDN_ENDEDIT loses every edit, one that does not answer GRIDN_SORT never sorts.
#pragma once
#include <cstdint>
#include <set>

#include <wx/colour.h>
#include <wx/event.h>
#include <wx/grid.h>
#include <wx/textctrl.h>

#include "base/ControlMath.h"

class wxImageList;
class CGridCtrl;
class CGridCtrlTable;

// The notification codes; GetFirst() and GetSecond() carry:
enum GridNotifyCode : int {
    // row, column: an edited cell has taken a changed text, which the owner
    // reads from the cell; nonzero keeps it, 0 restores the old text.
    GRIDN_ENDEDIT = 3426,
    // row, column: the editor is about to open; nonzero opens it, 0 refuses.
    GRIDN_BEGINEDIT = 3427,
    // row, 0: a row became selected that was not selected before; answer ignored.
    GRIDN_ITEMCHANGED = 3428,
    // x, y in screen coordinates: a context menu is asked for (from the
    // keyboard: the grid's top-left corner moved by 5, 5); answer ignored.
    GRIDN_CONTEXTMENU = 3429,
    // column, 1 ascending / 0 descending: a column header was clicked; the
    // answer is the sort kind (GridSortKind): 0 no sorting (the header's sort
    // indicator stays), 2 numbers, any other value texts.
    GRIDN_SORT = 3430,
    // column, its new display position: a visible column was dragged to a new
    // place (the move has happened); answer ignored.
    GRIDN_ENDDRAG = 3431,
    // column, 0: the user starts to resize a visible column; nonzero refuses.
    GRIDN_BEGINTRACK = 3432,
    // column, new width: the user has resized a visible column. The grid has
    // taken the width already; the answer (1: handled by the owner) changes nothing.
    GRIDN_ENDTRACK = 3433,
};

// A notification of the grid to its owner. It travels like a command event
// (the grid, then its parents); the handler stores its answer with SetResult.
class CGridNotifyEvent : public wxCommandEvent {
public:
    CGridNotifyEvent(wxEventType type = wxEVT_NULL, int winid = 0, int code = 0, int first = 0, int second = 0);
    wxEvent* Clone() const override { return new CGridNotifyEvent(*this); }

    int GetCode() const { return m_nCode; }
    int GetFirst() const { return m_nFirst; }
    int GetSecond() const { return m_nSecond; }
    long GetResult() const { return m_lResult; }
    void SetResult(long result) { m_lResult = result; }

private:
    int m_nCode;
    int m_nFirst;
    int m_nSecond;
    long m_lResult = 0;
};
wxDECLARE_EVENT(EVT_GRIDN, CGridNotifyEvent);

// The record of a row, made when the grid inserts the row and freed with it.
struct GridRowData {
    wxColour crText;        // text colour; not IsOk(): the grid's own
    wxColour crBack;        // background colour; not IsOk(): the grid's own
    uintptr_t dwData = 0;   // the owner's value (an index, a key, a pointer)
};

// The in-place editor of one cell: a child of the grid's cell window with the
// id 9801. Enter keeps the text, Escape drops it; either ends the edit and
// gives the grid the focus. Losing the focus for any other reason (a click
// elsewhere, scrolling the grid) ends the edit as well.
// Enter, Delete, Escape and keys with Ctrl go to the editor, never to the
// dialog. The editor ends itself after it has reported to the grid.
class CGridCtrlEditCell : public wxTextCtrl {
public:
    enum { ID = 9801 };
    CGridCtrlEditCell(CGridCtrl* grid, int nItem, int nSubItem, const wxString& initText, const wxRect& rect,
                      long style);

    const int m_nItem;
    const int m_nSubItem;
    const wxString m_strInitText;
    bool m_bEscape = false;

private:
    friend class CGridCtrl;
    void OnCharHook(wxKeyEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void EndEdit();

    CGridCtrl* m_pGrid;
    bool m_bEnded = false;
};

class CGridCtrl : public wxGrid {
public:
    CGridCtrl() = default;
    CGridCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long style = wxWANTS_CHARS);
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxWANTS_CHARS);
    ~CGridCtrl() override;

    // Rows. Every row has its record, whichever way it was added.
    // Inserts a row at nItem (after the last one when nItem is past the end)
    // with the text in column 0 and the image; the new index, -1 for a
    // negative nItem.
    int InsertRow(int nItem, const wxString& text = wxString(), int nImage = 0);
    int AppendRow();
    bool DeleteRow(int nItem);
    void DeleteAllRows();
    // Deletes rows from the end, or appends empty rows, until there are count.
    void SetRowCount(int count);
    int GetItemCount() const { return GetNumberRows(); }

    // Columns. New columns have an empty title, left alignment and 100 pixels.
    void SetColumnCount(int count);
    int GetColumnCount() const { return GetNumberCols(); }
    // Inserts a column at nCol (after the last one when past the end); its index.
    int InsertColumn(int nCol, const wxString& title, int format = wxALIGN_LEFT, int width = 100);
    bool DeleteColumn(int nCol);
    // format: wxALIGN_LEFT, wxALIGN_RIGHT or wxALIGN_CENTRE; for an existing column.
    void SetColumnFormat(int nCol, int format);
    int GetColumnFormat(int nCol) const;
    // The title (at most 511 characters), empty for no such column.
    wxString GetColumnText(int nCol) const;
    bool SetColumnText(int nCol, const wxString& text);
    int GetColumnWidth(int nCol) const { return GetColSize(nCol); }
    void SetColumnWidth(int nCol, int width);
    // Widens every shown column (width above 0) to its title and the texts of
    // its cells in the running fonts. The grid does it by itself after its
    // titles, texts or widths changed; a column is never made narrower.
    void FitColumnsToText();
    bool IsFitPending() const { return m_bFitScheduled; }

    // Cells.
    wxString GetItemText(int nItem, int nSubItem) const;
    bool SetItemText(int nItem, int nSubItem, const wxString& text);
    // printf-style in the C locale; UTF-8 for %s.
    bool SetItemTextFormat(int nItem, int nSubItem, const char* format, ...) __attribute__((format(printf, 4, 5)));

    // The row's record (null for no such row) and its parts.
    GridRowData* GetRowRecord(int nItem);
    bool SetRowTextColor(int nItem, const wxColour& colour);
    bool SetRowBkColor(int nItem, const wxColour& colour);
    bool SetRowData(int nItem, uintptr_t data);
    uintptr_t GetRowData(int nItem) const;  // 0 for no such row

    // Row images, drawn in column 0 from the image list (not owned; null for none).
    void SetImageList(wxImageList* images);
    wxImageList* GetImageList() const { return m_pImages; }
    int GetItemImage(int nItem) const;  // 0 when it cannot be read
    void SetItemImage(int nItem, int nImage);

    // Selection; the focused row is the grid cursor's row.
    int GetSelectedItem() const;  // the first selected row, -1 for none
    // Clears every selection, selects and focuses nItem and scrolls it into view.
    void SelectItem(int nItem);
    // At most one selected row: a selection that would add another row keeps
    // only the focused row (or the first one the change selected).
    void SetSingleSelection(bool single);
    bool IsSingleSelection() const { return m_bSingleSelection; }
    bool IsItemSelected(int nItem) const;
    bool SetItemSelected(int nItem, bool selected);

    // Opens the in-place editor on the cell when the owner allows it
    // (GRIDN_BEGINEDIT); the editor or null.
    CGridCtrlEditCell* EditCell(int nItem, int nSubItem);
    CGridCtrlEditCell* GetEditor() const { return m_pEditor; }

    // Sorts by the column as the owner answers GRIDN_SORT. False without rows
    // or with the header's sorting switched off; true otherwise, also when the
    // owner refused (then nothing moves).
    bool SortColumn(int nCol, bool bAscending);
    // The order of two rows of the last sort (-1, 0, 1).
    int CompareRows(int a, int b) const;
    // Header clicks never sort (and never ask the owner).
    void SetNoSortHeader(bool noSort) { m_bNoSortHeader = noSort; }

    // A double click on the focused row opens the editor on the clicked cell.
    void SetEditOnDoubleClick(bool on) { m_bEditOnDblClick = on; }

    // The state of the last sort request.
    int m_nSortColumn = -1;
    bool m_bSortAscending = true;
    int m_nSortKind = GRID_SORT_NONE;
    bool m_bEditOnDblClick = false;

    // Sends a notification to the owner; the owner's answer, 0 when unanswered.
    long Notify(int code, int first, int second);

private:
    friend class CGridCtrlEditCell;
    void Init();
    // Takes the end of an edit: text null after Escape.
    void OnEndLabelEdit(int nItem, int nSubItem, const wxString* text);
    void EditorEnded(CGridCtrlEditCell* editor);
    // Gives the cell window the focus, which ends an open edit.
    void FocusEndingEdit();
    std::set<int> SelectedRows() const;
    // Fits the columns to their texts once the current changes are done.
    void ScheduleFit();
    void NotifyNewSelections();
    void ForgetSelections() { m_lastSelected = SelectedRows(); }

    void OnColumnClick(wxGridEvent& event);
    void OnDblClick(wxGridEvent& event);
    void OnRightClick(wxGridEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnRangeSelected(wxGridRangeSelectEvent& event);
    void OnColMove(wxGridEvent& event);
    void OnColSize(wxGridSizeEvent& event);
    void OnLabelMouse(wxMouseEvent& event);
    void OnScroll(wxScrollWinEvent& event);
    void OnWheel(wxMouseEvent& event);

    CGridCtrlTable* m_pTable = nullptr;
    wxImageList* m_pImages = nullptr;
    CGridCtrlEditCell* m_pEditor = nullptr;
    bool m_bNoSortHeader = false;
    bool m_bSingleSelection = false;
    bool m_bTrackRefused = false;  // the owner refused the resize the mouse started
    bool m_bFitScheduled = false;
    std::set<int> m_lastSelected;
};

/*
 * Builds a row-selecting list on wxGrid, with its texts, colours, images and column titles kept in
 * a table object that the grid owns. Row and column changes go into the table first, which then
 * messages the grid; painting comes back to the table for values and attributes. Editing, sorting,
 * selection, column tracking and menus are put to the owner as synchronous EVT_GRIDN events, and
 * for some of them the answer decides what happens next. The text editor is a separate child
 * window that hands its result back once and then destroys itself.
 */
#include "ui/GridCtrl.h"

#include <algorithm>
#include <cstdarg>
#include <numeric>

#include <wx/dc.h>
#include <wx/imaglist.h>

#include "base/NumberFormat.h"

wxDEFINE_EVENT(EVT_GRIDN, CGridNotifyEvent);

// The meaning of the two numbers depends on the code: row and column for editing, column and
// direction for sorting, screen x and y for the context menu.
CGridNotifyEvent::CGridNotifyEvent(wxEventType type, int winid, int code, int first, int second)
    : wxCommandEvent(type, winid), m_nCode(code), m_nFirst(first), m_nSecond(second) {}

// ---------------------------------------------------------------------------
// The grid's data: the rows with their texts, records and images, and the
// columns with their titles and alignments.
class CGridCtrlTable : public wxGridTableBase {
public:
    struct Row {
        std::vector<wxString> cells;  // as many as were set; missing cells are empty
        GridRowData data;
        // Index 0 is the first image of the list, so a row that was never given an image shows
        // that one; a negative index shows none.
        int image = 0;
    };
    struct Column {
        wxString title;
        int format = wxALIGN_LEFT;
    };

    explicit CGridCtrlTable(CGridCtrl* grid) : m_pGrid(grid) {}
    ~CGridCtrlTable() override {
        // Releases the table's own reference only; attributes still holding the renderer keep it
        // alive through theirs.
        if (m_pImageRenderer) m_pImageRenderer->DecRef();
    }

    int GetNumberRows() override { return static_cast<int>(m_rows.size()); }
    int GetNumberCols() override { return static_cast<int>(m_cols.size()); }
    bool IsRow(int row) const { return row >= 0 && row < static_cast<int>(m_rows.size()); }
    bool IsCol(int col) const { return col >= 0 && col < static_cast<int>(m_cols.size()); }
    // The pointer goes straight into the vector, so it must not be kept across an insertion, a
    // deletion or a sort.
    Row* GetRow(int row) { return IsRow(row) ? &m_rows[static_cast<size_t>(row)] : nullptr; }
    Column* GetCol(int col) { return IsCol(col) ? &m_cols[static_cast<size_t>(col)] : nullptr; }

    wxString GetValue(int row, int col) override {
        const Row* r = GetRow(row);
        // A row may hold fewer cells than the grid has columns; reading past its end gives an
        // empty text, not an error.
        if (!r || col < 0 || col >= static_cast<int>(r->cells.size())) return wxString();
        return r->cells[static_cast<size_t>(col)];
    }
    void SetValue(int row, int col, const wxString& value) override {
        Row* r = GetRow(row);
        // Column 0 holds the row's text even before the grid has columns.
        if (!r || col < 0 || (col > 0 && !IsCol(col))) return;
        // Cells are added on first writing: setting column 3 in a row with one cell makes it four,
        // with columns 1 and 2 empty.
        if (static_cast<int>(r->cells.size()) <= col) r->cells.resize(static_cast<size_t>(col) + 1);
        r->cells[static_cast<size_t>(col)] = value;
    }
    bool IsEmptyCell(int row, int col) override { return GetValue(row, col).empty(); }

    bool InsertRows(size_t pos, size_t count) override {
        // A position past the end means appending: with 3 rows, position 10 becomes 3.
        pos = std::min(pos, m_rows.size());
        m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(pos), count, Row());
        // The grid is told after the vector has changed, so the row count it may ask for already
        // fits the message.
        Tell(wxGRIDTABLE_NOTIFY_ROWS_INSERTED, pos, count);
        return true;
    }
    bool AppendRows(size_t count) override {
        m_rows.resize(m_rows.size() + count);
        Tell(wxGRIDTABLE_NOTIFY_ROWS_APPENDED, count);
        return true;
    }
    bool DeleteRows(size_t pos, size_t count) override {
        if (pos >= m_rows.size()) return false;
        // Cuts the count to the rows that exist: deleting 5 from position 8 of 10 removes 2, and
        // the grid is told 2.
        count = std::min(count, m_rows.size() - pos);
        const auto first = m_rows.begin() + static_cast<std::ptrdiff_t>(pos);
        m_rows.erase(first, first + static_cast<std::ptrdiff_t>(count));
        Tell(wxGRIDTABLE_NOTIFY_ROWS_DELETED, pos, count);
        return true;
    }
    bool InsertCols(size_t pos, size_t count) override {
        pos = std::min(pos, m_cols.size());
        m_cols.insert(m_cols.begin() + static_cast<std::ptrdiff_t>(pos), count, Column());
        // Only rows whose texts reach beyond the position need shifting. Inserting one column at 1
        // moves the text of cell 1 to cell 2, while a row with a single cell stays as it is, since
        // its missing cells read as empty.
        for (Row& r : m_rows)
            if (r.cells.size() > pos) r.cells.insert(r.cells.begin() + static_cast<std::ptrdiff_t>(pos), count, wxString());
        Tell(wxGRIDTABLE_NOTIFY_COLS_INSERTED, pos, count);
        return true;
    }
    bool AppendCols(size_t count) override {
        m_cols.resize(m_cols.size() + count);
        Tell(wxGRIDTABLE_NOTIFY_COLS_APPENDED, count);
        return true;
    }
    bool DeleteCols(size_t pos, size_t count) override {
        if (pos >= m_cols.size()) return false;
        count = std::min(count, m_cols.size() - pos);
        const auto first = m_cols.begin() + static_cast<std::ptrdiff_t>(pos);
        m_cols.erase(first, first + static_cast<std::ptrdiff_t>(count));
        for (Row& r : m_rows) {
            if (r.cells.size() <= pos) continue;
            // A row can end inside the deleted range: with 3 cells, deleting 2 columns from
            // position 2 erases just 1 cell.
            const size_t n = std::min(count, r.cells.size() - pos);
            const auto c = r.cells.begin() + static_cast<std::ptrdiff_t>(pos);
            r.cells.erase(c, c + static_cast<std::ptrdiff_t>(n));
        }
        Tell(wxGRIDTABLE_NOTIFY_COLS_DELETED, pos, count);
        return true;
    }

    wxString GetColLabelValue(int col) override { return IsCol(col) ? m_cols[static_cast<size_t>(col)].title : wxString(); }
    void SetColLabelValue(int col, const wxString& title) override {
        if (Column* c = GetCol(col)) c->title = title;
    }
    wxString GetRowLabelValue(int) override { return wxString(); }

    bool CanHaveAttributes() override { return true; }
    wxGridCellAttr* GetAttr(int row, int col, wxGridCellAttr::wxAttrKind) override;

    // Puts the rows in the order given by their old indexes.
    void Reorder(const std::vector<int>& order) {
        std::vector<Row> sorted;
        sorted.reserve(order.size());
        // Rows are moved out, so the order must name every row exactly once. An order of {2, 0, 1}
        // puts old row 2 first. The number of rows stays the same, so no table message is sent and
        // the caller repaints.
        for (int i : order) sorted.push_back(std::move(m_rows[static_cast<size_t>(i)]));
        m_rows = std::move(sorted);
    }

private:
    // Tells the grid window what changed (a position and a count, or a count).
    void Tell(int what, size_t a, size_t b) {
        // Without a grid attached there is nobody to tell, and the data alone changes.
        if (!GetView()) return;
        wxGridTableMessage msg(this, what, static_cast<int>(a), static_cast<int>(b));
        GetView()->ProcessTableMessage(msg);
    }
    void Tell(int what, size_t count) {
        if (!GetView()) return;
        wxGridTableMessage msg(this, what, static_cast<int>(count));
        GetView()->ProcessTableMessage(msg);
    }

    CGridCtrl* m_pGrid;
    std::vector<Row> m_rows;
    std::vector<Column> m_cols;
    wxGridCellRenderer* m_pImageRenderer = nullptr;
};

namespace {

// Column 0 of a grid with row images: the row's image, then its text.
class CImageTextRenderer : public wxGridCellStringRenderer {
public:
    void Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rectCell, int row, int col,
              bool isSelected) override {
        // Calls the basic renderer on purpose: the string renderer's own Draw would also write the
        // text across the whole cell, under the image.
        wxGridCellRenderer::Draw(grid, attr, dc, rectCell, row, col, isSelected);  // the background
        // The cast holds because only CGridCtrlTable hands out this renderer, and its grid is a
        // CGridCtrl.
        auto& owner = static_cast<CGridCtrl&>(grid);
        wxRect rect = rectCell;
        rect.Inflate(-1);
        if (wxImageList* images = owner.GetImageList()) {
            int w = 0, h = 0;
            images->GetSize(0, w, h);
            const int image = owner.GetItemImage(row);
            if (image >= 0 && image < images->GetImageCount())
                images->Draw(image, dc, rect.x + 1, rect.y + (rect.height - h) / 2, wxIMAGELIST_DRAW_TRANSPARENT);
            // The text moves right even when the row has no valid image, so texts stay aligned
            // down the column. An image 16 wide takes 19 pixels here.
            rect.x += w + 3;
            rect.width -= w + 3;
        }
        SetTextColoursAndFont(grid, attr, dc, isSelected);
        int hAlign = wxALIGN_LEFT, vAlign = wxALIGN_CENTRE;
        attr.GetAlignment(&hAlign, &vAlign);
        grid.DrawTextRectangle(dc, grid.GetCellValue(row, col), rect, hAlign, vAlign);
    }
    wxSize GetBestSize(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, int row, int col) override {
        wxSize size = wxGridCellStringRenderer::GetBestSize(grid, attr, dc, row, col);
        if (wxImageList* images = static_cast<CGridCtrl&>(grid).GetImageList()) {
            int w = 0, h = 0;
            images->GetSize(0, w, h);
            // Adds the same room that Draw takes for the image, so an automatic size leaves space
            // for both.
            size.x += w + 3;
            size.y = std::max(size.y, h + 2);
        }
        return size;
    }
    wxGridCellRenderer* Clone() const override { return new CImageTextRenderer; }
};

}  // namespace

// Builds a fresh attribute for each request and hands its reference to the grid. Since colours and
// alignment are read from the table at that moment, whoever changes them must clear the grid's
// attribute cache.
wxGridCellAttr* CGridCtrlTable::GetAttr(int row, int col, wxGridCellAttr::wxAttrKind) {
    auto* attr = new wxGridCellAttr;
    attr->SetReadOnly();
    if (const Column* c = GetCol(col)) attr->SetAlignment(c->format, wxALIGN_CENTRE);
    if (const Row* r = GetRow(row)) {
        // A colour that was never set is not valid and leaves the grid's default in force.
        if (r->data.crText.IsOk()) attr->SetTextColour(r->data.crText);
        if (r->data.crBack.IsOk()) attr->SetBackgroundColour(r->data.crBack);
    }
    if (col == 0 && m_pGrid->GetImageList()) {
        if (!m_pImageRenderer) m_pImageRenderer = new CImageTextRenderer;
        // SetRenderer takes over one reference, so one is added for it first; the table's own
        // stays until its destructor. Without this the shared renderer would be freed with the
        // first attribute.
        m_pImageRenderer->IncRef();
        attr->SetRenderer(m_pImageRenderer);
    }
    return attr;
}

// ---------------------------------------------------------------------------
// The editor.

CGridCtrlEditCell::CGridCtrlEditCell(CGridCtrl* grid, int nItem, int nSubItem, const wxString& initText,
                                     const wxRect& rect, long style)
    : wxTextCtrl(grid->GetGridWindow(), ID, initText, rect.GetPosition(), rect.GetSize(), style),
      m_nItem(nItem),
      m_nSubItem(nSubItem),
      m_strInitText(initText),
      m_pGrid(grid) {
    SetFont(grid->GetDefaultCellFont());
    Bind(wxEVT_CHAR_HOOK, &CGridCtrlEditCell::OnCharHook, this);
    Bind(wxEVT_KILL_FOCUS, &CGridCtrlEditCell::OnKillFocus, this);
    // Focus is taken after the handlers are bound, so a loss of focus from here on ends the edit.
    SetFocus();
    SelectAll();
}

void CGridCtrlEditCell::OnCharHook(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER || key == WXK_ESCAPE) {
        // Must be set before the edit ends, because EndEdit reads it to choose between the text
        // and a cancel.
        m_bEscape = key == WXK_ESCAPE;
        if (m_pGrid) m_pGrid->FocusEndingEdit();
        // Returning without Skip uses the key up, so Enter does not press the dialog's default
        // button and Escape does not close the dialog.
        return;
    }
    if (key == WXK_DELETE || key == WXK_NUMPAD_DELETE || event.ControlDown()) {
        event.DoAllowNextEvent();  // edited here, not taken by the dialog
        return;
    }
    event.Skip();
}

void CGridCtrlEditCell::OnKillFocus(wxFocusEvent& event) {
    // The native control needs the focus event too, so it is passed on before the edit ends.
    event.Skip();
    EndEdit();
}

void CGridCtrlEditCell::EndEdit() {
    // Ending can be asked for twice, since hiding the window or moving the focus may bring another
    // focus loss. The first call wins and later ones do nothing.
    if (m_bEnded) return;
    m_bEnded = true;
    CGridCtrl* grid = m_pGrid;
    // From here on the editor no longer refers to the grid; the local copy is used for the last
    // report.
    m_pGrid = nullptr;
    Hide();
    if (grid) {
        const wxString text = GetValue();
        // The grid forgets this editor before it handles the result, so an owner who opens another
        // editor while answering is not disturbed by the old one.
        grid->EditorEnded(this);
        // A null text tells the grid that the edit was cancelled.
        grid->OnEndLabelEdit(m_nItem, m_nSubItem, m_bEscape ? nullptr : &text);
    }
    // Not from inside its own handler: the window goes once the events are through.
    CallAfter([this] { Destroy(); });
}

// ---------------------------------------------------------------------------
// The grid.

CGridCtrl::CGridCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) {
    Create(parent, id, pos, size, style);
}

bool CGridCtrl::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) {
    if (!wxGrid::Create(parent, id, pos, size, style)) return false;
    // Init needs the real window, as it binds to the label and cell windows inside the grid.
    Init();
    return true;
}

CGridCtrl::~CGridCtrl() {
    // An open editor goes with the grid's windows; it must not report back.
    if (m_pEditor) m_pEditor->m_pGrid = nullptr;
}

void CGridCtrl::Init() {
    m_pTable = new CGridCtrlTable(this);
    // Passing true gives the table to the grid, which deletes it; m_pTable is only a shortcut to
    // it.
    SetTable(m_pTable, true, wxGridSelectRows);
    HideRowLabels();
    EnableEditing(false);  // cells change only through EditCell
    EnableGridLines(true);
    // With zero pen widths the current cell gets no frame, and only the row selection shows.
    SetCellHighlightPenWidth(0);
    SetCellHighlightROPenWidth(0);
    DisableDragRowSize();
    SetDefaultCellOverflow(false);
    SetDefaultColSize(100);
    SetUseNativeColLabels(true);  // the desktop's header buttons, with their sort indicator

    // A click on a header (also one that ends a drag where it began) asks to sort.
    Bind(wxEVT_GRID_COL_SORT, &CGridCtrl::OnColumnClick, this);
    Bind(wxEVT_GRID_CELL_LEFT_DCLICK, &CGridCtrl::OnDblClick, this);
    Bind(wxEVT_GRID_CELL_RIGHT_CLICK, &CGridCtrl::OnRightClick, this);
    Bind(wxEVT_GRID_LABEL_RIGHT_CLICK, &CGridCtrl::OnRightClick, this);
    Bind(wxEVT_CONTEXT_MENU, &CGridCtrl::OnContextMenu, this);
    Bind(wxEVT_GRID_RANGE_SELECTED, &CGridCtrl::OnRangeSelected, this);
    Bind(wxEVT_GRID_COL_MOVE, &CGridCtrl::OnColMove, this);
    Bind(wxEVT_GRID_COL_SIZE, &CGridCtrl::OnColSize, this);
    GetGridColLabelWindow()->Bind(wxEVT_LEFT_DOWN, &CGridCtrl::OnLabelMouse, this);
    GetGridColLabelWindow()->Bind(wxEVT_LEFT_DCLICK, &CGridCtrl::OnLabelMouse, this);
    GetGridColLabelWindow()->Bind(wxEVT_MOTION, &CGridCtrl::OnLabelMouse, this);
    GetGridColLabelWindow()->Bind(wxEVT_LEFT_UP, &CGridCtrl::OnLabelMouse, this);
    // An open editor lies at a fixed place in the window, so each way of scrolling has to be seen
    // to end it first.
    for (wxEventType type : {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP,
                             wxEVT_SCROLLWIN_LINEDOWN, wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN,
                             wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE})
        Bind(wxEventTypeTag<wxScrollWinEvent>(type), &CGridCtrl::OnScroll, this);
    GetGridWindow()->Bind(wxEVT_MOUSEWHEEL, &CGridCtrl::OnWheel, this);
}

// Sends the event and waits for the handlers, so the answer can be read from the event on the
// stack. How an answer is read depends on the code: zero refuses GRIDN_BEGINEDIT, while a value
// other than zero refuses GRIDN_BEGINTRACK.
long CGridCtrl::Notify(int code, int first, int second) {
    CGridNotifyEvent event(EVT_GRIDN, GetId(), code, first, second);
    event.SetEventObject(this);
    HandleWindowEvent(event);
    return event.GetResult();
}

// --- rows

int CGridCtrl::InsertRow(int nItem, const wxString& text, int nImage) {
    // A negative row is an error, while one past the end is appended. The result is the index
    // really used, or -1.
    if (nItem < 0 || !m_pTable) return -1;
    const int pos = std::min(nItem, GetNumberRows());
    if (!InsertRows(pos, 1)) return -1;
    // Goes to the table directly, which accepts text for column 0 before there are columns;
    // SetItemText would refuse it.
    m_pTable->SetValue(pos, 0, text);
    m_pTable->GetRow(pos)->image = nImage;
    // Inserting renumbers the rows below, so a selection remembered by index no longer matches.
    ForgetSelections();
    return pos;
}

int CGridCtrl::AppendRow() { return InsertRow(GetNumberRows()); }

bool CGridCtrl::DeleteRow(int nItem) {
    if (nItem < 0 || nItem >= GetNumberRows()) return false;
    const bool ok = DeleteRows(nItem, 1);
    ForgetSelections();
    return ok;
}

void CGridCtrl::DeleteAllRows() {
    if (GetNumberRows() > 0) DeleteRows(0, GetNumberRows());
    ForgetSelections();
}

void CGridCtrl::SetRowCount(int count) {
    // Rows are added or removed at the end only, so the remaining ones keep their contents. Going
    // from 10 rows to 7 deletes 3 from index 7.
    count = std::max(count, 0);
    const int now = GetNumberRows();
    if (now > count)
        DeleteRows(count, now - count);
    else if (now < count)
        AppendRows(count - now);
    ForgetSelections();
}

// --- columns

void CGridCtrl::SetColumnCount(int count) {
    count = std::max(count, 0);
    if (GetNumberCols() > count) DeleteCols(count, GetNumberCols() - count);
    // Columns are added one at a time so that each gets its width right after it exists.
    while (GetNumberCols() < count) {
        AppendCols(1);
        SetColSize(GetNumberCols() - 1, 100);
    }
}

int CGridCtrl::InsertColumn(int nCol, const wxString& title, int format, int width) {
    if (nCol < 0 || !m_pTable) return -1;
    const int pos = std::min(nCol, GetNumberCols());
    if (!InsertCols(pos, 1)) return -1;
    CGridCtrlTable::Column* c = m_pTable->GetCol(pos);
    // The table creates the column blank, so title and alignment are filled in afterwards. The
    // width given is a starting width, as the scheduled fit may widen it.
    c->title = title;
    c->format = format;
    SetColSize(pos, width);
    ScheduleFit();
    return pos;
}

bool CGridCtrl::DeleteColumn(int nCol) {
    if (nCol < 0 || nCol >= GetNumberCols()) return false;
    return DeleteCols(nCol, 1);
}

void CGridCtrl::SetColumnFormat(int nCol, int format) {
    if (CGridCtrlTable::Column* c = m_pTable ? m_pTable->GetCol(nCol) : nullptr) {
        c->format = format;
        // The alignment reaches the cells through GetAttr, and a cached attribute would still
        // carry the old one.
        ClearAttrCache();
        ForceRefresh();
    }
}

int CGridCtrl::GetColumnFormat(int nCol) const {
    const CGridCtrlTable::Column* c = m_pTable ? m_pTable->GetCol(nCol) : nullptr;
    return c ? c->format : wxALIGN_LEFT;
}

wxString CGridCtrl::GetColumnText(int nCol) const {
    const CGridCtrlTable::Column* c = m_pTable ? m_pTable->GetCol(nCol) : nullptr;
    // Titles are stored whole but returned with at most 511 characters, which is also what the
    // width fitting measures.
    return c ? c->title.Left(511) : wxString();
}

bool CGridCtrl::SetColumnText(int nCol, const wxString& text) {
    CGridCtrlTable::Column* c = m_pTable ? m_pTable->GetCol(nCol) : nullptr;
    if (!c) return false;
    c->title = text;
    // The header reads its titles from the table when it paints, so the change shows only after a
    // repaint.
    GetGridColLabelWindow()->Refresh();
    ScheduleFit();
    return true;
}

// The width acts as a lower limit, because the fit that follows may widen the column to its texts.
// Width 0 hides it, and the fit leaves hidden columns alone.
void CGridCtrl::SetColumnWidth(int nCol, int width) {
    SetColSize(nCol, width);
    ScheduleFit();
}

namespace {

// The widest line of a text in the font.
int TextWidth(const wxWindow* window, const wxString& text, const wxFont& font) {
    int widest = 0;
    size_t start = 0;
    // The comparison includes the end, so an empty text or a trailing line break is measured as
    // one empty line. For "ab\ncd" the pieces start at 0 and 3, and start 6 ends the loop.
    while (start <= text.length()) {
        size_t end = text.find('\n', start);
        if (end == wxString::npos) end = text.length();
        int w = 0, h = 0;
        window->GetTextExtent(text.substr(start, end - start), &w, &h, nullptr, nullptr, &font);
        widest = std::max(widest, w);
        start = end + 1;
    }
    return widest;
}

}  // namespace

// Widens columns to their longest title or cell text and never narrows them, so a width set by
// hand survives if the texts fit. A bound from the text length skips cells that cannot need more
// room.
void CGridCtrl::FitColumnsToText() {
    // A header has its text with the margins of the desktop's header button
    // and room for the sort mark; a cell its text within its margins.
    const int headerRoom = FromDIP(28), cellRoom = FromDIP(10);
    int imageWidth = 0, imageHeight = 0;
    if (m_pImages && m_pImages->GetImageCount() > 0) m_pImages->GetSize(0, imageWidth, imageHeight);
    // No character is wider than the widest of these in bold: a cell whose
    // length times that fits the column as it is, or as it must be for the
    // texts measured so far, needs no measuring, which spares long tables
    // most of the work.
    const wxFont bold = GetDefaultCellFont().Bold();
    int widestChar = 0;
    for (const char* wide : {"W", "M", "%", "@", "Ш", "Щ", "Ж", "Ю", "—"})
        widestChar = std::max(widestChar, TextWidth(this, wxString::FromUTF8(wide), bold));
    for (int c = 0; c < GetNumberCols(); ++c) {
        const int width = GetColSize(c);
        if (width <= 0) continue;  // a hidden column stays hidden
        const wxString title = GetColumnText(c);
        int need = title.empty() ? 0 : TextWidth(this, title, GetLabelFont()) + headerRoom;
        for (int r = 0; r < GetNumberRows(); ++r) {
            const wxString text = GetCellValue(r, c);
            // With a widest character of 12 and a cell margin of 10, a text of 7 characters needs
            // at most 94 and is skipped in a column 100 wide; one of 8 could need 106 and is
            // measured.
            if (text.empty() || static_cast<int>(text.length()) * widestChar + cellRoom <= std::max(need, width)) continue;
            need = std::max(need, TextWidth(this, text, GetCellFont(r, c)) + cellRoom);
        }
        if (c == 0 && imageWidth > 0) need += imageWidth + FromDIP(4);
        if (need > width) SetColSize(c, need);
    }
}

// Joins many changes into one fit: filling a thousand cells in a loop sets the flag once and
// measures once, when the event loop runs again.
void CGridCtrl::ScheduleFit() {
    if (m_bFitScheduled) return;
    m_bFitScheduled = true;
    CallAfter([this] {
        // Cleared before fitting, so that a change made from then on can schedule another pass.
        m_bFitScheduled = false;
        FitColumnsToText();
    });
}

// --- cells and records

wxString CGridCtrl::GetItemText(int nItem, int nSubItem) const {
    return m_pTable ? m_pTable->GetValue(nItem, nSubItem) : wxString();
}

bool CGridCtrl::SetItemText(int nItem, int nSubItem, const wxString& text) {
    // Both indexes must exist already; unlike InsertRow, nothing is clamped or created.
    if (nItem < 0 || nItem >= GetNumberRows() || nSubItem < 0 || nSubItem >= GetNumberCols()) return false;
    SetCellValue(nItem, nSubItem, text);
    ScheduleFit();
    return true;
}

bool CGridCtrl::SetItemTextFormat(int nItem, int nSubItem, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = VFormatCStd(format, args);
    va_end(args);
    // The formatted bytes are read as UTF-8, so char arguments have to be in that encoding.
    return SetItemText(nItem, nSubItem, wxString::FromUTF8(text.c_str()));
}

// Gives direct access to the row's record, or null for a bad index. The pointer is good only until
// rows are inserted, deleted or sorted, and colours changed through it do not repaint the grid.
GridRowData* CGridCtrl::GetRowRecord(int nItem) {
    CGridCtrlTable::Row* r = m_pTable ? m_pTable->GetRow(nItem) : nullptr;
    return r ? &r->data : nullptr;
}

bool CGridCtrl::SetRowTextColor(int nItem, const wxColour& colour) {
    GridRowData* rec = GetRowRecord(nItem);
    if (!rec) return false;
    rec->crText = colour;
    // The cached attribute still has the old colour and would be painted again without this.
    ClearAttrCache();
    RefreshBlock(nItem, 0, nItem, std::max(GetNumberCols() - 1, 0));
    return true;
}

bool CGridCtrl::SetRowBkColor(int nItem, const wxColour& colour) {
    GridRowData* rec = GetRowRecord(nItem);
    if (!rec) return false;
    rec->crBack = colour;
    ClearAttrCache();
    RefreshBlock(nItem, 0, nItem, std::max(GetNumberCols() - 1, 0));
    return true;
}

bool CGridCtrl::SetRowData(int nItem, uintptr_t data) {
    GridRowData* rec = GetRowRecord(nItem);
    if (!rec) return false;
    rec->dwData = data;
    return true;
}

uintptr_t CGridCtrl::GetRowData(int nItem) const {
    const CGridCtrlTable::Row* r = m_pTable ? m_pTable->GetRow(nItem) : nullptr;
    return r ? r->data.dwData : 0;
}

void CGridCtrl::SetImageList(wxImageList* images) {
    // GetAttr looks at this pointer for column 0, so a null list brings back the ordinary text
    // renderer once the cache is cleared.
    m_pImages = images;
    ClearAttrCache();
    ForceRefresh();
}

int CGridCtrl::GetItemImage(int nItem) const {
    const CGridCtrlTable::Row* r = m_pTable ? m_pTable->GetRow(nItem) : nullptr;
    return r ? r->image : 0;
}

void CGridCtrl::SetItemImage(int nItem, int nImage) {
    if (CGridCtrlTable::Row* r = m_pTable ? m_pTable->GetRow(nItem) : nullptr) {
        r->image = nImage;
        if (GetNumberCols() > 0) RefreshBlock(nItem, 0, nItem, 0);
    }
}

// --- selection

std::set<int> CGridCtrl::SelectedRows() const {
    // Expands the selected blocks into single row numbers. The set keeps them sorted and without
    // duplicates, which the comparison in NotifyNewSelections relies on.
    std::set<int> rows;
    for (const wxGridBlockCoords& b : GetSelectedRowBlocks())
        for (int r = b.GetTopRow(); r <= b.GetBottomRow(); ++r) rows.insert(r);
    return rows;
}

void CGridCtrl::NotifyNewSelections() {
    const std::set<int> now = SelectedRows();
    std::vector<int> fresh;
    // Finds rows selected now but not at the last report: {1, 2} followed by {2, 3} reports only
    // row 3. Rows that lost their selection are not reported.
    std::set_difference(now.begin(), now.end(), m_lastSelected.begin(), m_lastSelected.end(),
                        std::back_inserter(fresh));
    // Stored before the owner is called, so a handler that changes the selection compares with the
    // current state and rows are not reported twice.
    m_lastSelected = now;
    for (int row : fresh) Notify(GRIDN_ITEMCHANGED, row, 0);
}

int CGridCtrl::GetSelectedItem() const {
    const std::set<int> rows = SelectedRows();
    // With several rows selected this is the topmost one; -1 means none.
    return rows.empty() ? -1 : *rows.begin();
}

void CGridCtrl::SelectItem(int nItem) {
    if (nItem < 0 || nItem >= GetNumberRows()) return;
    // The old selection is dropped first, so exactly this row ends up selected.
    ClearSelection();
    SelectRow(nItem);
    const int col = std::max(GetGridCursorCol(), 0);
    // The cursor stays in its column where possible, limited to the columns that exist.
    SetGridCursor(nItem, std::min(col, std::max(GetNumberCols() - 1, 0)));
    if (GetNumberCols() > 0) MakeCellVisible(nItem, GetGridCursorCol());
    // The selection events may have reported the row already; the comparison then finds nothing
    // new.
    NotifyNewSelections();
}

bool CGridCtrl::IsItemSelected(int nItem) const { return SelectedRows().count(nItem) > 0; }

bool CGridCtrl::SetItemSelected(int nItem, bool selected) {
    if (nItem < 0 || nItem >= GetNumberRows()) return false;
    if (selected)
        SelectRow(nItem, true);
    else
        DeselectRow(nItem);
    NotifyNewSelections();
    return true;
}

void CGridCtrl::SetSingleSelection(bool single) {
    m_bSingleSelection = single;
    const std::set<int> rows = SelectedRows();
    if (single && rows.size() > 1) {
        const int cursor = GetGridCursorRow();
        // Without the add argument SelectRow replaces the selection. The cursor's row is kept if
        // it is selected, else the topmost one.
        SelectRow(rows.count(cursor) ? cursor : *rows.begin());
    }
}

void CGridCtrl::OnRangeSelected(wxGridRangeSelectEvent& event) {
    if (m_bSingleSelection && event.Selecting()) {
        const std::set<int> rows = SelectedRows();
        if (rows.size() > 1) {
            // If rows 2 and 5 are selected and the cursor is on 5, then 5 remains. The owner is
            // not told here, since the replacement raises an event of its own that does it.
            const int cursor = GetGridCursorRow();
            // Replaces the selection; the change it causes comes back here.
            SelectRow(rows.count(cursor) ? cursor : event.GetTopRow());
            event.Skip();
            return;
        }
    }
    NotifyNewSelections();
    event.Skip();
}

// --- editing

CGridCtrlEditCell* CGridCtrl::EditCell(int nItem, int nSubItem) {
    if (nItem < 0 || nSubItem < 0 || nItem >= GetNumberRows() || nSubItem >= GetNumberCols()) return nullptr;
    // Has to come before the rectangle is taken, because scrolling the cell into view moves it.
    MakeCellVisible(nItem, nSubItem);
    // The owner must answer with a value other than zero, or no editor opens.
    if (Notify(GRIDN_BEGINEDIT, nItem, nSubItem) == 0) return nullptr;
    // The owner may have changed the grid while it answered.
    if (nItem >= GetNumberRows() || nSubItem >= GetNumberCols()) return nullptr;

    wxRect rect = CellToRect(nItem, nSubItem);
    // CellToRect counts from the start of the whole grid, the editor from the visible window: a
    // cell at x 300 in a grid scrolled by 120 gets its editor at 180.
    rect.SetPosition(CalcScrolledPosition(rect.GetPosition()));
    // Two pixels more above and below make room for the editor's border: a cell 20 high gets an
    // editor 24 high.
    rect.y -= 2;
    rect.height += 4;
    long style = wxBORDER_SIMPLE | wxTE_PROCESS_ENTER;
    const int format = GetColumnFormat(nSubItem);
    // Left alignment has no bit of its own to test, so it is what remains after right and centre.
    if (format & wxALIGN_RIGHT)
        style |= wxTE_RIGHT;
    else if (format & wxALIGN_CENTRE_HORIZONTAL)
        style |= wxTE_CENTRE;
    else
        style |= wxTE_LEFT;
    // An earlier editor delivers its text first, so the new one starts from the cell's current
    // contents.
    if (m_pEditor) m_pEditor->EndEdit();
    m_pEditor = new CGridCtrlEditCell(this, nItem, nSubItem, GetItemText(nItem, nSubItem), rect, style);
    return m_pEditor;
}

void CGridCtrl::EditorEnded(CGridCtrlEditCell* editor) {
    // The comparison protects an editor opened since: only the one still registered clears the
    // pointer.
    if (m_pEditor == editor) m_pEditor = nullptr;
}

void CGridCtrl::OnEndLabelEdit(int nItem, int nSubItem, const wxString* text) {
    // Covers a cancelled edit and also a cell that was removed while the editor was open.
    if (!text || nItem < 0 || nItem >= GetNumberRows() || nSubItem < 0 || nSubItem >= GetNumberCols()) return;
    const wxString old = GetItemText(nItem, nSubItem);
    // Unchanged text ends the edit without an event to the owner.
    if (*text == old) return;
    // The new text is stored before the owner is asked, so the handler can read it from the grid.
    // An answer of zero puts the old text back, provided the cell still exists after the handler
    // has run.
    SetCellValue(nItem, nSubItem, *text);
    if (Notify(GRIDN_ENDEDIT, nItem, nSubItem) == 0 && nItem < GetNumberRows() && nSubItem < GetNumberCols())
        SetCellValue(nItem, nSubItem, old);
}

void CGridCtrl::OnDblClick(wxGridEvent& event) {
    const int row = event.GetRow();
    const int col = event.GetCol();
    if (row < 0 || row >= GetNumberRows()) {
        event.Skip();
        return;
    }
    // A double click on a row without the cursor only moves there and selects it; editing needs
    // the cursor on that row already.
    if (GetGridCursorRow() != row) {
        SetGridCursor(row, std::max(col, 0));
        SelectRow(row);
        NotifyNewSelections();
    } else if (m_bEditOnDblClick && col >= 0) {
        EditCell(row, col);
    }
}

void CGridCtrl::FocusEndingEdit() {
    // Taking the focus normally ends the edit through the editor's own handler, which also clears
    // m_pEditor. The check afterwards therefore acts only if that did not happen.
    GetGridWindow()->SetFocus();
    // Without the keyboard focus in this window the editor hears nothing of it.
    if (m_pEditor) m_pEditor->EndEdit();
}

void CGridCtrl::OnScroll(wxScrollWinEvent& event) {
    if (m_pEditor) FocusEndingEdit();
    event.Skip();
}

void CGridCtrl::OnWheel(wxMouseEvent& event) {
    if (m_pEditor) FocusEndingEdit();
    event.Skip();
}

// --- sorting

void CGridCtrl::OnColumnClick(wxGridEvent& event) {
    event.Veto();  // the sort indicator is set by SortColumn alone
    const int col = event.GetCol();
    if (col < 0) return;
    // A different column starts ascending; another click on the same one turns the direction
    // round.
    const bool ascending = col != m_nSortColumn ? true : !m_bSortAscending;
    SortColumn(col, ascending);
}

bool CGridCtrl::SortColumn(int nCol, bool bAscending) {
    if (m_bNoSortHeader || GetNumberRows() == 0) return false;
    // Column and direction are stored before the owner is asked, so the next click reverses the
    // direction even if the grid itself does not sort.
    m_nSortColumn = nCol;
    m_bSortAscending = bAscending;
    // The answer is the kind of comparison to use. GRID_SORT_NONE leaves the rows and the header
    // mark untouched and still counts as success.
    m_nSortKind = static_cast<int>(Notify(GRIDN_SORT, nCol, bAscending ? 1 : 0));
    if (m_nSortKind == GRID_SORT_NONE) return true;
    SetSortingColumn(nCol, bAscending);

    const int n = GetNumberRows();
    // Sorting works on indexes, so the table stays unchanged while its texts are compared.
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    // A stable sort keeps rows with equal keys in their previous order, so sorting by one column
    // and then another keeps the first as a secondary order.
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) { return CompareRows(a, b) < 0; });
    std::vector<int> newIndex(static_cast<size_t>(n));
    // Turns the order round, from old row to new place: {2, 0, 1} becomes {1, 2, 0}, so old row 0
    // is now row 1.
    for (int k = 0; k < n; ++k) newIndex[static_cast<size_t>(order[static_cast<size_t>(k)])] = k;

    // Selection and focus stay with their rows.
    const std::set<int> selected = SelectedRows();
    const int cursorRow = GetGridCursorRow();
    const int cursorCol = GetGridCursorCol();
    // Holds back repainting until rows, selection and cursor agree again.
    BeginBatch();
    m_pTable->Reorder(order);
    ClearSelection();
    for (int row : selected) SelectRow(newIndex[static_cast<size_t>(row)], true);
    if (cursorRow >= 0 && cursorRow < n) SetGridCursor(newIndex[static_cast<size_t>(cursorRow)], std::max(cursorCol, 0));
    ClearAttrCache();
    EndBatch();
    ForgetSelections();
    ForceRefresh();
    return true;
}

int CGridCtrl::CompareRows(int a, int b) const {
    // The direction goes into the comparison itself, so SortColumn can test for a negative result
    // in both directions.
    return CompareGridTexts(GetItemText(a, m_nSortColumn), GetItemText(b, m_nSortColumn), m_nSortKind,
                            m_bSortAscending);
}

// --- context menu

void CGridCtrl::OnRightClick(wxGridEvent&) {
    const wxPoint pt = wxGetMousePosition();
    // Sends the screen position of the mouse, not the cell that was clicked.
    Notify(GRIDN_CONTEXTMENU, pt.x, pt.y);
}

void CGridCtrl::OnContextMenu(wxContextMenuEvent& event) {
    wxPoint pt = event.GetPosition();
    // A menu asked for from the keyboard comes without a position, so it opens just inside the
    // grid's upper left corner.
    if (pt == wxDefaultPosition) pt = ClientToScreen(wxPoint(0, 0)) + wxPoint(5, 5);
    Notify(GRIDN_CONTEXTMENU, pt.x, pt.y);
}

// --- header

void CGridCtrl::OnColMove(wxGridEvent& event) {
    const int col = event.GetCol();
    // The event arrives before the column has moved, so the report waits until GetColPos gives the
    // new place. The column may be gone by then and is checked again. Hidden columns are not
    // reported.
    if (col >= 0 && GetColSize(col) != 0)
        CallAfter([this, col] {
            if (col < GetNumberCols()) Notify(GRIDN_ENDDRAG, col, GetColPos(col));
        });
    event.Skip();
}

void CGridCtrl::OnLabelMouse(wxMouseEvent& event) {
    // After a refused start the grid sees nothing of the drag until the button is up.
    if (m_bTrackRefused) {
        if (event.GetEventType() == wxEVT_LEFT_UP) {
            // The release is swallowed as well, because the grid never saw the press that belongs
            // to it.
            m_bTrackRefused = false;
            return;
        }
        if (event.GetEventType() == wxEVT_MOTION && event.LeftIsDown()) return;
        // Reached when the release was missed, for example outside the window; the refusal is over
        // and this event is handled normally.
        m_bTrackRefused = false;
    }
    if (event.GetEventType() == wxEVT_LEFT_DOWN || event.GetEventType() == wxEVT_LEFT_DCLICK) {
        int x = 0;
        // Column edges are counted from the start of the grid, so the scroll offset is added to
        // the mouse position first.
        CalcUnscrolledPosition(event.GetX(), 0, &x, nullptr);
        const int col = XToEdgeOfCol(x);
        // A press on a divider starts resizing: a hidden column never, a
        // visible one when the owner does not refuse.
        if (col >= 0 && (GetColSize(col) == 0 || Notify(GRIDN_BEGINTRACK, col, 0) != 0)) {
            // Returning without Skip hides the press from the grid, so it does not begin to
            // resize; the flag makes the rest of the drag follow suit.
            m_bTrackRefused = true;
            return;
        }
    }
    event.Skip();
}

void CGridCtrl::OnColSize(wxGridSizeEvent& event) {
    const int col = event.GetRowOrCol();
    const int width = col >= 0 ? GetColSize(col) : 0;
    // Reports the width after the resize; a column dragged shut to width 0 is not reported.
    if (width != 0) Notify(GRIDN_ENDTRACK, col, width);
    event.Skip();
}

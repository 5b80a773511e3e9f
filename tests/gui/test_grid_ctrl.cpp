// The editable grid in a real window, steered by a test owner.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include "base/StringTable.h"
#include "gui/GuiPump.h"
#include "ui/GridCtrl.h"

namespace {

constexpr int kGridId = 2895;

// One notification as the owner saw it. The meaning of first and second depends on the code: row
// and column for an edit, column and direction (1 up, 0 down) for a sort, column and new width
// after a resize, column and new position after a column drag, screen x and y for the context
// menu.
struct Note {
    int code;
    int first;
    int second;
    wxString text;  // the notified cell's text while the owner answers
};

// A frame holding the grid on a panel: notifications reach the frame through
// the panel, as they reach a dialog. answers: the owner's answer per code
// (codes missing are not handled: answer 0).
class CGridOwner : public wxFrame {
public:
    // The sizer gives the spare height to the grid. The text control below it serves as another
    // place for the focus to go, which is how a test ends an edit without a key.
    CGridOwner() : wxFrame(nullptr, wxID_ANY, "Grid", wxPoint(50, 50), wxSize(500, 300)) {
        auto* panel = new wxPanel(this);
        grid = new CGridCtrl(panel, kGridId);
        other = new wxTextCtrl(panel, wxID_ANY);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(grid, 1, wxEXPAND);
        sizer->Add(other, 0, wxEXPAND);
        panel->SetSizer(sizer);
        Bind(EVT_GRIDN, &CGridOwner::OnNotify, this, kGridId);
    }
    int Count(int code) const {
        return static_cast<int>(std::count_if(notes.begin(), notes.end(), [code](const Note& n) { return n.code == code; }));
    }

    CGridCtrl* grid;
    wxTextCtrl* other;
    // An answer stays in force until a test overwrites it, so one setting covers a series of
    // clicks or edits.
    std::map<int, long> answers;
    std::vector<Note> notes;

private:
    // Records the notification first and answers afterwards. The cell's text has to be read here,
    // during the call, because an answer of 0 to the end of an edit brings the old text back. It
    // is read for the two edit codes alone, where first and second are a row and a column.
    void OnNotify(CGridNotifyEvent& e) {
        const bool cell = e.GetCode() == GRIDN_ENDEDIT || e.GetCode() == GRIDN_BEGINEDIT;
        notes.push_back({e.GetCode(), e.GetFirst(), e.GetSecond(),
                         cell ? grid->GetItemText(e.GetFirst(), e.GetSecond()) : wxString()});
        const auto it = answers.find(e.GetCode());
        if (it == answers.end())
            e.Skip();  // not handled: the grid takes 0
        else
            e.SetResult(it->second);
    }
};

class GridCtrlTest : public testing::Test {
protected:
    // Builds two columns and four rows. Row i carries the data 100 + i, so a test can tell after a
    // sort whether the record travelled with its texts: 103 belongs to "abc" wherever it stands.
    void SetUp() override {
        owner = new CGridOwner;
        grid = owner->grid;
        grid->InsertColumn(0, U("Номер"), wxALIGN_RIGHT, 80);
        grid->InsertColumn(1, U("Компонент"), wxALIGN_LEFT, 150);
        // The first column tells number order from text order (9 before 10 before 100) and has one
        // entry that is no number. The second mixes upper and lower case.
        const char* rows[][2] = {{"10", "Азот"}, {"9", "Этан"}, {"100", "бутан"}, {"abc", "Яблоко"}};
        for (const auto& r : rows) {
            const int i = grid->AppendRow();
            grid->SetItemText(i, 0, r[0]);
            grid->SetItemText(i, 1, U(r[1]));
            grid->SetRowData(i, static_cast<uintptr_t>(100 + i));
        }
        owner->Show();
        // The simulator sends real mouse and key input to the screen, so the window has to be on
        // top to receive it.
        owner->Raise();
        Pump();
    }
    void TearDown() override {
        // The frame takes the panel, the grid and the text control with it. The pump carries out
        // the queued deletion, so no window is left over the next test's one.
        owner->Destroy();
        Pump(5);
    }

    std::vector<wxString> Column(int col) const {
        std::vector<wxString> out;
        for (int i = 0; i < grid->GetItemCount(); ++i) out.push_back(grid->GetItemText(i, col));
        return out;
    }
    // The screen point of a column's header, dx from its centre or, with
    // atRightEdge, from its right edge.
    wxPoint HeaderPoint(int col, int dx = 0, bool atRightEdge = false) const {
        // Adds up the widths of the columns displayed before this one. GetColAt turns a position
        // into a column, so the sum also holds after columns were moved. With widths 80 and 150,
        // the centre of column 1 is at 80 + 75 = 155. The scroll offset is not added, so the grid
        // must not be scrolled sideways.
        wxWindow* labels = grid->GetGridColLabelWindow();
        int left = 0;
        for (int c = 0; c < grid->GetColPos(col); ++c) left += grid->GetColSize(grid->GetColAt(c));
        const int x = atRightEdge ? left + grid->GetColSize(col) - 1 : left + grid->GetColSize(col) / 2;
        return labels->ClientToScreen(wxPoint(x + dx, labels->GetClientSize().y / 2));
    }
    // Presses apart by more than the double-click time, so that none makes a double click.
    static void WaitOutDoubleClick() { wxMilliSleep(std::max(wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC), 200) + 100); }
    void ClickHeader(int col) {
        // The wait is at least 300 ms: GetMetric gives -1 where the system has no double-click
        // time, and the floor of 200 takes over.
        WaitOutDoubleClick();
        sim.MouseMove(HeaderPoint(col));
        // Lets the header see the pointer arrive before the button goes down.
        Pump(5);
        sim.MouseClick();
        Pump();
    }
    // Moves in five equal steps with the button held, so the grid receives a run of motion events
    // as from a hand. The last step is from + (to - from) * 5 / 5, exactly the target, whatever
    // the rounding of the steps between.
    void Drag(const wxPoint& from, const wxPoint& to) {
        WaitOutDoubleClick();
        sim.MouseMove(from);
        Pump(5);
        sim.MouseDown();
        Pump(5);
        for (int i = 1; i <= 5; ++i) {
            sim.MouseMove(from + (to - from) * i / 5);
            Pump(3);
        }
        sim.MouseUp();
        Pump();
    }
    // Opens the editor on a cell with the owner allowing it.
    CGridCtrlEditCell* Edit(int row, int col) {
        // The permission remains set after the call, so a test of a refusal must set the answer
        // back to 0 and call EditCell itself. The result is null if no editor opened, and it must
        // not be used once the edit has ended.
        owner->answers[GRIDN_BEGINEDIT] = 1;
        CGridCtrlEditCell* editor = grid->EditCell(row, col);
        Pump();
        return editor;
    }
    void Type(const char* text) {
        sim.Text(text);
        Pump();
    }

    CGridOwner* owner = nullptr;
    CGridCtrl* grid = nullptr;
    wxUIActionSimulator sim;
};

// Reads the colour from the screen itself and so checks what was really painted, not what the grid
// has stored. Anything covering the window at that point would be read instead.
wxColour ScreenPixel(const wxPoint& pt) {
    wxScreenDC screen;
    wxBitmap bitmap(1, 1);
    wxMemoryDC mem(bitmap);
    mem.Blit(0, 0, 1, 1, &screen, pt.x, pt.y);
    // The bitmap has to be released from the memory DC before it is converted.
    mem.SelectObject(wxNullBitmap);
    const wxImage image = bitmap.ConvertToImage();
    return wxColour(image.GetRed(0, 0), image.GetGreen(0, 0), image.GetBlue(0, 0));
}

}  // namespace

TEST_F(GridCtrlTest, RowRecordsColourTheirRows) {
    ASSERT_TRUE(grid->SetRowBkColor(0, *wxRED));
    ASSERT_TRUE(grid->SetRowBkColor(1, *wxGREEN));
    EXPECT_FALSE(grid->SetRowBkColor(7, *wxRED));  // no such row, no record
    EXPECT_FALSE(grid->SetRowTextColor(-1, *wxRED));
    grid->SelectItem(1);  // a selected row shows the selection colours
    // Refresh only marks the area as stale. The pump and Update make the painting happen before
    // the pixels are read.
    grid->Refresh();
    Pump();
    grid->Update();
    Pump();
    auto cellPoint = [&](int row) {
        // The point lies 4 pixels inside the right edge, clear of the left-aligned text, so it
        // hits background. CellToRect answers in unscrolled coordinates, hence
        // CalcScrolledPosition before the conversion to the screen.
        const wxRect r = grid->CellToRect(row, 1);
        return grid->GetGridWindow()->ClientToScreen(grid->CalcScrolledPosition(wxPoint(r.GetRight() - 4, r.y + r.height / 2)));
    };
    EXPECT_EQ(ScreenPixel(cellPoint(0)), *wxRED);
    EXPECT_NE(ScreenPixel(cellPoint(1)), *wxGREEN);
    EXPECT_NE(ScreenPixel(cellPoint(2)), *wxRED);
    // Colours and data share the row's record, and neither a colour set on other rows nor one
    // refused has disturbed this data.
    EXPECT_EQ(grid->GetRowData(2), 102u);
    EXPECT_EQ(owner->Count(GRIDN_ITEMCHANGED), 1);
}

TEST_F(GridCtrlTest, EditorReportsOnlyAChangedText) {
    owner->answers[GRIDN_ENDEDIT] = 1;
    CGridCtrlEditCell* editor = Edit(1, 1);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetId(), 9801);
    EXPECT_EQ(editor->GetValue(), U("Этан"));
    sim.Char(WXK_RETURN);  // unchanged
    Pump();
    EXPECT_EQ(owner->Count(GRIDN_ENDEDIT), 0);
    EXPECT_EQ(grid->GetEditor(), nullptr);

    ASSERT_NE(Edit(1, 1), nullptr);
    // No text is cleared first: the result is "Metan" and not an addition to the old name, so the
    // editor opens with its text selected.
    Type("Metan");
    sim.Char(WXK_RETURN);
    Pump();
    {  // the focus is back in the grid (GTK gives it to the grid or to its cell window)
        wxWindow* focus = wxWindow::FindFocus();
        EXPECT_TRUE(focus == grid || focus == grid->GetGridWindow());
    }
    ASSERT_EQ(owner->Count(GRIDN_ENDEDIT), 1);
    EXPECT_EQ(owner->notes.back().first, 1);
    EXPECT_EQ(owner->notes.back().second, 1);
    EXPECT_EQ(grid->GetItemText(1, 1), "Metan");
    EXPECT_EQ(grid->FindWindow(9801), nullptr);  // the editor is gone
}

TEST_F(GridCtrlTest, OwnerAnsweringZeroSeesTheNewTextThenTheOldOneReturns) {
    ASSERT_NE(Edit(0, 1), nullptr);
    Type("Argon");
    owner->other->SetFocus();  // the editor loses the focus: the edit ends, the focus stays where it went
    Pump();
    EXPECT_EQ(wxWindow::FindFocus(), owner->other);
    // No answer was set for this code, so OnNotify skips the event and the grid takes 0.
    ASSERT_EQ(owner->Count(GRIDN_ENDEDIT), 1);  // not handled: answer 0
    EXPECT_EQ(owner->notes.back().text, "Argon");
    EXPECT_EQ(grid->GetItemText(0, 1), U("Азот"));
}

TEST_F(GridCtrlTest, EscapeKeepsTheOldTextAndARefusedEditOpensNothing) {
    owner->answers[GRIDN_ENDEDIT] = 1;
    ASSERT_NE(Edit(0, 1), nullptr);
    Type("Argon");
    sim.Char(WXK_ESCAPE);
    Pump();
    EXPECT_EQ(owner->Count(GRIDN_ENDEDIT), 0);
    EXPECT_EQ(grid->GetItemText(0, 1), U("Азот"));
    EXPECT_TRUE(owner->IsShown());  // Escape ended the edit, not the window

    owner->answers[GRIDN_BEGINEDIT] = 0;
    // Called directly, since the Edit helper would set the permission back to 1.
    EXPECT_EQ(grid->EditCell(0, 1), nullptr);
    EXPECT_EQ(grid->FindWindow(9801), nullptr);
    EXPECT_EQ(owner->notes.back().code, GRIDN_BEGINEDIT);
    EXPECT_EQ(grid->EditCell(9, 0), nullptr);  // no such row: the owner is not asked
    // One request came from the accepted edit and one from the refused edit. The row that does not
    // exist added none.
    EXPECT_EQ(owner->Count(GRIDN_BEGINEDIT), 2);

    // Typing on the grid never edits.
    grid->SelectItem(0);
    // The focus goes to the inner cell window, where wxGrid receives its keys, so the typed letter
    // does reach the grid.
    grid->GetGridWindow()->SetFocus();
    Pump();
    Type("x");
    EXPECT_EQ(grid->GetItemText(0, 0), "10");
}

TEST_F(GridCtrlTest, DoubleClickOnTheFocusedRowEdits) {
    grid->SetEditOnDoubleClick(true);
    owner->answers[GRIDN_BEGINEDIT] = 1;
    const wxRect r = grid->CellToRect(2, 1);
    // 10 pixels in from the cell's left edge and at half its height, converted from unscrolled
    // coordinates to the screen.
    const wxPoint pt = grid->GetGridWindow()->ClientToScreen(grid->CalcScrolledPosition(r.GetPosition() + wxPoint(10, r.height / 2)));
    sim.MouseMove(pt);
    Pump(5);
    sim.MouseDblClick();
    Pump();
    ASSERT_NE(grid->GetEditor(), nullptr);
    EXPECT_EQ(grid->GetEditor()->m_nItem, 2);
    EXPECT_EQ(grid->GetEditor()->m_nSubItem, 1);
    EXPECT_TRUE(grid->IsItemSelected(2));
    EXPECT_EQ(grid->GetSelectedItem(), 2);
    // At least one, not exactly one, because the two presses of a double click may each lead to a
    // notification.
    ASSERT_GE(owner->Count(GRIDN_ITEMCHANGED), 1);
}

TEST_F(GridCtrlTest, HeaderClicksSortUpDownThenAnotherColumnUp) {
    owner->answers[GRIDN_SORT] = GRID_SORT_NUMBER;
    grid->SelectItem(1);  // "9": the selection stays with its row
    ClickHeader(0);
    // "abc" is no number and comes before 9 on the way up. Compared as texts, "10" and "100" would
    // come before "9".
    EXPECT_EQ(Column(0), (std::vector<wxString>{"abc", "9", "10", "100"}));
    EXPECT_EQ(grid->GetSortingColumn(), 0);
    EXPECT_TRUE(grid->IsSortOrderAscending());
    // "9" was in row 1 before the sort and is in row 1 after it, so the following downward sort,
    // which moves it to row 2, is the stronger check of the selection.
    EXPECT_EQ(grid->GetSelectedItem(), 1);
    EXPECT_EQ(grid->GetRowData(0), 103u);  // records move with their rows

    ClickHeader(0);
    EXPECT_EQ(Column(0), (std::vector<wxString>{"100", "10", "9", "abc"}));
    EXPECT_FALSE(grid->IsSortOrderAscending());
    EXPECT_EQ(grid->GetItemText(grid->GetSelectedItem(), 0), "9");

    owner->answers[GRIDN_SORT] = 1;  // texts
    ClickHeader(1);
    EXPECT_EQ(Column(1), (std::vector<wxString>{U("Яблоко"), U("Этан"), U("бутан"), U("Азот")}));
    EXPECT_EQ(grid->GetSortingColumn(), 1);
    EXPECT_TRUE(grid->IsSortOrderAscending());

    std::vector<std::pair<int, int>> asked;
    for (const Note& n : owner->notes)
        if (n.code == GRIDN_SORT) asked.emplace_back(n.first, n.second);
    // The second number is the direction asked for: a first click on a column asks upwards (1), a
    // repeated click on it downwards (0), and a change of column starts at 1 again.
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{0, 1}, {0, 0}, {1, 1}}));
}

TEST_F(GridCtrlTest, RefusedSortChangesNothing) {
    owner->answers[GRIDN_SORT] = GRID_SORT_NUMBER;
    // Sorting from code asks the owner just as a header click does, so the answer has to be set
    // first.
    ASSERT_TRUE(grid->SortColumn(0, true));
    const std::vector<wxString> sorted = Column(1);
    owner->answers[GRIDN_SORT] = GRID_SORT_NONE;
    ClickHeader(1);
    EXPECT_EQ(Column(1), sorted);
    EXPECT_EQ(grid->GetSortingColumn(), 0);  // the indicator stays where it was
    ClickHeader(1);  // the refused request is remembered: the next click reverses
    EXPECT_EQ(owner->notes.back().code, GRIDN_SORT);
    EXPECT_EQ(owner->notes.back().first, 1);
    EXPECT_EQ(owner->notes.back().second, 0);

    grid->SetNoSortHeader(true);
    // The count is taken before both refusals: neither a grid with sorting switched off nor an
    // empty one may ask the owner at all.
    const int asked = owner->Count(GRIDN_SORT);
    EXPECT_FALSE(grid->SortColumn(0, true));
    grid->SetNoSortHeader(false);
    grid->DeleteAllRows();
    EXPECT_FALSE(grid->SortColumn(0, true));
    EXPECT_EQ(owner->Count(GRIDN_SORT), asked);
}

TEST_F(GridCtrlTest, ResizingAskedAtTheDividerAndNeverForAZeroWidthColumn) {
    // The third column puts the hidden one between two visible ones. The right edge of column 0 is
    // then also the place of column 1, and the divider has to count as that of column 0.
    grid->SetColumnCount(3);
    grid->SetColumnWidth(0, 100);
    grid->SetColumnWidth(1, 0);  // hidden
    grid->SetColumnWidth(2, 100);
    Pump();

    // For this code a nonzero answer forbids, the reverse of the begin of an edit, where 1 allows.
    owner->answers[GRIDN_BEGINTRACK] = 1;  // refuse
    Drag(HeaderPoint(0, 0, true), HeaderPoint(0, 60, true));
    EXPECT_EQ(grid->GetColumnWidth(0), 100);
    EXPECT_EQ(grid->GetColumnWidth(1), 0);
    ASSERT_GE(owner->Count(GRIDN_BEGINTRACK), 1);
    EXPECT_EQ(owner->notes.back().first, 0);

    owner->answers[GRIDN_BEGINTRACK] = 0;  // allow
    Drag(HeaderPoint(0, 0, true), HeaderPoint(0, 60, true));
    // The drag of 60 pixels would make 160. The looser bound leaves room for the distance the
    // pointer travels before the drag is recognized.
    EXPECT_GT(grid->GetColumnWidth(0), 130);
    EXPECT_EQ(grid->GetColumnWidth(1), 0);  // the hidden column beside the divider stays hidden
    ASSERT_EQ(owner->Count(GRIDN_ENDTRACK), 1);
    EXPECT_EQ(owner->notes.back().code, GRIDN_ENDTRACK);
    EXPECT_EQ(owner->notes.back().first, 0);
    EXPECT_EQ(owner->notes.back().second, grid->GetColumnWidth(0));
}

TEST_F(GridCtrlTest, DraggedColumnReportsItsNewPlace) {
    grid->EnableDragColMove(true);
    // Dropped 40 pixels to the right of the centre of column 1, at 155 + 40 = 195, so the drag
    // passes its middle and the columns change places.
    Drag(HeaderPoint(0), HeaderPoint(1, 40));
    EXPECT_EQ(grid->GetColPos(0), 1);
    ASSERT_EQ(owner->Count(GRIDN_ENDDRAG), 1);
    EXPECT_EQ(owner->notes.back().first, 0);
    EXPECT_EQ(owner->notes.back().second, 1);
    EXPECT_EQ(owner->Count(GRIDN_SORT), 0);  // a drag is no click
}

TEST_F(GridCtrlTest, KeyboardContextMenuAtTheCornerPlusFive) {
    // A context menu event with the default position is how wxWidgets marks a menu asked for by
    // key, where there is no mouse point to use.
    wxContextMenuEvent e(wxEVT_CONTEXT_MENU, grid->GetId(), wxDefaultPosition);
    e.SetEventObject(grid);
    grid->GetGridWindow()->HandleWindowEvent(e);
    ASSERT_EQ(owner->Count(GRIDN_CONTEXTMENU), 1);
    const wxPoint corner = grid->ClientToScreen(wxPoint(5, 5));
    EXPECT_EQ(owner->notes.back().first, corner.x);
    EXPECT_EQ(owner->notes.back().second, corner.y);
}

TEST_F(GridCtrlTest, RowsAndColumnsKeepTheirRecords) {
    grid->SetRowCount(4);  // the current count changes nothing
    EXPECT_EQ(grid->GetRowData(3), 103u);
    grid->SetRowCount(0);
    EXPECT_EQ(grid->GetItemCount(), 0);
    EXPECT_EQ(grid->GetRowRecord(0), nullptr);
    grid->SetRowCount(2);  // fresh rows, fresh records
    ASSERT_NE(grid->GetRowRecord(1), nullptr);
    EXPECT_EQ(grid->GetRowData(1), 0u);
    EXPECT_FALSE(grid->GetRowRecord(1)->crBack.IsOk());
    EXPECT_EQ(grid->GetItemText(1, 0), "");

    // Rows added past the grid's own operations get their records too.
    grid->AppendRows(1);
    EXPECT_TRUE(grid->SetRowData(2, 7));
    EXPECT_EQ(grid->InsertRow(1, "mid", 3), 1);
    // The insertion at 1 pushed the old row 2 down to 3, and its data 7 went with it.
    EXPECT_EQ(grid->GetRowData(3), 7u);
    EXPECT_EQ(grid->GetItemImage(1), 3);
    // An index past the end is cut to the end: the grid has four rows, so the new one is row 4. A
    // negative index is refused instead.
    EXPECT_EQ(grid->InsertRow(99, "end"), 4);
    EXPECT_EQ(grid->InsertRow(-1, "bad"), -1);
    EXPECT_TRUE(grid->DeleteRow(0));
    EXPECT_EQ(grid->GetItemText(0, 0), "mid");
    EXPECT_TRUE(grid->SetItemTextFormat(0, 1, "%.2f %s", 1.5, "мг"));
    EXPECT_EQ(grid->GetItemText(0, 1), U("1.50 мг"));

    grid->SetColumnCount(4);
    EXPECT_EQ(grid->GetColumnCount(), 4);
    EXPECT_EQ(grid->GetColumnText(3), "");
    // Columns 2 and 3 are created to reach the count and get these defaults, while the two
    // existing columns keep their titles.
    EXPECT_EQ(grid->GetColumnWidth(3), 100);
    EXPECT_EQ(grid->GetColumnFormat(3), wxALIGN_LEFT);
    EXPECT_EQ(grid->GetColumnText(1), U("Компонент"));
    EXPECT_FALSE(grid->SetColumnText(4, "x"));
    grid->SetColumnCount(1);
    // A column that is gone answers with an empty title, and the texts of the remaining column
    // survive the cut.
    EXPECT_EQ(grid->GetColumnText(1), "");
    EXPECT_EQ(grid->GetItemText(0, 0), "mid");
}

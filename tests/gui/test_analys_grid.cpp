// The journal search and the grid of analyses found, in real windows over a
// temporary journal.
#include <fstream>

#include <wx/datectrl.h>
#include <wx/textctrl.h>

#include "base/StringTable.h"
#include "db/DbStrings.h"
#include "db/ui/AnalysDlg.h"
#include "db/ui/AnalysFindDlg.h"
#include "db/ui/AnalysGridDlg.h"
#include "db/ui/SmartList.h"
#include "gui/JournalWindows.h"
#include "ui/DocFrames.h"
#include "gui/RecordingMdiHost.h"
#include "ui/GridCtrl.h"

namespace {

// Checks which analyses the journal search finds and what the grid's commands do with them. Rows
// are inserted by SQL, OpenGrid hands the criteria to a new grid through a search dialog that is
// not shown, and the tests compare the keys kept as row data with the keys inserted. Windows that
// a command opens are answered by CWhenModal handlers set up before the click. The open grid is
// also reachable through g_pAnalysGridDlg, which is null again once it closes. Day takes months
// from 1, while wxDateTime counts them from 0.
wxDateTime Day(int y, int mo, int d) { return wxDateTime(static_cast<wxDateTime::wxDateTime_t>(d), wxDateTime::Month(mo - 1), y); }

class AnalysGridTest : public JournalWindowTest {
protected:
    int64_t AddAnalysis(const char* date, const wxString& file = wxString(), const wxString& station = L"Цех") {
        // A null date pointer is stored as SQL NULL, which gives an analysis without a date.
        Sql(L"INSERT INTO Analyses (\"Date\", Station, Place, FileName) VALUES (?, ?, 'Т1', ?)",
            {date ? CDbValue{wxString(date)} : CDbValue{}, CDbValue{station}, CDbValue{file}});
        return LastKey();
    }
    CAnalysGridDlg* OpenGrid(const CAnalysSearch& criteria) {
        // This dialog only carries the criteria and is destroyed on return, so the grid must not
        // keep the pointer it is given.
        CAnalysFindDlg find(nullptr);
        find.SetSearch(criteria);
        auto* grid = new CAnalysGridDlg(nullptr, &find);
        Pump();
        return grid;
    }
    // Both days belong to the period: it runs from the first second of 5 March to the last second
    // of 7 March.
    CAnalysSearch March() const {
        CAnalysSearch s = DefaultAnalysSearch();
        s.from = Day(2024, 3, 5);
        s.to = Day(2024, 3, 7);
        return s;
    }
    static std::vector<int64_t> Keys(CAnalysGridDlg* grid) {
        std::vector<int64_t> keys;
        // Row data holds the key of the analysis, so the result shows the order of the rows as
        // well as which were found.
        for (int r = 0; r < grid->GetGrid()->GetItemCount(); ++r) keys.push_back(int64_t(grid->GetGrid()->GetRowData(r)));
        return keys;
    }
    static bool Enabled(CAnalysGridDlg* grid, int id) { return grid->FindWindow(id)->IsEnabled(); }
};

}  // namespace

TEST_F(AnalysGridTest, FindsTheDaysOfThePeriodColoursFilesAndKeepsItsCriteriaOnCancel) {
    // The dates sit on both edges of the period: one second before it, its first second, its last
    // second, one second after it, and no date at all.
    AddAnalysis("2024-03-04 23:59:59");
    const int64_t first = AddAnalysis("2024-03-05 00:00:00", m_dir.File("a.stg"));
    const int64_t last = AddAnalysis("2024-03-07 23:59:59");
    AddAnalysis("2024-03-08 00:00:00");
    AddAnalysis(nullptr);
    CAnalysGridDlg* grid = OpenGrid(March());
    EXPECT_EQ(g_pAnalysGridDlg, grid);
    EXPECT_EQ(Keys(grid), (std::vector<int64_t>{first, last}));
    CGridCtrl* rows = grid->GetGrid();
    EXPECT_EQ(rows->GetItemText(0, 0), "05.03.2024 00:00:00");
    EXPECT_EQ(rows->GetItemText(0, 1), L"Цех");
    EXPECT_EQ(rows->GetRowRecord(0)->crBack, wxColour(255, 255, 191));
    // Only the first row has a file; the yellow background marks that, and a row without one keeps
    // the default.
    EXPECT_FALSE(rows->GetRowRecord(1)->crBack.IsOk());
    for (int id : {CAnalysGridDlg::ID_DETAILS, CAnalysGridDlg::ID_DELETE, CAnalysGridDlg::ID_CHROMATOGRAM})
        EXPECT_TRUE(Enabled(grid, id));

    // Поиск shows the last criteria; Cancel changes nothing.
    wxDateTime shownFrom;
    {
        // The handler lives only in this block, so it is gone before the next one for the same
        // kind of window is set up.
        CWhenModal<CAnalysFindDlg> cancel([&](CAnalysFindDlg& find) {
            shownFrom = static_cast<wxDatePickerCtrl*>(find.FindWindow(CAnalysFindDlg::ID_DATE_FROM))->GetValue();
            static_cast<wxTextCtrl*>(find.FindWindow(CAnalysFindDlg::ID_OPERATOR))->ChangeValue(L"Никто");
            Click(&find, wxID_CANCEL);
        });
        Click(grid, CAnalysGridDlg::ID_FIND);
        EXPECT_EQ(cancel.Runs(), 1);
    }
    EXPECT_EQ(shownFrom.GetDateOnly(), Day(2024, 3, 5));
    EXPECT_EQ(Keys(grid), (std::vector<int64_t>{first, last}));
    // The name typed before Cancel must not have reached the criteria of the journal.
    EXPECT_EQ(grid->GetJournal().m_criteria.oper, "");

    // A search that finds nothing empties the grid and greys what needs a row.
    {
        CWhenModal<CAnalysFindDlg> search([&](CAnalysFindDlg& find) {
            static_cast<wxTextCtrl*>(find.FindWindow(CAnalysFindDlg::ID_OPERATOR))->ChangeValue(L"Никто");
            Click(&find, wxID_OK);
        });
        Click(grid, CAnalysGridDlg::ID_FIND);
    }
    EXPECT_EQ(grid->GetGrid()->GetItemCount(), 0);
    for (int id : {CAnalysGridDlg::ID_DETAILS, CAnalysGridDlg::ID_DELETE, CAnalysGridDlg::ID_CHROMATOGRAM})
        EXPECT_FALSE(Enabled(grid, id));
    // Creating an analysis needs no selected row, so this button stays enabled over an empty grid.
    EXPECT_TRUE(Enabled(grid, CAnalysGridDlg::ID_NEW));
    EXPECT_TRUE(m_prompts.Prompts().empty());
}

TEST_F(AnalysGridTest, TheLimitIsToldExactlyWhenReached) {
    // The recursion starts at 1 and adds while i is below 999, giving 999 rows: one short of the
    // limit.
    Sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 999) "
        "INSERT INTO Analyses (\"Date\") SELECT '2024-01-01 10:00:00' FROM n");
    CAnalysGridDlg* grid = OpenGrid(DefaultAnalysSearch());
    EXPECT_EQ(grid->GetGrid()->GetItemCount(), 999);
    EXPECT_TRUE(m_prompts.Prompts().empty());

    AddAnalysis("2024-01-02 10:00:00");
    grid->Refresh(-1);
    EXPECT_EQ(grid->GetGrid()->GetItemCount(), 1000);
    // All 1000 records are shown and none is left out, but the message still comes: it is tied to
    // reaching the limit, not to passing it.
    EXPECT_EQ(PromptTexts(), (std::vector<wxString>{U("Показаны первые 1000 записей.")}));
}

TEST_F(AnalysGridTest, DeletingThreeAnalysesWithTwoFilesAsksOnceForEachAndNoKeepsTheFiles) {
    const wxString fileA = m_dir.File("a.stg"), fileB = m_dir.File("b.stg");
    for (const wxString& f : {fileA, fileB}) std::ofstream(f.utf8_string()) << "x";
    // The rows appear by date, so the analyses stand in rows 0 to 3 as inserted, and the kept one
    // is row 2, which the selection skips.
    AddAnalysis("2024-03-05 08:00:00", fileA);
    AddAnalysis("2024-03-05 09:00:00");
    const int64_t kept = AddAnalysis("2024-03-05 10:00:00");
    AddAnalysis("2024-03-06 09:00:00", fileB);
    CAnalysGridDlg* grid = OpenGrid(March());
    for (int row : {0, 1, 3}) grid->GetGrid()->SetItemSelected(row, true);
    // Yes answers the question about the analyses, No the one about their files. Each is asked
    // once, however many rows or files are concerned.
    m_prompts.Queue(IDYES);
    m_prompts.Queue(IDNO);
    Click(grid, CAnalysGridDlg::ID_DELETE);
    EXPECT_EQ(PromptTexts(), (std::vector<wxString>{LoadStr(IDS_ASK_DELETE_ANALYSES), LoadStr(IDS_ASK_DELETE_CHROMATOGRAMS)}));
    EXPECT_EQ(Keys(grid), (std::vector<int64_t>{kept}));
    EXPECT_EQ(Sqlite("SELECT KeyAnalys FROM Analyses"), std::to_string(kept) + "\n");
    EXPECT_TRUE(wxFileExists(fileA));
    EXPECT_TRUE(wxFileExists(fileB));

    // Shift+Delete is the same command; No keeps everything.
    m_prompts.Clear();
    m_prompts.Queue(IDNO);
    grid->GetGrid()->SelectItem(0);
    // The key event is built by hand and given straight to the grid's handler, so the test depends
    // neither on the focus nor on pumping.
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = WXK_DELETE;
    key.m_shiftDown = true;
    grid->GetGrid()->GetEventHandler()->ProcessEvent(key);
    EXPECT_EQ(PromptTexts(), (std::vector<wxString>{LoadStr(IDS_ASK_DELETE_ANALYSES)}));
    EXPECT_EQ(Keys(grid), (std::vector<int64_t>{kept}));
}

TEST_F(AnalysGridTest, ANewAnalysisShowsOnlyWhenTheSearchStillFindsIt) {
    CAnalysSearch criteria = March();
    criteria.station = L"Цех «O'Brien»";
    CAnalysGridDlg* grid = OpenGrid(criteria);
    wxString stationShown;
    // Builds a handler for each date. The date is captured by value because it is a parameter of
    // the outer lambda, which has returned by the time the handler runs.
    auto dated = [&](const char* date) {
        return [&stationShown, date](CAnalysDlg& dialog) {
            stationShown = dialog.GetStationList()->GetValue();
            dialog.GetDateEdit()->ChangeValue(date);
            Click(&dialog, wxID_CANCEL);
        };
    };
    {
        CWhenModal<CAnalysDlg> outside(dated("01.01.1990 10:00:00"));
        Click(grid, CAnalysGridDlg::ID_NEW);
        EXPECT_EQ(outside.Runs(), 1);
    }
    EXPECT_EQ(stationShown, L"Цех «O'Brien»");
    // The analysis from 1990 is stored, as the next check shows, but lies outside the period
    // searched and so gets no row.
    EXPECT_EQ(grid->GetGrid()->GetItemCount(), 0);
    EXPECT_EQ(Sqlite("SELECT Station, Place, \"Date\" FROM Analyses"), "Цех «O'Brien»|-нет-|1990-01-01 10:00:00\n");

    {
        CWhenModal<CAnalysDlg> inside(dated("06.03.2024 10:00:00"));
        Click(grid, CAnalysGridDlg::ID_NEW);
    }
    // Only the second analysis falls within 5 to 7 March; it appears already selected, and the one
    // from 1990 stays out.
    ASSERT_EQ(grid->GetGrid()->GetItemCount(), 1);
    EXPECT_EQ(grid->GetGrid()->GetSelectedItem(), 0);
    EXPECT_EQ(int64_t(grid->GetGrid()->GetRowData(0)), LastKey());
}

TEST_F(AnalysGridTest, ADoubleClickOpensTheAnalysisAndNeverEditsTheCell) {
    AddAnalysis("2024-03-05 10:00:00");
    const int64_t second = AddAnalysis("2024-03-06 11:30:00");
    CAnalysGridDlg* grid = OpenGrid(March());
    grid->GetGrid()->SelectItem(1);
    wxString dateShown;
    CWhenModal<CAnalysDlg> details([&](CAnalysDlg& dialog) {
        dateShown = dialog.GetDateEdit()->GetValue();
        Click(&dialog, wxID_CANCEL);
    });
    // EditCell takes the place of the double click. It must give no editor; the details may open
    // only after it has returned, hence the pumping before they are checked.
    EXPECT_EQ(grid->GetGrid()->EditCell(1, 2), nullptr);
    Pump(40);
    EXPECT_EQ(details.Runs(), 1);
    EXPECT_EQ(dateShown, "06.03.2024 11:30:00");
    EXPECT_EQ(int64_t(grid->GetGrid()->GetRowData(grid->GetGrid()->GetSelectedItem())), second);
}

TEST_F(AnalysGridTest, ChromatogramOpensTheFilesAndNamesAMissingOne) {
    const wxString present = m_dir.File("present.stg"), missing = m_dir.File("missing.stg");
    std::ofstream(present.utf8_string()) << "x";
    AddAnalysis("2024-03-05 10:00:00", present);
    AddAnalysis("2024-03-05 11:00:00", missing);
    // An analysis without a file is passed over: it is neither opened nor named in a message.
    AddAnalysis("2024-03-05 12:00:00");
    CAnalysGridDlg* grid = OpenGrid(March());
    // Must exist before the click, as it records the files that the command asks to open.
    CRecordingMdiHost host;
    for (int row = 0; row < 3; ++row) grid->GetGrid()->SetItemSelected(row, true);
    Click(grid, CAnalysGridDlg::ID_CHROMATOGRAM);
    EXPECT_EQ(host.opened, (std::vector<wxString>{present}));
    EXPECT_EQ(PromptTexts(), (std::vector<wxString>{FormatMessageStr(IDS_CHROMATOGRAM_NOT_FOUND, missing)}));
    EXPECT_EQ(grid->GetGrid()->GetSelectedItem(), -1);
}

TEST_F(AnalysGridTest, TheJournalCommandBringsAnExistingGridForward) {
    AddAnalysis("2020-01-01 10:00:00");
    // Answers the search that comes before the first grid. The record from 2020 is found, so the
    // untouched criteria reach back that far.
    CWhenModal<CAnalysFindDlg> find([](CAnalysFindDlg& dialog) { Click(&dialog, wxID_OK); });
    RunAnalysJournal();
    Pump();
    CAnalysGridDlg* grid = g_pAnalysGridDlg;
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->GetGrid()->GetItemCount(), 1);
    RunAnalysJournal();
    Pump();
    // Still one search after two commands: the second found the grid open and asked nothing.
    EXPECT_EQ(find.Runs(), 1);
    EXPECT_EQ(g_pAnalysGridDlg, grid);
    Click(grid, wxID_CANCEL);
    // The pointer is cleared during the close itself, before the last Pump lets the window's
    // remaining events run.
    EXPECT_EQ(g_pAnalysGridDlg, nullptr);
    Pump();
}

// The analysis window in a real window over a temporary journal.
#include <fstream>

#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "base/StringTable.h"
#include "db/AnalysEditor.h"
#include "db/AnalysJournal.h"
#include "db/DbStrings.h"
#include "db/ui/AnalysDlg.h"
#include "db/ui/PlacesDlg.h"
#include "db/ui/SmartList.h"
#include "gui/JournalWindows.h"
#include "ui/GridCtrl.h"

namespace {

// Exercises the analysis window against a journal filled by SQL, then reads the tables back to see
// what the window stored. The fixture adds two components, a station and two sampling points with
// different critical values; Analysis adds a record and Run shows the window on it while a script
// works its controls. Where the code under test opens a window itself, a CWhenModal object must
// exist beforehand, because the call returns only after that window has closed. Questions and
// beeps are collected in m_prompts, which also supplies the queued answers.
class AnalysDlgTest : public JournalWindowTest {
protected:
    void SetUp() override {
        JournalWindowTest::SetUp();
        // The critical values below and the search for KeyParametr 1 in a later test count on Азот
        // being inserted first and getting key 1.
        Sql(L"INSERT INTO Parametres (Parametr, Quant, DefValue) VALUES ('Азот', 'мг/л', 1), ('Этан', '%', 1)");
        Sql(L"INSERT INTO Stations (Station) VALUES ('Цех')");
        const int64_t station = LastKey();
        Sql(L"INSERT INTO Places (Place, Station) VALUES ('Вход', ?), ('Выход', ?)", {CDbValue{station}, CDbValue{station}});
        // One statement inserted both points and LastKey gives the second, so with keys 1 and 2
        // this yields 1 for Вход; Выход is then m_entry + 1.
        m_entry = LastKey() - 1;
        // Азот is watched at Вход with 2 and at Выход with 0.
        Sql("INSERT INTO CritValues (Place, KeyParametr, CritValue) VALUES (?, 1, 2), (?, 1, 0)",
            {CDbValue{m_entry}, CDbValue{m_entry + 1}});
    }
    int64_t Analysis(const wxString& place) {
        Sql(L"INSERT INTO Analyses (Station, Place, \"Date\", Operator) VALUES ('Цех', ?, '2024-03-05 10:00:00', 'Иванов')",
            {CDbValue{place}});
        // Read before the next insert, which would make LastKey give the key of the result
        // instead.
        const int64_t key = LastKey();
        Sql(L"INSERT INTO Results (Analys, Parametr, Value) VALUES (?, 'Азот', 2)", {CDbValue{key}});
        return key;
    }
    // Runs the window on the analysis with the key.
    int Run(int64_t key, std::function<void(CAnalysDlg&)> script) {
        // Declared before the dialog, which holds a bare pointer to it, so the set is still there
        // when the dialog is destroyed.
        CAnalysSet set;
        const CSqlQuery query = CAnalysSet::ByKey(int32_t(key));
        set.Open(CDaoRecordset::dbOpenDynaset, &query);
        CAnalysDlg dlg(nullptr);
        dlg.m_pSet = &set;
        return RunModal(dlg, [&] { script(dlg); });
    }
    // A colour that is not IsOk means the row has no background of its own.
    static wxColour Back(CAnalysDlg& dlg, int row) { return dlg.GetResults()->GetRowRecord(row)->crBack; }
    static int64_t Count(const char* sql) {
        // A query without a row gives -1, which no count(*) can return.
        CDbStatement st(GetSharedDatabase().Handle(), CSqlQuery{sql, {}});
        return st.Step() ? std::get<int64_t>(st.Column(0)) : -1;
    }
    int64_t m_entry = 0;
};

const wxColour kStrongRed(255, 51, 51);

}  // namespace

TEST_F(AnalysDlgTest, ResultsAreColouredByTheCriticalValuesOfThePointChosen) {
    const int64_t key = Analysis(L"Вход");
    // The script leaves by wxID_CANCEL and the result is still wxID_OK: closing this window stores
    // its contents and does not discard them.
    EXPECT_EQ(Run(key,
                  [&](CAnalysDlg& dlg) {
                      ASSERT_EQ(dlg.GetResults()->GetItemCount(), 1);
                      EXPECT_EQ(dlg.GetResults()->GetItemText(0, CAnalysDlg::COL_UNIT), L"мг/л");
                      EXPECT_EQ(dlg.GetResults()->GetItemText(0, CAnalysDlg::COL_VALUE), "2");
                      EXPECT_EQ(Back(dlg, 0), kStrongRed);  // the value equals its critical value
                      CSmartList* places = dlg.GetPlaceList();
                      Choose(places, places->FindString(L"Выход"));
                      // The result 2 is above 0, so a plain comparison would colour the row; a
                      // critical value of 0 counts as no limit.
                      EXPECT_FALSE(Back(dlg, 0).IsOk());  // a critical value of 0
                      // Focus enters the list before the change and leaves it afterwards, so the
                      // emptied name is taken up as when someone types and moves on.
                      places->SetFocus();
                      Pump();
                      places->ChangeValue(wxString());
                      dlg.GetOperatorEdit()->SetFocus();
                      Pump();
                      EXPECT_FALSE(Back(dlg, 0).IsOk());  // no point
                      Choose(places, places->FindString(L"Вход"));
                      EXPECT_EQ(Back(dlg, 0), kStrongRed);
                      // The list offers only components that have no result yet: two exist and
                      // Азот is already in the grid.
                      EXPECT_EQ(dlg.GetComponentList()->GetCount(), 1u);  // Этан
                      Click(&dlg, wxID_CANCEL);
                  }),
              wxID_OK);
}

TEST_F(AnalysDlgTest, ResultsAreAddedRemovedAndTypedInFull) {
    const int64_t key = Analysis(L"Вход");
    Run(key, [&](CAnalysDlg& dlg) {
        CGridCtrl* results = dlg.GetResults();
        // Этан is the only entry, as Азот already has a result, so index 0 is certain.
        dlg.GetComponentList()->SetSelection(0);
        Click(&dlg, CAnalysDlg::ID_ADD);
        ASSERT_EQ(results->GetItemCount(), 2);
        EXPECT_EQ(results->GetItemText(results->GetSelectedItem(), CAnalysDlg::COL_NAME), L"Этан");
        EXPECT_EQ(results->GetItemText(results->GetSelectedItem(), CAnalysDlg::COL_VALUE), "0");
        EXPECT_EQ(dlg.GetComponentList()->GetCount(), 0u);

        const int row = results->GetSelectedItem();
        wxUIActionSimulator sim;
        // Both texts must leave 1.25 in the cell, with the decimal comma read as a point. Only one
        // beep is expected for the two, since just the second has text after the number.
        for (const char* typed : {"1,25", "1,25 мг"}) {
            CGridCtrlEditCell* editor = results->EditCell(row, CAnalysDlg::COL_VALUE);
            ASSERT_NE(editor, nullptr);
            Pump();
            editor->ChangeValue(wxString::FromUTF8(typed));
            // The simulator sends a real key to whatever has the focus, so the editor is pumped
            // into place first. Enter must end the edit without closing the dialog, which IsModal
            // checks.
            sim.Char(WXK_RETURN);
            Pump();
            EXPECT_EQ(results->GetItemText(row, CAnalysDlg::COL_VALUE), "1.25") << typed;
            EXPECT_TRUE(dlg.IsModal());
        }
        EXPECT_EQ(m_prompts.Beeps(), 1);

        // Adding left the new row selected; the selection is rebuilt so that one command removes
        // both rows.
        results->ClearSelection();
        results->SelectRow(0, true);
        results->SelectRow(1, true);
        Click(&dlg, CAnalysDlg::ID_REMOVE);
        EXPECT_EQ(results->GetItemCount(), 0);
        // Removed components return to the list, which was empty while both had results.
        EXPECT_EQ(dlg.GetComponentList()->GetCount(), 2u);
        Click(&dlg, CAnalysDlg::ID_REMOVE);  // nothing left to remove
        // The count runs on from the typing above: one beep there and one for the empty removal.
        EXPECT_EQ(m_prompts.Beeps(), 2);

        dlg.GetComponentList()->SetSelection(dlg.GetComponentList()->FindString(L"Этан"));
        Click(&dlg, CAnalysDlg::ID_ADD);
        Click(&dlg, wxID_CANCEL);
    });
    // Азот and the typed 1.25 went with their rows; only the component added last remains, with
    // its starting value of zero.
    EXPECT_EQ(Sqlite("SELECT Parametr, Value FROM Results"), "Этан|0.0\n");
}

TEST_F(AnalysDlgTest, ABlankNewAnalysisGoesWhenClosedAndAFilledOneStays) {
    const int64_t before = Count("SELECT count(*) FROM Analyses");
    {
        CWhenModal<CAnalysDlg> close([](CAnalysDlg& dlg) { Click(&dlg, wxID_CANCEL); });
        RunNewAnalysis();
        EXPECT_EQ(close.Runs(), 1);
    }
    EXPECT_EQ(Count("SELECT count(*) FROM Analyses"), before);
    EXPECT_TRUE(m_prompts.Prompts().empty());

    // Either an operator or a single result is enough for the record to be kept, so each is tried
    // alone.
    const std::function<void(CAnalysDlg&)> fill[] = {
        [](CAnalysDlg& dlg) { dlg.GetOperatorEdit()->ChangeValue(L"Петров"); },
        [](CAnalysDlg& dlg) {
            dlg.GetComponentList()->SetSelection(0);
            Click(&dlg, CAnalysDlg::ID_ADD);
        },
    };
    for (const auto& step : fill) {
        CWhenModal<CAnalysDlg> close([&](CAnalysDlg& dlg) {
            step(dlg);
            Click(&dlg, wxID_CANCEL);
        });
        RunNewAnalysis();
    }
    // Sorting by key keeps the order of the steps: first the record with an operator, then the one
    // with a result. A station or point left blank is stored as -нет-.
    EXPECT_EQ(Sqlite("SELECT Station, Place, coalesce(Operator, ''), (SELECT count(*) FROM Results WHERE Analys = "
                     "KeyAnalys) FROM Analyses ORDER BY KeyAnalys"),
              "-нет-|-нет-|Петров|0\n-нет-|-нет-||1\n");
}

TEST_F(AnalysDlgTest, AnUnreadableDateKeepsTheWindowOpenAndNamesWithQuotesAreStored) {
    const int64_t key = Analysis(L"Вход");
    Run(key, [&](CAnalysDlg& dlg) {
        // February has no 31st day, so closing is refused with one message and the text can be
        // corrected.
        dlg.GetDateEdit()->ChangeValue("31.02.2024");
        Click(&dlg, wxID_CANCEL);
        EXPECT_TRUE(dlg.IsModal());
        EXPECT_EQ(PromptTexts(), (std::vector<wxString>{LoadStr(IDS_DB_BAD_DATE)}));
        dlg.GetDateEdit()->ChangeValue("01.03.2024 07:05");
        // The apostrophe would end a quoted SQL literal if the name were pasted into a statement.
        dlg.GetStationList()->ChangeValue(L"Цех «O'Brien»");
        dlg.GetPlaceList()->ChangeValue(wxString());
        Click(&dlg, wxID_CANCEL);
        EXPECT_FALSE(dlg.IsModal());
    });
    // The time was typed without seconds and is stored with 00; the emptied point became -нет-.
    EXPECT_EQ(Sqlite("SELECT Station, Place, \"Date\" FROM Analyses"), "Цех «O'Brien»|-нет-|2024-03-01 07:05:00\n");
    CAnalysJournal journal;
    // Written in small letters on purpose: the search must ignore case for Cyrillic as well, which
    // SQLite's built-in comparison does only for ASCII.
    journal.m_criteria.station = L"цех «o'brien»";
    journal.Search();
    EXPECT_EQ(journal.Set().GetRecordCount(), 1);
}

TEST_F(AnalysDlgTest, CritValuesOpensThePointAndTheColoursAreReadAgain) {
    const int64_t key = Analysis(L"Вход");
    Run(key, [&](CAnalysDlg& dlg) {
        EXPECT_EQ(Back(dlg, 0), kStrongRed);
        wxString station, place;
        // Station and point are copied out here and compared after the click, when the places
        // window is already gone.
        CWhenModal<CPlacesDlg> places([&](CPlacesDlg& p) {
            station = p.GetStationList()->GetStringSelection();
            place = p.GetPlaceList()->GetStringSelection();
            ASSERT_TRUE(p.GetEditor().m_crit.FindFirst("KeyParametr", 1));
            double stored = 0;
            p.GetEditor().SetCritValue(1, "5", &stored);
            Click(&p, wxID_OK);
        });
        Click(&dlg, CAnalysDlg::ID_CRIT_VALUES);
        EXPECT_EQ(places.Runs(), 1);
        EXPECT_EQ(station, L"Цех");
        EXPECT_EQ(place, L"Вход");
        // The result has not changed: 2 reached the old limit of 2 and was strong red, and against
        // 5 it gets the paler shade.
        EXPECT_EQ(Back(dlg, 0), wxColour(255, 204, 204));  // 2 is now below 5
        Click(&dlg, wxID_CANCEL);
    });
}

TEST_F(AnalysDlgTest, DeletingTheAnalysisAsksThenAsksForItsFile) {
    const int64_t key = Analysis(L"Вход");
    const wxString file = m_dir.File("a.stg");
    std::ofstream(file.utf8_string()) << "x";
    // No WHERE is needed, as the journal holds a single analysis here.
    Sql("UPDATE Analyses SET FileName = ?", {CDbValue{file}});
    // The No answers the first click. The second click takes two answers, one for the analysis and
    // one for its file.
    m_prompts.Queue(IDNO);
    Run(key, [&](CAnalysDlg& dlg) {
        Click(&dlg, CAnalysDlg::ID_DELETE_ANALYSIS);
        EXPECT_TRUE(dlg.IsModal());
        m_prompts.Queue(IDYES);
        m_prompts.Queue(IDYES);
        Click(&dlg, CAnalysDlg::ID_DELETE_ANALYSIS);
        EXPECT_FALSE(dlg.IsModal());
    });
    EXPECT_EQ(PromptTexts(), (std::vector<wxString>{LoadStr(IDS_ASK_DELETE_ANALYSIS), LoadStr(IDS_ASK_DELETE_ANALYSIS),
                                                    LoadStr(IDS_ASK_DELETE_CHROMATOGRAMS)}));
    // The result row was never deleted by the test; it must go together with its analysis.
    EXPECT_EQ(Sqlite("SELECT count(*) FROM Analyses; SELECT count(*) FROM Results"), "0\n0\n");
    EXPECT_FALSE(wxFileExists(file));
}

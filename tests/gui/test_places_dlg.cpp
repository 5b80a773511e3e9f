// The sampling points window in a real window over a temporary journal.
#include <algorithm>

#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "base/StringTable.h"
#include "db/DbStrings.h"
#include "db/ui/PlacesDlg.h"
#include "db/ui/SmartList.h"
#include "gui/JournalWindows.h"
#include "ui/GridCtrl.h"

namespace {

// Drives the sampling points window through its own controls inside a modal loop and checks both
// the widgets and the rows left in the journal. The fixture seeds three components, one station,
// one point of that station and one critical value, so each test starts from the same small chain
// of keys. A test presets the window's station and point names, and its lambda then clicks, types
// and reads the lists while the window is open. The lambda has to end the window itself, as
// RunModal returns only then; the SQL checks follow after that.
class PlacesDlgTest : public JournalWindowTest {
protected:
    void SetUp() override {
        JournalWindowTest::SetUp();
        // Nitrogen's default 2.5 differs from the critical value 3 stored below, so a test can
        // tell a stored value from a default one. The CritValues insert names component 1, so Азот
        // must stay the first row inserted.
        Sql(L"INSERT INTO Parametres (Parametr, Quant, DefValue) VALUES ('Азот', 'мг/л', 2.5), ('Бутан', '%', 0.75), "
            "('Этан', '%', 1)");
        // The name is bound as a parameter because it holds an apostrophe, which would end an SQL
        // literal; the window's own queries meet the same name in the tests.
        Sql("INSERT INTO Stations (Station) VALUES (?)", {CDbValue{wxString(L"Цех «O'Brien»")}});
        // The key must be read before the next insert, which would replace it.
        m_station = LastKey();
        Sql(L"INSERT INTO Places (Place, Station) VALUES ('Вход', ?)", {CDbValue{m_station}});
        m_place = LastKey();
        Sql("INSERT INTO CritValues (Place, KeyParametr, CritValue) VALUES (?, 1, 3)", {CDbValue{m_place}});
    }
    static std::vector<wxString> Items(const wxListBox* list) {
        std::vector<wxString> items;
        for (unsigned i = 0; i < list->GetCount(); ++i) items.push_back(list->GetString(i));
        return items;
    }
    // Takes a copy, so the caller's order is kept; used where the order of the grid's rows is not
    // part of the check.
    static std::vector<wxString> Sorted(std::vector<wxString> v) {
        std::sort(v.begin(), v.end());
        return v;
    }
    static std::vector<wxString> Column(const CGridCtrl* grid, int col) {
        std::vector<wxString> cells;
        for (int r = 0; r < grid->GetItemCount(); ++r) cells.push_back(grid->GetItemText(r, col));
        return cells;
    }
    int64_t m_station = 0;
    int64_t m_place = 0;
};

}  // namespace

TEST_F(PlacesDlgTest, PresetNamesAreChosenWhenTheyExistAndStayAsTextOtherwise) {
    CPlacesDlg known(nullptr);
    known.m_strStation = L"Цех «O'Brien»";
    // Lower case on purpose: the preset still selects "Вход", so the match ignores case for
    // Cyrillic letters too.
    known.m_strPlace = L"вход";
    EXPECT_EQ(RunModal(known, [&] {
                  EXPECT_EQ(known.GetStationList()->GetSelection(), 0);
                  EXPECT_EQ(known.GetPlaceList()->GetSelection(), 0);
                  EXPECT_EQ(Column(known.GetCritValues(), CPlacesDlg::COL_NAME), (std::vector<wxString>{L"Азот"}));
                  EXPECT_EQ(Column(known.GetCritValues(), CPlacesDlg::COL_UNIT), (std::vector<wxString>{L"мг/л"}));
                  EXPECT_EQ(Column(known.GetCritValues(), CPlacesDlg::COL_VALUE), (std::vector<wxString>{"3"}));
                  // A component is either in the grid or in this list: Азот has a critical value,
                  // so only the other two are offered.
                  EXPECT_EQ(Items(known.GetComponentList()), (std::vector<wxString>{L"Бутан", L"Этан"}));
                  Click(&known, wxID_OK);
              }),
              wxID_OK);

    CPlacesDlg unknown(nullptr);
    unknown.m_strStation = L"Склад";
    // This point exists, but under another station. With an unknown station it stays plain text,
    // and both the grid and the component list stay empty.
    unknown.m_strPlace = L"Вход";
    RunModal(unknown, [&] {
        EXPECT_EQ(unknown.GetStationList()->GetValue(), L"Склад");
        EXPECT_EQ(unknown.GetStationList()->GetSelection(), wxNOT_FOUND);
        EXPECT_EQ(unknown.GetPlaceList()->GetValue(), L"Вход");
        EXPECT_EQ(unknown.GetPlaceList()->GetSelection(), wxNOT_FOUND);
        EXPECT_EQ(unknown.GetCritValues()->GetItemCount(), 0);
        EXPECT_EQ(unknown.GetComponentList()->GetCount(), 0u);
        Click(&unknown, wxID_OK);
    });
}

TEST_F(PlacesDlgTest, StationsAndPointsAreAddedByNewNamesOnly) {
    CPlacesDlg dlg(nullptr);
    dlg.m_strStation = L"Цех «O'Brien»";
    RunModal(dlg, [&] {
        // The station chosen exists: Добавить does nothing.
        Click(&dlg, CPlacesDlg::ID_ADD_STATION);
        EXPECT_EQ(dlg.GetStationList()->GetCount(), 1u);

        dlg.GetStationList()->ChangeValue(L"Склад");
        EXPECT_EQ(dlg.GetStationList()->GetSelection(), wxNOT_FOUND);
        // A point needs a station.
        dlg.GetPlaceList()->ChangeValue(L"Яма");
        Click(&dlg, CPlacesDlg::ID_ADD_PLACE);
        // The count runs from the start of the test, so 1 also shows that adding the existing
        // station made no sound.
        EXPECT_EQ(m_prompts.Beeps(), 1);

        Click(&dlg, CPlacesDlg::ID_ADD_STATION);
        EXPECT_EQ(dlg.GetStationList()->GetCount(), 2u);
        ASSERT_NE(dlg.GetStationList()->GetSelection(), wxNOT_FOUND);
        EXPECT_EQ(dlg.GetStationList()->GetStringSelection(), L"Склад");

        dlg.GetPlaceList()->ChangeValue(L"Яма");
        Click(&dlg, CPlacesDlg::ID_ADD_PLACE);
        EXPECT_EQ(dlg.GetPlaceList()->GetStringSelection(), L"Яма");
        Click(&dlg, wxID_OK);
    });
    // Яма must hang on the new station, and the seeded pair must be unchanged.
    EXPECT_EQ(Sqlite("SELECT s.Station, p.Place FROM Places p JOIN Stations s ON s.KeyStation = p.Station ORDER BY 1"),
              "Склад|Яма\nЦех «O'Brien»|Вход\n");
    EXPECT_EQ(dlg.m_strStation, L"Склад");
}

TEST_F(PlacesDlgTest, ComponentsGoUnderControlWithTheirDefaultValueAndBack) {
    CPlacesDlg dlg(nullptr);
    dlg.m_strStation = L"Цех «O'Brien»";
    dlg.m_strPlace = L"Вход";
    RunModal(dlg, [&] {
        wxListBox* list = dlg.GetComponentList();
        list->SetSelection(0);
        // The list takes several selections: the second call adds to the first, and one click then
        // moves both items.
        list->SetSelection(1);
        Click(&dlg, CPlacesDlg::ID_CONTROL);
        EXPECT_EQ(Items(list), (std::vector<wxString>{}));
        CGridCtrl* grid = dlg.GetCritValues();
        EXPECT_EQ(Sorted(Column(grid, CPlacesDlg::COL_NAME)), (std::vector<wxString>{L"Азот", L"Бутан", L"Этан"}));
        // The row of the topmost item chosen, put under control last, is selected.
        ASSERT_GE(grid->GetSelectedItem(), 0);
        EXPECT_EQ(grid->GetItemText(grid->GetSelectedItem(), CPlacesDlg::COL_NAME), L"Бутан");

        // The answer is queued before the click, since the question is asked while the click is
        // being handled.
        m_prompts.Queue(IDYES);
        grid->SetItemSelected(grid->GetSelectedItem(), false);
        // Rows are picked by name, as their order is not assumed; everything but Азот is selected.
        for (int row = 0; row < grid->GetItemCount(); ++row)
            grid->SetItemSelected(row, grid->GetItemText(row, CPlacesDlg::COL_NAME) != L"Азот");
        Click(&dlg, CPlacesDlg::ID_END_CONTROL);
        EXPECT_EQ(PromptTexts(), (std::vector<wxString>{LoadStr(IDS_ASK_END_CONTROL)}));
        EXPECT_EQ(Column(grid, CPlacesDlg::COL_NAME), (std::vector<wxString>{L"Азот"}));
        EXPECT_EQ(Items(list), (std::vector<wxString>{L"Бутан", L"Этан"}));

        list->SetSelection(0);
        list->SetSelection(1);
        Click(&dlg, CPlacesDlg::ID_CONTROL);
        Click(&dlg, wxID_OK);
    });
    // Бутан and Этан come back with their defaults 0.75 and 1, while Азот keeps its stored 3 and
    // does not fall to its default 2.5.
    EXPECT_EQ(Sqlite("SELECT p.Parametr, c.CritValue FROM CritValues c JOIN Parametres p USING (KeyParametr) ORDER BY 1"),
              "Азот|3.0\nБутан|0.75\nЭтан|1.0\n");
}

TEST_F(PlacesDlgTest, ATypedCriticalValueIsStoredAsShownAndALetterBeeps) {
    CPlacesDlg dlg(nullptr);
    dlg.m_strStation = L"Цех «O'Brien»";
    dlg.m_strPlace = L"Вход";
    RunModal(dlg, [&] {
        CGridCtrl* grid = dlg.GetCritValues();
        EXPECT_EQ(grid->EditCell(0, CPlacesDlg::COL_NAME), nullptr);  // only the value is edited
        wxUIActionSimulator sim;
        // "2,5" is accepted with a decimal comma and shown as 2.5; "x" is refused with the single
        // beep counted below, and the cell keeps 2.5 from the first pass.
        for (const char* typed : {"2,5", "x"}) {
            CGridCtrlEditCell* editor = grid->EditCell(0, CPlacesDlg::COL_VALUE);
            ASSERT_NE(editor, nullptr);
            // Lets the editor take the focus, since the simulated Enter goes to whichever window
            // has it.
            Pump();
            editor->ChangeValue(typed);
            sim.Char(WXK_RETURN);
            Pump();
            EXPECT_EQ(grid->GetItemText(0, CPlacesDlg::COL_VALUE), "2.5") << typed;
            EXPECT_TRUE(dlg.IsModal());  // Enter stays in the grid
        }
        EXPECT_EQ(m_prompts.Beeps(), 1);
        Click(&dlg, wxID_OK);
    });
    EXPECT_EQ(Sqlite("SELECT CritValue FROM CritValues"), "2.5\n");
}

TEST_F(PlacesDlgTest, DeletingThePointEmptiesItsValuesAndTheComponents) {
    CPlacesDlg dlg(nullptr);
    dlg.m_strStation = L"Цех «O'Brien»";
    dlg.m_strPlace = L"Вход";
    const int ended = RunModal(dlg, [&] {
        // One answer for one question: the second click on delete finds no point chosen and beeps
        // instead of asking.
        m_prompts.Queue(IDYES);
        Click(&dlg, CPlacesDlg::ID_DELETE_PLACE);
        EXPECT_EQ(PromptTexts(), (std::vector<wxString>{FormatMessageStr(IDS_ASK_DELETE_PLACE, L"Вход")}));
        EXPECT_EQ(dlg.GetCritValues()->GetItemCount(), 0);
        EXPECT_EQ(dlg.GetComponentList()->GetCount(), 0u);
        EXPECT_EQ(dlg.GetPlaceList()->GetCount(), 0u);
        Click(&dlg, CPlacesDlg::ID_DELETE_PLACE);  // nothing chosen any more
        EXPECT_EQ(m_prompts.Beeps(), 1);
        // Esc ends the window as Закрыть does.
        wxUIActionSimulator sim;
        dlg.GetStationList()->SetFocus();
        Pump();
        sim.Char(WXK_ESCAPE);
        Pump();
    });
    EXPECT_EQ(ended, wxID_OK);
    // The point's critical values go with it, leaving no rows that refer to a deleted key.
    EXPECT_EQ(Sqlite("SELECT count(*) FROM Places; SELECT count(*) FROM CritValues"), "0\n0\n");
}

// The components dictionary and the component chooser in real windows over a
// temporary journal.
#include <wx/textctrl.h>

#include "base/StringTable.h"
#include "db/DbStrings.h"
#include "db/ui/ParamsDlg.h"
#include "db/ui/SmartList.h"
#include "gui/JournalWindows.h"

namespace {

// Seeds the journal of the base fixture with two components of known unit and value, so that the
// tests can compare whole table contents.
class ParamsDlgTest : public JournalWindowTest {
protected:
    void SetUp() override {
        JournalWindowTest::SetUp();
        // The order of the rows matters: the chooser test expects key 1 for Азот and key 2 for
        // Этан, and the queries sort by KeyParametr.
        Sql(L"INSERT INTO Parametres (Parametr, Quant, DefValue) VALUES ('Азот', 'мг/л', 2.5), ('Этан', '%', 0.75)");
    }
    // Compares the text exactly, case included, whereas wxComboBox::FindString ignores case by
    // default. Gives the first match, or wxNOT_FOUND.
    static int Find(const wxComboBox* combo, const wxString& text) {
        for (unsigned i = 0; i < combo->GetCount(); ++i)
            if (combo->GetString(i) == text) return static_cast<int>(i);
        return wxNOT_FOUND;
    }
};

}  // namespace

TEST_F(ParamsDlgTest, TheChosenComponentShowsAndKeepsItsUnitAndValue) {
    CParamsDlg dlg(nullptr);
    EXPECT_EQ(RunModal(dlg, [&] {
                  CSmartList* names = dlg.GetNameList();
                  ASSERT_EQ(names->GetCount(), 2u);
                  Choose(names, Find(names, L"Азот"));
                  EXPECT_EQ(dlg.GetValueEdit()->GetValue(), "2.5");
                  EXPECT_EQ(dlg.GetUnitList()->GetValue(), L"мг/л");

                  // A changed value and a new unit go into Азот when Этан is chosen.
                  dlg.GetValueEdit()->ChangeValue("4,5");  // not a number: refused with a message
                  // Choosing another component is what stores the fields of the previous one. With
                  // "4,5" in the value field the change is refused and the name goes back to Азот.
                  Choose(names, Find(names, L"Этан"));
                  EXPECT_EQ(PromptTexts(), (std::vector<wxString>{LoadStr(IDS_DB_NOT_A_NUMBER)}));
                  EXPECT_EQ(names->GetValue(), L"Азот");  // the values shown are still Азот's
                  dlg.GetValueEdit()->ChangeValue("4.5");
                  dlg.GetUnitList()->ChangeValue("ppm");
                  Choose(names, Find(names, L"Этан"));
                  EXPECT_EQ(dlg.GetValueEdit()->GetValue(), "0.75");
                  EXPECT_EQ(dlg.GetUnitList()->GetValue(), "%");
                  // Storing a component with an unlisted unit also adds that unit to the list.
                  EXPECT_NE(Find(dlg.GetUnitList(), "ppm"), wxNOT_FOUND);
                  // The window is left by its cancel button, yet the expected result is wxID_OK:
                  // the edits were stored when the component changed, and leaving does not undo
                  // them.
                  Click(&dlg, wxID_CANCEL);
              }),
              wxID_OK);
    EXPECT_EQ(Sqlite("SELECT Parametr, Quant, DefValue FROM Parametres ORDER BY KeyParametr"),
              "Азот|ppm|4.5\nЭтан|%|0.75\n");
}

TEST_F(ParamsDlgTest, NewNamesAreAddedAndDeletedOnlyAfterTheQuestion) {
    CParamsDlg dlg(nullptr);
    RunModal(dlg, [&] {
        CSmartList* names = dlg.GetNameList();
        Click(&dlg, CParamsDlg::ID_DELETE);  // nothing chosen
        // Beeps() counts from the start of the test, so the refused delete makes 1 and the refused
        // second add further down makes 2.
        EXPECT_EQ(m_prompts.Beeps(), 1);

        // The apostrophe checks that a name with an SQL quote character is stored intact.
        names->ChangeValue(L"O'Нил");
        dlg.GetValueEdit()->ChangeValue("7");
        dlg.GetUnitList()->ChangeValue(L"мкг");
        Click(&dlg, CParamsDlg::ID_ADD);
        EXPECT_EQ(names->GetStringSelection(), L"O'Нил");
        Click(&dlg, CParamsDlg::ID_ADD);  // chosen: it exists
        EXPECT_EQ(m_prompts.Beeps(), 2);

        Choose(names, Find(names, L"Этан"));
        // The answer has to be queued before the click, because the question comes up while the
        // click is being handled.
        m_prompts.Queue(IDNO);
        Click(&dlg, CParamsDlg::ID_DELETE);
        EXPECT_EQ(names->GetCount(), 3u);
        m_prompts.Queue(IDYES);
        Click(&dlg, CParamsDlg::ID_DELETE);
        EXPECT_EQ(PromptTexts().back(), FormatMessageStr(IDS_ASK_DELETE_COMPONENT, L"Этан"));
        EXPECT_EQ(names->GetCount(), 2u);
        EXPECT_EQ(names->GetValue(), "");
        Click(&dlg, wxID_CANCEL);
    });
    // Этан is gone and the untouched Азот keeps its values. The 7 typed comes back as 7.0, the way
    // SQLite prints a real number.
    EXPECT_EQ(Sqlite("SELECT Parametr, Quant, DefValue FROM Parametres ORDER BY KeyParametr"),
              "Азот|мг/л|2.5\nO'Нил|мкг|7.0\n");
}

TEST_F(ParamsDlgTest, TheChooserListsOrTakesATypedName) {
    struct Case {
        bool listOnly;
        const wchar_t* preset;
        const wchar_t* typed;  // null: the preset stays
        const wchar_t* name;
        int32_t key;
        double value;
    };
    // A match ignores case and surrounding blanks and gives back the stored spelling: "  азот \t"
    // becomes Азот with key 1. A mere beginning such as "Азо" does not match. Without listOnly an
    // unknown name is accepted with key -1 and value 0.
    const Case cases[] = {
        {true, L"этан", nullptr, L"Этан", 2, 0.75},
        {false, L"", L"  азот \t", L"Азот", 1, 2.5},
        {false, L"", L"Азо", L"Азо", -1, 0},
        {false, L"Неон", nullptr, L"Неон", -1, 0},
    };
    for (const Case& c : cases) {
        CParamInput choose(c.listOnly, nullptr);
        choose.m_strName = c.preset;
        EXPECT_EQ(RunModal(choose,
                           [&] {
                               if (c.typed) choose.GetNameList()->ChangeValue(c.typed);
                               Click(&choose, wxID_OK);
                           }),
                  wxID_OK);
        EXPECT_EQ(choose.m_strName, c.name) << c.preset;
        EXPECT_EQ(choose.m_nKey, c.key) << c.preset;
        EXPECT_EQ(choose.m_dValue, c.value) << c.preset;
    }

    CParamInput cancelled(false, nullptr);
    cancelled.m_strName = L"Азот";
    EXPECT_EQ(RunModal(cancelled, [&] { Click(&cancelled, wxID_CANCEL); }), wxID_CANCEL);
    // Азот exists with key 1, so a key of -1 shows that Cancel skips the lookup.
    EXPECT_EQ(cancelled.m_nKey, -1);
}

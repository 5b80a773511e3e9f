// The record-set combo box in a real window over a real journal.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "db/JournalFixture.h"
#include "db/RecordSets.h"
#include "db/ui/SmartList.h"
#include "gui/GuiPump.h"

namespace {

// Four stations, two in Cyrillic and two in Latin letters, are put into a journal, and a combo box
// bound to the station set is filled from it and driven by code or by simulated keys. SetUp shows
// the window first and binds the set last; the tests call Fill themselves, because binding alone
// is not relied on to load the items. Database errors arrive in the prompts of the base fixture.
class SmartListTest : public JournalTest {
protected:
    void SetUp() override {
        JournalTest::SetUp();
        for (const wchar_t* name : {L"Северный", L"Пункт Б", L"Sever", L"Sea"})
            Sql("INSERT INTO Stations (Station) VALUES (?)", {CDbValue{wxString(name)}});
        m_frame = new wxFrame(nullptr, wxID_ANY, "SmartList");
        auto* panel = new wxPanel(m_frame);
        m_list = new CSmartList(panel, wxID_ANY);
        // A second control that can take the focus, so that a test can make the list lose it.
        m_other = new wxTextCtrl(panel, wxID_ANY);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_list, 0, wxEXPAND | wxALL, 5);
        sizer->Add(m_other, 0, wxEXPAND | wxALL, 5);
        panel->SetSizer(sizer);
        m_frame->SetSize(400, 200);
        m_frame->Show();
        m_frame->Raise();
        Pump();
        // The list is given addresses of fields inside m_stations, so the set must stay alive as
        // long as the list uses it.
        m_list->SetRecordset(&m_stations).SetTextField(&m_stations.m_Station).SetKeyField(&m_stations.m_KeyStation);
    }
    void TearDown() override {
        // Destroy puts the deletion off until the event loop runs, so the pump lets the list go
        // before the base class takes the journal down.
        m_frame->Destroy();
        Pump(5);
        JournalTest::TearDown();
    }

    std::vector<wxString> Items() const {
        std::vector<wxString> out;
        for (unsigned int i = 0; i < m_list->GetCount(); ++i) out.push_back(m_list->GetString(i));
        return out;
    }

    CStationSet m_stations{&m_db};
    wxFrame* m_frame = nullptr;
    CSmartList* m_list = nullptr;
    wxTextCtrl* m_other = nullptr;
};

}  // namespace

TEST_F(SmartListTest, FillsFromTheSetAndLeavesItAsItWas) {
    m_list->Fill();
    EXPECT_FALSE(m_stations.IsOpen());  // opened for the fill only
    EXPECT_EQ(Items(), (std::vector<wxString>{L"Sea", L"Sever", L"Пункт Б", L"Северный"}));
    // The names are sorted, so the first station added stands last, at index 3, and still carries
    // its own key 1.
    EXPECT_EQ(m_list->GetItemKey(3), 1);  // "Северный" was added first

    m_stations.Open();
    m_list->Fill();
    EXPECT_TRUE(m_stations.IsOpen());
    // A set that the caller had opened stays open, but its position is not restored: the fill
    // leaves it past the last record.
    EXPECT_TRUE(m_stations.IsEOF());
    EXPECT_EQ(m_list->GetCount(), 4u);
}

TEST_F(SmartListTest, FillKeepsTheTextAndSelectsItsItemInAnyCase) {
    m_list->ChangeValue(L"пункт б");
    m_list->Fill();
    // The match ignores case, and the text then takes the spelling of the item; a text with no
    // match stays as typed, with nothing selected.
    EXPECT_EQ(m_list->GetSelection(), 2);
    EXPECT_EQ(m_list->GetValue(), L"Пункт Б");

    m_list->ChangeValue(L"Новый пункт");
    m_list->Fill();
    EXPECT_EQ(m_list->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(m_list->GetValue(), L"Новый пункт");
}

TEST_F(SmartListTest, TypingCompletesAndBackspaceDoesNotCompleteAgain) {
    m_list->Fill();
    m_list->SetFocus();
    Pump();
    wxUIActionSimulator sim;
    // The keys go to whichever window has the focus, and each is handled before the next. After
    // "sev" the one match is "Sever", so the added tail "er", positions 3 to 5, is selected.
    sim.Char('s');
    Pump();
    sim.Char('e');
    Pump();
    sim.Char('v');
    Pump();
    EXPECT_EQ(m_list->GetValue(), "Sever");
    long from = 0, to = 0;
    m_list->GetSelection(&from, &to);
    EXPECT_EQ(from, 3);
    EXPECT_EQ(to, 5);

    sim.Char(WXK_BACK);  // removes the completed tail
    Pump();
    EXPECT_EQ(m_list->GetValue(), "Sev");  // the item's own case stays
}

TEST_F(SmartListTest, LosingTheFocusTrimsATypedName) {
    m_list->Fill();
    m_list->SetFocus();
    Pump();
    m_list->ChangeValue(L"  Новый пункт \t");
    m_other->SetFocus();
    Pump();
    EXPECT_EQ(m_list->GetValue(), L"Новый пункт");
}

TEST_F(SmartListTest, DatabaseErrorIsShownAndTheSetClosed) {
    Sql("DROP VIEW PlacesQuery");
    CPlaceSet places(&m_db);
    // The text field moves to the new set together with the set itself, and a null key field
    // leaves the items without keys.
    m_list->SetRecordset(&places).SetTextField(&places.m_Place).SetKeyField(nullptr);
    m_list->Fill();
    ASSERT_EQ(m_prompts.Prompts().size(), 1u);
    EXPECT_NE(m_prompts.Prompts()[0].text.Find("PlacesQuery"), wxNOT_FOUND);
    EXPECT_FALSE(places.IsOpen());
    EXPECT_EQ(m_list->GetCount(), 0u);
}

// The settings sheet base in a real window.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include "gui/GuiPump.h"
#include "ui/PropertySheetMy.h"

namespace {

// A page that counts the framework's transfers out of it.
class CCountingPage : public wxPanel {
public:
    // The fixed minimum size gives the book, and with it the button row, a width the layout test
    // can rely on.
    explicit CCountingPage(wxWindow* parent) : wxPanel(parent) { SetMinSize(wxSize(420, 200)); }
    bool Validate() override {
        // Answers true after counting, so a sheet that did ask its pages would still close, and
        // just the counter would give it away.
        ++validations;
        return true;
    }
    bool TransferDataFromWindow() override {
        ++transfers;
        return true;
    }
    int validations = 0;
    int transfers = 0;
};

// A sheet with two pages that overrides only what a test asks for.
class CTestSheet : public CPropertySheetMy {
public:
    // The 1 passed to the base selects the second page, which does not exist yet at that moment;
    // the pages are added in the body.
    CTestSheet(wxWindow* parent, bool methodButtons, bool overrideToMethod = false)
        : CPropertySheetMy(parent, "Settings", 1), m_bOverride(overrideToMethod) {
        ShowMethodButtons(methodButtons);
        for (const char* title : {"First", "Second"}) {
            // The book is the parent and owns the page, so the pointers in pages are valid no
            // longer than the sheet.
            auto* page = new CCountingPage(GetBookCtrl());
            pages.push_back(page);
            GetBookCtrl()->AddPage(page, title);
        }
    }
    // Without the override the base version runs, so one class serves for both the default
    // behaviour and a sheet that handles the command.
    void OnToMethod() override {
        if (m_bOverride)
            ++toMethod;
        else
            CPropertySheetMy::OnToMethod();
    }
    void Click(int id) {
        wxWindow* button = FindWindow(id);
        ASSERT_NE(button, nullptr) << id;
        wxCommandEvent e(wxEVT_BUTTON, id);
        e.SetEventObject(button);
        // Handled before Click returns. The event goes straight to the button's handlers, so it
        // works on a disabled button as well.
        button->HandleWindowEvent(e);
    }

    std::vector<CCountingPage*> pages;
    int toMethod = 0;

private:
    bool m_bOverride;
};

// The owner frame records the id of any button command that gets past the sheet, so an empty
// ownerSaw means the sheet kept its commands to itself. Tests that need a modal sheet make it
// themselves instead of calling Open.
class PropertySheetTest : public testing::Test {
protected:
    void SetUp() override {
        owner = new wxFrame(nullptr, wxID_ANY, "Owner");
        // A command the sheet handles must not reach its owner.
        owner->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { ownerSaw.push_back(e.GetId()); });
        owner->Show();
        Pump(5);
    }
    void TearDown() override {
        // The sheet is a child of the owner and goes first; a test that fails before making one
        // leaves the pointer null.
        if (sheet) sheet->Destroy();
        owner->Destroy();
        Pump(5);
    }
    void Open(bool methodButtons, bool overrideToMethod = false) {
        sheet = new CTestSheet(owner, methodButtons, overrideToMethod);
        sheet->Show();
        Pump();
    }

    wxFrame* owner = nullptr;
    CTestSheet* sheet = nullptr;
    std::vector<int> ownerSaw;
};

}  // namespace

TEST_F(PropertySheetTest, MethodButtonsStandAtTheLeftOfTheButtonRow) {
    Open(true);
    wxWindow* from = sheet->FindWindow(CPropertySheetMy::ID_FROM_METHOD);
    wxWindow* to = sheet->FindWindow(CPropertySheetMy::ID_TO_METHOD);
    ASSERT_NE(from, nullptr);
    ASSERT_NE(to, nullptr);
    EXPECT_EQ(static_cast<wxButton*>(from)->GetLabel(), wxString::FromUTF8("<-Из метода"));
    EXPECT_EQ(static_cast<wxButton*>(to)->GetLabel(), wxString::FromUTF8("->В метод"));
    const wxRect ok = sheet->FindWindow(wxID_OK)->GetRect();
    const wxRect cancel = sheet->FindWindow(wxID_CANCEL)->GetRect();
    const wxRect book = sheet->GetBookCtrl()->GetRect();
    // The gap is measured between OK and Cancel and not assumed, so the test follows the
    // platform's own spacing.
    const int gap = cancel.x - (ok.x + ok.width);
    // Two buttons and three gaps fill the space from the book's left edge to OK. With the book at
    // 10, OK at 250 and a gap of 10, the width is (240 - 30) / 2 = 105: the buttons span 10 to 115
    // and 125 to 230, leaving two gaps before OK.
    const int width = (ok.x - book.x - 3 * gap) / 2;
    EXPECT_EQ(from->GetRect(), wxRect(book.x, ok.y, width, ok.height));
    EXPECT_EQ(to->GetRect(), wxRect(book.x + width + gap, ok.y, width, ok.height));
    EXPECT_GE(width, from->GetBestSize().x);  // the labels fit
    EXPECT_EQ(sheet->GetBookCtrl()->GetSelection(), 1);  // the page asked for
    EXPECT_FALSE(sheet->FindWindow(CPropertySheetMy::ID_APPLY_NOW)->IsEnabled());
}

TEST_F(PropertySheetTest, HiddenMethodButtonsAreNotThere) {
    Open(false);
    // The buttons must not exist at all; a hidden one would still be found by its id.
    EXPECT_EQ(sheet->FindWindow(CPropertySheetMy::ID_TO_METHOD), nullptr);
    EXPECT_EQ(sheet->FindWindow(CPropertySheetMy::ID_FROM_METHOD), nullptr);
}

TEST_F(PropertySheetTest, ToMethodWithoutOverrideDoesNothingAndGoesNoFurther) {
    Open(true);
    sheet->Click(CPropertySheetMy::ID_TO_METHOD);
    sheet->Click(CPropertySheetMy::ID_FROM_METHOD);
    // Gives a command that was queued for later the chance to reach the owner before ownerSaw is
    // checked.
    Pump();
    EXPECT_TRUE(sheet->IsShown());
    EXPECT_TRUE(ownerSaw.empty());

    // Open overwrites the pointer and TearDown destroys just the last sheet, so the first one is
    // destroyed here.
    sheet->Destroy();
    Open(true, true);
    sheet->Click(CPropertySheetMy::ID_TO_METHOD);
    EXPECT_EQ(sheet->toMethod, 1);
    EXPECT_TRUE(ownerSaw.empty());
}

TEST_F(PropertySheetTest, OkEndsWithOkWithoutAskingThePages) {
    // Not made through Open, which would show the sheet without a modal loop before ShowModal is
    // called.
    sheet = new CTestSheet(owner, true);
    // ShowModal blocks until the sheet is closed, so the click is queued beforehand and runs
    // inside its loop.
    sheet->CallAfter([this] { sheet->Click(wxID_OK); });
    EXPECT_EQ(sheet->ShowModal(), wxID_OK);
    for (CCountingPage* page : sheet->pages) {
        EXPECT_EQ(page->validations, 0);
        EXPECT_EQ(page->transfers, 0);
    }
    // Ending a modal loop hides the sheet without destroying it, so the same one is shown again.
    // Both clicks run in one queued call, Apply before the Cancel that closes the sheet.
    sheet->CallAfter([this] { sheet->Click(CPropertySheetMy::ID_APPLY_NOW); sheet->Click(wxID_CANCEL); });
    EXPECT_EQ(sheet->ShowModal(), wxID_CANCEL);
    EXPECT_EQ(sheet->pages[0]->transfers, 0);
}

TEST_F(PropertySheetTest, ModifiedFlagSwitchesApply) {
    Open(false);
    wxWindow* apply = sheet->FindWindow(CPropertySheetMy::ID_APPLY_NOW);
    ASSERT_NE(apply, nullptr);
    EXPECT_FALSE(sheet->IsModified());
    sheet->SetModified(true);
    EXPECT_TRUE(sheet->IsModified());
    EXPECT_TRUE(apply->IsEnabled());
    // Setting the flag a second time must not toggle it.
    sheet->SetModified(true);
    EXPECT_TRUE(apply->IsEnabled());
    sheet->SetModified(false);
    EXPECT_FALSE(sheet->IsModified());
    EXPECT_FALSE(apply->IsEnabled());
}

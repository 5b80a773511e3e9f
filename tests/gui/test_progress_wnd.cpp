// The progress window in a real display, over a test main window.
#include <gtest/gtest.h>

#include <memory>

#include <wx/app.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "gui/GuiPump.h"
#include "ui/ProgressWnd.h"

namespace {

// Supplies the main window that the progress windows belong to and block. The position of a
// progress window lives in the user's settings and so passes from one test to another unless it is
// reset.
class ProgressWndTest : public testing::Test {
protected:
    void SetUp() override {
        main = new wxFrame(nullptr, wxID_ANY, "Main", wxPoint(0, 0), wxSize(800, 600));
        main->Show();
        // A progress window created without a parent is expected to take the application's top
        // window as its owner.
        wxTheApp->SetTopWindow(main);
        // A progress window stores its position when it ends, so the place left by an earlier test
        // is overwritten before each one.
        StorePosition(-1, -1);
        Pump(5);
    }
    void TearDown() override {
        // Cleared before the frame goes, so the application keeps no pointer to a destroyed
        // window.
        wxTheApp->SetTopWindow(nullptr);
        main->Destroy();
        Pump(5);
    }
    static void StorePosition(int x, int y) {
        CRegKey key;
        ASSERT_TRUE(key.Create(CSettingsStore::User(), wxString(kTalveroKey) + "\\Settings"));
        // Negative coordinates go through an unsigned value and back: -1 is stored as 4294967295
        // and StoredPosition casts it to -1 again.
        RegWriteDword(key, "X", static_cast<uint32_t>(x));
        RegWriteDword(key, "Y", static_cast<uint32_t>(y));
    }
    static wxPoint StoredPosition() {
        CRegKey key;
        EXPECT_TRUE(key.Open(CSettingsStore::User(), wxString(kTalveroKey) + "\\Settings"));
        return {static_cast<int>(RegReadDword(key, "X", 0)), static_cast<int>(RegReadDword(key, "Y", 0))};
    }

    wxFrame* main = nullptr;
};

}  // namespace

TEST_F(ProgressWndTest, CaptionShowsThePercentOfTheRangeAndChangesOnlyWithIt) {
    CProgressWnd progress(main, U("Загрузка"));
    ASSERT_NE(progress.GetWindow(), nullptr);
    EXPECT_EQ(progress.GetWindow()->GetTitle(), U("Загрузка"));
    progress.SetRange(0, 50, 1);
    // SetPos returns the position before the call, here the initial 0, as StepIt and OffsetPos do
    // below.
    EXPECT_EQ(progress.SetPos(25), 0);
    EXPECT_EQ(progress.GetWindow()->GetTitle(), U("Загрузка [50%]"));
    progress.SetRange(10, 60, 1);
    // The new range left the position at 25, which comes back here. The caption now shows 35 over
    // the width of the range, 60 - 10 = 50, which is 70%.
    EXPECT_EQ(progress.SetPos(35), 25);
    EXPECT_EQ(progress.GetWindow()->GetTitle(), U("Загрузка [70%]"));

    // A foreign title reveals whether the caption is written: it survives as long as the
    // percentage stays the same and is replaced at the next change.
    progress.GetWindow()->SetTitle("marker");
    progress.SetPos(35);  // still 70%: the caption is not written again
    EXPECT_EQ(progress.GetWindow()->GetTitle(), "marker");
    EXPECT_EQ(progress.StepIt(), 35);  // 36 -> 72%
    EXPECT_EQ(progress.GetWindow()->GetTitle(), U("Загрузка [72%]"));
    EXPECT_EQ(progress.OffsetPos(4), 36);

    // The 600 letters overrun the length limit, so this checks both the cut and the line break.
    progress.SetText("%s %d\r\n%s", "Загрузка параметров из прибора...", 12, std::string(600, 'x').c_str());
    auto* text = wxDynamicCast(progress.GetWindow()->FindWindow(CProgressWnd::ID_TEXT), wxStaticText);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->GetLabel().StartsWith(U("Загрузка параметров из прибора... 12\nxxx")));
    EXPECT_EQ(text->GetLabel().length(), 510u);  // 511 characters, the CR LF shown as one line break
}

TEST_F(ProgressWndTest, WithoutAWindowNothingChanges) {
    CProgressWnd progress;
    EXPECT_EQ(progress.GetWindow(), nullptr);
    progress.SetRange(10, 20, 5);
    EXPECT_EQ(progress.SetPos(7), 0);
    EXPECT_EQ(progress.StepIt(), 0);
    // The previous step comes back as 1 and not 5, which proves that SetRange was ignored while
    // there was no window.
    EXPECT_EQ(progress.SetStep(2), 1);
    EXPECT_FALSE(progress.DestroyWindow());

    ASSERT_TRUE(progress.Create(nullptr, "Progress"));
    EXPECT_EQ(progress.GetWindow()->GetParent(), main);  // owned by the main window
    progress.SetPos(50);  // the range is still 0 to 100
    EXPECT_EQ(progress.GetWindow()->GetTitle(), "Progress [50%]");
}

TEST_F(ProgressWndTest, EscCancelsOnlyWhenAsked) {
    CProgressWnd progress(main, U("Загрузка"));
    ASSERT_TRUE(progress.GoModal());
    progress.GetWindow()->Raise();
    progress.PeekAndPump(false);  // the modal window takes the focus
    Pump();
    // Simulated keys go to whatever window has the focus, so without this check the Esc below
    // could miss the progress window.
    ASSERT_EQ(wxGetTopLevelParent(wxWindow::FindFocus()), progress.GetWindow());

    wxUIActionSimulator sim;
    sim.Char(WXK_ESCAPE);
    // With false the pump handles the key but does not take Esc as a cancel; with true, below, it
    // does.
    progress.PeekAndPump(false);
    EXPECT_FALSE(progress.Cancelled());
    EXPECT_NE(progress.GetWindow(), nullptr);

    sim.Char(WXK_ESCAPE);
    // The key comes back through the display server after an unknown delay, so the pump is
    // repeated until the cancel is seen.
    EXPECT_TRUE(WaitUntil([&] {
        progress.PeekAndPump(true);
        return progress.Cancelled();
    }));
    EXPECT_EQ(progress.GetWindow(), nullptr);  // modal: closed at once
}

TEST_F(ProgressWndTest, StoredPositionOffEveryDisplayIsCentred) {
    StorePosition(5000, 5000);
    {
        CProgressWnd progress(main, "Progress");
        const wxPoint pos = progress.GetWindow()->GetPosition();
        // GetFromPoint gives the index of the display that holds the point, or wxNOT_FOUND when it
        // is off them all.
        EXPECT_EQ(wxDisplay::GetFromPoint(pos), 0);
        EXPECT_NE(pos, wxPoint(5000, 5000));
        progress.GetWindow()->Move(120, 140);
        // Lets the move take effect before the destructor reads the position to store it.
        Pump();
    }  // the end of the object keeps the position
    EXPECT_EQ(StoredPosition(), wxPoint(120, 140));
    CProgressWnd again(main, "Progress");
    EXPECT_EQ(again.GetWindow()->GetPosition(), wxPoint(120, 140));
}

TEST_F(ProgressWndTest, ModalModeDisablesTheMainWindowUntilTheWindowGoes) {
    // Held by pointer so that the test can end the object itself and look at the main window
    // afterwards.
    auto progress = std::make_unique<CProgressWnd>(main, U("Загрузка"));
    ASSERT_TRUE(progress->GoModal("Progress"));
    EXPECT_FALSE(main->IsEnabled());
    EXPECT_TRUE(progress->GetWindow()->IsEnabled());
    progress->DestroyWindow();
    EXPECT_TRUE(main->IsEnabled());

    // Cancel closes the modal window at once; the main window comes back with the object's end.
    ASSERT_TRUE(progress->GoModal("Progress"));
    EXPECT_EQ(progress->GetWindow()->GetParent(), main);
    EXPECT_FALSE(main->IsEnabled());
    wxWindow* cancel = progress->GetWindow()->FindWindow(CProgressWnd::ID_CANCEL);
    ASSERT_NE(cancel, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, CProgressWnd::ID_CANCEL);
    click.SetEventObject(cancel);
    cancel->HandleWindowEvent(click);
    EXPECT_TRUE(progress->Cancelled());
    EXPECT_EQ(progress->GetWindow(), nullptr);
    EXPECT_FALSE(main->IsEnabled());
    progress.reset();
    EXPECT_TRUE(main->IsEnabled());
    Pump();
}

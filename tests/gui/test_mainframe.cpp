#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

#include "app/CommandIds.h"
#include "app/StringTable.h"
#include "app/ui/MainFrame.h"

namespace {

void Pump() {
    for (int i = 0; i < 20; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
}

}  // namespace

TEST(MainFrame, OpensWithCaptionAndClosesOnExitCommand) {
    auto* frame = new CMainFrame;
    frame->Show();
    Pump();
    EXPECT_TRUE(frame->IsShown());
    EXPECT_EQ(frame->GetTitle(), LoadStr(57344));
    ASSERT_NE(frame->GetMenuBar(), nullptr);
    EXPECT_NE(frame->GetMenuBar()->FindItem(cmd::ToWx(cmd::ID_APP_EXIT)), nullptr);

    bool destroyed = false;
    frame->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& e) {
        if (e.GetEventObject() == frame) destroyed = true;
        e.Skip();
    });
    wxCommandEvent exitCmd(wxEVT_MENU, cmd::ToWx(cmd::ID_APP_EXIT));
    frame->GetEventHandler()->ProcessEvent(exitCmd);
    Pump();
    EXPECT_TRUE(destroyed);
}

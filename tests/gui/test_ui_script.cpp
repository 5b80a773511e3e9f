// The window tests' own aim at a list's row: a click aimed at a row lands on
// that row, also in a list laid out so low that its rows' area is lower than
// its header (as a list is while a window just shown has its provisional size).
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/panel.h>

#include "gui/UiScript.h"

namespace {

TEST(ListRowAim, AClickAimedAtARowReachesTheRowWhateverTheListsHeight) {
    for (const int height : {44, 200}) {
        SCOPED_TRACE("list of " + std::to_string(height) + " pixels");
        auto* frame = new wxFrame(nullptr, wxID_ANY, "rows", wxPoint(40, 40), wxSize(400, 300));
        auto* panel = new wxPanel(frame);
        auto* list = new wxListCtrl(panel, wxID_ANY, wxPoint(0, 0), wxSize(300, height), wxLC_REPORT);
        list->InsertColumn(0, "Проба", wxLIST_FORMAT_LEFT, 200);
        for (int i = 0; i < 3; ++i) list->InsertItem(i, wxString::Format("Проба-%d", i + 1));
        frame->Show();
        // The rows' area passes its mouse buttons on to the list, where the
        // program takes a click on a row (the header keeps its own).
        long clicked = -1;
        bool onHeader = false;
        list->Bind(wxEVT_LEFT_DOWN, [&](wxMouseEvent& event) {
            event.Skip();
            int flags = 0;
            clicked = list->HitTest(event.GetPosition(), flags);
        });
        for (wxWindow* child : list->GetChildren())
            if (static_cast<void*>(child) == static_cast<void*>(list->m_headerWin)) child->Bind(wxEVT_LEFT_DOWN, [&](wxMouseEvent& event) {
                event.Skip();
                onHeader = true;
            });
        ASSERT_TRUE(PumpUntil([&] { return IsInPlace(ListRowsArea(list)) && ListRowInSight(list, 0); }));
        ClickOn(list, ListRowPoint(list, 0, 10));
        EXPECT_TRUE(PumpUntil([&] { return clicked != -1 || onHeader; }));
        EXPECT_EQ(clicked, 0);
        EXPECT_FALSE(onHeader);
        frame->Destroy();
        Pump(5);
    }
}

}  // namespace

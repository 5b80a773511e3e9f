// The cursors of the chromatogram view's editing tools are real cursors on
// the display.
#include <gtest/gtest.h>

#include <wx/frame.h>

#include "gui/GuiPump.h"
#include "views/ui/ToolCursors.h"

TEST(ToolCursors, EveryShapeMakesACursorTheWindowTakes) {
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "Cursors");
    frame->Show();
    for (ToolCursor kind : {ToolCursor::Default, ToolCursor::Pan, ToolCursor::BoundaryHot, ToolCursor::BoundaryDrag}) {
        const wxCursor cursor = GetToolCursor(kind);
        ASSERT_TRUE(cursor.IsOk()) << static_cast<int>(kind);
        frame->SetCursor(cursor);
        Pump(2);
    }
    frame->Destroy();
    Pump(5);
}

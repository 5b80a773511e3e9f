#include "ui/HelpKey.h"

#include <wx/event.h>
#include <wx/mdi.h>
#include <wx/toplevel.h>
#include <wx/utils.h>
#include <wx/window.h>

#include "base/HelpService.h"

void OnProgramHelpKey(wxKeyEvent& event) {
    auto* from = dynamic_cast<wxWindow*>(event.GetEventObject());
    wxWindow* top = from ? wxGetTopLevelParent(from) : nullptr;
    if (event.GetKeyCode() != WXK_F1 || event.HasAnyModifiers() || !top || dynamic_cast<wxMDIParentFrame*>(top)) {
        event.Skip();
        return;
    }
    // The page of the window or of a parent within the same top-level window
    // (a modeless window's help event would reach the main window otherwise).
    wxHelpEvent help(wxEVT_HELP, from->GetId(), wxGetMousePosition(), wxHelpEvent::Origin_Keyboard);
    help.SetEventObject(from);
    for (wxWindow* w = from; w; w = w == top ? nullptr : w->GetParent())
        if (w->GetEventHandler()->ProcessEventLocally(help)) return;
    GetHelpService().ShowTopic(wxString());
}

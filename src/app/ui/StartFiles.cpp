#include "app/ui/StartFiles.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/toplevel.h>
#include <wx/utils.h>
#include <wx/weakref.h>

void OpenFilesOnceShown(wxTopLevelWindow& window, const std::vector<wxString>& files,
                        std::function<bool(const wxString&)> open, std::function<void()> failed) {
    if (files.empty() || !wxTheApp) return;
    wxWeakRef<wxTopLevelWindow> shown(&window);
    // A window closed meanwhile is deleted only when the program is idle.
    auto gone = [](const wxWeakRef<wxTopLevelWindow>& w) {
        return !w || w->IsBeingDeleted() || wxTheApp->IsScheduledForDestruction(w.get());
    };
    // (The step is the program's, not the window's: a window deleted while
    // its files open does not take the step with it.)
    wxTheApp->CallAfter([shown, gone, files, open = std::move(open), failed = std::move(failed)] {
        if (gone(shown)) return;
        // The window's first picture before the files: only the paints and
        // sizes waiting now, no input of the user's.
        shown->Update();
        if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->YieldFor(wxEVT_CATEGORY_UI);
        if (gone(shown)) return;
        wxBusyCursor busy;
        for (const wxString& file : files) {
            if (!open(file)) {
                failed();
                return;
            }
        }
    });
}

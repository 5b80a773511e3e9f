#include "app/ui/StartFiles.h"

#include <wx/evtloop.h>
#include <wx/toplevel.h>
#include <wx/utils.h>
#include <wx/weakref.h>

void OpenFilesOnceShown(wxTopLevelWindow& window, const std::vector<wxString>& files,
                        std::function<bool(const wxString&)> open, std::function<void()> failed) {
    if (files.empty()) return;
    wxWeakRef<wxTopLevelWindow> shown(&window);
    window.CallAfter([shown, files, open = std::move(open), failed = std::move(failed)] {
        if (!shown) return;
        // The window's first picture before the files: only the paints and
        // sizes waiting now, no input of the user's.
        shown->Update();
        if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->YieldFor(wxEVT_CATEGORY_UI);
        if (!shown || shown->IsBeingDeleted()) return;
        wxBusyCursor busy;
        for (const wxString& file : files) {
            if (!open(file)) {
                failed();
                return;
            }
        }
    });
}

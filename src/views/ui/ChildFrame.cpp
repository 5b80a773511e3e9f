#include "views/ui/ChildFrame.h"

#include "base/MainMenuIds.h"

CChildFrame::CChildFrame(wxDocument* doc, wxView* view, wxMDIParentFrame* parent)
    : CContextChildFrame(doc, view, parent, cmd::IDR_CHROMATOGRAM) {}

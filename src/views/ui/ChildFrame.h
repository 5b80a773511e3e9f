// The chromatogram window: the child frame of a chromatogram document. While
// it is active the main window shows the chromatogram toolbar.
#pragma once
#include "ui/DocFrames.h"

class CChildFrame : public CContextChildFrame {
public:
    CChildFrame(wxDocument* doc, wxView* view, wxMDIParentFrame* parent);
};

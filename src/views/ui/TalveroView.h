// The chromatogram view in its chromatogram window.
#pragma once
#include "ui/DocFrames.h"
#include "views/ui/ChildFrame.h"

class CTalveroView : public CFrameView<CChildFrame> {
    wxDECLARE_DYNAMIC_CLASS(CTalveroView);
};

// The chromatogram view in its chromatogram window.
#pragma once
#include "app/ui/DocTemplates.h"
#include "views/ui/ChildFrame.h"

class CTalveroView : public CFrameView<CChildFrame> {
public:
    // The update hint that says the whole signal was replaced.
    static constexpr long kHintSignalReplaced = 0x55434734;

private:
    wxDECLARE_DYNAMIC_CLASS(CTalveroView);
};

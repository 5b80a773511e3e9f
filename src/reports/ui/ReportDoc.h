// The rich-text report window: document, child frame and view. While one is
// active the main window shows the report toolbar. The HTML report windows
// are in reports/web/ui/WebDoc.h.
#pragma once
#include "ui/DocFrames.h"

class CReportDoc : public wxDocument {
    wxDECLARE_DYNAMIC_CLASS(CReportDoc);
};

class CReportWnd : public CContextChildFrame {
public:
    CReportWnd(wxDocument* doc, wxView* view, wxMDIParentFrame* parent);
};

class CPreview : public CFrameView<CReportWnd> {
    wxDECLARE_DYNAMIC_CLASS(CPreview);
};

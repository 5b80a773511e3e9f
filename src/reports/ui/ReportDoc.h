// The report windows: the rich-text report (document, child frame and view)
// and the HTML reports (a plain one for statistics and verification, and the
// analysis report). While one is active the main window shows the report
// toolbar.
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

class CWebDoc : public wxDocument {
    wxDECLARE_DYNAMIC_CLASS(CWebDoc);
};

class CWebDocChrm : public CWebDoc {
    wxDECLARE_DYNAMIC_CLASS(CWebDocChrm);
};

class CWebFrame : public CContextChildFrame {
public:
    CWebFrame(wxDocument* doc, wxView* view, wxMDIParentFrame* parent);
};

class CWebView : public CFrameView<CWebFrame> {
    wxDECLARE_DYNAMIC_CLASS(CWebView);
};

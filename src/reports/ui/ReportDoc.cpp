#include "reports/ui/ReportDoc.h"

#include "base/MainMenuIds.h"

wxIMPLEMENT_DYNAMIC_CLASS(CReportDoc, wxDocument);
wxIMPLEMENT_DYNAMIC_CLASS(CPreview, wxView);
wxIMPLEMENT_DYNAMIC_CLASS(CWebDoc, wxDocument);
wxIMPLEMENT_DYNAMIC_CLASS(CWebDocChrm, CWebDoc);
wxIMPLEMENT_DYNAMIC_CLASS(CWebView, wxView);

CReportWnd::CReportWnd(wxDocument* doc, wxView* view, wxMDIParentFrame* parent)
    : CContextChildFrame(doc, view, parent, cmd::IDR_REPORT) {}

CWebFrame::CWebFrame(wxDocument* doc, wxView* view, wxMDIParentFrame* parent)
    : CContextChildFrame(doc, view, parent, cmd::IDR_REPORT) {}

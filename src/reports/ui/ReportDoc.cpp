/*
 * Registers the report document and view for creation by class name and ties the frame to
 * IDR_REPORT.
 */
#include "reports/ui/ReportDoc.h"

#include "base/MainMenuIds.h"

wxIMPLEMENT_DYNAMIC_CLASS(CReportDoc, wxDocument);
wxIMPLEMENT_DYNAMIC_CLASS(CPreview, wxView);

CReportWnd::CReportWnd(wxDocument* doc, wxView* view, wxMDIParentFrame* parent)
    : CContextChildFrame(doc, view, parent, cmd::IDR_REPORT) {}

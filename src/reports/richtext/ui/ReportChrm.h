// The template-driven rich-text report of one chromatogram: the template
// "report.rpt" filled by CChromatogramRtf. No command opens it; whoever does
// sets the document's parameters (CChromatogramReportParams) before the
// view's initial update.
#pragma once
#include "reports/richtext/ui/ReportDoc.h"

class CChromatogram;

struct CChromatogramReportParams : CReportParams {
    CChromatogram* chromatogram = nullptr;  // must not be null
    double xFrom = 0.0, xTo = 0.0;          // time axis of the picture, min
    double yFrom = 0.0, yTo = 0.0;          // signal axis, mV
};

class CReportChrm : public CPreview {
public:
    CReportChrm();
    void OnInitialUpdate() override;

private:
    bool m_bFilled = false;

    wxDECLARE_DYNAMIC_CLASS(CReportChrm);
};

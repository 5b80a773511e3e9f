// The verification protocol as a rich-text report: the template
// "Poverka.rpt" of the program folder's "Templates" filled from the state of
// the verification window. No command opens it; whoever does sets the
// document's parameters (CPoverkaReportParams) before the view's initial
// update.
#pragma once
#include "reports/richtext/ui/ReportDoc.h"

class CPoverkaDlg;

struct CPoverkaReportParams : CReportParams {
    CPoverkaDlg* dialog = nullptr;  // must not be null
};

class CReportPov : public CPreview {
public:
    void OnInitialUpdate() override;

private:
    bool m_bFilled = false;

    wxDECLARE_DYNAMIC_CLASS(CReportPov);
};

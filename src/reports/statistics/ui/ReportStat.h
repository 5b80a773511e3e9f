// The template-driven rich-text statistics report: the template
// "Statistics.rpt" filled by CStatisticsRtf from the statistics window. No
// command opens it; whoever does sets the document's parameters
// (CStatisticsReportParams) before the view's initial update.
#pragma once
#include "reports/richtext/ui/ReportDoc.h"

class CStatisticsDlg;

struct CStatisticsReportParams : CReportParams {
    CStatisticsDlg* dialog = nullptr;  // must not be null
};

class CReportStat : public CPreview {
public:
    CReportStat() = default;
    void OnInitialUpdate() override;

    // The component whose section was filled last; before the filling, the
    // grid's last row.
    const wxString& GetComponentName() const { return m_strComponent; }

private:
    bool m_bFilled = false;
    wxString m_strComponent;

    wxDECLARE_DYNAMIC_CLASS(CReportStat);
};

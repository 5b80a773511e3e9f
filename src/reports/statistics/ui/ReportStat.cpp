/*
 * Fills the statistics template from the open statistics window on the first initial update, and
 * on later ones just shows the model already filled.
 */
#include "reports/statistics/ui/ReportStat.h"

#include <ctime>

#include <wx/utils.h>

#include "reports/statistics/StatisticsRtf.h"
#include "reports/statistics/ui/StatisticsDlg.h"

wxIMPLEMENT_DYNAMIC_CLASS(CReportStat, CPreview);

void CReportStat::OnInitialUpdate() {
    if (m_bFilled) {
        ShowModel();
        return;
    }
    CReportDoc* doc = GetReportDoc();
    auto* params = doc ? dynamic_cast<CStatisticsReportParams*>(doc->m_pReportParams) : nullptr;
    // Returns before the flag is set, so a later update can still fill the report once the
    // parameters are there.
    if (!params || !params->dialog) return;
    // Set before loading, so a template that fails to load is not tried again.
    m_bFilled = true;
    CStatisticsDlg* dialog = params->dialog;
    m_strComponent = dialog->GetLastComponentName();
    wxBusyCursor wait;
    if (LoadTemplate(kStatisticsRtfTemplate)) {
        CStatisticsRtf filler(dialog->GetModel(), dialog->GetSelectedComponents(), m_strComponent, time(nullptr));
        filler.Fill(Editor());
        m_strComponent = filler.CurrentComponent();
    }
    ShowModel();
}

/*
 * Fills the protocol's template from the verification window once, at the first update that finds
 * the parameters; m_bFilled is set before loading, so a template that fails to load is not tried
 * again.
 */
#include "reports/verification/ui/ReportPov.h"

#include <ctime>

#include <wx/utils.h>

#include "reports/verification/PoverkaReport.h"
#include "reports/verification/ui/PoverkaDlg.h"

wxIMPLEMENT_DYNAMIC_CLASS(CReportPov, CPreview);

void CReportPov::OnInitialUpdate() {
    CReportDoc* doc = GetReportDoc();
    auto* params = doc ? dynamic_cast<CPoverkaReportParams*>(doc->m_pReportParams) : nullptr;
    if (!m_bFilled && params && params->dialog) {
        m_bFilled = true;
        wxBusyCursor wait;
        if (LoadTemplate(kPoverkaRtfTemplate))
            FillPoverkaRtf(Editor(), params->dialog->GetModel(), params->dialog->GetGridTexts(), time(nullptr));
    }
    ShowModel();
}

/*
 * Fills a report template with one chromatogram's data and shows the result in the preview window.
 * The first update that finds chromatogram parameters asks for the report settings, loads the
 * template, lets CChromatogramRtf fill it through the view's editor, and shows and perhaps prints
 * it. Later updates only show the model again.
 */
#include "reports/richtext/ui/ReportChrm.h"

#include <wx/app.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/utils.h>

#include "base/HelpService.h"
#include "chromatogram/Chromatogram.h"
#include "method/ui/MethodSheetDlg.h"
#include "reports/richtext/ChromatogramRtf.h"
#include "reports/web/ui/WebDoc.h"

wxIMPLEMENT_DYNAMIC_CLASS(CReportChrm, CPreview);

namespace {

// "Параметры отчёта": the method editor's report page alone.
class CRtfReportParamsSheet : public IReportParamsDialog {
public:
    explicit CRtfReportParamsSheet(wxWindow* parent) : m_parent(parent) {}
    bool AskReportParams(CMtdReport& report, CMethodSheet& method) override {
        return ShowReportPageSheet(m_parent, report, method.m_calcPage);
    }

private:
    wxWindow* m_parent;
};

}  // namespace

CReportChrm::CReportChrm() {
    Bind(wxEVT_HELP, [](wxHelpEvent&) { GetHelpService().ShowTopic("Html/Otchet.html"); });
}

void CReportChrm::OnInitialUpdate() {
    if (m_bFilled) {
        ShowModel();
        return;
    }
    CReportDoc* doc = GetReportDoc();
    auto* params = doc ? dynamic_cast<CChromatogramReportParams*>(doc->m_pReportParams) : nullptr;
    if (!params || !params->chromatogram) return;
    // Set before the settings dialog opens, so an update that arrives meanwhile shows the model
    // instead of starting a second fill.
    m_bFilled = true;
    CChromatogram* chrom = params->chromatogram;

    CChromatogramReport report;
    CRtfReportParamsSheet sheet(GetFrame());
    report.SetParamsDialog(&sheet);
    if (!report.Prepare(chrom, params->xFrom, params->xTo, params->yFrom, params->yTo) || !report.AskParams()) {
        // The close waits until this update has returned, since closing the frame takes down the
        // view that is still running here.
        if (wxWindow* frame = GetFrame()) frame->CallAfter([frame] { frame->Close(); });
        return;
    }
    {
        wxBusyCursor wait;
        if (LoadTemplate(kChromatogramRtfTemplate)) {
            CChromatogramRtf filler(report, &CWebDocChrm::RenderPng, time(nullptr));
            filler.Fill(Editor());
        }
        ShowModel();
    }
    if (chrom->m_nPendingAutoReport & CChromatogramReport::ModeAutoPrint) {
        m_bPrintPrompt = 0;
        OnFilePrint();
    }
}

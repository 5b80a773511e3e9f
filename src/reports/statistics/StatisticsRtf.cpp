/*
 * Replaces the fields of the rich-text template with values from the statistics model. Fill writes
 * the date, then repeats one section per chromatogram and one per chosen component; inside each
 * component section a nested one is repeated over all chromatograms. The current component name is
 * shared through m_strComponent, which the nested section reads. The model is only read, so it
 * must already be recalculated. The measurement conditions are filled separately by FillParams,
 * which needs no model.
 */
#include "reports/statistics/StatisticsRtf.h"

#include <wx/datetime.h>

#include "base/AppServices.h"
#include "base/NumberFormat.h"

namespace {

wxString Number(double x, int kind) {
    wxString text;
    FormatNumber(text, x, kind);
    return text;
}

}  // namespace

void CStatisticsRtf::Fill(CRtfEditor& editor) {
    editor.ReplaceField("__ReportDate", wxDateTime(m_now).Format("%d.%m.%Y, %H:%M:%S"));
    FillChromatogramSection(editor);
    FillComponentSection(editor);
}

bool CStatisticsRtf::FillParams(CRtfEditor& editor, const ProgrammSetup& setup) {
    return editor.ReplaceField("__Params", CStatisticsModel::FillParams(setup));
}

void CStatisticsRtf::FillChromatogramSection(CRtfEditor& ed) {
    const CStatisticsModel::Chromatograms& list = m_model.GetChromatograms();
    // The iterator moves on by one per call, so it stays in step with i only while the sections
    // are filled once each in ascending order.
    auto it = list.begin();
    ed.RepeatSection("__ChrmTemplateSection", static_cast<int>(list.size()), [&](int i) {
        const CStatisticsModel::CChrmInfo& info = (it++)->second;
        ed.ReplaceField("__Num", FormatC("%d", i + 1));
        // A file directly in the data folder has no name of its own here; its
        // field is emptied, so that the next row's name cannot land in it.
        ed.ReplaceField("__File", CStatisticsModel::ReportFileName(info.DisplayPath));
        ed.ReplaceField("__Sample", info.Sample);
    });
}

void CStatisticsRtf::FillComponentSection(CRtfEditor& ed) {
    ed.RepeatSection("__ComponentSection", static_cast<int>(m_components.size()), [&](int j) {
        // Must be set before FillResultsSection, which looks up its peaks by this name. After the
        // last section it keeps that name, and CurrentComponent returns it.
        m_strComponent = m_components[static_cast<size_t>(j)];
        ed.ReplaceField("__Component", m_strComponent);
        FillResultsSection(ed);
        const CStatisticsModel::CComponentInfo* found = m_model.FindComponent(m_strComponent);
        // A name without a record gets a default one, so its fields are filled with zeros instead
        // of staying in the text as placeholders.
        const CStatisticsModel::CComponentInfo c = found ? *found : CStatisticsModel::CComponentInfo{};
        ed.ReplaceField("__MT", Number(c.MeanTime, NUMBER_TIME));
        ed.ReplaceField("__ST", Number(c.OskoTime, NUMBER_TIME));
        ed.ReplaceField("__MH", Number(c.MeanHeight, NUMBER_HEIGHT));
        ed.ReplaceField("__SH", Number(c.OskoHeight, NUMBER_HEIGHT));
        ed.ReplaceField("__MA", Number(c.MeanArea, NUMBER_AREA));
        ed.ReplaceField("__SA", Number(c.OskoArea, NUMBER_AREA));
        ed.ReplaceField("__MC", Number(c.MeanConc, NUMBER_CONCENTRATION));
        ed.ReplaceField("__SC", Number(c.OskoConc, NUMBER_CONCENTRATION));
        ed.ReplaceField("__ConThresh", CStatisticsModel::ThresholdText(c.Threshold));
    });
}

void CStatisticsRtf::FillResultsSection(CRtfEditor& ed) {
    const CStatisticsModel::Chromatograms& list = m_model.GetChromatograms();
    // The same map is walked as in FillChromatogramSection, so "__Number" here matches "__Num"
    // there.
    auto it = list.begin();
    ed.RepeatSection("__ResultsTemplateSection", static_cast<int>(list.size()), [&](int i) {
        const CPeeksTable& peaks = (it++)->second.Peaks;
        ed.ReplaceField("__Number", FormatC("%d", i + 1));
        const int k = peaks.FindPeakByName(m_strComponent);
        if (k < 0) {
            // A missing component has a blank time but "0" for the other values. All four fields
            // are still replaced, as an untouched one could take the next row's value.
            ed.ReplaceField("__Time", wxString());
            for (const char* field : {"__Height", "__Area", "__Concentration"}) ed.ReplaceField(field, "0");
            return;
        }
        const cmpeek& peak = peaks[static_cast<size_t>(k)];
        ed.ReplaceField("__Time", Number(peak.m_dTime, NUMBER_TIME));
        ed.ReplaceField("__Height", Number(peak.m_dHeight, NUMBER_HEIGHT));
        ed.ReplaceField("__Area", Number(peak.m_dArea, NUMBER_AREA));
        ed.ReplaceField("__Concentration", Number(peak.m_dConc, NUMBER_CONCENTRATION));
    });
}

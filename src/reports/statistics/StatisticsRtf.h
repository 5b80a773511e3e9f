// The rich-text statistics report: fills the template "Statistics.rpt" with
// the list of chromatograms and, for each chosen component, its values in
// every chromatogram, its means and its relative standard deviations.
#pragma once
#include <ctime>
#include <vector>

#include "reports/richtext/RtfEditor.h"
#include "reports/statistics/StatisticsModel.h"

class ProgrammSetup;

// The template of the rich-text statistics report.
inline constexpr const char* kStatisticsRtfTemplate = "Statistics.rpt";

class CStatisticsRtf {
public:
    // components: the names of the chosen rows, in grid order; lastComponent:
    // the name in the grid's last row, the current component before any is filled.
    CStatisticsRtf(const CStatisticsModel& model, std::vector<wxString> components, const wxString& lastComponent,
                   time_t now)
        : m_model(model), m_components(std::move(components)), m_strComponent(lastComponent), m_now(now) {}

    // "__ReportDate", the chromatogram section, the component sections.
    void Fill(CRtfEditor& editor);
    // "__Params": the measurement conditions of the options.
    static bool FillParams(CRtfEditor& editor, const ProgrammSetup& setup);

    const wxString& CurrentComponent() const { return m_strComponent; }

private:
    void FillChromatogramSection(CRtfEditor& ed);
    void FillComponentSection(CRtfEditor& ed);
    void FillResultsSection(CRtfEditor& ed);

    const CStatisticsModel& m_model;
    std::vector<wxString> m_components;
    wxString m_strComponent;
    time_t m_now;
};

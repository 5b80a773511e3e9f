// The rich-text report of one chromatogram: fills the template "report.rpt"
// with the passport, the method, the peak table, the peak groups, the
// calibration formulas and two pictures. The settings in force come from a
// prepared CChromatogramReport (the same as the HTML report's), the pictures
// from a renderer that turns a drawing into PNG bytes.
#pragma once
#include <ctime>
#include <functional>
#include <string>

#include "reports/richtext/RtfEditor.h"
#include "reports/web/ChromatogramReport.h"

// The template of the chromatogram's rich-text report.
inline constexpr const char* kChromatogramRtfTemplate = "report.rpt";

// Renders a drawing of width x height pixels as PNG bytes; empty when it fails.
using RtfPictureRenderer = std::function<std::string(int width, int height, const ReportPictureDraw& draw)>;

class CChromatogramRtf {
public:
    // report: prepared (CChromatogramReport::Prepare) and its settings asked.
    CChromatogramRtf(CChromatogramReport& report, RtfPictureRenderer renderer, time_t now)
        : m_report(report), m_renderer(std::move(renderer)), m_now(now) {}

    // The index column is shown when the passport's method was loaded and
    // identifies by retention indices.
    bool ShowsIndex() const;

    // Fills the template in the editor: sections, common fields, peak table,
    // groups, calibration formulas, the two pictures.
    void Fill(CRtfEditor& editor);

private:
    void Sections(CRtfEditor& ed);
    void CommonFields(CRtfEditor& ed);
    void PeakTable(CRtfEditor& ed);
    void Groups(CRtfEditor& ed);
    void Calibration(CRtfEditor& ed);
    void Pictures(CRtfEditor& ed);

    CChromatogramReport& m_report;
    RtfPictureRenderer m_renderer;
    time_t m_now;
};

// The analysis report of one chromatogram: the passport, the method's
// calculation, the peak table with critical values and units from the
// journal, the peak groups, the calibration and two pictures (the
// chromatogram as its view shows it and the calibration curves), written as
// the XML that the style sheet "Report.xsl" turns into the HTML report.
//
// Window-free: the pictures are drawn on a ChartCanvas and turned into text
// by the caller's renderer, the report's settings are asked through
// IReportParamsDialog, and the time of the report comes from a clock that
// tests can fix. The report window (CWebDocChrm) holds one builder per report.
//
// The settings in force: the report page, the peak groups and the method of
// the chromatogram's passport, loaded into the builder's own method sheet at
// the time of the request. Without a method that can be loaded they are the
// report page of the program's current method (written back into it after
// the operator has seen them) and no groups.
#pragma once
#include <ctime>
#include <functional>
#include <vector>

#include <pugixml.hpp>
#include <wx/string.h>

#include "chromatogram/Peek.h"
#include "chromatogram/PeeksTable.h"
#include "method/MethodSheet.h"
#include "method/MtdReport.h"
#include "views/AutoPanel.h"

class CChromatogram;
class CComponent;
class CJournalLookup;
class CPassport;
class ChartCanvas;
class CWebReport;

// "Параметры отчёта": the report page alone, shown to the operator before an
// operator's report (report-mode flags 0) when the option CheckViewReport is on.
class IReportParamsDialog {
public:
    virtual ~IReportParamsDialog() = default;
    // Shows the page over report; its calibration list lists the components
    // of method. True after OK, with the operator's edits in report; false
    // after Cancel, report then as it was.
    virtual bool AskReportParams(CMtdReport& report, CMethodSheet& method) = 0;
};

// Draws a picture of width x height pixels on the canvas; false when it cannot.
using ReportPictureDraw = std::function<bool(ChartCanvas& dc, int width, int height)>;
// Turns a drawing into the text of a "picture" element (Base64 of a PNG);
// an empty text when the drawing fails.
using ReportPictureRenderer = std::function<wxString(int width, int height, const ReportPictureDraw& draw)>;

class CChromatogramReport {
public:
    // The style sheet of the report.
    static constexpr const char* kStyleSheet = "Report.xsl";
    // Report-mode flags of a chromatogram (its m_nPendingAutoReport): 0 asked
    // for by the operator; bit 0 generated after a run; bit 1 printed at once.
    enum : int { ModeAutoGenerate = 1, ModeAutoPrint = 2 };

    CChromatogramReport();
    CChromatogramReport(const CChromatogramReport&) = delete;
    CChromatogramReport& operator=(const CChromatogramReport&) = delete;

    // The dialog that asks for the report's settings; null never asks.
    void SetParamsDialog(IReportParamsDialog* dialog) { m_pParamsDialog = dialog; }
    // The renderer of the pictures; without one the pictures are empty.
    void SetPictureRenderer(ReportPictureRenderer renderer) { m_renderer = std::move(renderer); }
    // The clock of the report's time (local time); the system's by default.
    void SetClock(std::function<time_t()> clock) { m_clock = std::move(clock); }
    // Told how far the making has come (percent) and what it does next:
    // between the parts of the XML, along the rows of the component table,
    // while the journal is held by another program and before the
    // transformation; false cancels the report (MakeReport then fails
    // without a reason).
    using Progress = std::function<bool(int percent, const wxString& step)>;
    void SetProgress(Progress progress) { m_progress = std::move(progress); }

    // Makes the report of the chromatogram into files: a temporary ".xml"
    // and ".html" file, the settings in force (Prepare), the XML (WriteXml)
    // and its transformation by "Report.xsl" into the HTML path of files.
    // False when any step fails: no temporary name, no chromatogram, the
    // settings cancelled, the XML not written or not transformed (files then
    // tells why, see CWebReport::GetError). The ranges are the chart's
    // visible x (min) and y (mV) ranges.
    bool MakeReport(CWebReport& files, CChromatogram* doc, double xFrom, double xTo, double yFrom, double yTo);

    // Keeps the chromatogram and the ranges and takes the settings in force.
    // False without a chromatogram.
    bool Prepare(CChromatogram* doc, double xFrom, double xTo, double yFrom, double yTo);
    // Writes the report's XML to path (after asking for the settings when
    // the chromatogram's report mode is 0 and the option CheckViewReport is
    // on). False when the operator cancels or the file cannot be written;
    // nothing is written then.
    bool WriteXml(const wxString& path);

    // One row of the component table for peak index of the working table:
    // nothing for a peak hidden by the options HideUnrecognized and
    // HideRepers, a negative retention time, or, for a group of 0 or more,
    // outside that group of the groups in force. row counts the rows written;
    // the critical values and units are the journal's.
    void WriteTableRow(pugi::xml_node parent, int& row, int peak, double total, int group,
                       const cmpeek::DopParamList& params, CJournalLookup& journal);

    // The pictures: the chromatogram over the kept ranges with the peaks'
    // baselines, neighbour marks and labels; the calibration curves and
    // levels of the components ticked for the calibration section.
    bool DrawChromatogram(ChartCanvas& dc, int width, int height);
    bool DrawCalibration(ChartCanvas& dc, int width, int height);

    // The texts of the report.
    // A local time as the reports show it ("%d.%m.%Y, %H:%M:%S").
    static wxString LocalTimeText(time_t t);
    // A number as the peak table shows it (NumberKind).
    static wxString NumberText(double value, int kind);
    // The sample's amounts by the calculation kind of the method.
    static wxString VolumeText(int calcKind, int extraCalc, const CPassport& passport);
    // The calculation kind as the report names it (strings 144 to 153).
    static wxString CalcKindText(int calcKind);
    // The calibration formula of a component, highest power first, each
    // term with its sign; "Все коэффициенты равны нулю\n" without terms.
    static wxString FormulaText(const CComponent& component);
    // The calibration curve of a component at x: the polynomial in x
    // (forms 0 to 5), in 1/x (6 to 11), e raised to the polynomial in x
    // (12 to 17).
    static double CalibrationCurve(const CComponent& component, double x);

    // Asks for the settings in force (report mode 0 with the option
    // CheckViewReport on) and, without a method of the passport, writes them
    // back into the current method. False when the operator cancels.
    bool AskParams();

    // The chromatogram, its method as loaded from the passport's file (empty
    // without one), and the method whose calculation is in use.
    CChromatogram* GetChromatogram() const { return m_pDoc; }
    const CMethodSheet& GetLoadedMethod() const { return m_method; }
    const CMethodSheet& GetResponseMethod() const { return ResponseMethod(); }
    // Ticked in the calibration list of the report page in force.
    bool IsTicked(const wxString& name) const;

    // The panels of the last drawings, in the pixels of their canvas.
    const CAutoPanel& GetChromatogramPanel() const { return m_chartPanel; }
    const CAutoPanel& GetCalibrationPanel() const { return m_calibPanel; }

    // The settings in force (after Prepare).
    CMtdReport& GetReportPage() { return m_report; }
    const CMtdPeekGroupPg& GetGroups() const { return m_groups; }
    // The passport's method, empty when none could be loaded.
    const wxString& GetMethodPath() const { return m_strMethodPath; }

private:
    // The method whose calculation settles the response of the totals.
    const CMethodSheet& ResponseMethod() const { return m_pReportMethod ? *m_pReportMethod : m_method; }
    void WriteMeta(pugi::xml_node root);
    void WriteSample(pugi::xml_node root);
    void WriteMethod(pugi::xml_node root);
    void WriteColumn(pugi::xml_node root);
    void WriteConditions(pugi::xml_node root);
    // False when the operator cancels it.
    bool WriteTable(pugi::xml_node root);
    void WriteGroups(pugi::xml_node root);
    void WriteCalibration(pugi::xml_node root);
    void WriteChromatogram(pugi::xml_node root);
    // The picture of a drawing at the report's picture size.
    wxString Picture(bool (CChromatogramReport::*draw)(ChartCanvas&, int, int));
    // The cell of a column number for a peak.
    wxString CellText(int column, int peak, int row, double total, int group, const cmpeek::DopParamList& params,
                      CJournalLookup& journal);
    // The progress hook; true when there is none.
    bool Step(int percent, const char* step);
    IReportParamsDialog* m_pParamsDialog = nullptr;
    Progress m_progress;
    ReportPictureRenderer m_renderer;
    std::function<time_t()> m_clock;

    CChromatogram* m_pDoc = nullptr;   // not owned
    CPassport* m_pPassport = nullptr;  // the chromatogram's
    CMethodSheet m_method;             // the passport's method as loaded for this report
    CMtdReport m_report;               // the settings in force
    CMethodSheet* m_pReportMethod = nullptr;  // the method the report page belongs to
    CMtdPeekGroupPg m_groups;          // the groups in force
    wxString m_strMethodPath;
    double m_dXFrom = 0.0, m_dXTo = 0.0, m_dYFrom = 0.0, m_dYTo = 0.0;
    CPeeksTable m_peaks;               // the working copy of the peak table
    // While the table is written: the internal standard's peak and the
    // columns shown.
    int m_nStandardPeak = -1;
    std::vector<int> m_columns;
    CAutoPanel m_chartPanel;
    CAutoPanel m_calibPanel;
};

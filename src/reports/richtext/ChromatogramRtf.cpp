/*
 * Fills a rich-text template from a prepared chromatogram report by replacing named placeholders
 * in the editor. Sections are first switched on or off by the report page's settings, then the
 * single fields are filled, then the template sections for peaks, groups and calibration formulas
 * are repeated once per row, and last the two pictures are inserted. The methods share no results
 * with one another: each reads the same report object and changes the editor's document, so the
 * code works on a document that already holds the template.
 */
#include "reports/richtext/ChromatogramRtf.h"

#include <vector>

#include "base/AppServices.h"
#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "base/StringTable.h"
#include "chromatogram/Chromatogram.h"
#include "db/DaoDatabase.h"
#include "db/RecordSets.h"

namespace {

wxString TimeText(time_t t) { return CChromatogramReport::LocalTimeText(t); }
wxString Number(double value, int kind) { return CChromatogramReport::NumberText(value, kind); }

// A value field that has nothing to show.
const char* const kBlank = "       ";

}  // namespace

// The path is tested first, so the loaded method is consulted only when there is one.
bool CChromatogramRtf::ShowsIndex() const {
    return !m_report.GetMethodPath().empty() && m_report.GetLoadedMethod().m_calcPage.m_nIdentBy != IdentByTime;
}

// Without a chromatogram the template stays as it is. This is the one check for all the steps
// below, which dereference GetChromatogram() without testing it.
void CChromatogramRtf::Fill(CRtfEditor& ed) {
    if (!m_report.GetChromatogram()) return;
    Sections(ed);
    CommonFields(ed);
    PeakTable(ed);
    Groups(ed);
    Calibration(ed);
    Pictures(ed);
}

void CChromatogramRtf::Sections(CRtfEditor& ed) {
    const CMtdReport& page = m_report.GetReportPage();
    const CPassport& p = m_report.GetChromatogram()->GetPassport();
    ed.SetSection("__CommonSection", page.m_bGeneralInfo);
    ed.SetSection("__PictureSection", page.m_bChromatogram);
    ed.SetSection("__SampleSection", page.m_bSample);
    ed.SetSection("__MethodSection", page.m_bProcedure);
    ed.SetSection("__ColumnSection", page.m_bColumn);
    // Gas and liquid chromatographs share two settings. With m_bEluent on, a gas passport shows
    // the temperature section and a liquid one the eluent section; m_bReagent chooses between gas
    // and reagent in the same way. The other section of each pair is switched off explicitly.
    const bool gas = p.IsGas();
    ed.SetSection("__EluentSection", !gas && page.m_bEluent);
    ed.SetSection("__ReagentSection", !gas && page.m_bReagent);
    ed.SetSection("__TemperatureSection", gas && page.m_bEluent);
    ed.SetSection("__GasSection", gas && page.m_bReagent);
    ed.SetSection("__CommentSection", page.m_bComment);
    ed.SetSection("__TableSection", page.m_bComponentTable);
    ed.SetSection("__GroupSection", page.m_bGroups);
    ed.SetSection("__CalibPictureSection", page.m_bCalibration);
    ed.SetSection("__CalibSection", page.m_bCalibration);
    const bool loaded = !m_report.GetMethodPath().empty();
    ed.SetSection("__CountMethodSection", loaded);
    ed.SetSection("__GradMethodSection", false);
    // As in ShowsIndex, loaded guards the access to the loaded method.
    ed.SetSection("__NormSection", loaded && m_report.GetLoadedMethod().GetCalcMethod() == CalcNormSimple);
}

void CChromatogramRtf::CommonFields(CRtfEditor& ed) {
    const CPassport& p = m_report.GetChromatogram()->GetPassport();
    // The method whose response is in force, which need not be the one loaded from the passport's
    // path.
    const CMethodSheet& method = m_report.GetResponseMethod();
    auto fill = [&ed](const char* field, const wxString& value) { ed.ReplaceField(field, value); };
    // Four significant digits: 12.3456 is printed as 12.35 and 123456 as 1.235e+05.
    auto number = [&](const char* field, double value) { fill(field, FormatC("%.4g", value)); };
    fill("__Sample1", p.m_strSample);
    fill("__Detector", p.m_strDetector);
    fill("__Method", p.m_strMethod);
    if (p.IsGas()) {
        // A gas chromatograph keeps its temperatures in the reagent's text
        // and its gases in the eluent's.
        fill("__Gas", p.m_strEluent);
        fill("__Temperature", p.m_strReagent);
    } else {
        fill("__Eluent", p.m_strEluent);
        fill("__Reagent", p.m_strReagent);
    }
    fill("__Operator", p.m_strOperator);
    fill("__Operator", p.m_strOperator);
    // Accepts both kinds of separator, so "data/run1" and "data\run1" both give "run1"; a name
    // without any is used whole.
    const size_t slash = p.m_strFileName.find_last_of("/\\");
    fill("__FileName", slash == wxString::npos ? p.m_strFileName : p.m_strFileName.Mid(slash + 1));
    fill("__Place", U("точка отбора: ") + p.m_strPlace + U("; пункт отбора: ") + p.m_strStation);
    fill("__Column", p.m_strColumn);
    fill("__Comment", p.m_strComment);
    // Replaced with nothing so that the placeholder itself does not show in the report.
    fill("__Graduation", wxString());
    fill("__CountMethod", CChromatogramReport::CalcKindText(method.GetCalcMethod()));
    const int response = method.m_calcPage.m_nResponse;
    // Any response other than height or area leaves the field empty.
    fill("__MtdParam", response == ResponseHeight ? LoadStr(161) : response == ResponseArea ? LoadStr(162) : wxString());
    fill("__NumberInSeria", FormatC("%d", p.m_nNumberInSeries));
    fill("__ColumnNumber", FormatC("%d", p.m_nColumnNumber));
    fill("__Volume", CChromatogramReport::VolumeText(method.GetCalcMethod(), method.m_dopCalcPage.m_nExtraCalc, p));
    number("__Norm", p.m_dNorm);
    number("__Duration", p.m_dDuration);
    number("__SeedSize", p.m_dFraction);
    number("__Diamiter", p.m_dInnerDiameter);
    number("__Length", p.m_dColumnLength);
    number("__EluentFlow", p.m_dEluentFlow);
    number("__EluentTemperature", p.m_dEluentTemp);
    number("__EluentPressuer", p.m_dEluentPressure);
    number("__ReagentFlow", p.m_dReagentFlow);
    number("__ReagentTemperature", p.m_dReagentTemp);
    number("__ReagentPressuer", p.m_dReagentPressure);
    fill("__Date", TimeText(static_cast<time_t>(p.m_timeSampling)));
    fill("__AnDate", TimeText(static_cast<time_t>(p.m_timeAnalysis)));
    // The report's date is the time given to the constructor, not the clock at this point, so the
    // caller decides it.
    fill("__ReportDate", TimeText(m_now));
}

// Works in two passes: it first collects the rows in their final order, because RepeatSection
// needs their number beforehand, and then fills one copy of the template section per row.
void CChromatogramRtf::PeakTable(CRtfEditor& ed) {
    CChromatogram& doc = *m_report.GetChromatogram();
    const CMtdReport& page = m_report.GetReportPage();
    const CMtdPeekGroupPg& groups = m_report.GetGroups();
    const bool index = ShowsIndex();
    const bool withGroups = page.m_bGroups != 0;
    // The tab belongs to the optional column. Heading and rows test the same index flag, so the
    // column appears or vanishes in both together.
    ed.ReplaceField("__TIndex", index ? U("\tИндекс") : wxString());
    ed.ReplaceField("__TPlates", U("\tТарелки"));
    ed.ReplaceField("__TSymmetry", U("\tСимметрия"));
    ed.ReplaceField("__TNormalization", U("\tНормализация"));
    ed.ReplaceField("__TGROUP", withGroups ? U("Группы") : wxString());

    const ProgrammSetup& setup = GetProgrammSetup();
    const CPeeksTable& peaks = doc.m_peaks;
    const bool byHeight = m_report.GetResponseMethod().m_calcPage.m_nResponse == ResponseHeight;
    // Sums over all peaks, also those the settings hide, so the printed shares may add up to less
    // than 100. With areas 30, 50 and 20 and the last one hidden, the table shows 30 and 50.
    double total = 0.0;
    for (const cmpeek& p : peaks) total += byHeight ? p.m_dHeight : p.m_dArea;

    struct Row {
        int peak;   // -1: a method component that no peak carries
        int group;  // -1: none
        // Filled only when peak is -1; otherwise the name is taken from the peak.
        wxString name;
    };
    std::vector<Row> rows;
    // The two settings drop unnamed peaks and those whose m_nReference is 0. A peak with a
    // negative time is left out whatever the settings.
    auto shown = [&](const cmpeek& p) {
        if (setup.GetHideUnrecognized() && p.m_strName.empty()) return false;
        if (setup.GetHideRepers() && p.m_nReference == 0) return false;
        return p.m_dTime >= 0.0;
    };
    // Grouped rows come first, group by group. The loop runs over groups and not over peaks, so a
    // peak that belongs to two groups gets a row in each.
    if (withGroups)
        for (int g = 0; g < groups.GetGroupCount(); ++g)
            for (int i = 0; i < peaks.GetCount(); ++i)
                if (shown(peaks[static_cast<size_t>(i)]) && groups.IsInGroup(g, peaks[static_cast<size_t>(i)].m_strName))
                    rows.push_back({i, g, {}});
    // Then the peaks without a group, or simply all shown peaks when groups are off.
    for (int i = 0; i < peaks.GetCount(); ++i) {
        const cmpeek& p = peaks[static_cast<size_t>(i)];
        if (shown(p) && (!withGroups || groups.GetComponentGroup(p.m_strName).empty())) rows.push_back({i, -1, {}});
    }
    // Missing components are looked up in the chromatogram's own method sheet, not in the response
    // method used above, and not for a calibration run.
    const CMethodSheet& own = doc.GetMethodSheet();
    if (!doc.IsCalibration() && own.m_dopCalcPage.m_bShowNotFound)
        for (int c = 0; c < own.m_calcPage.GetComponentCount(); ++c) {
            const wxString& name = own.m_calcPage.GetComponent(c)->m_strName;
            if (doc.FindPeakByName(name) == -1) rows.push_back({-1, -1, name});
        }

    // Opened once for the whole table. If that fails, the error is reported and the report goes on
    // with blank units.
    CParametrSet units;
    bool haveUnits = false;
    try {
        units.Open(CDaoRecordset::dbOpenSnapshot);
        haveUnits = true;
    } catch (const CDaoException& e) {
        e.ReportError();
    }
    auto unitOf = [&](const wxString& name) {
        // The name goes to the journal only as a bound value.
        try {
            if (haveUnits && units.FindFirst("Parametr", name)) return units.m_Quant;
        } catch (const CDaoException& e) {
            e.ReportError();
            // After a failed search the remaining rows get a blank unit, without trying again and
            // repeating the message.
            haveUnits = false;
        }
        // The explicit wxString is needed because a lambda with a deduced return type must return
        // the same type everywhere.
        return wxString(kBlank);
    };
    const int standard = doc.GetInternalStandardPeak();
    ed.RepeatSection("__TableTemplateSection", static_cast<int>(rows.size()), [&](int r) {
        const Row& row = rows[static_cast<size_t>(r)];
        // Numbers run through grouped, ungrouped and missing rows alike, so a peak listed in two
        // groups has two numbers.
        ed.ReplaceField("__Number", FormatC("%d", r + 1));
        // A missing component has no peak to read. Returning here keeps the index -1 away from the
        // peak table below.
        if (row.peak < 0) {
            ed.ReplaceField("__Time", LoadStr(117));
            ed.ReplaceField("__Height", "0");
            ed.ReplaceField("__Area", "0");
            ed.ReplaceField("__Concentration", "0");
            for (const char* f : {"__Index", "__Plates", "__Symmetry", "__Normalization"}) ed.ReplaceField(f, kBlank);
            ed.ReplaceField("__Quant", unitOf(row.name));
            ed.ReplaceField("__Component", row.name);
            return;
        }
        const cmpeek& p = peaks[static_cast<size_t>(row.peak)];
        ed.ReplaceField("__Time", Number(p.m_dTime, NUMBER_TIME));
        ed.ReplaceField("__Height", Number(p.m_dHeight, NUMBER_HEIGHT));
        ed.ReplaceField("__Area", Number(p.m_dArea, NUMBER_AREA));
        ed.ReplaceField("__Concentration", Number(p.m_dConc, NUMBER_CONCENTRATION));
        ed.ReplaceField("__Index", index ? "\t" + p.GetDopParamValue(U("Индекс")) : wxString());
        ed.ReplaceField("__Plates", "\t" + Number(p.GetTheoreticalPlates(), NUMBER_CONCENTRATION));
        ed.ReplaceField("__Symmetry", "\t" + Number(p.GetAsymmetry(), NUMBER_CONCENTRATION));
        const double value = byHeight ? p.m_dHeight : p.m_dArea;
        // The share of the total in percent, by height or area like the total itself: 30 of 120
        // gives 25. A zero total prints 0 instead of dividing by it.
        ed.ReplaceField("__Normalization", "\t" + Number(total != 0.0 ? 100.0 * value / total : 0.0, NUMBER_CONCENTRATION));
        ed.ReplaceField("__Quant", unitOf(p.m_strName));
        wxString name = p.m_strName;
        // The rows without a peak have returned above, so row.peak is a real index here and cannot
        // match a negative standard.
        if (row.peak == standard) name += U(" (стандарт)");
        if (row.group >= 0) name += "\t" + groups.GetGroupName(row.group);
        ed.ReplaceField("__Component", name);
    });
    if (haveUnits) units.Close();
}

// Totals each group over all its peaks, including those the peak table hides. A peak in two groups
// counts in both, and a group without peaks prints zeros.
void CChromatogramRtf::Groups(CRtfEditor& ed) {
    const CMtdPeekGroupPg& groups = m_report.GetGroups();
    const CPeeksTable& peaks = m_report.GetChromatogram()->m_peaks;
    ed.RepeatSection("__GroupTemplateSection", groups.GetGroupCount(), [&](int g) {
        double height = 0.0, area = 0.0, conc = 0.0;
        for (const cmpeek& p : peaks) {
            if (!groups.IsInGroup(g, p.m_strName)) continue;
            height += p.m_dHeight;
            area += p.m_dArea;
            conc += p.m_dConc;
        }
        ed.ReplaceField("__NumberG", FormatC("%d", g + 1));
        ed.ReplaceField("__HeightG", Number(height, NUMBER_HEIGHT));
        ed.ReplaceField("__AreaG", Number(area, NUMBER_AREA));
        ed.ReplaceField("__ConcentrationG", Number(conc, NUMBER_CONCENTRATION));
        ed.ReplaceField("__GroupName", groups.GetGroupName(g));
    });
}

// Collects the ticked components first, because RepeatSection needs their number before it starts.
void CChromatogramRtf::Calibration(CRtfEditor& ed) {
    const CMtdComponents& calc = m_report.GetChromatogram()->GetMethodSheet().m_calcPage;
    std::vector<int> ticked;
    for (int c = 0; c < calc.GetComponentCount(); ++c)
        if (m_report.IsTicked(calc.GetComponent(c)->m_strName)) ticked.push_back(c);
    ed.RepeatSection("__CalibTemplateSection", static_cast<int>(ticked.size()), [&](int i) {
        const int c = ticked[static_cast<size_t>(i)];
        const CComponent& component = *calc.GetComponent(c);
        wxString formula = CChromatogramReport::FormulaText(component);
        // Ends the formula with a line break, without doubling one that is already there.
        if (!formula.EndsWith("\n")) formula += "\n";
        // The number is the component's position in the method, not the row's: with the first and
        // third ticked, the rows are numbered 1 and 3.
        ed.ReplaceField("__CNumber", FormatC("%d", c + 1));
        ed.ReplaceField("__CName", component.m_strName);
        ed.ReplaceField("__CFormul", formula);
    });
}

void CChromatogramRtf::Pictures(CRtfEditor& ed) {
    // Starting values that stand if GetPictureSize leaves them alone.
    int width = 347, height = 260;
    m_report.GetReportPage().GetPictureSize(&width, &height);
    // Both pictures take the same path and differ only in placeholder and drawing method, hence
    // the pointer to member.
    auto insert = [&](const char* placeholder, bool (CChromatogramReport::*draw)(ChartCanvas&, int, int)) {
        // Saves rendering a picture for which the document has no place.
        if (ed.Document().FindWord(placeholder, 0) < 0) return;
        std::string png;
        // Calling an empty std::function would throw, so a report without a renderer ends up in
        // the branch for a failed drawing.
        if (m_renderer)
            png = m_renderer(width, height, [this, draw](ChartCanvas& dc, int w, int h) { return (m_report.*draw)(dc, w, h); });
        if (png.empty()) {
            // No drawing: the placeholder goes, nothing stands in its place.
            ed.ReplaceField(placeholder, wxString());
            return;
        }
        CRtfPicture picture;
        picture.kind = CRtfPicture::Png;
        picture.data = std::move(png);
        picture.picw = width;
        picture.pich = height;
        // RTF measures the goal size in twips, 1440 to the inch. At 96 pixels per inch a pixel is
        // 15 twips, so 347 x 260 pixels become 5205 x 3900.
        picture.goalWidth = width * 15;
        picture.goalHeight = height * 15;
        ed.InsertPicture(placeholder, picture);
    };
    insert("__Picture", &CChromatogramReport::DrawChromatogram);
    insert("__CalibPicture", &CChromatogramReport::DrawCalibration);
}

/*
 * Turns one chromatogram with its passport, peaks and method into an XML file, which CWebReport
 * makes into a report with the style sheet. MakeReport runs the whole path: Prepare picks the
 * method and the report settings, WriteXml lets the operator change the settings and then builds
 * the sections in memory, and the file is saved last. The two pictures are drawn by callbacks
 * handed to a renderer. The sections share the members that Prepare sets, and the table rows also
 * need the peaks, columns and standard peak that WriteTable stores. Progress goes through Step,
 * whose false means a cancel and stops the report.
 */
#include "reports/web/ChromatogramReport.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/AppServices.h"
#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "base/StringTable.h"
#include "chromatogram/Chromatogram.h"
#include "db/DaoDatabase.h"
#include "db/JournalLookup.h"
#include "method/CurrentMethod.h"
#include "reports/web/ReportXml.h"
#include "reports/web/WebReport.h"

namespace {

// Titles of the built-in columns of the component table, by column number.
const char* const kColumnTitles[] = {
    "#",         "Время (мин)",  "Высота",      "Площадь",       "Ширина",     "Концентрация",
    "Компонент", "Репер",        "Макс.",       "Ед. измерения", "Теор.Тарелки", "Теор.Тарелки на метр",
    "Асимметрия", "Нормализация", "Разрешение", "Ширина на полувысоте",
};
// Column numbers from here up stand for the additional peak parameters: column 18 is element 2 of
// the collected parameter list.
constexpr int kBuiltInColumns = 16;

const COLORREF kBlack = RGB(0, 0, 0);

wxString Number(double value, int kind) { return CChromatogramReport::NumberText(value, kind); }

void SetInt(pugi::xml_node node, const char* name, long value) { node.append_attribute(name) = value; }
// The number goes in as the text of ReportXmlNumber, not through the XML library's own conversion
// of a double.
void SetDouble(pugi::xml_node node, const char* name, double value) {
    node.append_attribute(name) = ReportXmlNumber(value).c_str();
}
void SetText(pugi::xml_node node, const char* name, const wxString& text) { SetTextAttribute(node, name, text); }

// The column numbers of the order option whose width is not 0.
std::vector<int> ShownColumns() {
    const ProgrammSetup& setup = GetProgrammSetup();
    std::vector<int> order(static_cast<size_t>(setup.GetColumnOrderCount()));
    // The buffer is first sized by the option's count and then cut to the number of entries really
    // copied, so no unfilled zeros are taken for column 0.
    order.resize(static_cast<size_t>(setup.GetColumnOrder(order.data(), static_cast<int>(order.size()))));
    std::erase_if(order, [&](int column) { return setup.GetColumnWidth(column) == 0; });
    return order;
}

// v kept inside [lo, hi]; a value that is not a number becomes lo.
double HoldInRange(double v, double lo, double hi) {
    // Written as a negation because every comparison with NaN is false: a plain v < lo would let
    // NaN through to the pixel conversion.
    if (!(v >= lo)) return lo;
    return v > hi ? hi : v;
}

// The report's font: "Arial" of 8, 9 or 10 points by the picture size,
// Cyrillic, turned to read upwards when asked.
LogFont ReportFont(int pictureSize, bool vertical) {
    // The size is in tenths of a point: picture sizes 0, 1 and 2 give 80, 90 and 100.
    LogFont font = LogFont::PointFont(pictureSize * 10 + 80, "Arial", LogFont::RussianCharset);
    // Angles are in tenths of a degree, so 900 is a quarter turn anticlockwise.
    if (vertical) font.lfEscapement = font.lfOrientation = 900;
    return font;
}

// A panel with the report's fonts and black titles.
void SetUpPanel(CAutoPanel& panel, const LogFont& font, const wxString& xTitle, const wxString& yTitle) {
    panel.SetStyle(STYLE_X_GRID | STYLE_Y_GRID | STYLE_ALL_TICKS);
    panel.SetTitles(xTitle, yTitle);
    panel.SetTitleFont(font);
    panel.SetFont(font);
    panel.SetTitleColor(kBlack);
    panel.SetDoubleBuffer(false);
}

}  // namespace

// Uses the time zone of the running process. The text takes 20 characters for a four-digit year,
// well inside the buffer.
wxString CChromatogramReport::LocalTimeText(time_t t) {
    struct tm local {};
    localtime_r(&t, &local);
    char text[64];
    strftime(text, sizeof text, "%d.%m.%Y, %H:%M:%S", &local);
    return wxString::FromUTF8(text);
}

wxString CChromatogramReport::NumberText(double value, int kind) {
    wxString text;
    FormatNumber(text, value, kind);
    return text;
}

// The clock is a callable that starts as the system time; WriteMeta reads it for the creation
// date.
CChromatogramReport::CChromatogramReport() : m_clock([] { return time(nullptr); }) {}

// The chain stops at the first false. Prepare must come first, since WriteXml works on the members
// it sets; a cancel at the last step fails the report although the XML is already saved.
bool CChromatogramReport::MakeReport(CWebReport& files, CChromatogram* doc, double xFrom, double xTo, double yFrom,
                                     double yTo) {
    return files.MakeFromXml(kStyleSheet, [&](const wxString& xmlPath) {
        return Prepare(doc, xFrom, xTo, yFrom, yTo) && WriteXml(xmlPath) && Step(90, "Оформление отчёта...");
    });
}

// Without a progress callback the answer is true, so a report made unattended runs to its end.
bool CChromatogramReport::Step(int percent, const char* step) { return !m_progress || m_progress(percent, U(step)); }

// Keeps pointers into doc, to its passport and possibly its method sheet, so doc must outlive the
// writing and drawing that follow.
bool CChromatogramReport::Prepare(CChromatogram* doc, double xFrom, double xTo, double yFrom, double yTo) {
    m_dXFrom = xFrom;
    m_dXTo = xTo;
    m_dYFrom = yFrom;
    m_dYTo = yTo;
    m_pDoc = doc;
    if (!doc) return false;
    m_pPassport = &doc->GetPassport();

    m_strMethodPath = m_pPassport->m_strMethod;
    // Cleared first, so that groups of an earlier report's method do not stay when the branch
    // below loads no method.
    m_groups = CMtdPeekGroupPg();
    // From here on an empty m_strMethodPath means that the chromatogram's own method is not
    // available, either unnamed or not loadable. The current method's report settings then apply,
    // WriteXml leaves out the method section, and AskParams hands the operator's choices back to
    // the current method.
    if (m_strMethodPath.empty() || !m_method.LoadMethod(m_strMethodPath)) {
        m_strMethodPath.clear();
        m_report.CopyFrom(GetCurrentMethod().m_reportPage);
        m_pReportMethod = &GetCurrentMethod();
    } else {
        m_report.CopyFrom(m_method.m_reportPage);
        m_pReportMethod = &doc->GetMethodSheet();
        m_groups.CopyFrom(m_method.m_peekGroupPage);
    }
    return true;
}

// The operator is asked only when no automatic report is pending, the option is on and a dialog is
// set; otherwise the settings are taken as they are. Refusing the dialog gives up the report.
bool CChromatogramReport::AskParams() {
    if (!m_pDoc || !m_pPassport) return false;
    if (m_pDoc->m_nPendingAutoReport == 0 && GetProgrammSetup().GetCheckViewReport() && m_pParamsDialog &&
        !m_pParamsDialog->AskReportParams(m_report, m_pReportMethod ? *m_pReportMethod : m_method))
        return false;
    // Without a method file the settings came from the current method, so the changed ones return
    // there and hold for the next report. Settings that came from a method file are not written
    // back here.
    if (m_strMethodPath.empty()) GetCurrentMethod().m_reportPage.CopyFrom(m_report);
    return true;
}

// Nothing reaches the disk before SaveReportXml, so a cancel at one of the steps leaves no
// half-written file. The percents must keep rising: WriteTable moves from 10 to 40 by itself, and
// MakeReport goes on with 90 after the 75 here.
bool CChromatogramReport::WriteXml(const wxString& path) {
    if (!AskParams()) return false;

    pugi::xml_document xml;
    StartReportXml(xml);
    pugi::xml_node root = xml.append_child("root");
    if (m_report.m_bGeneralInfo) WriteMeta(root);
    if (m_report.m_bSample) WriteSample(root);
    if (m_report.m_bProcedure && !m_strMethodPath.empty()) WriteMethod(root);
    if (m_report.m_bColumn) WriteColumn(root);
    // Called without a condition because it tests the two flags for eluent and reagent itself.
    WriteConditions(root);
    if (m_report.m_bComment) SetText(root.append_child("comment"), "value", m_pPassport->m_strComment);
    if (!Step(10, "Таблица компонентов...")) return false;
    if (m_report.m_bComponentTable && !WriteTable(root)) return false;
    if (m_report.m_bGroups) WriteGroups(root);
    if (!Step(40, "Градуировка...")) return false;
    if (m_report.m_bCalibration) WriteCalibration(root);
    if (!Step(55, "Хроматограмма...")) return false;
    if (m_report.m_bChromatogram) WriteChromatogram(root);
    if (!Step(75, "Запись отчёта...")) return false;
    return SaveReportXml(xml, path);
}

void CChromatogramReport::WriteMeta(pugi::xml_node root) {
    pugi::xml_node meta = root.append_child("meta");
    SetText(meta, "date_created", LocalTimeText(m_clock()));
    const wxString& file = m_pPassport->m_strFileName;
    // Both kinds of separator count, so "C:\data\a.chr" gives "a.chr". A name with no separator
    // writes no filename attribute.
    const size_t slash = file.find_last_of("/\\");
    if (slash != wxString::npos) SetText(meta, "filename", file.Mid(slash + 1));
    SetText(meta, "duration", FormatC("%.4g", m_pPassport->m_dDuration));
}

void CChromatogramReport::WriteSample(pugi::xml_node root) {
    const CPassport& p = *m_pPassport;
    pugi::xml_node sample = root.append_child("sample");
    SetText(sample, "name", p.m_strSample);
    SetText(sample, "date", LocalTimeText(static_cast<time_t>(p.m_timeSampling)));
    SetText(sample, "place", U("точка отбора: ") + p.m_strPlace + U("; пункт отбора: ") + p.m_strStation);
    SetInt(sample, "number_in_serial", p.m_nNumberInSeries);
    SetText(sample, "volume", VolumeText(m_method.GetCalcMethod(), m_method.m_dopCalcPage.m_nExtraCalc, p));
    SetText(sample, "operator", p.m_strOperator);
}

// Runs only when Prepare has loaded the method file, so m_method holds that file's settings here.
void CChromatogramReport::WriteMethod(pugi::xml_node root) {
    pugi::xml_node method = root.append_child("method");
    SetText(method, "name", m_strMethodPath);
    SetText(method, "type", CalcKindText(m_method.GetCalcMethod()));
    const int response = m_method.m_calcPage.m_nResponse;
    if (response == ResponseHeight) SetText(method, "param", U("высота"));
    if (response == ResponseArea) SetText(method, "param", U("площадь"));
    // The norm is written for simple normalization only; the attribute is absent for the other
    // calculation kinds.
    if (m_method.GetCalcMethod() == CalcNormSimple) SetText(method, "norm", FormatC("%.4g", m_pPassport->m_dNorm));
}

void CChromatogramReport::WriteColumn(pugi::xml_node root) {
    const CPassport& p = *m_pPassport;
    pugi::xml_node column = root.append_child("column");
    SetText(column, "value", p.m_strColumn);
    SetInt(column, "number", p.m_nColumnNumber);
    SetText(column, "size", FormatC("%.2f", p.m_dFraction));
    SetText(column, "diameter", FormatC("%.4g", p.m_dInnerDiameter));
    SetDouble(column, "length", p.m_dColumnLength);
}

// Each flag gives one element, whose name depends on the instrument: the eluent flag writes
// "eluent" or "temperature", the reagent flag "reagent" or "gas".
void CChromatogramReport::WriteConditions(pugi::xml_node root) {
    const CPassport& p = *m_pPassport;
    // A gas chromatograph keeps its temperatures in the reagent's text and
    // its gases in the eluent's.
    const bool liquid = p.m_dKind != CPassport::kKindGas;
    if (m_report.m_bEluent) {
        if (liquid) {
            pugi::xml_node eluent = root.append_child("eluent");
            SetText(eluent, "value", p.m_strEluent);
            SetDouble(eluent, "flow", p.m_dEluentFlow);
            SetDouble(eluent, "temperature", p.m_dEluentTemp);
            SetDouble(eluent, "pressure", p.m_dEluentPressure);
        } else {
            SetText(root.append_child("temperature"), "value", p.m_strReagent);
        }
    }
    if (m_report.m_bReagent) {
        if (liquid) {
            pugi::xml_node reagent = root.append_child("reagent");
            SetDouble(reagent, "flow", p.m_dReagentFlow);
            SetDouble(reagent, "temperature", p.m_dReagentTemp);
            SetDouble(reagent, "pressure", p.m_dReagentPressure);
        } else {
            SetText(root.append_child("gas"), "value", p.m_strEluent);
        }
    }
}

// Writes the heading and the rows of the component table. Returns false when the operator cancels
// or the journal is not opened, and WriteXml then stops.
bool CChromatogramReport::WriteTable(pugi::xml_node root) {
    pugi::xml_node table = root.append_child("table");
    // The rows work on this copy; WriteTableRow and CellText take their peak index in it, so it
    // must be filled before the first row.
    m_peaks = m_pDoc->m_peaks;
    cmpeek::DopParamList params;
    m_peaks.CollectDopParams(params);

    m_columns = ShownColumns();
    pugi::xml_node head = table.append_child("head");
    for (int column : m_columns) {
        pugi::xml_node node = head.append_child("column");
        // A number outside both ranges still gets its column element, only without a name, and
        // CellText gives an empty text for it. Heading and cells therefore stay aligned: with two
        // additional parameters, columns 16 and 17 have titles and 18 is blank.
        if (column >= 0 && column < kBuiltInColumns)
            SetText(node, "name", U(kColumnTitles[column]));
        else if (column >= kBuiltInColumns && column - kBuiltInColumns < static_cast<int>(params.size()))
            SetText(node, "name", params[static_cast<size_t>(column - kBuiltInColumns)].m_strName);
    }

    // The total for the normalization column. It takes in the peaks that WriteTableRow hides, so
    // the percents of the visible rows can add up to less than 100. CellText must choose area or
    // height by the same setting.
    const bool byArea = ResponseMethod().m_calcPage.m_nResponse == ResponseArea;
    double total = 0.0;
    for (const cmpeek& peak : m_peaks) total += byArea ? peak.m_dArea : peak.m_dHeight;

    CJournalLookup journal;
    m_nStandardPeak = m_pDoc->GetInternalStandardPeak();
    // The rows take the progress from kTablePercent to kTableEndPercent.
    constexpr int kTablePercent = 10, kTableEndPercent = 40;
    const int peaks = m_peaks.GetCount();
    // With groups, each peak is visited once per group and once more for the ungrouped rows: 2
    // groups and 5 peaks make 15 steps. The lower bound of 1 keeps the divisor above zero.
    const int steps = std::max(1, m_report.m_bGroups ? (m_groups.GetGroupCount() + 1) * peaks : peaks);
    int done = 0, shownPercent = kTablePercent;
    bool cancelled = false;
    // One step of the rows; false when the operator cancels.
    auto along = [&] {
        // With 15 steps the fifth gives 10 + 30 * 5 / 15 = 20. The product is taken in 64 bits so
        // that a long table cannot overflow it, and the callback runs only when the whole percent
        // changes.
        const int percent = kTablePercent + static_cast<int>(int64_t{kTableEndPercent - kTablePercent} * ++done / steps);
        if (percent == shownPercent) return true;
        shownPercent = percent;
        return !(cancelled = !Step(percent, "Таблица компонентов..."));
    };
    try {
        // Another program holding the journal is waited for with the
        // progress shown, and the operator may give up the report.
        if (!journal.Open(m_pPassport->m_strPlace, m_pPassport->m_strStation,
                          [&] { return !(cancelled = !Step(kTablePercent, "Ожидание журнала анализов...")); }))
            return false;

        pugi::xml_node body = table.append_child("body");
        // One counter serves both loops, so the numbering runs on from the grouped rows into the
        // ungrouped ones.
        int row = 1;
        if (m_report.m_bGroups)
            for (int g = 0; g < m_groups.GetGroupCount(); ++g)
                for (int i = 0; i < peaks; ++i) {
                    // A peak is offered to every group, and WriteTableRow drops it where it does
                    // not belong; a component found in two groups gets a row in each.
                    WriteTableRow(body, row, i, total, g, params, journal);
                    if (!along()) return false;
                }
        // Decides which peaks count as ungrouped. They are passed with group -1, which switches
        // off the group test and the group name in the cell; with groups turned off, every peak
        // goes this way.
        const CMtdPeekGroupPg& ownGroups = m_pDoc->GetMethodSheet().m_peekGroupPage;
        for (int i = 0; i < peaks; ++i) {
            if (!m_report.m_bGroups || ownGroups.GetComponentGroup(m_peaks[static_cast<size_t>(i)].m_strName).empty())
                WriteTableRow(body, row, i, total, -1, params, journal);
            if (!along()) return false;
        }
    } catch (const CDaoException& e) {
        // A database error does not give up the report: it is shown, the rows written so far stay
        // and, unless the operator cancelled, WriteXml goes on with the next section. If opening
        // the journal threw, the table has a heading but no body.
        e.ReportError();
    }
    return !cancelled;
}

// Writes one peak as a row, or nothing when a display option, a negative time or the group test
// leaves it out. row is raised only after a written row, so hidden peaks make no gaps in the
// numbers.
void CChromatogramReport::WriteTableRow(pugi::xml_node parent, int& row, int peak, double total, int group,
                                        const cmpeek::DopParamList& params, CJournalLookup& journal) {
    const ProgrammSetup& setup = GetProgrammSetup();
    const cmpeek& p = m_peaks.at(static_cast<size_t>(peak));
    if (setup.GetHideUnrecognized() && p.m_strName.empty()) return;
    if (setup.GetHideRepers() && p.m_nReference == 0) return;
    if (p.m_dTime < 0.0) return;
    if (group >= 0 && !m_groups.IsInGroup(group, p.m_strName)) return;

    pugi::xml_node node = parent.append_child("row");
    if (m_columns.empty()) m_columns = ShownColumns();
    for (int column : m_columns)
        SetText(node.append_child("cell"), "value", CellText(column, peak, row, total, group, params, journal));
    ++row;
}

// Gives the text of one cell; the case numbers are the positions in kColumnTitles and must change
// together with them. peak is the index in m_peaks, row the visible number, and total the sum made
// by WriteTable.
wxString CChromatogramReport::CellText(int column, int peak, int row, double total, int group,
                                       const cmpeek::DopParamList& params, CJournalLookup& journal) {
    const cmpeek& p = m_peaks[static_cast<size_t>(peak)];
    switch (column) {
        case 0:
            return FormatC("%d", row);
        case 1:
            return Number(p.m_dTime, NUMBER_TIME);
        case 2:
            return Number(p.m_dHeight, NUMBER_HEIGHT);
        case 3:
            return Number(p.m_dArea, NUMBER_AREA);
        case 4:
            return Number(p.GetWidth(), NUMBER_AREA);
        case 5:
            return Number(p.m_dConc, NUMBER_CONCENTRATION);
        case 6: {
            wxString name = p.m_strName;
            // Compares positions, not names; m_nStandardPeak was taken from the document just
            // before the rows.
            if (peak == m_nStandardPeak) name += U(" (стандарт)");
            if (group >= 0) {
                const wxString groupName = m_groups.GetGroupName(group);
                if (!groupName.empty()) name += " " + groupName;
            }
            return name;
        }
        case 7:
            return p.m_nReference ? U("Да") : U("Нет");
        case 8:
            return Number(journal.Critical(p.m_strName), NUMBER_CONCENTRATION);
        case 9:
            return journal.Unit(p.m_strName);
        case 10:
            return Number(p.GetTheoreticalPlates(), NUMBER_CONCENTRATION);
        case 11: {
            const double length = m_pPassport->m_dColumnLength;
            // An unset column length gives 0 instead of a division by zero.
            return Number(length > 0.0 ? p.GetTheoreticalPlates() / length : 0.0, NUMBER_CONCENTRATION);
        }
        case 12:
            return Number(p.GetAsymmetry(), NUMBER_CONCENTRATION);
        case 13: {
            const double value = ResponseMethod().m_calcPage.m_nResponse == ResponseArea ? p.m_dArea : p.m_dHeight;
            // The peak's share in percent: an area of 25 in a total of 200 gives 12.5. An empty
            // total gives 0.
            return Number(total != 0.0 ? 100.0 * value / total : 0.0, NUMBER_CONCENTRATION);
        }
        case 14: {
            // Resolution to the next peak of the table; 0 for the last one and
            // for two peaks without width.
            double resolution = 0.0;
            // Twice the distance of the tops over the sum of the widths: times 2.0 and 2.6 with
            // widths 0.2 and 0.4 give 2 * 0.6 / 0.6 = 2. The neighbour is taken from m_peaks, even
            // when its own row is hidden.
            if (peak + 1 < m_peaks.GetCount()) {
                const cmpeek& next = m_peaks[static_cast<size_t>(peak) + 1];
                const double widths = next.GetWidth() + p.GetWidth();
                if (widths != 0.0) resolution = 2.0 * (next.m_dTime - p.m_dTime) / widths;
            }
            return Number(resolution, NUMBER_CONCENTRATION);
        }
        case 15:
            return Number(p.GetHalfHeightWidth(), NUMBER_AREA);
        default:
            // An additional parameter is looked up by name, since the list was collected over the
            // whole table and not from this peak.
            if (column >= kBuiltInColumns && column - kBuiltInColumns < static_cast<int>(params.size()))
                return p.GetDopParamValue(params[static_cast<size_t>(column - kBuiltInColumns)].m_strName);
            return wxString();
    }
}

// Sums height, area and concentration for each group straight from the document's peaks, so the
// table's display options do not change the sums. A group without peaks is still listed, with
// zeros.
void CChromatogramReport::WriteGroups(pugi::xml_node root) {
    pugi::xml_node groups = root.append_child("group");
    const CPeeksTable& peaks = m_pDoc->m_peaks;
    for (int g = 0; g < m_groups.GetGroupCount(); ++g) {
        double height = 0.0, area = 0.0, conc = 0.0;
        for (const cmpeek& p : peaks) {
            if (!m_groups.IsInGroup(g, p.m_strName)) continue;
            height += p.m_dHeight;
            area += p.m_dArea;
            conc += p.m_dConc;
        }
        pugi::xml_node item = groups.append_child("item");
        SetInt(item, "number", g + 1);
        SetText(item, "name", m_groups.GetGroupName(g));
        SetText(item, "summ_height", Number(height, NUMBER_HEIGHT));
        SetText(item, "summ_area", Number(area, NUMBER_AREA));
        SetText(item, "summ_concent", Number(conc, NUMBER_CONCENTRATION));
    }
}

// Writes the picture and then a formula for each ticked component. The outer loop runs over the
// components, so the items keep the method's order and not that of the tick list.
void CChromatogramReport::WriteCalibration(pugi::xml_node root) {
    pugi::xml_node calibration = root.append_child("calibration");
    AppendTextElement(calibration, "picture", Picture(&CChromatogramReport::DrawCalibration));
    const CMtdComponents& components = m_pDoc->GetMethodSheet().m_calcPage;
    for (int c = 0; c < components.GetComponentCount(); ++c) {
        const CComponent& component = *components.GetComponent(c);
        for (const CMtdReport::LRPeek& entry : m_report.m_calibList) {
            if (!entry.m_bChecked || entry.m_strName != component.m_strName) continue;
            pugi::xml_node item = calibration.append_child("item");
            // The position among all components, not among the ticked ones: ticking the first and
            // third gives 1 and 3. DrawCalibration puts the same number beside the points, which
            // ties the picture to this list.
            SetInt(item, "number", c + 1);
            SetText(item, "name", entry.m_strName);
            SetText(item, "formula", FormulaText(component));
        }
    }
}

void CChromatogramReport::WriteChromatogram(pugi::xml_node root) {
    AppendTextElement(root.append_child("chromatogram"), "picture", Picture(&CChromatogramReport::DrawChromatogram));
}

// Takes the drawing method as a member pointer, so both pictures share the size and the renderer.
// Without a renderer the text is empty and the report is still made.
wxString CChromatogramReport::Picture(bool (CChromatogramReport::*draw)(ChartCanvas&, int, int)) {
    if (!m_renderer) return wxString();
    int width = 347, height = 260;
    m_report.GetPictureSize(&width, &height);
    return m_renderer(width, height, [this, draw](ChartCanvas& dc, int w, int h) { return (this->*draw)(dc, w, h); });
}

// Same test of tick and name as in WriteCalibration; the two must agree, or the picture and the
// list of formulas would show different components.
bool CChromatogramReport::IsTicked(const wxString& name) const {
    return std::any_of(m_report.m_calibList.begin(), m_report.m_calibList.end(),
                       [&](const CMtdReport::LRPeek& e) { return e.m_bChecked && e.m_strName == name; });
}

// The passport keeps volume, dilution and norm in the same three fields for all calculation kinds,
// and the kind decides what they are called: m_dVolume is a sample mass with an internal standard
// and a volume or a density in the absolute kinds.
wxString CChromatogramReport::VolumeText(int calcKind, int extraCalc, const CPassport& p) {
    switch (calcKind) {
        case CalcIntStdClassic:
        case CalcIntStdAbsolute:
            // A calibration run with an internal standard gets an empty text instead of the
            // masses.
            if (p.m_bCalibration) return wxString();
            return FormatC("Масса пробы: %.5g; Масса стандарта: %.5g", p.m_dVolume, p.m_dDilution);
        case CalcAbsClassic:
        case CalcAbsLeastSquares:
        case CalcExtStandard:
            // Tested before the special version, so the alcohol text wins when both apply.
            if (extraCalc == CMtdDopCalc::ExtraAlcohols)
                return FormatC("Объем: %.5g; Разведение: %.5g; К-во спирта в пробе: %.5g;", p.m_dVolume, p.m_dDilution,
                               p.m_dNorm);
            if (GetProgrammSetup().GetSpecialVersion() == 1)
                return FormatC("Плотность нефти г/см3: %.5g; Разведение: %.5g", p.m_dVolume, p.m_dDilution);
            return FormatC("Объем: %.5g; Разведение: %.5g", p.m_dVolume, p.m_dDilution);
        default:
            return FormatC("Норма: %.5g", p.m_dNorm);
    }
}

wxString CChromatogramReport::CalcKindText(int calcKind) {
    switch (calcKind) {
        case CalcAbsClassic:
            return LoadStr(147);
        case CalcAbsLeastSquares:
            return LoadStr(150);
        case CalcIntStdClassic:
            return LoadStr(146);
        case CalcIntStdAbsolute:
            return LoadStr(151);
        case CalcNormSimple:
            return LoadStr(145);
        case CalcNormAbsolute:
            return LoadStr(152);
        case CalcNormRelative:
            return LoadStr(149);
        case CalcIntReference:
            return LoadStr(153);
        // Kinds without a case of their own, CalcExtStandard among them, get this string.
        default:
            return LoadStr(144);
    }
}

// Writes the calibration polynomial as text, highest power first. Coefficients 0.5 and -2 for
// powers 0 and 1 give " - 2.0000 * X + 0.5000"; with form 7 the first term reads " - 2.0000 / X".
wxString CChromatogramReport::FormulaText(const CComponent& component) {
    const int form = component.GetCalibForm();
    // Forms 6 to 11 are polynomials in 1/X, so their terms divide by the power; this range must
    // match family 1 in CalibrationCurve.
    const char* op = form >= 6 && form <= 11 ? " / " : " * ";
    static const char* const powers[] = {"", "X", "X^2", "X^3"};
    wxString text;
    for (int i = 0; i < 4; ++i) {
        const double k = component.GetCoefficient(i);
        if (k == 0.0) continue;
        wxString term = (k < 0.0 ? " - " : " + ") + FormatC("%.4f", std::fabs(k));
        if (i > 0) term += wxString(op) + powers[i];
        // The loop climbs from the constant, so each new term goes in front.
        text = term + text;
    }
    return text.empty() ? U("Все коэффициенты равны нулю\n") : text;
}

double CChromatogramReport::CalibrationCurve(const CComponent& c, double x) {
    const int family = c.GetCalibForm() / 6;
    const double t = family == 1 ? 1.0 / x : x;
    const double poly = ((c.GetCoefficient(3) * t + c.GetCoefficient(2)) * t + c.GetCoefficient(1)) * t + c.GetCoefficient(0);
    return family >= 2 ? std::exp(poly) : poly;
}

// Draws the signal with its axes and then marks each peak over it with a baseline, borders, a
// label and an optional tick. Positions come from the panel's own conversion, so the marks follow
// the X and Y range given to Prepare.
bool CChromatogramReport::DrawChromatogram(ChartCanvas& dc, int width, int height) {
    if (!m_pDoc) return false;
    const ProgrammSetup& setup = GetProgrammSetup();
    const CLattice& signal = m_pDoc->m_lattice;
    const LogFont font = ReportFont(m_report.m_nPictureSize, false);
    const LogFont turned = ReportFont(m_report.m_nPictureSize, true);

    // A fresh panel for each drawing, so no graph or range of an earlier picture is left in the
    // member.
    CAutoPanel& panel = m_chartPanel = CAutoPanel();
    SetUpPanel(panel, font, U("Время, мин"), U("Отклик детектора, мВ"));
    panel.SetXRange(m_dXFrom, m_dXTo);
    panel.SetYRange(m_dYFrom, m_dYTo);
    CAutoGraph& graph = panel.GetGraph(panel.AddGraph());
    // With no signal the graph stays without data, while axes and peak marks are still drawn.
    if (!signal.IsEmpty())
        graph.SetEvenData(signal.GetTime(0), signal.GetTime(signal.GetUpperBound()), signal.GetData(), signal.GetSize());
    graph.SetLineMode(LINE_STRAIGHT);
    panel.Draw(dc, ChartRect{0, 0, width, height});

    // The peaks' marks over the plot.
    const ChartRect plot = panel.GetPlotRect();
    const bool vertical = m_report.m_nLabelOrientation == 1;
    const bool ticks = setup.GetDrawRiscRep() != 0;
    // Fewer than two points are treated as a signal of 0, so borders and labels still get a
    // position.
    auto signalAt = [&signal](double t) { return signal.GetSize() >= 2 ? signal.ValueAt(t) : 0.0; };
    // Peaks may lie outside the chosen range; clipping keeps their marks off the axes and titles.
    dc.SetClipRect(plot);
    dc.SetPen(PS_SOLID, 1, kBlack);
    dc.SetTextColor(kBlack);
    dc.SelectFont(font);
    const int textHeight = dc.GetTextMetrics().tmHeight;
    const CPeeksTable& peaks = m_pDoc->m_peaks;
    for (int i = 0; i < peaks.GetCount(); ++i) {
        const cmpeek& p = peaks[static_cast<size_t>(i)];
        // Skipped peaks still count for the label number i + 1, which is the position in the
        // document's table and can differ from the row number in the component table.
        if (p.IsEmpty()) continue;
        const int xStart = panel.XToClient(p.m_dStart), xEnd = panel.XToClient(p.m_dEnd);
        const int yBaseStart = panel.YToClient(p.m_dBaseStart), yBaseEnd = panel.YToClient(p.m_dBaseEnd);
        dc.MoveTo(xStart, yBaseStart);
        dc.LineTo(xEnd, yBaseEnd);
        // Where the peak shares its baseline with a neighbour: a line from the
        // signal down to a text height below the baseline.
        if (p.m_nLeft != -1) {
            dc.MoveTo(xStart, panel.YToClient(signalAt(p.m_dStart)));
            dc.LineTo(xStart, yBaseStart + textHeight);
        }
        if (p.m_nRight != -1) {
            dc.MoveTo(xEnd, panel.YToClient(signalAt(p.m_dEnd)));
            dc.LineTo(xEnd, yBaseEnd + textHeight);
        }

        std::vector<wxString> parts;
        if (m_report.m_bLabelNumber) parts.push_back(FormatC("%d", i + 1));
        if (m_report.m_bLabelTime) parts.push_back(FormatC("%.3f", p.m_dTime));
        if (m_report.m_bLabelName && !p.m_strName.empty()) parts.push_back(p.m_strName);
        if (setup.GetNameIndex()) parts.push_back(FormatC("%.1f", p.GetIndex()));
        wxString label;
        for (const wxString& part : parts) label += (label.empty() ? wxString() : wxString(" ")) + part;
        // A peak with nothing to print gets no tick either, but its baseline and borders are
        // already drawn.
        if (label.empty()) continue;

        const int x = panel.XToClient(p.m_dTime);
        const int y = panel.YToClient(signalAt(p.m_dTime));
        // Must be selected before the measuring below, and it is the font the label is printed
        // with.
        dc.SelectFont(vertical ? turned : font);
        const ChartSize extent = dc.GetTextExtent(label);
        // The label's extent up the picture: its length when it is turned, its line height
        // otherwise.
        const int along = vertical ? extent.cx : extent.cy;
        // True when a label 15 pixels above the signal would stick out of the plot; it is then
        // pushed down against the upper edge. With the plot's top at 10, y = 30 and a height of
        // 12, 30 - 12 - 15 = 3 is above 10, so the label ends at 22 and fills 10 to 22.
        const bool atTop = y - along - 15 < plot.top;
        if (vertical) {
            // Reading upwards from its lower end, right of the peak.
            dc.SetTextAlign(TA_LEFT | TA_TOP);
            dc.TextOut(x + 5, atTop ? plot.top + along : y - (ticks ? 20 : 10), label);
        } else {
            dc.SetTextAlign(TA_CENTER | TA_BOTTOM);
            dc.TextOut(x, atTop ? plot.top + along : y - 15, label);
        }
        // The tick runs from 5 to 15 pixels above the signal, which is why a turned label starts
        // at 20 instead of 10 when ticks are on. For a label at the edge it takes the plot's top
        // 10 pixels.
        if (ticks) {
            dc.MoveTo(x, atTop ? plot.top : y - 5);
            dc.LineTo(x, atTop ? plot.top + 10 : y - 15);
        }
        dc.SelectFont(font);
    }
    dc.ResetClip();
    return true;
}

// Draws the calibration points of the ticked components as numbered circles and their curves
// through CalibrationCurve. The axes are worked out first, over all shown components, because they
// share one panel.
bool CChromatogramReport::DrawCalibration(ChartCanvas& dc, int width, int height) {
    if (!m_pDoc) return false;
    CMethodSheet& method = m_pDoc->GetMethodSheet();
    const CMtdComponents& calc = method.m_calcPage;
    const int response = calc.m_nResponse;
    std::vector<int> shown;
    for (int c = 0; c < calc.GetComponentCount(); ++c)
        if (IsTicked(calc.GetComponent(c)->m_strName)) shown.push_back(c);

    double xMax = 0.0;
    for (int c : shown) {
        const CComponent& component = *calc.GetComponent(c);
        for (int level = 0; level < static_cast<int>(component.size()); ++level)
            xMax = std::max(xMax, component.GetPointResponse(level, response));
    }
    // Sample points for the curve, beginning at xMax / 40 and not at 0, where the 1/x forms would
    // divide by zero. For xMax = 100 they run from 2.5 to 102.5, inside the axis that ends at 105.
    auto curveX = [xMax](int i) { return i * xMax / 39.0 + xMax / 40.0; };
    // Starting both at 0 keeps the zero line on the axis; the lower end drops only for a curve
    // with negative values. The range follows the curves, not the points.
    double yMin = 0.0, yMax = 0.0;
    if (xMax > 0.0)
        for (int c : shown)
            for (int i = 0; i < 40; ++i) {
                const double y = CalibrationCurve(*calc.GetComponent(c), curveX(i));
                // An overflowing exponential would otherwise stretch the axis to infinity.
                if (!std::isfinite(y)) continue;
                yMin = std::min(yMin, y);
                yMax = std::max(yMax, y);
            }
    const double yTop = 1.05 * yMax;

    const LogFont font = ReportFont(m_report.m_nPictureSize, false);
    CAutoPanel& panel = m_calibPanel = CAutoPanel();
    SetUpPanel(panel, font, U("Отклик детектора"), U("Количество"));
    panel.SetXRange(0.0, 1.05 * xMax);
    panel.SetYRange(yMin, yTop);
    panel.Draw(dc, ChartRect{0, 0, width, height});

    // Picture sizes 0, 1 and 2 give a radius of 2, 3 and 5 pixels; the fraction is cut off.
    const int radius = static_cast<int>(m_report.m_nPictureSize * 1.5 + 2);
    // Null when the method uses no standard; the quantities of the points are then asked for
    // without one.
    const CComponent* standard = calc.UsesStandard() ? calc.FindComponent(calc.m_strStandard) : nullptr;
    dc.SelectFont(font);
    dc.SetTextColor(kBlack);
    dc.SetPen(PS_SOLID, 1, kBlack);
    // Keeps the circles hollow, so the grid and overlapping points show through.
    dc.SetNullBrush();
    for (int c : shown) {
        const CComponent& component = *calc.GetComponent(c);
        dc.SetTextAlign(TA_CENTER | TA_BOTTOM);
        for (int level = 0; level < static_cast<int>(component.size()); ++level) {
            const int x = panel.XToClient(component.GetPointResponse(level, response));
            const int y = panel.YToClient(component.GetPointQuantityCorrected(level, response, standard));
            dc.Ellipse(ChartRect{x - radius, y - radius, x + radius, y + radius});
            dc.TextOut(x + 15, y - 3 * radius, FormatC("%d", c + 1));
        }
        // With no positive response there is no X range to sample, so the circles stand without a
        // curve.
        if (xMax <= 0.0) continue;
        for (int i = 0; i < 39; ++i) {
            const double x = curveX(i);
            const int px = panel.XToClient(x);
            // Finite values already lie in the range, which was found from the same sample points;
            // the limit catches infinities and NaN, which have no pixel position.
            const int py = panel.YToClient(HoldInRange(CalibrationCurve(component, x), yMin, yTop));
            if (i == 0)
                dc.MoveTo(px, py);
            else
                dc.LineTo(px, py);
        }
    }
    return true;
}

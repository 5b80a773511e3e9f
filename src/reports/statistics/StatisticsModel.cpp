/*
 * Keeps peak-table copies of a list of chromatograms and turns them into per-component means and
 * relative deviations, which it then formats for the grid, the text export and the XML report.
 * Loading and removing single files change just the list; the component records stay as they were
 * until Recalculate rebuilds them from the copies. Grid rows, FindComponent and WriteXml read
 * those records, so Recalculate has to run between a change of the list or of the kind and any
 * output. ExportText works on plain rows of text and needs no model state.
 */
#include "reports/statistics/StatisticsModel.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <pugixml.hpp>
#include <wx/datetime.h>
#include <wx/regex.h>

#include "base/AppServices.h"
#include "base/Cp1251.h"
#include "base/FileUtil.h"
#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "base/StringTable.h"
#include "chromatogram/Chromatogram.h"
#include "method/UnitTable.h"
#include "reports/web/ReportXml.h"

namespace {

constexpr int IDS_DATA_FOLDER = 273;  // "Data"

// The kind here is one of the NUMBER_ formats, not the deviation kind of m_nKind.
wxString Number(double x, int kind) {
    wxString text;
    FormatNumber(text, x, kind);
    return text;
}

// Local time as a text of strftime's format.
wxString LocalTime(time_t now, const char* format) { return wxDateTime(now).Format(format); }

}  // namespace

std::vector<wxString> CStatisticsModel::KindNames() {
    // The position of each text is its Kind value: the window selects an entry by m_nKind and
    // stores the chosen index back there.
    return {U("Единичных измерений   /(n-1)"), U("Среднеарифметическое   /n*(n-1)")};
}

wxString CStatisticsModel::ColumnTitle(int column) {
    // In the order of the COL_ constants, which GridRow follows too. The array is sized by
    // kColumns, so a new column without a title here would leave a null pointer.
    static const char* const titles[kColumns] = {
        "Компонент",          "Ср.время\nмин",   "ОСКО времени\n%",         "Ср.высота\nмВ",
        "ОСКО высоты\n%",     "Ср.площадь\nмВ·мин", "ОСКО площади\n%",      "Ср.концентрация\n%",
        "ОСКО концентрации",  "Ср.индекс",       "ОСКО индексов"};
    return column >= 0 && column < kColumns ? U(titles[column]) : wxString();
}

CStatisticsModel::CStatisticsModel(const wxString& programFolder) : m_strProgramFolder(programFolder) {}

// ---- Chromatograms ----------------------------------------------------------------------------

bool CStatisticsModel::LoadChromatogram(const wxString& path, IChromatogramDocuments& docs, CChrmInfo& info) const {
    // Owns a document made just for this read and frees it on return; a document that was already
    // open is not owned. Either way the info must hold copies, not references into the source.
    std::unique_ptr<CChromatogram> created;
    CChromatogram* source = OpenForReading(path, docs, created);
    if (!source) return false;
    info.Peaks = source->m_peaks;
    // The copy outlives the source document, so it must not keep pointing at that document's
    // signal.
    info.Peaks.SetSignal(nullptr);
    info.Sample = source->GetPassport().m_strSample;
    info.DisplayPath = GetDisplayPath(path);
    return true;
}

void CStatisticsModel::AddChromatograms(const std::vector<wxString>& paths, IChromatogramDocuments& docs) {
    AddToSeries(m_Chromatograms, paths,
                [&](const wxString& path, CChrmInfo& info) { return LoadChromatogram(path, docs, info); });
}

void CStatisticsModel::ReloadChromatograms(IChromatogramDocuments& docs) {
    for (auto it = m_Chromatograms.begin(); it != m_Chromatograms.end();) {
        // The entry is refreshed in place under the same key. The iterator advances only when the
        // entry stays, because erase already returns the one after it.
        if (LoadChromatogram(it->first, docs, it->second))
            ++it;
        else
            it = m_Chromatograms.erase(it);
    }
}

void CStatisticsModel::RemoveAll() {
    // The records go together with the list, so no Recalculate is needed to get an empty result.
    m_Components.clear();
    m_Chromatograms.clear();
}

wxString CStatisticsModel::GetDisplayPath(const wxString& path) const {
    return ShortenDataPath(path, m_strProgramFolder);
}

wxString CStatisticsModel::GetItemPath(const wxString& text, bool wholePath) const {
    // Reverses GetDisplayPath for a shortened row: with the program folder "/app", "run/a" becomes
    // "/app/Data/run/a".
    return wholePath ? text : m_strProgramFolder + "/" + LoadStr(IDS_DATA_FOLDER) + "/" + text;
}

// ---- Computation ------------------------------------------------------------------------------

CStatisticsModel::CComponentInfo& CStatisticsModel::FindOrAddComponent(const wxString& name) {
    const auto it =
        std::find_if(m_Components.begin(), m_Components.end(), [&](const CComponentInfo& c) { return c.Name == name; });
    if (it != m_Components.end()) return *it;
    // Adding may move the whole vector, so a returned reference holds only until the next new name
    // is added. Callers use it at once and do not store it.
    m_Components.emplace_back().Name = name;
    return m_Components.back();
}

const CStatisticsModel::CComponentInfo* CStatisticsModel::FindComponent(const wxString& name) const {
    const auto it =
        std::find_if(m_Components.begin(), m_Components.end(), [&](const CComponentInfo& c) { return c.Name == name; });
    return it == m_Components.end() ? nullptr : &*it;
}

void CStatisticsModel::Recalculate() {
    // The sums below accumulate in the records, so they must start from fresh ones; otherwise a
    // second run would add to the old results.
    m_Components.clear();
    SumMeansAndSquares(m_Chromatograms, m_Components,
                       [this](const wxString& name) -> CComponentInfo& { return FindOrAddComponent(name); });
    // The index's sum, and its square in the deviation field, over the component's own peaks.
    for (const auto& [path, info] : m_Chromatograms) {
        for (const cmpeek& peak : info.Peaks) {
            // Unnamed peaks belong to no component and are left out of the index statistics.
            if (peak.m_strName.empty()) continue;
            CComponentInfo& c = FindOrAddComponent(peak.m_strName);
            const double index = peak.GetIndex();
            c.MeanIndex += index;
            c.OskoIndex += index * index;
            // Counts peaks, not chromatograms: two peaks of one name in the same chromatogram both
            // enter the index mean.
            ++c.Count;
        }
    }
    const int n = static_cast<int>(m_Chromatograms.size());
    // n is the length of the list, also for a component missing from some chromatograms. For n = 5
    // the divisor is 4 for single measurements and 20 for the mean. Converting before multiplying
    // keeps a long list from overflowing int.
    const double d = m_nKind == KindMean ? static_cast<double>(n - 1) * n : static_cast<double>(n - 1);
    for (CComponentInfo& c : m_Components) {
        // Holds for lists of none or one: n = 1 gives 0 for both kinds, n = 0 gives -1 or 0. Two
        // chromatograms give 1 or 2 and are computed.
        if (d < 1.0) {
            c.OskoTime = c.OskoHeight = c.OskoArea = c.OskoConc = 0.0;
        } else {
            // A mean of 0 has no relative deviation: 0, like a list of one.
            c.OskoTime = RelativeDeviation(c.OskoTime, d, c.MeanTime);
            c.OskoHeight = RelativeDeviation(c.OskoHeight, d, c.MeanHeight);
            c.OskoArea = RelativeDeviation(c.OskoArea, d, c.MeanArea);
            c.OskoConc = RelativeDeviation(c.OskoConc, d, c.MeanConc);
        }
        // The index whatever the kind.
        if (c.Count != 0 && c.MeanIndex != 0.0) {
            // Both fields are about to be overwritten, so the sums are saved first. Indexes 700
            // and 710 give sum 1410 and squares 994100: the mean is 705, the variance 497050 -
            // 497025 = 25, and the deviation 5 / 705 * 100, about 0.71 %.
            const double sum = c.MeanIndex;
            const double squares = c.OskoIndex;
            c.MeanIndex = sum / c.Count;
            // The divisor is the peak count itself, not n - 1. With equal indexes, rounding can
            // make the difference slightly negative; fabs keeps the root from becoming NaN.
            c.OskoIndex = std::sqrt(std::fabs(squares / c.Count - c.MeanIndex * c.MeanIndex)) / c.MeanIndex * 100.0;
        } else {
            c.MeanIndex = c.OskoIndex = 0.0;
        }
        c.Threshold = 0.0;
    }
    // Records that compare equal keep the order in which they were added, so the grid does not
    // shuffle them between runs.
    std::stable_sort(m_Components.begin(), m_Components.end());
}

std::vector<wxString> CStatisticsModel::GridRow(const CComponentInfo& c) {
    return {c.Name,
            FormatC("%.3f", c.MeanTime),
            FormatC("%.3f", c.OskoTime),
            Number(c.MeanHeight, NUMBER_HEIGHT),
            Number(c.OskoHeight, NUMBER_HEIGHT),
            Number(c.MeanArea, NUMBER_AREA),
            Number(c.OskoArea, NUMBER_AREA),
            Number(c.MeanConc, NUMBER_CONCENTRATION),
            Number(c.OskoConc, NUMBER_CONCENTRATION),
            FormatC("%.2f", c.MeanIndex),
            FormatC("%.2f", c.OskoIndex)};
}

std::vector<std::vector<wxString>> CStatisticsModel::GridRows() const {
    std::vector<std::vector<wxString>> rows;
    for (const CComponentInfo& c : m_Components) rows.push_back(GridRow(c));
    return rows;
}

// ---- Export -----------------------------------------------------------------------------------

namespace {

// A cell that reads as a number ("-1,5", "2,0e+03", "inf"): it goes out as it is.
bool IsNumberCell(const wxString& cell) {
    // The anchors make the whole cell count: "-1,5" is a number and keeps its bare minus, "-1,5 x"
    // is a text. The decimal sign is a comma because ExportCell has replaced the points before
    // asking.
    static const wxRegEx number("^[-+]?([0-9]+(,[0-9]*)?([eE][-+]?[0-9]+)?|inf|nan)$", wxRE_ICASE);
    return number.Matches(cell);
}

// A cell as a spreadsheet must read it: a text that would start a formula
// gets an apostrophe before it, and one holding a tab, a line break or a
// double quote goes between double quotes, inner quotes doubled.
wxString ExportCell(wxString cell) {
    // Applies to names as well as numbers: "C1.2" goes out as "C1,2".
    cell.Replace(".", ",");
    if (cell.empty() || IsNumberCell(cell)) return cell;
    // The apostrophe goes in before the quoting test, so that it ends up inside the quotes: =A"1
    // becomes '=A"1 and then "'=A""1". The empty cell has already returned, so the first character
    // exists.
    if (wxString("=+-@\t\r").Find(cell[0]) != wxNOT_FOUND) cell.Prepend('\'');
    if (cell.find_first_of(wxT("\t\r\n\"")) == wxString::npos) return cell;
    // Inner quotes are doubled before the outer pair is added, or the outer pair would be doubled
    // as well.
    cell.Replace("\"", "\"\"");
    return '"' + cell + '"';
}

}  // namespace

wxString CStatisticsModel::ExportText(const std::vector<std::vector<wxString>>& rows) {
    wxString text;
    for (const std::vector<wxString>& row : rows) {
        // The tab follows the last cell too: the row "a", "1.5" becomes a, tab, 1,5, tab, CR LF.
        for (const wxString& cell : row) text << ExportCell(cell) << '\t';
        text << "\r\n";
    }
    return text;
}

// The name goes down to the minute, so two exports within one minute are offered the same name.
wxString CStatisticsModel::ExportFileName(time_t now) { return LocalTime(now, "Stat_%d-%m-%Y_%H_%M.csv"); }

bool CStatisticsModel::WriteExport(const wxString& path, const wxString& text, wxString* error) {
    const std::string bytes = cp1251::EncodeTextFile(text);
    wxString reason;
    if (WriteFileAtomically(path, bytes.data(), bytes.size(), &reason)) return true;
    // The caller's text is touched only on failure, and the reason gets its own line only when
    // there is one.
    if (error) *error = U("Не удалось записать файл\n") + path + (reason.empty() ? wxString() : "\n" + reason);
    return false;
}

// ---- Reports ----------------------------------------------------------------------------------

wxString CStatisticsModel::ReportFileName(const wxString& displayPath) {
    // Searches from the end: "run/a" gives "a", while "a", a file directly in the data folder,
    // gives an empty name.
    const int slash = displayPath.Find('/', true);
    return slash == wxNOT_FOUND ? wxString() : displayPath.Mid(static_cast<size_t>(slash) + 1);
}

wxString CStatisticsModel::ThresholdText(double threshold) {
    // An exact comparison is enough, because 0 is assigned as the mark for "none" and is not the
    // result of a calculation.
    if (threshold == 0.0) return "?";
    return FormatC("%.4g ", threshold) + U(GetProgrammSetup().DetType != 0 ? "г/мл" : "г/сек");
}

bool CStatisticsModel::WriteXml(const wxString& path, const std::vector<wxString>& components, time_t now,
                                wxString* error) const {
    pugi::xml_document doc;
    StartReportXml(doc);
    pugi::xml_node root = doc.append_child("root");
    SetTextAttribute(root.append_child("meta"), "date_created", LocalTime(now, "%d.%m.%Y, %H:%M:%S"));

    pugi::xml_node list = root.append_child("chromatogram");
    int number = 1;
    // The loop's path hides the parameter of the same name; the file to save is the parameter,
    // used again after the loops.
    for (const auto& [path, info] : m_Chromatograms) {
        pugi::xml_node item = list.append_child("item");
        item.append_attribute("number") = number++;
        const wxString name = ReportFileName(info.DisplayPath);
        if (!name.empty()) SetTextAttribute(item, "filename", name);
        SetTextAttribute(item, "sample", info.Sample);
    }

    // Stands in for a name without a record, whose means and deviations are then written as zeros.
    // It is declared outside the loop because c refers to it.
    const CComponentInfo none;
    for (const wxString& name : components) {
        const CComponentInfo* found = FindComponent(name);
        const CComponentInfo& c = found ? *found : none;
        pugi::xml_node component = root.append_child("component");
        SetTextAttribute(component, "name", name);
        // Numbering starts again for each component. Both loops walk the same map, so item 3 here
        // is the chromatogram numbered 3 in the list above.
        number = 1;
        for (const auto& [path, info] : m_Chromatograms) {
            pugi::xml_node item = component.append_child("item");
            item.append_attribute("number") = number++;
            const int i = info.Peaks.FindPeakByName(name);
            if (i < 0) {
                // The item is written even when the component is absent, so that every component
                // has one item per chromatogram.
                for (const char* attr : {"time", "height", "area", "concentration"}) item.append_attribute(attr) = 0;
                continue;
            }
            const cmpeek& peak = info.Peaks[static_cast<size_t>(i)];
            SetTextAttribute(item, "time", Number(peak.m_dTime, NUMBER_TIME));
            SetTextAttribute(item, "height", Number(peak.m_dHeight, NUMBER_HEIGHT));
            SetTextAttribute(item, "area", Number(peak.m_dArea, NUMBER_AREA));
            SetTextAttribute(item, "concentration", Number(peak.m_dConc, NUMBER_CONCENTRATION));
        }
        // Writes one summary element with the same four attributes as the items. The index
        // statistics are shown in the grid but do not go into this XML.
        const auto values = [&](const char* element, double time, double height, double area, double conc) {
            pugi::xml_node node = component.append_child(element);
            SetTextAttribute(node, "time", Number(time, NUMBER_TIME));
            SetTextAttribute(node, "height", Number(height, NUMBER_HEIGHT));
            SetTextAttribute(node, "area", Number(area, NUMBER_AREA));
            SetTextAttribute(node, "concentration", Number(conc, NUMBER_CONCENTRATION));
        };
        values("midle", c.MeanTime, c.MeanHeight, c.MeanArea, c.MeanConc);
        values("osko", c.OskoTime, c.OskoHeight, c.OskoArea, c.OskoConc);
        SetTextAttribute(component, "con_thresh", ThresholdText(c.Threshold));
    }
    return SaveReportXml(doc, path, error);
}

wxString CStatisticsModel::FillParams(const ProgrammSetup& setup) {
    // Selects the units and whether the pressure and temperature lines appear. For a substance
    // that is not a gas, with UseC0 = 0, DetType = 1 and UseKK off, the text has three lines:
    // concentration in г/мл, volume in мкл and the carrier gas flow.
    const bool gas = setup.IsGasTestSubstance();
    wxString text;
    if (setup.UseC0 == 0)
        text << FormatC("Концентрация контрольного вещества: %.5g %s\r\n", setup.C0, gas ? "об%" : "г/мл");
    text << FormatC("Объем вводимой шприцем пробы: %.4g %s\r\n", setup.V, gas ? "мл" : "мкл");
    if (setup.DetType == 1) text << FormatC("Расход газа-носителя: %.4g мл/мин\r\n", setup.Qgn);
    if (gas) {
        text << FormatC("Давление в дозе: %.4g мм.рт.ст\r\n", setup.PDoza);
        text << FormatC("Температура крана: %.4g °C\r\n", setup.TKrana);
    }
    if (setup.UseKK) text << FormatC("Коэффициент деления К.К.: %.4g\r\n", setup.KK);
    return text;
}

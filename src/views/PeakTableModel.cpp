/*
 * Turns a chromatogram's peaks into rows of text and colour, and holds the rules for editing a
 * cell. BuildColumns comes first, because the extra parameters it collects set the width of the
 * rows that Fill makes. Fill then looks up critical values and units in the journal and appends
 * rows through NewRow and FillRow: groups with their sums, the remaining peaks, then components
 * without a peak. The static editing methods change the chromatogram or the components dictionary
 * but not the rows, so their effect shows only after another Fill.
 */
#include "views/PeakTableModel.h"

#include <cmath>

#include "base/AppServices.h"
#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "base/StringTable.h"
#include "chromatogram/Chromatogram.h"
#include "db/JournalLookup.h"

namespace {

struct ColumnInfo {
    const char* title;
    PeakTableAlign align;
};

// Indexed by PeakTableColumn, so the entries must keep the order of that enum.
const ColumnInfo kColumns[PTC_FIRST_EXTRA] = {
    {"#", PTA_CENTRE},
    {"Время (мин)", PTA_RIGHT},
    {"Высота", PTA_RIGHT},
    {"Площадь", PTA_RIGHT},
    {"Ширина", PTA_RIGHT},
    {"Концентрация", PTA_RIGHT},
    {"Компонент", PTA_LEFT},
    {"Репер", PTA_LEFT},
    {"Макс.", PTA_RIGHT},
    {"Ед. измерения", PTA_RIGHT},
    {"Теор.Тарелки", PTA_RIGHT},
    {"Теор.Тарелки на метр", PTA_RIGHT},
    {"Асимметрия", PTA_RIGHT},
    {"Нормализация", PTA_RIGHT},
    {"Разрешение", PTA_RIGHT},
    {"Ширина на полувысоте", PTA_RIGHT},
};

// Must stay a permutation of 0 to 15, or a column would be missing or set up twice. The sixth
// column set up is 7 (the reference flag), while concentration, column 5, comes eighth.
const int kBuildOrder[PTC_FIRST_EXTRA] = {0, 1, 2, 3, 4, 7, 8, 5, 9, 10, 11, 12, 14, 13, 6, 15};

// A critical value counts when it is not (about) zero.
bool IsCritical(double value) { return std::fabs(value) > 1e-50; }

// The journal's answers for one filling. Without an open journal there are
// none; so it is, with a line in the work log, while another program holds
// the journal: the table is filled without waiting for it.
void OpenLookup(CJournalLookup& journal, const CPassport& passport) {
    // The line goes to the log once while the journal stays held.
    static bool held = false;
    wxString reason;
    if (journal.OpenQuick(passport.m_strPlace, passport.m_strStation, &reason)) {
        held = false;
        return;
    }
    // A successful open clears the flag, so a later failure is logged again, but repeated fillings
    // during one failure add no further lines.
    if (!held)
        GetLogger().Printf("* Таблица пиков показана без критических значений и единиц измерения: %s",
                           reason.utf8_str().data());
    held = true;
}

// The quantity the method calculates with. The total and each peak's share both come from here, so
// the normalization column always compares like with like.
double Response(const CChromatogram& c, const cmpeek& p) {
    return c.m_method.m_calcPage.m_nResponse == ResponseArea ? p.m_dArea : p.m_dHeight;
}

}  // namespace

// Only a reference to the settings is kept, so setup must outlive the model. Changed settings
// reach the cell texts at the next Fill.
CPeakTableModel::CPeakTableModel(const ProgrammSetup& setup) : m_setup(setup) {}

void CPeakTableModel::BuildColumns(const CChromatogram& c) { c.m_peaks.CollectDopParams(m_extras); }

std::vector<int> CPeakTableModel::BuildOrder() const {
    std::vector<int> order(std::begin(kBuildOrder), std::end(kBuildOrder));
    for (int k = 0; k < static_cast<int>(m_extras.size()); ++k) order.push_back(PTC_FIRST_EXTRA + k);
    return order;
}

// Extra parameters follow the fixed columns, so column 17 is m_extras[1]. An index outside both
// ranges gives an empty title.
wxString CPeakTableModel::GetColumnTitle(int col) const {
    if (col >= 0 && col < PTC_FIRST_EXTRA) return U(kColumns[col].title);
    const int k = col - PTC_FIRST_EXTRA;
    return k >= 0 && k < static_cast<int>(m_extras.size()) ? m_extras[static_cast<size_t>(k)].m_strName : wxString();
}

PeakTableAlign CPeakTableModel::GetColumnAlign(int col) const {
    return col >= 0 && col < PTC_FIRST_EXTRA ? kColumns[col].align : PTA_RIGHT;
}

// Extra parameter columns, those past PTC_HALF_WIDTH, are not sortable.
PeakTableSort CPeakTableModel::SortKind(int col) {
    if (col > PTC_HALF_WIDTH) return PTS_NONE;
    if (col == PTC_NAME || col == PTC_REFERENCE || col == PTC_UNIT) return PTS_TEXT;
    return PTS_NUMBER;
}

// Groups need the general setting, and a second setting can switch them off for calibrations
// alone.
bool CPeakTableModel::ShowsGroups(const CChromatogram& c) const {
    return m_setup.GetViewGroup() && !(m_setup.GetNoViewGroupCalib() && c.IsCalibration());
}

wxString CPeakTableModel::Number(double x, int kind) const {
    wxString out;
    FormatNumber(out, x, kind, m_setup);
    return out;
}

// Every cell exists from the start, so callers may index by column and leave the rest empty. The
// returned reference is valid only until the next NewRow, which may move the rows.
PeakTableRow& CPeakTableModel::NewRow(int peak) {
    PeakTableRow& row = m_rows.emplace_back();
    row.peak = peak;
    row.cells.assign(static_cast<size_t>(GetColumnCount()), wxString());
    return row;
}

bool CPeakTableModel::Fill(CChromatogram& c, CDaoDatabase* db) {
    m_rows.clear();
    try {
        CJournalLookup journal(db);
        OpenLookup(journal, c.m_passport);
        const CPeeksTable& peaks = c.m_peaks;
        const int standard = c.GetInternalStandardPeak();
        double responseSum = 0.0;
        // Hidden peaks count here too, so hiding rows does not change the normalization of the
        // visible ones.
        for (const cmpeek& p : peaks) responseSum += Response(c, p);

        const bool groups = ShowsGroups(c);
        const bool hideUnnamed = m_setup.GetHideUnrecognized() != 0;
        const bool onlyReferences = m_setup.GetHideRepers() != 0;
        // The two settings add up: with both on, a row needs a name and the reference flag.
        auto hidden = [&](const cmpeek& p) { return (hideUnnamed && p.m_strName.empty()) || (onlyReferences && !p.m_nReference); };
        auto peakRow = [&](int i) {
            const wxString& name = peaks[static_cast<size_t>(i)].m_strName;
            // Both lookups finish before FillRow adds its row, so a database error thrown by one
            // leaves no half-filled peak row.
            FillRow(c, i, standard, responseSum, journal.Critical(name), journal.Unit(name));
        };

        const CMtdPeekGroupPg& groupPage = c.m_method.m_peekGroupPage;
        if (groups) {
            for (int j = 0; j < groupPage.GetGroupCount(); ++j) {
                double height = 0.0, area = 0.0, conc = 0.0;
                bool any = false;
                for (int i = 0; i < peaks.GetCount(); ++i) {
                    const cmpeek& p = peaks[static_cast<size_t>(i)];
                    // Hidden peaks are left out of the group sums, unlike the response total
                    // above.
                    if (hidden(p) || !groupPage.IsInGroup(j, p.m_strName)) continue;
                    height += p.m_dHeight;
                    area += p.m_dArea;
                    conc += p.m_dConc;
                    any = true;
                    peakRow(i);
                }
                // A group with no visible peak gets no sum row.
                if (!any) continue;
                // The sums follow the group's peaks. Index -1 makes BeginEdit refuse the row.
                PeakTableRow& row = NewRow(-1);
                row.colour = kPeakRowGroup;
                row.cells[PTC_HEIGHT] = Number(height, NUMBER_HEIGHT);
                row.cells[PTC_AREA] = Number(area, NUMBER_AREA);
                row.cells[PTC_CONC] = Number(conc, NUMBER_CONCENTRATION);
                row.cells[PTC_NAME] = groupPage.GetGroupName(j);
            }
        }
        for (int i = 0; i < peaks.GetCount(); ++i) {
            const cmpeek& p = peaks[static_cast<size_t>(i)];
            // Peaks that belong to a group were listed in the first pass. This relies on
            // GetComponentGroup and IsInGroup agreeing; otherwise a peak would be listed twice or
            // not at all.
            if (hidden(p) || (groups && !groupPage.GetComponentGroup(p.m_strName).empty())) continue;
            peakRow(i);
        }

        if (!c.IsCalibration() && c.m_method.m_dopCalcPage.m_bShowNotFound) {
            const double scale = m_setup.GetNormSec() ? 60.0 : 1.0;
            for (const CComponent& comp : c.m_method.m_calcPage.m_components) {
                // The search covers the chromatogram's peaks, not the rows, so a component whose
                // peak is merely hidden is not reported as not found.
                if (c.FindPeakByName(comp.m_strName) >= 0) continue;
                PeakTableRow& row = NewRow(-1);
                row.colour = kPeakRowNotFound;
                // With the seconds setting on, a retention time of 2.5 is shown as 150.
                row.cells[PTC_TIME] = Number(comp.m_dRetTime * scale, NUMBER_TIME);
                row.cells[PTC_CONC] = LoadStr(117);
                row.cells[PTC_NAME] = comp.m_strName;
                row.cells[PTC_UNIT] = journal.Unit(comp.m_strName);
            }
        }
    } catch (const CDaoException& e) {
        e.ReportError();
        return false;
    }
    return true;
}

void CPeakTableModel::FillRow(CChromatogram& c, int i, int standard, double responseSum, double critical,
                              const wxString& unit) {
    const CPeeksTable& peaks = c.m_peaks;
    const cmpeek& p = peaks[static_cast<size_t>(i)];
    PeakTableRow& row = NewRow(i);
    std::vector<wxString>& cell = row.cells;
    // The number is the peak's place in the chromatogram, so it stays the same when grouping or
    // hiding changes the rows around it.
    cell[PTC_NUMBER] = FormatC("%d", i + 1);
    cell[PTC_TIME] = Number(m_setup.GetNormSec() ? p.m_dTime * 60.0 : p.m_dTime, NUMBER_TIME);
    cell[PTC_HEIGHT] = Number(p.m_dHeight, NUMBER_HEIGHT);
    cell[PTC_AREA] = Number(p.m_dArea, NUMBER_AREA);
    cell[PTC_WIDTH] = Number(p.GetWidth(), NUMBER_AREA);
    cell[PTC_CONC] = Number(p.m_dConc, NUMBER_CONCENTRATION);
    cell[PTC_NAME] = p.m_strName;
    cell[PTC_REFERENCE] = LoadStr(p.m_nReference ? 320 : 321);
    cell[PTC_CRITICAL] = Number(critical, NUMBER_CONCENTRATION);
    cell[PTC_UNIT] = unit;
    cell[PTC_PLATES] = Number(p.GetTheoreticalPlates(), NUMBER_CONCENTRATION);
    const double length = c.m_passport.m_dColumnLength;
    // Without a positive column length the cell shows zero instead of dividing by it.
    cell[PTC_PLATES_PER_METRE] =
        Number(length > 0.0 ? p.GetTheoreticalPlates() / length : 0.0, NUMBER_CONCENTRATION);
    cell[PTC_ASYMMETRY] = Number(p.GetAsymmetry(), NUMBER_CONCENTRATION);
    // With responses 30 and 90 the first peak gets 100 * 30 / 120 = 25. A zero total gives 0.
    cell[PTC_NORMALIZATION] =
        Number(responseSum != 0.0 ? 100.0 * Response(c, p) / responseSum : 0.0, NUMBER_CONCENTRATION);
    double resolution = 0.0;
    // Resolution is measured against the next peak of the chromatogram, even when that one is
    // hidden; the last peak keeps 0. Times 3.0 and 4.0 with widths 0.4 and 0.6 give 2 * 1.0 / 1.0
    // = 2. The stored times are used, so the seconds setting has no influence.
    if (i + 1 < peaks.GetCount()) {
        const cmpeek& next = peaks[static_cast<size_t>(i) + 1];
        const double widths = next.GetWidth() + p.GetWidth();
        if (widths != 0.0) resolution = 2.0 * (next.m_dTime - p.m_dTime) / widths;
    }
    cell[PTC_RESOLUTION] = Number(resolution, NUMBER_CONCENTRATION);
    cell[PTC_HALF_WIDTH] = Number(p.GetHalfHeightWidth(), NUMBER_AREA);
    for (size_t k = 0; k < m_extras.size(); ++k)
        cell[PTC_FIRST_EXTRA + k] = p.GetDopParamValue(m_extras[k].m_strName);

    // The internal standard's colour wins over the critical value colours. A concentration equal
    // to the critical value counts as above it, and a peak without a critical value keeps the
    // default colour.
    if (i == standard)
        row.colour = kPeakRowStandard;
    else if (IsCritical(critical))
        row.colour = p.m_dConc >= critical ? kPeakRowAboveCritical : kPeakRowBelowCritical;
}

PeakTableEdit CPeakTableModel::BeginEdit(const CChromatogram& c, int peak, int col) {
    // Group and not-found rows arrive with peak -1 and end here.
    if (c.m_peaks.empty() || peak < 0 || peak >= c.m_peaks.GetCount()) return PTE_REFUSE;
    // An analysis edits only its placeholder peaks; a calibration every peak.
    if (!c.IsCalibration() && !c.m_peaks[static_cast<size_t>(peak)].IsEmpty()) return PTE_REFUSE;
    // Measured and calculated columns are refused; extra parameters are edited in place like
    // concentration and unit.
    switch (col) {
        case PTC_CONC:
        case PTC_UNIT: return PTE_IN_PLACE;
        case PTC_NAME: return PTE_CHOOSE_COMPONENT;
        case PTC_REFERENCE: return PTE_TOGGLE_REFERENCE;
        default: return col >= PTC_FIRST_EXTRA ? PTE_IN_PLACE : PTE_REFUSE;
    }
}

// Keeps a component name on one peak at most. An empty name just unnames the given peak, and an
// index out of range changes nothing and sets no modified flag.
void CPeakTableModel::AssignComponent(CChromatogram& c, int peak, const wxString& name) {
    if (peak < 0 || peak >= c.m_peaks.GetCount()) return;
    for (int i = 0; i < c.m_peaks.GetCount(); ++i) {
        cmpeek& p = c.m_peaks[static_cast<size_t>(i)];
        if (i == peak)
            p.m_strName = name;
        else if (p.m_strName == name)
            p.m_strName.clear();
    }
    c.SetModifiedFlag();
}

bool CPeakTableModel::AddToDictionary(const wxString& name, CDaoDatabase* db) {
    if (name.empty()) return false;
    CParametrSet set(db);
    set.Open(CDaoRecordset::dbOpenDynaset);
    // An existing entry is left untouched, so its unit and value survive.
    if (set.FindFirst("Parametr", name)) return false;
    set.AddNew();
    set.m_Parametr = name;
    set.m_DefValue = 0.0;
    set.m_Quant.clear();
    set.Update();
    return true;
}

void CPeakTableModel::StoreUnit(const wxString& name, const wxString& unit, CDaoDatabase* db) {
    if (name.empty()) return;
    CParametrSet set(db);
    set.Open(CDaoRecordset::dbOpenDynaset);
    const wxString stored = unit.empty() ? wxString(" ") : unit;
    // For an existing component only the unit is changed, and its m_DefValue stays. Both branches
    // only prepare the record; the Update below writes it.
    if (set.FindFirst("Parametr", name)) {
        set.Edit();
        set.m_Quant = stored;
    } else {
        set.AddNew();
        set.m_Parametr = name;
        set.m_DefValue = 0.0;
        set.m_Quant = stored;
    }
    set.Update();
}

wxString CPeakTableModel::TableText(const std::vector<std::vector<wxString>>& rows) {
    wxString text;
    for (const auto& row : rows) {
        for (const wxString& cell : row) text << cell << '\t';
        text << "\r\n";
    }
    // Runs over the finished text, so it affects dots in names as well as in numbers. A row of 1
    // and 2.50 becomes 1, tab, 2,50, tab, line end.
    text.Replace(".", ",");
    return text;
}

// Cells go out by column index, not in the order of BuildOrder, and without a title line.
wxString CPeakTableModel::GetTableText() const {
    std::vector<std::vector<wxString>> rows;
    rows.reserve(m_rows.size());
    for (const PeakTableRow& r : m_rows) rows.push_back(r.cells);
    return TableText(rows);
}

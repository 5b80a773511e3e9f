// What the peak table of a chromatogram window shows and how it may be
// edited, without the window: the columns (sixteen of their own, then one per
// extra parameter of the peaks), the rows (peaks, group sums, components that
// were not found) with their texts and colours, the sort kind of a column, the
// edit rights of a cell and the table as text for the clipboard.
//
// Units and critical values come from the journal: the components dictionary
// (Parametres) and the critical values of the passport's sampling point and
// station. A component name reaches the database only as a bound value.
#pragma once
#include <cstdint>
#include <vector>

#include <wx/string.h>

#include "base/ColorRef.h"
#include "chromatogram/Peek.h"

class CChromatogram;
class CDaoDatabase;
class ProgrammSetup;

// The table's own columns.
enum PeakTableColumn : int {
    PTC_NUMBER = 0,
    PTC_TIME = 1,
    PTC_HEIGHT = 2,
    PTC_AREA = 3,
    PTC_WIDTH = 4,
    PTC_CONC = 5,
    PTC_NAME = 6,
    PTC_REFERENCE = 7,
    PTC_CRITICAL = 8,
    PTC_UNIT = 9,
    PTC_PLATES = 10,
    PTC_PLATES_PER_METRE = 11,
    PTC_ASYMMETRY = 12,
    PTC_NORMALIZATION = 13,
    PTC_RESOLUTION = 14,
    PTC_HALF_WIDTH = 15,
    PTC_FIRST_EXTRA = 16,  // 16 + k: extra parameter k
};

// Alignment of a column's texts.
enum PeakTableAlign : int { PTA_LEFT = 0, PTA_RIGHT = 1, PTA_CENTRE = 2 };

// Row background colours (0x00BBGGRR); kPeakRowDefault: the grid's own.
constexpr COLORREF kPeakRowDefault = 0xFF000000;
constexpr COLORREF kPeakRowGroup = 0xbfffbf;
constexpr COLORREF kPeakRowNotFound = 0xbfbfff;
constexpr COLORREF kPeakRowStandard = 0x7fffff;
constexpr COLORREF kPeakRowAboveCritical = 0x8080ff;
constexpr COLORREF kPeakRowBelowCritical = 0xff8080;

// Sort kinds of the grid's header clicks: none, as texts, as numbers.
enum PeakTableSort : int { PTS_NONE = 0, PTS_TEXT = 1, PTS_NUMBER = 2 };

// What a cell does when the user starts to edit it.
enum PeakTableEdit : int {
    PTE_REFUSE = 0,
    PTE_IN_PLACE,           // the grid's in-place editor
    PTE_CHOOSE_COMPONENT,   // the component chooser
    PTE_TOGGLE_REFERENCE,   // the reference flag flips
};

struct PeakTableRow {
    int peak = -1;  // index of the peak in the chromatogram; -1 group or not-found row
    std::vector<wxString> cells;  // by column index
    COLORREF colour = kPeakRowDefault;
};

class CPeakTableModel {
public:
    explicit CPeakTableModel(const ProgrammSetup& setup);

    // ---- Columns ----------------------------------------------------------------
    // Collects the extra parameter names of the chromatogram's peaks.
    void BuildColumns(const CChromatogram& c);
    int GetColumnCount() const { return PTC_FIRST_EXTRA + static_cast<int>(m_extras.size()); }
    // The order in which the columns are set up: 0, 1, 2, 3, 4, 7, 8, 5, 9,
    // 10, 11, 12, 14, 13, 6, 15, then the extra parameters.
    std::vector<int> BuildOrder() const;
    wxString GetColumnTitle(int col) const;
    PeakTableAlign GetColumnAlign(int col) const;
    const cmpeek::DopParamList& GetExtraParams() const { return m_extras; }
    static PeakTableSort SortKind(int col);

    // ---- Rows -------------------------------------------------------------------
    // Builds the rows of the chromatogram. The journal (db, the program's
    // shared one for null) gives units and critical values; a database error
    // is reported and ends the filling, the rows made so far stay. false then.
    bool Fill(CChromatogram& c, CDaoDatabase* db = nullptr);
    const std::vector<PeakTableRow>& GetRows() const { return m_rows; }
    // Whether group rows are shown for this chromatogram.
    bool ShowsGroups(const CChromatogram& c) const;

    // ---- Editing ----------------------------------------------------------------
    // What starting to edit cell (peak, col) does; peak -1 for group and
    // not-found rows.
    static PeakTableEdit BeginEdit(const CChromatogram& c, int peak, int col);
    // The peak takes the component name; every other peak of that exact name
    // loses it. Marks the chromatogram modified.
    static void AssignComponent(CChromatogram& c, int peak, const wxString& name);
    // Adds a component to the dictionary (critical value 0, empty unit) when
    // it has no entry of that name; true when added.
    static bool AddToDictionary(const wxString& name, CDaoDatabase* db = nullptr);
    // Stores a component's unit in the dictionary (a blank for an empty
    // unit), adding the component when it has no entry. Nothing for an empty
    // name.
    static void StoreUnit(const wxString& name, const wxString& unit, CDaoDatabase* db = nullptr);

    // ---- Text -------------------------------------------------------------------
    // Rows of cells as text: every cell followed by a tab, every row by
    // "\r\n", then every "." made ",".
    static wxString TableText(const std::vector<std::vector<wxString>>& rows);
    // The same for the model's rows (all columns, hidden ones included).
    wxString GetTableText() const;

private:
    wxString Number(double x, int kind) const;
    void FillRow(CChromatogram& c, int peak, int standard, double responseSum, double critical, const wxString& unit);
    PeakTableRow& NewRow(int peak);

    const ProgrammSetup& m_setup;
    cmpeek::DopParamList m_extras;
    std::vector<PeakTableRow> m_rows;
};

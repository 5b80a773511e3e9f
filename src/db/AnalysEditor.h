// One analysis of the journal as the analysis window edits it: its six
// edited columns, its results with their units coloured by the critical
// values of a sampling point, and the rule that a blank analysis added by
// hand goes again when its window closes.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include <wx/string.h>

#include "base/ColorRef.h"
#include "db/PlacesEditor.h"
#include "db/RecordSets.h"

// Backgrounds of a result at or above its critical value, and below it.
inline constexpr COLORREF kAtCritValueColour = RGB(255, 51, 51);
inline constexpr COLORREF kBelowCritValueColour = RGB(255, 204, 204);

// The longest texts of the edited columns (station and point: PlacesEditor.h).
inline constexpr int kMethodChars = 50;
inline constexpr int kSampleChars = 200;
inline constexpr int kOperatorChars = 30;

// The background of a result by the critical value of its component at the
// point: none when the critical value is 0 (no control).
std::optional<COLORREF> ResultColour(double value, double critValue);

// The edited columns as their controls hold them.
struct CAnalysFields {
    wxString date;  // "%d.%m.%Y %H:%M:%S", empty for no date
    wxString place;
    wxString station;
    wxString method;
    wxString sample;
    wxString oper;
};

// One result as the window shows it.
struct CResultRow {
    wxString name;
    wxString unit;  // empty when the dictionary has no such component
    double value = 0;
    std::optional<COLORREF> colour;
};

class CAnalysEditor {
public:
    // set: the caller's open set, its current row the analysis.
    explicit CAnalysEditor(CAnalysSet& set, CDaoDatabase* pDatabase = nullptr);

    CAnalysSet& Analysis() { return m_set; }
    int32_t Key() const { return m_set.m_KeyAnalys; }

    // Opens the dictionary and the critical values and aims the results at
    // the analysis. Throws CDaoException, as every operation below that
    // reads or writes.
    void Open();
    void Close();

    CAnalysFields ReadFields() const;
    // Stores the fields: an empty station or point becomes "-нет-"; the row
    // is updated only when a column changed. False (nothing stored) when the
    // date does not read.
    bool SaveFields(const CAnalysFields& fields);

    // The points of the station (item data of the point list).
    void ShowStation(int32_t stationKey);
    // Colours the results by the critical values of the point (-1: none).
    void ShowPlace(int32_t placeKey);

    // The results in the order the journal gives them.
    std::vector<CResultRow> ReadResults();
    // The dictionary components that have no result in the analysis.
    std::vector<wxString> ReadLeftComponents();
    // Adds results of value 0 for the components (in the order given); a
    // component that has a result already is skipped. The names added.
    std::vector<wxString> AddResults(const std::vector<wxString>& names);
    bool RemoveResult(const wxString& name);
    // Stores a typed value (see ParseTypedNumber) as the component's result.
    CellEdit SetResultValue(const wxString& name, const wxString& text);

    // A blank analysis: no station and no point ("-нет-" both), no
    // operator, no method and no result.
    bool IsBlank();

    CPlaceSet m_places;
    CMethodSet m_methods;
    CStationSet m_stations;

private:
    CAnalysSet& m_set;
    CParametrSet m_params;
    CCritValues0Set m_crit;
    CResultSet m_results;
    CLeftResultsSet m_left;
};

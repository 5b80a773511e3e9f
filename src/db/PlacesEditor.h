// The dictionary of sampling stations and points and the critical values of
// the components under control at a point, as the sampling-points window
// edits them. The window binds its lists to the sets below.
#pragma once
#include <cstdint>
#include <vector>

#include <wx/string.h>

#include "db/RecordSets.h"

// The longest names of a station and a point.
inline constexpr int kStationChars = 50;
inline constexpr int kPlaceChars = 50;

// What became of a value typed into a cell of a table.
enum class CellEdit { Stored, RowGone, NotANumber };

// One component under control at a point.
struct CCritRow {
    wxString name;
    wxString unit;
    double value = 0;
    int32_t key = 0;  // KeyParametr
};

// A dictionary component offered for a point or an analysis.
struct CComponentItem {
    wxString name;
    int32_t key = 0;  // KeyParametr
};

class CPlacesEditor {
public:
    explicit CPlacesEditor(CDaoDatabase* pDatabase = nullptr);

    // Opens the station and point sets (dynasets). Throws CDaoException, as
    // every operation below that reads or writes the journal.
    void Open();
    void Close();

    // Lists the points of the station (QueryStation).
    void ShowStation(int32_t stationKey);

    // Adds a station by name; false (nothing added) for an empty name or one
    // the dictionary has already, in any case. The station set is read again.
    bool AddStation(const wxString& name);
    // Adds a point to the station; false for an empty name or one that
    // station has already. The point set is read again.
    bool AddPlace(int32_t stationKey, const wxString& name);
    // Deletes the station (its points and their critical values go with it)
    // or the point (its critical values go with it); false when not found.
    bool DeleteStation(int32_t stationKey);
    bool DeletePlace(int32_t placeKey);

    // The components under control at the point and those that are not, in
    // the order the journal gives them.
    std::vector<CCritRow> ReadCritValues(int32_t placeKey);
    std::vector<CComponentItem> ReadLeftComponents(int32_t placeKey);
    // The point whose values were read last (QueryPlace), -1 before the first.
    int32_t ShownPlace() const { return m_bCritRead ? m_crit.m_QueryPlace : -1; }

    // Puts the components (keys, in the order to visit) under control at
    // the point, each with its default critical value from the dictionary;
    // a component no longer offered for the point is skipped. The keys
    // put under control, in that order.
    std::vector<int32_t> PutUnderControl(int32_t placeKey, const std::vector<int32_t>& componentKeys);
    // Ends the control of the component at the point last read.
    bool EndControl(int32_t componentKey);
    // Stores a typed critical value of a component of the point last read
    // (see ParseTypedNumber); *stored gets the value as stored.
    CellEdit SetCritValue(int32_t componentKey, const wxString& text, double* stored);

    CStationSet m_stations;
    CPlaceSet m_places;
    CCritValuesSet m_crit;
    CLeftCritValuesSet m_left;

private:
    bool m_bCritRead = false;
};

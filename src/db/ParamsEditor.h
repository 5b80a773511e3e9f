// The components dictionary as its window edits it: one component at a time
// is current, and its unit and default critical value are stored whenever
// the window's controls are saved.
#pragma once
#include <cstdint>

#include <wx/string.h>

#include "db/RecordSets.h"

// The longest texts the dictionary takes.
inline constexpr int kComponentNameChars = 100;
inline constexpr int kUnitChars = 10;

class CParamsEditor {
public:
    explicit CParamsEditor(CDaoDatabase* pDatabase = nullptr);

    // Opens the dictionary (dynaset) and the units in use. Throws
    // CDaoException, as every operation below that reads or writes.
    void Open();
    void Close();

    // Makes the component with that key current; false (and none current)
    // when the dictionary has no such component.
    bool Select(int32_t key);
    int32_t CurrentKey() const { return m_nKey; }
    void ClearCurrent() { m_nKey = -1; }
    // The name, unit and default value of the current component; false
    // when none is current (or it is no longer in the dictionary).
    bool ReadCurrent(wxString& name, wxString& unit, double& value);

    // Stores the unit and default value into the current component. True
    // when a column changed: the units in use were then read again.
    bool StoreCurrent(const wxString& unit, double value);

    // Adds a component; false (nothing added) for an empty name or one the
    // dictionary has already, in any case. The dictionary is read again.
    bool Add(const wxString& name, const wxString& unit, double value);
    // Deletes the component (its critical values go with it; results keep
    // its name); false when not found. It is no longer current.
    bool Delete(int32_t key);

    CParametrSet m_params;
    CQuantSet m_units;

private:
    // Puts the dictionary on the current component.
    bool SeekCurrent();

    int32_t m_nKey = -1;
};

// How the device list changed when devices were removed from it or moved in
// it: the index each device had before has now, or none. Drivers that point
// at another device by its index (samplers, valves) follow their instrument
// with it (CSerialADC::OnDeviceListChanged).
#pragma once
#include <vector>

#include <wx/string.h>

class CDeviceListChange {
public:
    // newIndexOfOld[i]: the index of the device that stood at i, -1 for a
    // device that left the list; names[i]: its name as the lists show it.
    CDeviceListChange(std::vector<int> newIndexOfOld, std::vector<wxString> names)
        : m_newIndex(std::move(newIndexOfOld)), m_names(std::move(names)) {}

    // The index the device at old has now; -1 when it left the list. An
    // index that named no device before names none now either: it stays.
    int NewIndex(int old) const {
        return old >= 0 && old < static_cast<int>(m_newIndex.size()) ? m_newIndex[static_cast<size_t>(old)] : old;
    }
    // The name of the device that stood at old.
    wxString OldName(int old) const {
        return old >= 0 && old < static_cast<int>(m_names.size()) ? m_names[static_cast<size_t>(old)] : wxString();
    }

private:
    std::vector<int> m_newIndex;
    std::vector<wxString> m_names;
};

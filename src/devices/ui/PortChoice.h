// The port list of the device dialog: each of the system's serial ports as
// "COMn" with its device file and, for a USB adapter, its maker, model and
// serial number, so that two adapters can be told apart; a stored adapter
// that is not plugged in is listed as such. Until the ports are read it
// holds "COM1" to "COM13".
#pragma once
#include <wx/choice.h>

#include <vector>

#include "devices/PortNames.h"

class CPortChoice : public wxChoice {
public:
    // Entries of the list when the system's ports cannot be read.
    static constexpr int kPresetPorts = 13;

    CPortChoice(wxWindow* parent, wxWindowID id);

    // Lists the system's ports (CPortNames::ListPorts); false, the entries
    // kept, when they cannot be read.
    bool Fill();
    // The port each entry stands for.
    const std::vector<int>& GetEntryPorts() const { return m_ports; }
    // The entry of a port; wxNOT_FOUND when it is not listed.
    int EntryOf(int port) const;
    // The port of an entry; -1 for none.
    int PortAt(int entry) const;
    // The user chose the port: a USB adapter's port keeps the adapter
    // (CPortNames::KeepAdapter); a failure to store it goes to the work log.
    void KeepAdapter(int port) const;

private:
    std::vector<int> m_ports;
    std::vector<CPortInfo> m_infos;  // of the listed ports, empty for the preset entries
};

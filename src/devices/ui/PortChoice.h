// The port box of the device dialog: each of the system's serial ports as
// "COMn" with its device file and, for a USB adapter, its maker, model and
// serial number, so that two adapters can be told apart; a stored adapter
// that is not plugged in is listed as such, and so is a device's port that
// the system no longer has. Until the ports are read it holds "COM1" to
// "COM13". The box also takes a typed port: "COMn", or the path of a
// terminal device file the list does not have (a Bluetooth /dev/rfcomm0, a
// board's /dev/ttyAMA0, a /dev/serial/by-id link), which gets a port number
// (CPortNames).
#pragma once
#include <wx/combobox.h>

#include <vector>

#include "devices/PortNames.h"

class CPortChoice : public wxComboBox {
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
    // Selects the port's entry; a port the list does not have gets an entry
    // of its own that says it is not there ("COM6 — не подключён: /dev/ttyS5").
    void ShowPort(int port);

    // What the box holds.
    struct Choice {
        int port = -1;
        // A typed device file that no port reaches yet: to be stored as the
        // file of the port (a free number); empty otherwise.
        wxString file;
        // Why the text is no port, in a sentence for the user; empty when it is one.
        wxString problem;
    };
    // The port of the entry shown or of a typed entry's text, a typed "COMn",
    // or a typed device file: the port that reaches it, else a free number
    // that none of taken is.
    Choice Chosen(const std::vector<int>& taken) const;

    // The user chose the port: a USB adapter's port keeps the adapter
    // (CPortNames::KeepAdapter); a failure to store it goes to the work log.
    void KeepAdapter(int port) const;

private:
    std::vector<int> m_ports;
    std::vector<CPortInfo> m_infos;  // of the listed ports, empty for the preset entries
};

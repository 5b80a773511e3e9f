// The table of the device kinds the program has drivers for. Each driver
// registers its kind once (its folder's Register... function, called from
// the list in DeviceDrivers.cpp): the kind id, the name the lists show,
// whether its devices record chromatograms and the function that makes a
// device. The device manager makes devices through it, the device dialog
// offers exactly the kinds registered here, and a kind id stored in the
// settings without a registration gives no device.
//
// Beside it, per kind, the device's settings window (command 40010 + device,
// CSerialADC::ShowSettings): a driver's window lives in its folder's ui/
// (the window library only) and is installed at start-up by the shell's
// install list (app/ui/InstrumentWindows.h). Without one ShowSettings opens nothing.
//
// Any thread may look up; registrations and installs are made at start-up
// on the GUI thread (and by tests, around them).
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <wx/string.h>

class CSerialADC;

struct CDeviceKindInfo {
    int kind = -1;
    wxString name;
    bool records = true;  // false: a sampler or valve, with no recording channel
    std::function<std::unique_ptr<CSerialADC>()> factory;
    // A kind that talks over the network: its own TCP port (the device then
    // has an address instead of a serial port); 0 for a kind on a serial port.
    uint16_t tcpPort = 0;
    // Its devices talk over their serial port of the port table; false for a
    // kind that only carries a port number (the demo device, the headspace
    // sampler working through its gas chromatograph). A network kind has none.
    bool serialPort = true;
};

// A kind's settings or operating-mode window: runs modally for the device
// (GUI thread) and returns the window's result, 0 when cancelled.
using DeviceSettingsWindow = std::function<int(CSerialADC& device)>;

class CDeviceKinds {
public:
    // Registers or replaces the kind's entry; returns the entry it replaced
    // (kind -1 when none), so that a test can put it back.
    CDeviceKindInfo Register(CDeviceKindInfo info);
    // Removes the kind's entry (and its window); returns it.
    CDeviceKindInfo Unregister(int kind);
    bool IsRegistered(int kind) const;
    // The registered kinds in id order.
    std::vector<int> GetKinds() const;
    // The registered name, else the kind's name in the kind list ("???" outside it).
    wxString GetName(int kind) const;
    bool Records(int kind) const;
    // The kind's own TCP port; 0 for a kind on a serial port or unregistered.
    uint16_t TcpPort(int kind) const;
    // The kind's devices open their serial port (registered, serialPort, no TCP port).
    bool UsesSerialPort(int kind) const;
    // A new device of the kind; null when none is registered or its factory fails.
    std::unique_ptr<CSerialADC> Create(int kind) const;

    // Installs the kind's window (an empty one removes it); returns the previous one.
    DeviceSettingsWindow SetSettingsWindow(int kind, DeviceSettingsWindow window);
    bool HasSettingsWindow(int kind) const;
    // Runs the window of the device's kind: its result, or -1 when none is
    // installed (the device's log then has a line about it).
    int ShowSettings(CSerialADC& device) const;

private:
    mutable std::mutex m_lock;
    std::map<int, CDeviceKindInfo> m_kinds;
    std::map<int, DeviceSettingsWindow> m_windows;
};

// The program's table, filled on first use by RegisterDeviceDrivers.
CDeviceKinds& GetDeviceKinds();
// The drivers of the program, one line each (DeviceDrivers.cpp).
void RegisterDeviceDrivers(CDeviceKinds& kinds);

// Serial ports by number, and the device files behind them.
//
// A device keeps its port as a 0-based number n ("ComPort"), shown as
// "COM<n+1>". The file of port n is the text value "COM<n+1>" under
// "Software\Orvanix\Talvero\Ports" of the user settings; without one,
// COM1-COM32 are /dev/ttyS0-31, COM33-COM48 /dev/ttyUSB0-15 and COM49-COM64
// /dev/ttyACM0-15. The ports the system has are the stored ones whose file
// exists and the default ones the kernel lists in its tty class folder
// (ttyS with a non-zero "type", ttyUSB and ttyACM present there). Port
// files come from nowhere else; the serial link opens the file GetPath gives.
//
// Any thread may use it.
#pragma once
#include <wx/string.h>

#include <mutex>
#include <vector>

class CSettingsStore;

class CPortNames {
public:
    static constexpr const char* kPortsKey = "Software\\Orvanix\\Talvero\\Ports";
    static constexpr const char* kSystemTtyFolder = "/sys/class/tty";
    // Ports 0 to 63 have a default file.
    static constexpr int kDefaultPorts = 64;
    // Port numbers are stored in one byte.
    static constexpr int kMaxPorts = 256;

    // user: the settings with the "Ports" key (null: the program's user
    // settings); ttyFolder: the kernel's tty class folder.
    explicit CPortNames(CSettingsStore* user = nullptr, const wxString& ttyFolder = kSystemTtyFolder);

    // "COM<port+1>".
    static wxString PortName(int port);
    // The port of "COM<n>" or "\\.\COM<n>" (n from 1, any case): n - 1; -1
    // for any other text.
    static int ParsePortName(const wxString& name);
    // The default file of a port; empty outside 0..63.
    static wxString DefaultPath(int port);

    // The file of a port: the stored one, else the default; empty for none.
    wxString GetPath(int port) const;
    // The file of a device name such as "\\.\COM3"; empty for a name that is
    // not a port's.
    wxString ResolveDeviceName(const wxString& name) const;
    // The names ("COM<n>") of the ports the system has, in number order;
    // false, with nothing listed, when the tty class folder cannot be read.
    bool QueryDeviceNames(std::vector<wxString>& names) const;

    void SetSettings(CSettingsStore* user);
    void SetTtyFolder(const wxString& folder);
    wxString GetTtyFolder() const;

private:
    CSettingsStore& Settings() const;
    // The stored file of a port; empty when none is stored.
    wxString StoredPath(int port) const;
    // The kernel lists the default device of the port.
    bool SystemHas(int port, const wxString& folder) const;

    mutable std::mutex m_lock;
    CSettingsStore* m_user;
    wxString m_strTtyFolder;
};

// The program's port names (the user settings and the kernel's folder);
// tests point them elsewhere.
CPortNames& GetPortNames();

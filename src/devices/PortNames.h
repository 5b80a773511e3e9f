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
// The kernel numbers USB adapters in the order it finds them, so a number
// alone does not stay with its adapter. When the user picks an adapter's
// port, KeepAdapter stores its stable name (the /dev/serial/by-id link, or
// by-path for an adapter without a serial number) as the port's file, and
// the number reaches that adapter in whatever socket and under whatever
// ttyUSB number it comes back. ListPorts tells the ports with their files
// and adapters: a stored port whose file is missing is listed as absent; a
// default port whose tty a stored port reaches is not listed again; a USB
// tty whose default number is stored for another adapter is listed under
// the first free number from COM65 on.
//
// A port may also be any other terminal device file the user types (a
// Bluetooth /dev/rfcomm0, a board's /dev/ttyAMA0, a virtual pair): it gets
// the port number that already reaches the file, else a free number from
// COM65 on, and is stored as that port's file.
//
// Any thread may use it.
#pragma once
#include <wx/string.h>

#include <map>
#include <mutex>
#include <vector>

class CSettingsStore;

// A port as the system has it now.
struct CPortInfo {
    int port = -1;  // 0-based
    // The stored file; empty when the port has none (its default is used).
    wxString stored;
    // The file is there.
    bool present = false;
    // The device file the port reaches now ("/dev/ttyUSB0" by the kernel's
    // name), else the stored file; empty when absent.
    wxString device;
    // A USB adapter, with what the kernel knows of it, and its stable name
    // (empty when udev gave it none).
    bool usb = false;
    wxString maker, model, serial;
    wxString stableName;

    // The entry of the port list: "COM33 — /dev/ttyUSB0: FTDI FT232R USB
    // UART, серийный № A50285BI"; "COM1 — /dev/ttyS0"; "COM34 — не
    // подключён: <stored file>" ("COM70 — не подключён" without a file).
    wxString Label() const;
};

class CPortNames {
public:
    static constexpr const char* kPortsKey = "Software\\Orvanix\\Talvero\\Ports";
    static constexpr const char* kSystemTtyFolder = "/sys/class/tty";
    static constexpr const char* kSystemDevFolder = "/dev";
    // Ports 0 to 63 have a default file.
    static constexpr int kDefaultPorts = 64;
    // Port numbers are stored in one byte.
    static constexpr int kMaxPorts = 256;

    // user: the settings with the "Ports" key (null: the program's user
    // settings); ttyFolder: the kernel's tty class folder; devFolder: where
    // the device files and serial/by-id, serial/by-path are.
    explicit CPortNames(CSettingsStore* user = nullptr, const wxString& ttyFolder = kSystemTtyFolder,
                        const wxString& devFolder = kSystemDevFolder);

    // "COM<port+1>".
    static wxString PortName(int port);
    // The port of "COM<n>" or "\\.\COM<n>" (n from 1, any case): n - 1; -1
    // for any other text.
    static int ParsePortName(const wxString& name);
    // The default file of a port under /dev; empty outside 0..63.
    static wxString DefaultPath(int port);

    // The file of a port: the stored one, else the default (under the dev
    // folder); empty for none.
    wxString GetPath(int port) const;
    // The file of a device name such as "\\.\COM3"; empty for a name that is
    // not a port's.
    wxString ResolveDeviceName(const wxString& name) const;
    // The names ("COM<n>") of the ports the system has, in number order;
    // false, with nothing listed, when the tty class folder cannot be read.
    bool QueryDeviceNames(std::vector<wxString>& names) const;
    // The ports as listed above, in number order, the absent ones too;
    // false, with nothing listed, when the tty class folder cannot be read.
    bool ListPorts(std::vector<CPortInfo>& ports) const;
    // The file KeepAdapter stores for the port: for a USB adapter's port
    // that is there and has no stored file, the adapter's stable name (a
    // port without a default file: its device file, when it has no stable
    // name); empty when there is nothing to store.
    wxString AdapterFile(const CPortInfo& info) const;
    // The user picked the port: its AdapterFile becomes its stored file.
    // True when a file was stored; false when there was nothing to store or
    // the settings could not be written.
    bool KeepAdapter(const CPortInfo& info);

    // A typed device file: an absolute path as it is, a bare name ("ttyAMA0")
    // under the dev folder; empty for an empty text.
    wxString TypedFile(const wxString& text) const;
    // Why the file cannot be a serial port, in the user's words ("это
    // папка", "такого файла нет", "это не терминал, а устройство класса
    // «mem»" for /dev/null, ...); empty for a terminal device (links
    // followed), or a device file that cannot be opened to ask.
    static wxString DeviceFileProblem(const wxString& path);
    // The port that reaches the file now: a stored one, or a default one
    // without a stored file; -1 when none does.
    int PortOfFile(const wxString& path) const;
    // The first number from COM65 on that is neither stored, nor listed, nor
    // among taken (the devices' ports); -1 when none is left.
    int FreePort(const std::vector<int>& taken) const;
    // Stores the file as the port's; false when the settings could not be written.
    bool StorePath(int port, const wxString& path);

    void SetSettings(CSettingsStore* user);
    void SetTtyFolder(const wxString& folder);
    wxString GetTtyFolder() const;
    void SetDevFolder(const wxString& folder);
    wxString GetDevFolder() const;

private:
    CSettingsStore& Settings() const;
    // The stored file of a port; empty when none is stored.
    wxString StoredPath(int port) const;
    // Every stored file by port, as GetPath reads them.
    std::map<int, wxString> StoredPaths() const;
    // The default file of a port under the dev folder; empty for none.
    wxString DefaultFile(int port) const;

    mutable std::mutex m_lock;
    CSettingsStore* m_user;
    wxString m_strTtyFolder;
    wxString m_strDevFolder;
};

// The program's port names (the user settings and the kernel's folder);
// tests point them elsewhere.
CPortNames& GetPortNames();

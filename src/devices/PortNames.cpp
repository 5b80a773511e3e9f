/*
 * Maps port numbers, shown as COM names, to device files and lists the ports present. A file
 * stored in the settings for a port takes precedence over the default one from a fixed table, and
 * every lookup keeps to that order. ListPorts joins the stored ports with the terminals the kernel
 * lists, giving each terminal not yet reached its default number or a spare one. The settings
 * pointer and the two folders are shared state behind m_lock, which is held only while they are
 * read or set, not during file work.
 */
#include "devices/PortNames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

#include "base/NumberFormat.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "devices/KernelTty.h"

namespace fs = std::filesystem;

namespace {

// A run of port numbers served by the kernel's devices of one name, numbered from 0.
struct DefaultRange {
    int first;  // port
    int count;
    const char* device;
};

// The ranges must not overlap: port 35 falls in the second and is ttyUSB3. KernelPorts also relies
// on the built-in ports being the range that starts at 0.
constexpr DefaultRange kDefaults[] = {
    {0, 32, "ttyS"},
    {32, 16, "ttyUSB"},
    {48, 16, "ttyACM"},
};

fs::path ToPath(const wxString& text) { return fs::path(text.utf8_string()); }

// A file, a device or a link to one: not a folder and not nothing.
bool IsFileThere(const wxString& path) {
    std::error_code ec;
    // status follows links, so a link whose adapter is unplugged counts as not there.
    const fs::file_status status = fs::status(ToPath(path), ec);
    return !ec && fs::exists(status) && !fs::is_directory(status);
}

// A device of a default range that the kernel lists: ttyS with a UART
// found (a non-zero "type"; every ttyS is listed), ttyUSB and ttyACM while
// present.
struct KernelPort {
    wxString name;  // "ttyUSB0"
    int port;       // its default port
    bool usb;       // ttyUSB or ttyACM: a number the kernel may give another
};

// ec stays set when the folder cannot be read, which ListPorts turns into its own failure.
std::vector<KernelPort> KernelPorts(const fs::path& folder, std::error_code& ec) {
    std::vector<KernelPort> found;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const wxString name = wxString::FromUTF8(it->path().filename().string());
        for (const DefaultRange& r : kDefaults) {
            wxString digits;
            long n = -1;
            // The rest of the name must be a number of the range in its plain form: "ttyS5"
            // passes, "ttyS05" differs from the reprinted "5", and "ttyS32" is past the 32 of its
            // range.
            if (!name.StartsWith(r.device, &digits) || digits.empty() || !digits.IsNumber() || digits.length() > 2 ||
                !digits.ToLong(&n) || n >= r.count || digits != FormatC("%ld", n))
                continue;
            const bool usb = r.first != 0;
            if (!usb) {
                std::ifstream type(it->path() / "type");
                int value = 0;
                // Leaves the loop over the ranges before push_back, so a ttyS without hardware is
                // not listed.
                if (!(type >> value) || value == 0) break;
            }
            found.push_back({name, r.first + static_cast<int>(n), usb});
            break;
        }
    }
    // A folder is read in no fixed order. Sorting makes the spare numbers that ListPorts hands out
    // repeatable for the same set of devices.
    std::sort(found.begin(), found.end(), [](const KernelPort& a, const KernelPort& b) { return a.port < b.port; });
    return found;
}

wxString JoinPath(const wxString& folder, const wxString& name) {
    return folder.EndsWith("/") ? folder + name : folder + "/" + name;
}

// Why a character device is no terminal, and so no serial port ("/dev/null",
// a sound card); empty for a terminal. The kernel lists every terminal
// device it has made in its tty class: /sys/dev/char/<major>:<minor> leads
// to class/tty. A device it does not list there (a pseudo-terminal) is
// opened, without waiting for a carrier, and asked; one that cannot be
// opened now is left to the connection, which tells why.
wxString TerminalProblem(const wxString& path, dev_t device) {
    const fs::path node = FormatCStd("/sys/dev/char/%u:%u", major(device), minor(device));
    std::error_code ec;
    const fs::path subsystem = fs::read_symlink(node / "subsystem", ec);
    if (!ec) {
        // The link ends in the name of the device's class, so its last part is enough.
        const std::string kind = subsystem.filename().string();
        if (kind == "tty") return wxString();
        return U("это не терминал, а устройство класса «") + wxString::FromUTF8(kind) + U("»");
    }
    // O_NOCTTY keeps the opened terminal from becoming the program's controlling one, and
    // O_CLOEXEC keeps the descriptor out of child programs.
    const int fd = open(path.utf8_string().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return wxString();
    const bool terminal = isatty(fd) == 1;
    close(fd);
    return terminal ? wxString() : U("это не терминал");
}

}  // namespace

CPortNames::CPortNames(CSettingsStore* user, const wxString& ttyFolder, const wxString& devFolder)
    : m_user(user), m_strTtyFolder(ttyFolder), m_strDevFolder(devFolder) {}

wxString CPortNames::PortName(int port) { return FormatC("COM%d", port + 1); }

// Takes any letter case and an optional "\\.\" in front, and returns the 0-based port or -1.
// "COM1" gives 0, and "com007" gives 6, so callers that need the exact spelling compare with
// PortName.
int CPortNames::ParsePortName(const wxString& name) {
    wxString text = name.Upper();
    if (text.StartsWith("\\\\.\\")) text = text.Mid(4);
    if (!text.StartsWith("COM")) return -1;
    const wxString digits = text.Mid(3);
    if (digits.empty() || digits.length() > 3 || !digits.IsNumber()) return -1;
    long n = 0;
    if (!digits.ToLong(&n) || n < 1 || n > kMaxPorts) return -1;
    return static_cast<int>(n) - 1;
}

wxString CPortNames::DefaultPath(int port) {
    for (const DefaultRange& r : kDefaults)
        if (port >= r.first && port < r.first + r.count) return FormatC("/dev/%s%d", r.device, port - r.first);
    return wxString();
}

// Only the file name of the default path is kept and put into the set folder: port 32 with the
// folder "/tmp/dev" gives "/tmp/dev/ttyUSB0".
wxString CPortNames::DefaultFile(int port) const {
    const wxString path = DefaultPath(port);
    return path.empty() ? path : JoinPath(GetDevFolder(), path.AfterLast('/'));
}

// A null m_user means the common user store. The lock covers the pointer only: the reference is
// used after it is released, so a store given to SetSettings must outlive any call still working
// with it.
CSettingsStore& CPortNames::Settings() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_user ? *m_user : CSettingsStore::User();
}

void CPortNames::SetSettings(CSettingsStore* user) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_user = user;
}

void CPortNames::SetTtyFolder(const wxString& folder) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_strTtyFolder = folder;
}

// Returned by value, so a caller's copy does not change when another thread sets the folder.
wxString CPortNames::GetTtyFolder() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_strTtyFolder;
}

void CPortNames::SetDevFolder(const wxString& folder) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_strDevFolder = folder;
}

wxString CPortNames::GetDevFolder() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_strDevFolder;
}

wxString CPortNames::StoredPath(int port) const {
    CRegKey key;
    // An empty result means that no file is assigned, and GetPath then takes the default.
    if (port < 0 || port >= kMaxPorts || !key.Open(Settings(), kPortsKey)) return wxString();
    wxString path;
    RegReadString(path, key, PortName(port));
    return path;
}

std::map<int, wxString> CPortNames::StoredPaths() const {
    std::map<int, wxString> stored;
    CSettingsStore& settings = Settings();
    CRegKey key;
    if (!key.Open(settings, kPortsKey)) return stored;
    for (const wxString& valueName : settings.GetValueNames(kPortsKey)) {
        const int port = ParsePortName(valueName);
        // "COM05" would parse as port 4, but StoredPath looks for "COM5"; listing it would show a
        // file that connecting does not use.
        if (port < 0 || valueName != PortName(port)) continue;  // exactly as GetPath reads it
        wxString path;
        RegReadString(path, key, valueName);
        // An empty value counts as no assignment, so the default file of the port stays in force.
        if (!path.empty()) stored[port] = path;
    }
    return stored;
}

wxString CPortNames::GetPath(int port) const {
    const wxString stored = StoredPath(port);
    return stored.empty() ? DefaultFile(port) : stored;
}

wxString CPortNames::ResolveDeviceName(const wxString& name) const {
    const int port = ParsePortName(name);
    return port < 0 ? wxString() : GetPath(port);
}

bool CPortNames::QueryDeviceNames(std::vector<wxString>& names) const {
    names.clear();
    std::vector<CPortInfo> ports;
    if (!ListPorts(ports)) return false;
    for (const CPortInfo& info : ports)
        if (info.present) names.push_back(PortName(info.port));
    return true;
}

bool CPortNames::ListPorts(std::vector<CPortInfo>& ports) const {
    ports.clear();
    // Both folders are read once, so the whole listing works with the same pair even if they are
    // set meanwhile.
    const wxString ttyFolder = GetTtyFolder();
    const wxString devFolder = GetDevFolder();
    std::error_code ec;
    const std::vector<KernelPort> kernel = KernelPorts(ToPath(ttyFolder), ec);
    if (ec) return false;

    // What the kernel knows of the tty behind a port.
    const auto describe = [&](CPortInfo& info, const KernelPort& k) {
        info.device = JoinPath(devFolder, k.name);
        const CKernelTty tty = ReadKernelTty(ttyFolder, k.name);
        info.usb = tty.usb;
        info.maker = tty.maker;
        info.model = tty.model;
        info.serial = tty.serial;
        // The serial number read just above decides whether by-id or by-path is searched first, so
        // this comes last.
        if (tty.usb) info.stableName = FindStableName(devFolder, info.device, !tty.serial.empty());
    };

    std::map<int, CPortInfo> listed;
    // Marks the kernel's terminals already shown under a stored port, so that the second loop does
    // not list them again under another number.
    std::vector<bool> reached(kernel.size(), false);
    for (const auto& [port, path] : StoredPaths()) {
        CPortInfo& info = listed[port];
        info.port = port;
        info.stored = path;
        info.present = IsFileThere(path);
        // A stored port whose file is gone stays in the list with present false, and Label shows
        // it as not connected.
        if (!info.present) continue;
        // Kept for a file that matches none of the kernel's terminals found, such as a
        // pseudo-terminal; describe replaces it otherwise.
        info.device = path;
        for (size_t i = 0; i < kernel.size(); ++i) {
            if (!SameFile(path, JoinPath(devFolder, kernel[i].name))) continue;
            describe(info, kernel[i]);
            reached[i] = true;
            break;
        }
    }
    int spare = kDefaultPorts;  // numbers without a default file, for adapters whose own one is taken
    for (size_t i = 0; i < kernel.size(); ++i) {
        if (reached[i]) continue;
        int port = kernel[i].port;
        // Stored ports were entered first and keep their numbers. If port 32 is stored with
        // another file, a newly found ttyUSB0 cannot have it and moves to the first unlisted
        // number from kDefaultPorts on.
        if (listed.count(port)) {
            // A built-in port stays with its number.
            if (!kernel[i].usb) continue;
            while (spare < kMaxPorts && listed.count(spare)) ++spare;
            // With all the spare numbers in use the adapter is left out of the list.
            if (spare == kMaxPorts) continue;
            port = spare;
        }
        CPortInfo& info = listed[port];
        info.port = port;
        info.present = true;
        describe(info, kernel[i]);
    }
    // The map is ordered by port, so the result is too.
    for (auto& [port, info] : listed) ports.push_back(std::move(info));
    return true;
}

// A bare name is taken as one in the device folder: "ttyUSB0" becomes "/dev/ttyUSB0" when that
// folder is "/dev". Empty text stays empty.
wxString CPortNames::TypedFile(const wxString& text) const {
    const wxString path = wxString(text).Trim().Trim(false);
    if (path.empty() || path.StartsWith("/")) return path;
    return JoinPath(GetDevFolder(), path);
}

// Empty means that no problem was found. stat follows links, so a by-id name is judged by the
// device it leads to.
wxString CPortNames::DeviceFileProblem(const wxString& path) {
    struct stat st {};
    if (stat(path.utf8_string().c_str(), &st) != 0) {
        // ENOTDIR comes when a part in the middle of the path is not a folder, so the file cannot
        // exist either.
        if (errno == ENOENT || errno == ENOTDIR) return U("такого файла нет");
        return U("файл недоступен: ") + wxString::FromUTF8(std::strerror(errno));
    }
    if (S_ISCHR(st.st_mode)) return TerminalProblem(path, st.st_rdev);
    if (S_ISDIR(st.st_mode)) return U("это папка");
    if (S_ISREG(st.st_mode)) return U("это обычный файл, а не файл устройства");
    if (S_ISBLK(st.st_mode)) return U("это блочное устройство (диск), а не последовательный порт");
    return U("это не файл устройства");
}

int CPortNames::PortOfFile(const wxString& path) const {
    const std::map<int, wxString> stored = StoredPaths();
    // The texts are compared first because SameFile is false for a missing file: a port stored for
    // an unplugged adapter is still found by its path.
    for (const auto& [port, file] : stored)
        if (file == path || SameFile(file, path)) return port;
    // A default file counts only for a port with nothing stored, since GetPath would not use it
    // otherwise.
    for (int port = 0; port < kDefaultPorts; ++port)
        if (!stored.count(port) && SameFile(DefaultFile(port), path)) return port;
    return -1;
}

// Finds a number for a new assignment beyond the default ranges, or -1 when none is left. Numbers
// that ListPorts has lent to adapters are avoided as well, though nothing is stored for them.
int CPortNames::FreePort(const std::vector<int>& taken) const {
    std::vector<CPortInfo> listed;
    ListPorts(listed);  // when the kernel's folder cannot be read, the stored ports are still kept clear
    const std::map<int, wxString> stored = StoredPaths();
    for (int port = kDefaultPorts; port < kMaxPorts; ++port) {
        const auto isPort = [port](const CPortInfo& info) { return info.port == port; };
        if (stored.count(port) || std::find(taken.begin(), taken.end(), port) != taken.end() ||
            std::any_of(listed.begin(), listed.end(), isPort))
            continue;
        return port;
    }
    return -1;
}

bool CPortNames::StorePath(int port, const wxString& path) {
    if (port < 0 || port >= kMaxPorts || path.empty()) return false;
    CRegKey key;
    if (!key.Create(Settings(), kPortsKey)) return false;
    if (RegWriteString(key, PortName(port), path) != 0) return false;
    // Closing is part of storing: its failure is reported as a failed store.
    return key.Close();
}

// Gives the file worth storing for an adapter found by the kernel and not assigned yet; empty when
// there is nothing to store. An adapter on its default number without a stable name gives empty
// too, as its default file serves already.
wxString CPortNames::AdapterFile(const CPortInfo& info) const {
    if (info.port < 0 || info.port >= kMaxPorts || !info.present || !info.stored.empty() || !info.usb) return wxString();
    wxString file = info.stableName;
    // A number the adapter was given for want of its own has no default
    // file: without a stable name its device file is all there is.
    if (file.empty() && DefaultFile(info.port).empty()) file = info.device;
    // Read again from the settings, because info may be older than an assignment made since, which
    // must not be overwritten.
    if (!StoredPath(info.port).empty()) return wxString();
    return file;
}

// False both when there is nothing to keep and when storing failed.
bool CPortNames::KeepAdapter(const CPortInfo& info) {
    const wxString file = AdapterFile(info);
    return !file.empty() && StorePath(info.port, file);
}

wxString CPortInfo::Label() const {
    const wxString name = CPortNames::PortName(port);
    if (!present) return stored.empty() ? name + U(" — не подключён") : name + U(" — не подключён: ") + stored;
    wxString text = name + U(" — ") + device;
    if (!usb) return text;
    wxString what = model;
    // The maker is not repeated when the model begins with it, in any letter case: maker "ABC"
    // gives "ABC Serial" for the model "Serial" and for "ABC Serial" alike.
    if (!maker.empty() && !model.Lower().StartsWith(maker.Lower())) what = model.empty() ? maker : maker + " " + model;
    if (what.empty()) what = U("USB-адаптер");
    text += ": " + what;
    if (!serial.empty()) text += U(", серийный № ") + serial;
    return text;
}

CPortNames& GetPortNames() {
    // Made at the first call and shared by all callers; the language lets only one thread
    // construct it.
    static CPortNames names;
    return names;
}

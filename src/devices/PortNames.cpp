#include "devices/PortNames.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

#include "base/NumberFormat.h"
#include "base/SettingsStore.h"

namespace fs = std::filesystem;

namespace {

struct DefaultRange {
    int first;  // port
    int count;
    const char* device;
};

constexpr DefaultRange kDefaults[] = {
    {0, 32, "ttyS"},
    {32, 16, "ttyUSB"},
    {48, 16, "ttyACM"},
};

fs::path ToPath(const wxString& text) { return fs::path(text.utf8_string()); }

// A file, a device or a link to one: not a folder and not nothing.
bool IsFileThere(const wxString& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(ToPath(path), ec);
    return !ec && fs::exists(status) && !fs::is_directory(status);
}

}  // namespace

CPortNames::CPortNames(CSettingsStore* user, const wxString& ttyFolder) : m_user(user), m_strTtyFolder(ttyFolder) {}

wxString CPortNames::PortName(int port) { return FormatC("COM%d", port + 1); }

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

wxString CPortNames::GetTtyFolder() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_strTtyFolder;
}

wxString CPortNames::StoredPath(int port) const {
    CRegKey key;
    if (port < 0 || port >= kMaxPorts || !key.Open(Settings(), kPortsKey)) return wxString();
    wxString path;
    RegReadString(path, key, PortName(port));
    return path;
}

wxString CPortNames::GetPath(int port) const {
    const wxString stored = StoredPath(port);
    return stored.empty() ? DefaultPath(port) : stored;
}

wxString CPortNames::ResolveDeviceName(const wxString& name) const {
    const int port = ParsePortName(name);
    return port < 0 ? wxString() : GetPath(port);
}

bool CPortNames::SystemHas(int port, const wxString& folder) const {
    const wxString path = DefaultPath(port);
    if (path.empty()) return false;
    const fs::path entry = ToPath(folder) / ToPath(path.AfterLast('/'));
    std::error_code ec;
    if (!fs::exists(entry, ec)) return false;
    if (port >= 32) return true;  // USB and ACM devices are listed only while present
    // Every ttyS is listed; only a UART that was found has a type.
    std::ifstream type(entry / "type");
    int value = 0;
    return type >> value && value != 0;
}

bool CPortNames::QueryDeviceNames(std::vector<wxString>& names) const {
    names.clear();
    const wxString folder = GetTtyFolder();
    std::error_code ec;
    fs::directory_iterator listing(ToPath(folder), ec);
    if (ec) return false;

    std::map<int, wxString> stored;
    {
        CSettingsStore& settings = Settings();
        CRegKey key;
        if (key.Open(settings, kPortsKey)) {
            for (const wxString& valueName : settings.GetValueNames(kPortsKey)) {
                const int port = ParsePortName(valueName);
                if (port < 0 || valueName != PortName(port)) continue;  // exactly as GetPath reads it
                wxString path;
                RegReadString(path, key, valueName);
                if (!path.empty()) stored[port] = path;
            }
        }
    }
    for (int port = 0; port < kMaxPorts; ++port) {
        const auto it = stored.find(port);
        const bool present = it != stored.end() ? IsFileThere(it->second) : SystemHas(port, folder);
        if (present) names.push_back(PortName(port));
    }
    return true;
}

CPortNames& GetPortNames() {
    static CPortNames names;
    return names;
}

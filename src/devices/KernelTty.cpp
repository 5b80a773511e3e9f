#include "devices/KernelTty.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

// The most characters of a descriptor text kept.
constexpr size_t kMaxText = 64;
// USB device folders lie a few levels above the tty's device folder
// (port, interface, device); the walk up stops after this many.
constexpr int kMaxLevels = 6;

fs::path ToPath(const wxString& text) { return fs::path(text.utf8_string()); }

// The first line of a sysfs attribute, fit to show.
wxString ReadAttribute(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return wxString();
    char buffer[256] = {};
    in.read(buffer, sizeof buffer);
    std::string bytes(buffer, static_cast<size_t>(in.gcount()));
    bytes = bytes.substr(0, bytes.find('\n'));
    wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
    if (text.empty() && !bytes.empty()) text = wxString(bytes.data(), wxConvISO8859_1, bytes.size());
    wxString clean;
    for (wxUniChar c : text)
        if (c.GetValue() >= 0x20 && c.GetValue() != 0x7F) clean += c;
    clean.Trim(true).Trim(false);
    return clean.Left(kMaxText);
}

}  // namespace

CKernelTty ReadKernelTty(const wxString& ttyFolder, const wxString& name) {
    CKernelTty tty;
    std::error_code ec;
    fs::path folder = fs::canonical(ToPath(ttyFolder) / ToPath(name) / "device", ec);
    if (ec) return tty;
    for (int level = 0; level < kMaxLevels && folder.has_relative_path(); ++level, folder = folder.parent_path()) {
        if (!fs::exists(folder / "idVendor", ec)) continue;
        tty.usb = true;
        tty.maker = ReadAttribute(folder / "manufacturer");
        tty.model = ReadAttribute(folder / "product");
        tty.serial = ReadAttribute(folder / "serial");
        break;
    }
    return tty;
}

bool SameFile(const wxString& a, const wxString& b) {
    // (The library's equivalent refuses device files.)
    struct stat first {}, second {};
    if (stat(a.utf8_string().c_str(), &first) != 0 || stat(b.utf8_string().c_str(), &second) != 0) return false;
    // Two nodes of one device are the same port.
    if (S_ISCHR(first.st_mode) && S_ISCHR(second.st_mode)) return first.st_rdev == second.st_rdev;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

wxString FindStableName(const wxString& devFolder, const wxString& device, bool hasSerial) {
    const char* order[2] = {"by-id", "by-path"};
    if (!hasSerial) std::swap(order[0], order[1]);
    for (const char* kind : order) {
        // The first by name, should udev have made more than one.
        wxString found;
        std::error_code ec;
        for (fs::directory_iterator it(ToPath(devFolder) / "serial" / kind, ec), end; !ec && it != end;
             it.increment(ec)) {
            const wxString link = wxString::FromUTF8(it->path().string());
            if ((found.empty() || link < found) && SameFile(link, device)) found = link;
        }
        if (!found.empty()) return found;
    }
    return wxString();
}

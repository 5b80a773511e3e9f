#include "method/DensityList.h"

#include <string>

#include "base/Cp1251.h"
#include "base/FileUtil.h"
#include "base/ProgrammSetup.h"

wxString GetDensityListPath() { return GetProgrammSetup().GetPathSaveDb() + "/density.txt"; }

bool ReadDensityList(const wxString& path, std::vector<CDensityEntry>& list) {
    list.clear();
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, bytes)) return false;
    std::vector<wxString> lines;
    std::string line;
    for (size_t i = 0; i <= bytes.size(); ++i) {
        if (i == bytes.size() || bytes[i] == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (i < bytes.size() || !line.empty()) lines.push_back(cp1251::Decode(line));
            line.clear();
        } else {
            line.push_back(static_cast<char>(bytes[i]));
        }
    }
    for (size_t i = 0; i + 1 < lines.size(); i += 2) {
        if (lines[i].empty() || lines[i + 1].empty()) break;
        list.push_back({lines[i], lines[i + 1]});
    }
    return true;
}

int FindHalfFilledDensity(const std::vector<CDensityEntry>& list) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name.empty() != list[i].density.empty()) return static_cast<int>(i);
    return -1;
}

bool WriteDensityList(const wxString& path, const std::vector<CDensityEntry>& list, wxString* error) {
    std::string bytes;
    for (const CDensityEntry& e : list) {
        if (e.name.empty() && e.density.empty()) continue;
        bytes += cp1251::Encode(e.name) + "\r\n" + cp1251::Encode(e.density) + "\r\n";
    }
    return WriteFileAtomically(path, bytes.data(), bytes.size(), error);
}

/*
 * Reads the whole density file, splits it into lines and pairs them up, and writes it back by
 * building the full text in memory first. WriteDensityList does not reject half-filled entries, so
 * a caller has to run FindHalfFilledDensity beforehand.
 */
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
    const wxString text = cp1251::DecodeTextFile(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::vector<wxString> lines;
    wxString line;
    // The loop runs one step past the last character so that a final line without a line break is
    // stored too; the bounds test comes first in the condition, so text[i] is not read there.
    for (size_t i = 0; i <= text.length(); ++i) {
        if (i == text.length() || text[i] == '\n') {
            if (!line.empty() && line.Last() == '\r') line.RemoveLast();
            if (i < text.length() || !line.empty()) lines.push_back(line);
            line.clear();
        } else {
            line += text[i];
        }
    }
    // An unpaired last line is dropped: 5 lines give 2 entries.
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
    wxString text;
    for (const CDensityEntry& e : list) {
        if (e.name.empty() && e.density.empty()) continue;
        text += e.name + "\r\n" + e.density + "\r\n";
    }
    const std::string bytes = cp1251::EncodeTextFile(text);
    return WriteFileAtomically(path, bytes.data(), bytes.size(), error);
}

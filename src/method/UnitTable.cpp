/*
 * Merges peak results with hand-entered rows and keeps tables and densities in archive files.
 * Peaks become rows of text, ApplyDensityRule fills in or stores a density for an edited row, and
 * RecalculateUnitTables scales the source and joins both tables into the final one. Because cells
 * are text, a calculation parses them and formats its results to three decimals, which later steps
 * then read back.
 */
#include "method/UnitTable.h"

#include "base/Archive.h"
#include "base/FileUtil.h"
#include "base/NumberFormat.h"
#include "base/StringTable.h"

namespace {

constexpr int IDS_DATA_FOLDER = 273;  // "Data"

// The least bytes an entry takes in its file: seven empty texts; an empty
// name and a double.
constexpr size_t kMinRowBytes = UNIT_COLUMNS;
constexpr size_t kMinDensityBytes = 1 + sizeof(double);

// load builds a complete value before out is assigned, so bytes that fail halfway leave the
// caller's table or map as it was. Only archive exceptions become a result code.
template <typename T, typename Load>
UnitFileRead ReadArchiveFile(const wxString& path, T& out, Load load) {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, bytes)) return UNIT_FILE_MISSING;
    try {
        out = load(bytes);
    } catch (const CArchiveException&) {
        return UNIT_FILE_DAMAGED;
    }
    return UNIT_FILE_READ;
}

double Number(const wxString& text) { return AtofC(text); }

}  // namespace

std::vector<uint8_t> SaveUnitTable(const CUnitTable& table) {
    CArchive ar;
    ar.WriteInt(static_cast<int32_t>(table.size()));
    for (const CUnitRow& row : table)
        for (const wxString& cell : row) ar.WriteString(cell);
    return ar.TakeBytes();
}

CUnitTable LoadUnitTable(const std::vector<uint8_t>& bytes) {
    CArchive ar(bytes);
    // The count sizes the table at once, so it is read with the least size of a row to be checked
    // against.
    const int32_t count = ar.ReadCheckedCount(kMinRowBytes);
    CUnitTable table(static_cast<size_t>(count));
    for (CUnitRow& row : table)
        for (wxString& cell : row) cell = ar.ReadString();
    return table;
}

UnitFileRead ReadUnitTableFile(const wxString& path, CUnitTable& table) {
    return ReadArchiveFile(path, table, LoadUnitTable);
}

bool WriteUnitTableFile(const wxString& path, const CUnitTable& table, wxString* error) {
    return WriteFileAtomically(path, SaveUnitTable(table), error);
}

std::vector<uint8_t> SaveDensities(const CDensityMap& densities) {
    CArchive ar;
    ar.WriteInt(static_cast<int32_t>(densities.size()));
    for (const auto& [name, density] : densities) {
        ar.WriteString(name);
        ar.WriteDouble(density);
    }
    return ar.TakeBytes();
}

CDensityMap LoadDensities(const std::vector<uint8_t>& bytes) {
    CArchive ar(bytes);
    const int32_t count = ar.ReadCheckedCount(kMinDensityBytes);
    CDensityMap densities;
    for (int32_t i = 0; i < count; ++i) {
        // The name needs a statement of its own: in a single assignment the right side is
        // evaluated first, and the double would be read before the text.
        const wxString name = ar.ReadString();
        densities[name] = ar.ReadDouble();
    }
    return densities;
}

UnitFileRead ReadDensitiesFile(const wxString& path, CDensityMap& densities) {
    return ReadArchiveFile(path, densities, LoadDensities);
}

bool WriteDensitiesFile(const wxString& path, const CDensityMap& densities, wxString* error) {
    return WriteFileAtomically(path, SaveDensities(densities), error);
}

wxString GetDensenessPath(const wxString& programFolder) { return programFolder + "/Denseness.den"; }

CUnitTable UnitRowsFromPeaks(const CPeakReadings& peaks) {
    CUnitTable table;
    for (const CPeakReading& p : peaks) {
        CUnitRow row;
        row[UNIT_NUMBER] = FormatC("%d", static_cast<int>(table.size()) + 1);
        row[UNIT_TIME] = FormatC("%.3f", p.m_dTime);
        row[UNIT_HEIGHT] = FormatC("%.3f", p.m_dHeight);
        row[UNIT_AREA] = FormatC("%.3f", p.m_dArea);
        row[UNIT_CONCENTRATION] = FormatC("%.3f", p.m_dConc);
        row[UNIT_COMPONENT] = p.m_strName;
        table.push_back(row);
    }
    return table;
}

void RenumberUnitRows(CUnitTable& table) {
    for (size_t i = 0; i < table.size(); ++i) table[i][UNIT_NUMBER] = FormatC("%d", static_cast<int>(i) + 1);
}

bool IsEmptyUnitRow(const CUnitRow& row) {
    // The number column is skipped because RenumberUnitRows fills it for blank rows too.
    for (int c = UNIT_TIME; c < UNIT_COLUMNS; ++c)
        if (!row[static_cast<size_t>(c)].empty()) return false;
    return true;
}

void RemoveEmptyUnitRows(CUnitTable& table) {
    // Going from the end keeps the remaining indices valid after an erase. Three empty rows leave
    // the first one. The numbers are not adjusted here, so gaps stay until RenumberUnitRows runs.
    for (size_t i = table.size(); i-- > 0 && table.size() > 1;)
        if (IsEmptyUnitRow(table[i])) table.erase(table.begin() + static_cast<std::ptrdiff_t>(i));
}

bool ApplyDensityRule(CUnitRow& row, CDensityMap& densities) {
    const wxString& name = row[UNIT_COMPONENT];
    if (name.empty()) return false;
    // An empty cell, text that is no number and a typed 0 all count as no density, so clearing the
    // cell brings the stored value back instead of deleting it.
    const double density = Number(row[UNIT_DENSITY]);
    const auto it = densities.find(name);
    if (it == densities.end()) {
        if (density != 0.0) densities[name] = density;
        return false;
    }
    if (density == 0.0) {
        row[UNIT_DENSITY] = FormatC("%.3f", it->second);
        return true;
    }
    it->second = density;
    return false;
}

UnitRecalcResult RecalculateUnitTables(const CUnitTable& source, const CUnitTable& hand, bool mass,
                                       CUnitTable& final) {
    double s1 = 0.0;
    for (const CUnitRow& row : source) s1 += Number(row[UNIT_CONCENTRATION]);
    if (s1 == 0.0) return UNIT_RECALC_NONE;
    double s2 = 0.0;
    for (const CUnitRow& row : hand) s2 += Number(row[UNIT_CONCENTRATION]);
    if (s2 < 1.0) s2 *= 100.0;  // fractions are taken as percentages
    if (s2 <= 0.0 || s2 > 100.0) return UNIT_RECALC_NONE;
    // With source concentrations 30 and 10 and a hand sum of 20, f is 80 / 40 = 2 and the source
    // becomes 60 and 20. A hand sum of 100 gives f = 0.
    const double f = (100.0 - s2) / s1;

    // Built aside so that final may be the same table as source or hand, and each row is still
    // read unscaled.
    CUnitTable result;
    result.reserve(source.size() + hand.size());
    for (const CUnitRow& row : source) {
        CUnitRow out = row;
        out[UNIT_CONCENTRATION] = FormatC("%.3f", Number(row[UNIT_CONCENTRATION]) * f);
        out[UNIT_DENSITY] = FormatC("%.3f", Number(row[UNIT_DENSITY]));
        result.push_back(out);
    }
    for (const CUnitRow& row : hand) {
        CUnitRow out = row;
        out[UNIT_NUMBER] = FormatC("%d", static_cast<int>(result.size()) + 1);
        out[UNIT_DENSITY] = FormatC("%.3f", Number(row[UNIT_DENSITY]));
        result.push_back(out);
    }
    final = std::move(result);
    if (!mass) return UNIT_RECALC_DONE;

    double m = 0.0;
    // Volume shares 60 and 40 with densities 0.5 and 1 give m = 30 + 40 = 70, hence 42.857 and
    // 57.143 percent by mass. A row without a density adds nothing and ends as 0.000.
    for (const CUnitRow& row : final) m += Number(row[UNIT_CONCENTRATION]) * Number(row[UNIT_DENSITY]);
    if (!(m > 0.0)) return UNIT_RECALC_VOLUME;
    for (CUnitRow& row : final)
        row[UNIT_CONCENTRATION] =
            FormatC("%.3f", Number(row[UNIT_CONCENTRATION]) * Number(row[UNIT_DENSITY]) / m * 100.0);
    return UNIT_RECALC_DONE;
}

wxString ShortenDataPath(const wxString& path, const wxString& programFolder) {
    // The closing slash keeps a folder whose name merely begins like the data folder from
    // matching.
    const wxString prefix = programFolder + "/" + LoadStr(IDS_DATA_FOLDER) + "/";
    wxString rest;
    return path.StartsWith(prefix, &rest) ? rest : path;
}

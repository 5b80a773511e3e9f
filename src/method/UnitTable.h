// The tables of the merge of a chromatogram's results with hand-entered data
// for the permanent gases, their files and the recalculation.
//
// A table row holds seven texts: number, time, height, area, concentration,
// component and density. Every cell is text; numbers are read from the cells
// with the C conversion (text that is no number counts as 0).
//
// Table file (*.et), written through the archive: the row count (int32), then
// the seven texts of each row in column order.
// Densities file "Denseness.den" (program folder), written through the
// archive: the number of entries (int32), then per entry the component's
// name (text) and its density (float64); a later entry of a name replaces an
// earlier one.
#pragma once
#include <array>
#include <map>
#include <vector>

#include <wx/string.h>

#include "method/PeakReading.h"

enum UnitColumn : int {
    UNIT_NUMBER = 0,
    UNIT_TIME = 1,
    UNIT_HEIGHT = 2,
    UNIT_AREA = 3,
    UNIT_CONCENTRATION = 4,
    UNIT_COMPONENT = 5,
    UNIT_DENSITY = 6,
    UNIT_COLUMNS = 7
};

using CUnitRow = std::array<wxString, UNIT_COLUMNS>;
using CUnitTable = std::vector<CUnitRow>;
// Component name (compared exactly) -> density.
using CDensityMap = std::map<wxString, double>;

// The outcome of reading a table or densities file.
enum UnitFileRead : int {
    UNIT_FILE_READ = 0,     // read; the result replaced what was there
    UNIT_FILE_MISSING = 1,  // could not be opened; nothing changed
    UNIT_FILE_DAMAGED = 2,  // damaged or cut short; nothing changed
};

// ---- Files ---------------------------------------------------------------------
std::vector<uint8_t> SaveUnitTable(const CUnitTable& table);
// Throws CArchiveException for damaged bytes.
CUnitTable LoadUnitTable(const std::vector<uint8_t>& bytes);
UnitFileRead ReadUnitTableFile(const wxString& path, CUnitTable& table);
// Written to a temporary file renamed over the old one; false (and an error
// text) when it cannot be written, the old file then stays as it was.
bool WriteUnitTableFile(const wxString& path, const CUnitTable& table, wxString* error = nullptr);

std::vector<uint8_t> SaveDensities(const CDensityMap& densities);
CDensityMap LoadDensities(const std::vector<uint8_t>& bytes);
UnitFileRead ReadDensitiesFile(const wxString& path, CDensityMap& densities);
bool WriteDensitiesFile(const wxString& path, const CDensityMap& densities, wxString* error = nullptr);
// "Denseness.den" in the program folder.
wxString GetDensenessPath(const wxString& programFolder);

// ---- Rows ----------------------------------------------------------------------
// One row per peak in table order: the number from 1, time, height, area and
// concentration with "%.3f", the component; no density.
CUnitTable UnitRowsFromPeaks(const CPeakReadings& peaks);
// Numbers column 0 from 1.
void RenumberUnitRows(CUnitTable& table);
// Whether columns 1 to 6 are all empty.
bool IsEmptyUnitRow(const CUnitRow& row);
// Removes the empty rows from the last one up while more than one row remains.
void RemoveEmptyUnitRows(CUnitTable& table);
// After a change of the component or the density of a row with a component:
// a row without a density takes the stored one ("%.3f"); a row's density
// other than the stored one (or for a name not stored yet) becomes the stored
// one. True when the row changed.
bool ApplyDensityRule(CUnitRow& row, CDensityMap& densities);

// ---- Recalculation ---------------------------------------------------------------
enum UnitRecalcResult : int {
    UNIT_RECALC_NONE = 0,    // nothing to do; the final table is unchanged
    UNIT_RECALC_VOLUME = 1,  // mass percentages asked for but no density given: volume percentages
    UNIT_RECALC_DONE = 2,    // the final table holds what was asked for
};
// The source rescaled to the share the hand-entered gases leave (their sum
// below 1 taken as fractions), followed by the hand-entered rows as typed;
// then, with mass, every concentration converted by the densities.
UnitRecalcResult RecalculateUnitTables(const CUnitTable& source, const CUnitTable& hand, bool mass,
                                       CUnitTable& final);

// The path after "<program folder>/<Data>/" when it begins with that; the
// path itself otherwise.
wxString ShortenDataPath(const wxString& path, const wxString& programFolder);

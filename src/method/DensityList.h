// The list of substance densities, "density.txt" in the database folder: a
// text file in code page 1251 (in UTF-8 after its byte-order mark when a name
// holds a character the code page lacks) with CR LF line ends, a line with the
// substance's name followed by a line with its density in kg/m3, pair after
// pair. Readers stop at the end of the file or at the first pair of which
// either line is empty. The texts are kept as they were typed; whoever needs
// a density converts it with the C conversion.
#pragma once
#include <vector>

#include <wx/string.h>

struct CDensityEntry {
    wxString name;
    wxString density;
};

// "density.txt" in the folder of the option PathSaveDb.
wxString GetDensityListPath();

// Reads the pairs of the file; a last line without a line break counts in
// full. False when the file cannot be read (the list stays empty).
bool ReadDensityList(const wxString& path, std::vector<CDensityEntry>& list);

// The first entry that is half filled (a name without a density or a
// density without a name), -1 when there is none. Such an entry would end
// the list for every reader at its place.
int FindHalfFilledDensity(const std::vector<CDensityEntry>& list);

// Writes the entries in order, leaving out those with neither name nor
// density, to a temporary file renamed over the old one. False (and an error
// text) when it cannot be written; the old file then stays as it was.
bool WriteDensityList(const wxString& path, const std::vector<CDensityEntry>& list, wxString* error = nullptr);

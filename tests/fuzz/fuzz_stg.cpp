// The chromatogram file (*.stg): the compound file and its streams "Raw_data",
// "Time", "Table", "Passport" and "AutoGraph", read as the program opens a
// chromatogram, and every stream of the file read alone.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "chromatogram/Chromatogram.h"
#include "chromatogram/StgFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUp();
    const wxString path = InputFile("fuzz.stg", data, size);
    CChromatogram chromatogram;
    chromatogram.ReadStg(path);

    CStgReader reader;
    std::vector<CStgStream> streams;
    if (reader.Open(path)) reader.ReadAll(streams);
    return 0;
}

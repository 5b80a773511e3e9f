// The chromatogram file (*.stg): the compound file and its streams "Raw_data",
// "Time", "Table", "Passport" and "AutoGraph", read as the program opens a
// chromatogram, and every stream of the file read alone.
#include <cstddef>
#include <cstdint>
#include <fstream>

#include "FuzzSupport.h"
#include "chromatogram/Chromatogram.h"
#include "chromatogram/StgFile.h"
#include "helpers/TempDir.h"

namespace {

const TempDir& Folder() {
    static const TempDir dir;
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUp();
    const wxString path = Folder().File("fuzz.stg");
    {
        std::ofstream out(path.utf8_string(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        FUZZ_CHECK(out.good());
    }
    CChromatogram chromatogram;
    chromatogram.ReadStg(path);

    CStgReader reader;
    std::vector<CStgStream> streams;
    if (reader.Open(path)) reader.ReadAll(streams);
    return 0;
}

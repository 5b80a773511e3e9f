// The method file (*.mtd) as the program loads it from the methods folder. A
// method that loads is saved and loads again.
#include <cstddef>
#include <cstdint>
#include <fstream>

#include "FuzzSupport.h"
#include "base/ProgrammSetup.h"
#include "helpers/TempDir.h"
#include "method/MethodSheet.h"

namespace {

const TempDir& Methods() {
    static const TempDir dir;
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUp();
    ProgrammSetup& setup = GetProgrammSetup();
    setup.SetMethodPath(Methods().Str());
    setup.SetCheckViewNoMethod(0);
    setup.SetAutoGenerateMethod(0);
    {
        std::ofstream out(Methods().File("fuzz.mtd").utf8_string(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        FUZZ_CHECK(out.good());
    }
    CMethodSheet sheet;
    if (!sheet.LoadMethod("fuzz")) return 0;
    FUZZ_CHECK(sheet.SaveTo("again"));
    CMethodSheet again;
    FUZZ_CHECK(again.LoadMethod("again"));
    return 0;
}

// The method file (*.mtd) as the program loads it from the methods folder. A
// method that loads is saved and loads again.
#include <cstddef>
#include <cstdint>

#include <wx/filename.h>

#include "FuzzSupport.h"
#include "base/ProgrammSetup.h"
#include "method/MethodSheet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUp();
    const wxString path = InputFile("fuzz.mtd", data, size);
    ProgrammSetup& setup = GetProgrammSetup();
    setup.SetMethodPath(wxFileName(path).GetPath());
    setup.SetCheckViewNoMethod(0);
    setup.SetAutoGenerateMethod(0);
    CMethodSheet sheet;
    if (!sheet.LoadMethod("fuzz")) return 0;
    FUZZ_CHECK(sheet.SaveTo("again"));
    CMethodSheet again;
    FUZZ_CHECK(again.LoadMethod("again"));
    return 0;
}

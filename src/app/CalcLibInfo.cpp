/*
 * Asks the dynamic linker which loaded file holds MensorGetVersion, and the library itself for its
 * version.
 */
#include "app/CalcLibInfo.h"

#include <dlfcn.h>

#include <wx/filename.h>

#include "base/NumberFormat.h"
#include "calclib/MensorVersion.h"

wxString GetCalcLibPath() {
    Dl_info info{};
    // dladdr returns zero on failure; the path, and with it the file name, is then empty.
    if (!::dladdr(reinterpret_cast<void*>(&MensorGetVersion), &info) || !info.dli_fname) return wxString();
    wxFileName file(wxString(info.dli_fname, *wxConvFileName));
    file.MakeAbsolute();
    return file.GetFullPath();
}

wxString GetCalcLibFileName() { return wxFileName(GetCalcLibPath()).GetFullName(); }

wxString GetCalcLibVersionText() {
    int major = 0;
    int minor = 0;
    MensorGetVersion(&major, &minor);
    return wxString::FromUTF8("Версия: ") + FormatC("%d.%d", major, minor);
}

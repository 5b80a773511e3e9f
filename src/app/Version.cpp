/*
 * Builds the texts of the program's version and build date, taking the version numbers from a
 * dotted string.
 */
#include "app/Version.h"

#include <wx/tokenzr.h>

#include "app/NumberFormat.h"

wxString FormatProgramVersionText(int major, int minor, int release, int build) {
    wxString text = wxString::FromUTF8("Версия: ") + FormatC("%d.%d.%d", major, minor, release);
    if (build == 1)
        text += " beta";
    else if (build == 2)
        text += " alpha";
    return text;
}

wxString GetProgramVersionText() {
    int parts[4] = {0, 0, 0, 0};
    wxStringTokenizer tokens(TALVERO_VERSION, ".");
    for (int& part : parts) {
        // Missing parts stay 0: "2.5" gives 2, 5, 0, 0 and so the text "Версия: 2.5.0".
        if (!tokens.HasMoreTokens()) break;
        part = static_cast<int>(AtolC(tokens.GetNextToken()));
    }
    return FormatProgramVersionText(parts[0], parts[1], parts[2], parts[3]);
}

const char* GetBuildDateText() { return __DATE__; }

// The quantitation library as the program loaded it, for the About box.
#pragma once
#include <wx/string.h>

// Its file's full path and name, and
// "Версия: <major>.<minor>" of it.
wxString GetCalcLibPath();
wxString GetCalcLibFileName();
wxString GetCalcLibVersionText();

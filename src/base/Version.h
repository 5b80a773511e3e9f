// Version texts of the program.
#pragma once
#include <wx/string.h>

// "Версия: <major>.<minor>.<release>", with " beta" for build number 1 and
// " alpha" for build number 2.
wxString FormatProgramVersionText(int major, int minor, int release, int build);
// This build's version: its number ("1.0.0") and its text ("Версия: 1.0.0").
wxString GetProgramVersionNumber();
wxString GetProgramVersionText();
// The build date as the compiler writes it: "May 11 2018".
const char* GetBuildDateText();

// The build date in Russian: the compiler's "Sep  5 2018" becomes
// " 5 сентября 2018" (a day of one digit keeps its leading blank); an unknown
// month abbreviation stays as it is.
wxString FormatBuildDateRu(const char* compilerDate);
// The source revision of this build and its text "Ревизия: (%d)".
int GetSourceRevision();
wxString FormatRevisionText(int revision);

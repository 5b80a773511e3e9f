// Version texts of the program.
#pragma once
#include <wx/string.h>

// "Версия: <major>.<minor>.<release>", with " beta" for build number 1 and
// " alpha" for build number 2.
wxString FormatProgramVersionText(int major, int minor, int release, int build);
// The text of this build's version.
wxString GetProgramVersionText();
// The build date as the compiler writes it: "May 11 2018".
const char* GetBuildDateText();

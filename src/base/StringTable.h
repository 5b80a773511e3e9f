// The string table: user texts addressed by number, as the resource script of
// the program had them. Add texts to res/strings.inc as they are needed.
#pragma once
#include <wx/string.h>

enum StringId : int {
    IDS_NONE_NAME = 209,          // "-нет-"
    IDS_CLOSE_STOP_RECORDING = 224,
    IDS_CALIB_CHROMATOGRAM_USED = 600,  // "Данная хроматограмма уже использована в градуировке."
    IDS_PASSPORT_SUMMARY = 32788,
    IDR_MAINFRAME_CAPTION = 57344,  // "Талверо", the caption of every message box
    IDS_FILE_DAMAGED = 64000,
};

// A wxString from a UTF-8 literal of the source (a plain char* literal would
// be converted through the C locale and lose its Russian letters).
inline wxString U(const char* utf8) { return wxString::FromUTF8(utf8); }

// The text of a string id; an empty text when the table has none.
wxString LoadStr(int id);
bool HasStr(int id);

// A string-table text used as a printf format (in the C locale, see NumberFormat.h).
wxString FormatStr(int id, ...);

// The framework's %1, %2 ... substitution of string-table messages.
wxString FormatMessageStr(int id, const wxString& arg1, const wxString& arg2 = wxString());
wxString FormatPercentArgs(const wxString& pattern, const wxString& arg1, const wxString& arg2 = wxString());

// Numbers in texts always use "." as the decimal point, whatever locale the
// user or GTK has set: every formatting and parsing of a number goes through
// these helpers, which run in the "C" locale on the calling thread only.
#pragma once
#include <cstdarg>
#include <string>
#include <wx/string.h>

// printf-style formatting in the C locale.
std::string FormatCStd(const char* format, ...) __attribute__((format(printf, 1, 2)));
wxString FormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same with an argument list, for functions that take printf-style arguments.
std::string VFormatCStd(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// The C library's atof in the C locale: the longest leading number, 0 when
// there is none. Leading blanks are skipped.
double AtofC(const wxString& text);
double AtofC(const char* text);
// atoi-like reading of a leading integer, 0 when there is none.
long AtolC(const wxString& text);

// Strict reading: the whole text (blanks around it allowed) must be a number.
bool ParseDoubleC(const wxString& text, double& value);
bool ParseLongC(const wxString& text, long& value);
// Reading like scanf's "%lf": the number that begins the text (after blanks);
// whatever follows it is ignored. False, and value untouched, when the text
// does not begin with a number or the number is not finite.
bool ScanDoubleC(const wxString& text, double& value);

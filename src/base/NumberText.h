// Real numbers shown in and read from edit boxes: a display that never shows
// a negative zero, a lenient reading that never refuses, and the number test
// of the instrument pages. The window side (validators) is in ui/NumberValidators.
#pragma once
#include <wx/string.h>

// The value formatted with a printf format (at most 31 characters kept); a
// text "-0.000"-like (minus followed only by zeros and points) loses its sign.
wxString FormatNoNegativeZero(const char* format, double value);

// Lenient reading: the first 99 characters converted like the C library's
// atof. Returns false (and leaves value alone) for an empty text; any other
// text gives a value, 0 when it is no number.
bool AtofLenient(const wxString& text, double& value);

// The number test: parts split at every e/E; at most one minus per part,
// points allowed freely, e/E only after a digit in the current part; the text
// is a number when its last part has a digit. "5-3" and "1.2.3" pass.
bool IsNumberText(const wxString& text);

// A number typed into a table cell: the whole text (blanks around it
// allowed) must be one number, "," taken as the decimal point as well as ".".
// False, and value untouched, for anything else.
bool ParseTypedNumber(const wxString& text, double& value);

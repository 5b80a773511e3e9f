// A string array that sorts itself without regard to case, Russian letters
// included, and the natural order of names with numbers in them.
#pragma once
#include <wx/arrstr.h>

class CSortStringArray : public wxArrayString {
public:
    using wxArrayString::wxArrayString;

    // Ascending; equal texts (such as "A" and "a") keep their order.
    void Sort();
};

// The order of names as a reader expects it: without regard to case, as
// cp1251::CompareNoCase, except that a run of digits met in both names at the
// same place compares as the number it writes ("C2" before "C10"). Names
// without such runs keep the plain order; equal numbers written differently
// ("C01", "C1") fall back to it. Negative, 0 or positive.
int CompareNatural(const wxString& a, const wxString& b);

// A string array that sorts itself without regard to case, Russian letters
// included.
#pragma once
#include <wx/arrstr.h>

class CSortStringArray : public wxArrayString {
public:
    using wxArrayString::wxArrayString;

    // Ascending; equal texts (such as "A" and "a") keep their order.
    void Sort();
};

#include "base/SortStringArray.h"

#include <algorithm>

#include "base/Cp1251.h"

void CSortStringArray::Sort() {
    std::stable_sort(begin(), end(),
                     [](const wxString& a, const wxString& b) { return cp1251::CompareNoCase(a, b) < 0; });
}

/*
 * Orders texts without regard to case, either as plain strings or with the numbers in them
 * compared by value. The natural comparison walks both names in step and hands digit runs that
 * start together to a helper, which moves both iterators past them.
 */
#include "base/SortStringArray.h"

#include <algorithm>

#include "base/Cp1251.h"

void CSortStringArray::Sort() {
    std::stable_sort(begin(), end(),
                     [](const wxString& a, const wxString& b) { return cp1251::CompareNoCase(a, b) < 0; });
}

namespace {

bool IsDigit(wxUniChar ch) { return ch >= '0' && ch <= '9'; }

// Compares the runs of digits that begin at ia and ib by the numbers they
// write (of any length) and moves both past their runs.
int CompareNumbers(wxString::const_iterator& ia, wxString::const_iterator endA, wxString::const_iterator& ib,
                   wxString::const_iterator endB) {
    while (ia != endA && *ia == '0') ++ia;
    while (ib != endB && *ib == '0') ++ib;
    // With the leading zeros skipped, the run with more digits is the larger number, so no
    // conversion is needed and nothing can overflow.
    int order = 0;
    size_t lengthA = 0, lengthB = 0;
    for (; ia != endA && IsDigit(*ia); ++ia, ++lengthA) {
        if (ib == endB || !IsDigit(*ib)) {  // a has the longer number
            while (ia != endA && IsDigit(*ia)) ++ia, ++lengthA;
            break;
        }
        // The first differing digit counts only when the lengths match: 2 against 10 gives 1 here,
        // but lengths 1 and 2 then return -1.
        if (order == 0 && *ia != *ib) order = *ia < *ib ? -1 : 1;
        ++ib, ++lengthB;
    }
    while (ib != endB && IsDigit(*ib)) ++ib, ++lengthB;
    if (lengthA != lengthB) return lengthA < lengthB ? -1 : 1;
    return order;
}

}  // namespace

int CompareNatural(const wxString& a, const wxString& b) {
    wxString::const_iterator ia = a.begin(), ib = b.begin();
    while (ia != a.end() && ib != b.end()) {
        if (IsDigit(*ia) && IsDigit(*ib)) {
            if (const int order = CompareNumbers(ia, a.end(), ib, b.end())) return order;
            continue;
        }
        const unsigned long ka = cp1251::OrderKey((*ia).GetValue());
        const unsigned long kb = cp1251::OrderKey((*ib).GetValue());
        if (ka != kb) return ka < kb ? -1 : 1;
        ++ia, ++ib;
    }
    // A name that ends first sorts first: "C1" before "C1a".
    if (ia != a.end() || ib != b.end()) return ia == a.end() ? -1 : 1;
    return cp1251::CompareNoCase(a, b);
}

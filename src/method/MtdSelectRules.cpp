/*
 * Works out what a name field shows after an edit: a search that ignores letter case yields an
 * index, and Showing turns it into the selection and the text. Typing enters through
 * TypeMethodName, which chooses between exact match and completion; leaving the field accepts an
 * exact match only. No state is kept between calls, so the caller supplies the previous text.
 */
#include "method/MtdSelectRules.h"

#include "base/Cp1251.h"

int FindMethodNamePrefix(const std::vector<wxString>& names, const wxString& text) {
    const wxString folded = cp1251::FoldCase(text);
    for (size_t i = 0; i < names.size(); ++i)
        if (cp1251::FoldCase(names[i]).StartsWith(folded)) return static_cast<int>(i);
    return -1;
}

int FindMethodName(const std::vector<wxString>& names, const wxString& text) {
    for (size_t i = 0; i < names.size(); ++i)
        if (cp1251::EqualsNoCase(names[i], text)) return static_cast<int>(i);
    return -1;
}

namespace {

// The field showing the name (as the file is named: on this system letter
// case tells files apart) or, with none, the text.
CMethodNameField Showing(const std::vector<wxString>& names, int selected, const wxString& text) {
    CMethodNameField field;
    field.selected = selected;
    field.text = selected >= 0 ? names[static_cast<size_t>(selected)] : text;
    return field;
}

}  // namespace

CMethodNameField CompleteMethodName(const std::vector<wxString>& names, const wxString& typed) {
    CMethodNameField field = Showing(names, FindMethodNamePrefix(names, typed), typed);
    if (field.selected >= 0) {
        // Typing "me" with "Method1" as the first match highlights [2, 7).
        field.highlightFrom = static_cast<long>(typed.length());
        field.highlightTo = static_cast<long>(field.text.length());
    }
    return field;
}

CMethodNameField TypeMethodName(const std::vector<wxString>& names, const wxString& previous, const wxString& text) {
    // Completing after a deletion would put the erased characters straight back. Empty text also
    // ends here; as a prefix it would select the first name.
    if (previous.StartsWith(text)) return Showing(names, FindMethodName(names, text), text);
    return CompleteMethodName(names, text);
}

CMethodNameField LeaveMethodName(const std::vector<wxString>& names, const wxString& text) {
    const wxString trimmed = wxString(text).Trim(true).Trim(false);
    const int found = FindMethodName(names, trimmed);
    return Showing(names, found, found >= 0 ? trimmed : wxString());
}

int SpinRepeatCount(int count, int d) {
    const int next = count + d;
    if (d > 0) {
        if (next >= 1 && next <= 100) return next;
        // A step up from -1 gives 0, which becomes 1; at 100 the count stays.
        return next == 0 ? 1 : count;
    }
    if (d < 0) return next >= 1 ? next : -1;
    return count;
}

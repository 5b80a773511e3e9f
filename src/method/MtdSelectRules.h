// What the method chooser decides without its window: which name of its
// list a text in the name field selects, how a typed name is completed, what
// leaving the field does to it, and how the repetition count follows the
// spin arrows. Names are compared without regard to letter case, as the
// list's own search does.
#pragma once
#include <vector>

#include <wx/string.h>

// The name field and the list after a change.
struct CMethodNameField {
    int selected = -1;       // the list item selected; -1 for none
    wxString text;           // what the field shows
    long highlightFrom = 0;  // the highlighted part of the text, [from, to); empty for none
    long highlightTo = 0;
};

// The first name that begins with text; -1 when none does.
int FindMethodNamePrefix(const std::vector<wxString>& names, const wxString& text);
// The name equal to text; -1 when none is.
int FindMethodName(const std::vector<wxString>& names, const wxString& text);

// Completion of a typed text: the first name that begins with it is
// selected and shown, the part after the typed text highlighted so that
// typing goes on over it. With no such name nothing is selected and the
// text stays.
CMethodNameField CompleteMethodName(const std::vector<wxString>& names, const wxString& typed);
// The field's text changed from previous (what was typed before) to text.
// When characters were deleted (text is the beginning of previous) only a
// name equal to the text is selected; otherwise the text is completed.
CMethodNameField TypeMethodName(const std::vector<wxString>& names, const wxString& previous, const wxString& text);
// Leaving the field with no name selected: the text trimmed of blanks selects
// the name equal to it, or the field is cleared when there is none.
CMethodNameField LeaveMethodName(const std::vector<wxString>& names, const wxString& text);

// The repetition count after one step of the spin arrows (d > 0 up, d < 0
// down): it runs from 1 to 100, and below 1 it is -1.
int SpinRepeatCount(int count, int d);

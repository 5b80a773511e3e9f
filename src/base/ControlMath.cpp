/*
 * Does the arithmetic and text work behind resizing controls, placing buttons, showing progress,
 * ordering grid rows and walking folder paths. ResizeControlRect applies ResizeAxis once per axis,
 * and proportional shares go through MulDiv for its rounding. JoinTreePath and PathNamesBelow rely
 * on StripFinalSeparators, so that a trailing separator makes no difference. Nothing here keeps
 * state between calls; text order and case rules come from cp1251.
 */
#include "base/ControlMath.h"

#include <climits>

#include <wx/arrstr.h>

#include "base/Cp1251.h"
#include "base/NumberFormat.h"

int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    // The product of two ints fits 64 bits, so only the quotient needs a range check.
    int64_t num = static_cast<int64_t>(a) * b;
    int64_t den = c;
    // A positive divisor keeps the half added below on the right side: -7 × 1 / 2 becomes (-7 - 1)
    // / 2 = -4.
    if (den < 0) {
        num = -num;
        den = -den;
    }
    // Round halves away from zero: add (or take) half the divisor before the
    // division, which truncates towards zero.
    const int64_t result = num >= 0 ? (num + den / 2) / den : (num - den / 2) / den;
    // INT_MIN is turned away too. Since -1 is also a possible quotient, it does not by itself
    // prove a failure.
    if (result > INT_MAX || result < -INT_MAX) return -1;
    return static_cast<int>(result);
}

CAxisChange ResizeAxis(int mode, int d, int p, int s, int R) {
    switch (mode) {
        case RESIZE_MOVE:
            return {d, 0};
        case RESIZE_GROW:
            return {0, d};
        case RESIZE_MOVE_SHARE:
            return {MulDiv(d, p, R), 0};
        case RESIZE_SHARE:
            // With d 50, p 100, s 200 and R 400 the control moves by 13 (12.5 rounded) and grows
            // by 25.
            return {MulDiv(d, p, R), MulDiv(d, s, R)};
        default:
            return {0, 0};
    }
}

CRectI ResizeControlRect(const CRectI& rc, int modeX, int modeY, int dx, int dy, int initialW, int initialH) {
    const CAxisChange x = ResizeAxis(modeX, dx, rc.left, rc.Width(), initialW);
    const CAxisChange y = ResizeAxis(modeY, dy, rc.top, rc.Height(), initialH);
    return {rc.left + x.offset, rc.top + y.offset, rc.right + x.offset + x.grow, rc.bottom + y.offset + y.grow};
}

CMethodButtonsLayout LayoutMethodButtons(const CRectI& pages, const CRectI& ok, const CRectI& cancel) {
    const int space = ok.left - pages.left;
    const int gap = cancel.left - ok.right;
    // Two gaps stay free before OK: with space 200 and gap 10 each button is 85 wide, the pair
    // ends at 180 and OK starts at 200.
    const int width = static_cast<int>((space - 3.0 * gap) / 2.0);
    CMethodButtonsLayout layout;
    layout.fromMethod = {pages.left, ok.top, pages.left + width, ok.bottom};
    layout.toMethod = {pages.left + width + gap, ok.top, pages.left + 2 * width + gap, ok.bottom};
    return layout;
}

int ProgressPercent(int position, int lower, int upper) {
    if (upper <= lower) return 0;
    const int64_t percent = static_cast<int64_t>(position) * 100 / (static_cast<int64_t>(upper) - lower);
    return static_cast<int>(percent);
}

wxString ProgressCaption(const wxString& title, int percent) { return title + FormatC(" [%d%%]", percent); }

int CompareGridTexts(const wxString& ta, const wxString& tb, int kind, bool ascending) {
    int result;
    if (kind == GRID_SORT_NUMBER) {
        const double d = AtofC(ta) - AtofC(tb);
        result = d < 0 ? -1 : (d > 0 ? 1 : 0);
    } else {
        const int c = cp1251::CompareNoCase(tb, ta);
        result = c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    return ascending ? result : -result;
}

wxString StripFinalSeparators(const wxString& path) {
    wxString out = path;
    while (out.length() > 1 && out.EndsWith("/")) out.RemoveLast();
    return out;
}

wxString JoinTreePath(const std::vector<wxString>& texts) {
    wxString path;
    for (const wxString& text : texts) {
        // A top item "/" already ends in the separator, so "/" and "data" give "/data".
        if (!path.empty() && !path.EndsWith("/")) path += "/";
        path += text;
    }
    return StripFinalSeparators(path);
}

wxString TrimStartFolder(const wxString& folder) {
    wxString out = folder;
    out.Trim(true);
    if (out.length() > 1 && out.EndsWith("/")) out.RemoveLast();
    return out;
}

bool PathNamesBelow(const wxString& top, const wxString& path, bool ignoreCase, std::vector<wxString>& names) {
    names.clear();
    const wxString t = StripFinalSeparators(top);
    const wxString p = StripFinalSeparators(path);
    if (t.empty() || p.length() < t.length()) return false;
    const wxString head = p.Left(t.length());
    if (ignoreCase ? !cp1251::EqualsNoCase(head, t) : head != t) return false;
    wxString rest = p.Mid(t.length());
    // The top must end at a separator of the path ("/data" is not above "/datax").
    if (!rest.empty() && !t.EndsWith("/") && !rest.StartsWith("/")) return false;
    // The '\0' turns off wxSplit's escape character, so a backslash in a name stays. Empty parts
    // come from the leading or a doubled separator.
    for (const wxString& part : wxSplit(rest, '/', '\0'))
        if (!part.empty()) names.push_back(part);
    return true;
}

// The exact pass runs through the whole list first, so for "data" a later "data" beats an earlier
// "Data".
int FindFolderName(const std::vector<wxString>& names, const wxString& name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<int>(i);
    for (size_t i = 0; i < names.size(); ++i)
        if (cp1251::EqualsNoCase(names[i], name)) return static_cast<int>(i);
    return -1;
}

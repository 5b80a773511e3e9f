// The arithmetic of the shared windows (resizable dialog, grid, settings
// sheet, progress window, folder tree), kept apart from the windows so that it
// runs and is tested without a display.
#pragma once
#include <cstdint>
#include <vector>

#include <wx/string.h>

// (a × b) / c computed in 64 bits and rounded to the nearest integer, halves
// away from zero (as the Windows MulDiv does); -1 when c is 0 or the result
// does not fit an int.
int MulDiv(int a, int b, int c);

// A rectangle given by its edges, in pixels (right and bottom exclusive).
struct CRectI {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const CRectI&) const = default;
};

// ---------------------------------------------------------------------------
// Resize rules of the resizable dialog, the same values for both axes.
// d: change of the client width (height) since creation; R: the client width
// (height) at creation; p: the control's registered left (top); s: its
// registered width (height).
enum ResizeMode : int {
    RESIZE_KEEP = 0,        // neither moves nor grows (also any unknown value)
    RESIZE_MOVE = 1,        // moves by d
    RESIZE_GROW = 2,        // grows by d
    RESIZE_MOVE_SHARE = 3,  // moves by d × p / R
    RESIZE_SHARE = 4,       // moves by d × p / R and grows by d × s / R
};

struct CAxisChange {
    int offset = 0;  // added to the left (top) and to the right (bottom)
    int grow = 0;    // added to the right (bottom) only
};

// The change of one axis by the rule mode.
CAxisChange ResizeAxis(int mode, int d, int p, int s, int R);

// Where a control registered at rcRegistered goes when the client area has
// grown by (dx, dy) from its initial size initialW × initialH.
CRectI ResizeControlRect(const CRectI& rcRegistered, int modeX, int modeY, int dx, int dy, int initialW,
                         int initialH);

// ---------------------------------------------------------------------------
// The two method buttons of the settings sheet, placed at the left of the
// button row: from the left edge of the page area, "<-Из метода", one gap,
// "->В метод", both as high as OK. Their width is the integer part of
// (space − 3 × gap) / 2, where space runs from the page area's left edge to OK
// and gap is the distance between OK and Cancel.
struct CMethodButtonsLayout {
    CRectI fromMethod;  // "<-Из метода"
    CRectI toMethod;    // "->В метод"
};
CMethodButtonsLayout LayoutMethodButtons(const CRectI& pages, const CRectI& ok, const CRectI& cancel);

// ---------------------------------------------------------------------------
// Progress window: the percentage shown for a position, position × 100 /
// (upper − lower) in integers when upper > lower, else 0 (the lower bound is
// not subtracted from the position).
int ProgressPercent(int position, int lower, int upper);
// The caption "title [percent%]".
wxString ProgressCaption(const wxString& title, int percent);

// ---------------------------------------------------------------------------
// Sorting the grid by a column. kind 0: the owner refused to sort.
enum GridSortKind : int {
    GRID_SORT_NONE = 0,
    GRID_SORT_NUMBER = 2,  // the number at the start of each text (0 when none)
    // any other value: text, ignoring case in the order of code page 1251
};

// The order of two rows by the texts ta and tb of the sorted column: -1, 0 or
// 1. Numbers compare ta with tb; texts compare tb with ta (so ascending runs
// from Я to А and from Z to A). Descending reverses the result.
int CompareGridTexts(const wxString& ta, const wxString& tb, int kind, bool ascending);

// ---------------------------------------------------------------------------
// Folder paths of the folder tree and the folder picker ("/" separates).

// The path of a tree item from the texts of the items from the top level down
// to it: joined with "/", trailing separators dropped ("/" alone stays).
wxString JoinTreePath(const std::vector<wxString>& texts);

// The path without trailing separators ("/" alone stays).
wxString StripFinalSeparators(const wxString& path);

// A start folder for the folder picker: trailing blanks trimmed, then one final
// separator dropped ("/" alone stays).
wxString TrimStartFolder(const wxString& folder);

// The names below the top-level folder top on the way to path, or false when
// path is neither top nor below it. Both are taken without trailing
// separators; ignoreCase compares top with the beginning of path ignoring
// case. path "/data/a/b" below top "/data" gives {"a", "b"}; path equal to top
// gives no names.
bool PathNamesBelow(const wxString& top, const wxString& path, bool ignoreCase, std::vector<wxString>& names);

// The index of the name among names: the first exact match, else the first
// match ignoring case, else -1.
int FindFolderName(const std::vector<wxString>& names, const wxString& name);

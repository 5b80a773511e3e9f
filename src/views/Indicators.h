// The two self-painted indicators of the instrument pages, as geometry that
// the windows (views/ui/ColorRect.h) only draw:
// - the level bar (CColorRect): one line of one pixel per step along its
//   longer side, dark before the boundary that the value gives and bright
//   after it;
// - the three-zone gauge (CThreeColorRect): red, yellow and green zones, a
//   black pointer at the value and the value (or an error) as text below it.
#pragma once
#include <vector>

#include <wx/string.h>

#include "base/ColorRef.h"
#include "base/ControlMath.h"

// One filled rectangle of an indicator.
struct CIndicatorFill {
    CRectI rect;
    COLORREF colour = 0;
    bool operator==(const CIndicatorFill&) const = default;
};

// The level bar. With start 100 and end 0 the bright part grows with the
// value from the left edge (a lying bar) or from the bottom (a standing one).
struct CColorRectScale {
    double start = 50.0;  // value at the start position of the bar
    double end = 0.0;     // value at the end position
    double value = 0.0;

    // The lines of a client area of width x height: n = the longer side,
    // line i (0 .. n-1) is dark when i < Boundary(n), bright otherwise; a
    // lying bar (height < width) runs its lines from the right edge leftwards
    // as columns, a standing one from the top downwards as rows. None when
    // end equals start.
    std::vector<CIndicatorFill> Lines(int width, int height) const;
    // The first bright line: (int)(n / (end - start) * (value - start) + 0.5).
    int Boundary(int n) const;
    // The colour of line i of n.
    static COLORREF LineColour(int i, int n, bool dark);
};

// The three-zone gauge.
struct CThreeColorScale {
    static constexpr COLORREF kRed = RGB(177, 77, 77);
    static constexpr COLORREF kYellow = RGB(177, 177, 77);
    static constexpr COLORREF kGreen = RGB(77, 177, 77);
    static constexpr int kPointerHeight = 5;  // the pointer spans (x - 2, 0), (x, 5), (x + 2, 0)
    static constexpr int kPointerHalfWidth = 2;
    static constexpr int kFontHeight = 14;    // cell height of the text's font ("Arial")

    double minimum = 0.0;
    double lowAlarm = 5.0;
    double lowWarning = 10.0;
    double highWarning = 90.0;
    double highAlarm = 95.0;
    double maximum = 100.0;
    double value = 50.0;
    double factor = 1.0;  // the text shows value × factor
    int error = 0;        // not 0: the text shows the error instead

    // Stores the scale; the value goes to the middle of the normal zone.
    void SetScale(double min, double lowAlarmLimit, double lowWarningLimit, double highWarningLimit,
                  double highAlarmLimit, double max, float textFactor);
    void SetValue(double v, short errorCode) {
        value = v;
        error = errorCode;
    }

    // Nothing but the background is drawn when maximum equals minimum.
    bool IsDrawable() const { return maximum != minimum; }
    // The pixel of a value for a client width: (int)(k × v − k × minimum),
    // k = width / (maximum − minimum).
    int X(double v, int width) const;
    // The five zones left to right: red, yellow, green, yellow, red.
    std::vector<CIndicatorFill> Zones(int width, int height) const;
    // "err:%d" with the error, else "%.0f" of value × factor.
    wxString Text() const;
    // The centre x and top y of the text of that size: x at the pointer,
    // raised to at least half the text's width + 1, then lowered to at most
    // width − half the text's width; y = height − text height + 2.
    void TextPosition(int width, int height, int textWidth, int textHeight, int& x, int& y) const;
};

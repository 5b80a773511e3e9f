/*
 * Turns values into pixel rectangles, colours and text for two painted gauges, so that the windows
 * only have to draw the result. Lines() of the level bar splits the longer side at Boundary() and
 * colours both parts through LineColour(). Zones() and TextPosition() of the three-zone gauge both
 * go through X(), so zones and text share one scale.
 */
#include "views/Indicators.h"

#include <algorithm>

#include "base/NumberFormat.h"

// ---- The level bar ------------------------------------------------------------------

int CColorRectScale::Boundary(int n) const {
    const double a = n / (end - start);
    // With start 100, end 0, value 30 and n 200 this is -2 * -70 = 140: 140 dark lines, then 60
    // bright ones. A value off the scale is not clamped; Lines() then comes out all bright or all
    // dark.
    return static_cast<int>(a * (value - start) + 0.5);
}

COLORREF CColorRectScale::LineColour(int i, int n, bool dark) {
    const double k = 255.0 / n;
    const int c = static_cast<int>(i * k + 0.5);
    return dark ? RGB(127, ((255 - c) / 2) & 0xFF, 0) : RGB(255, 255 - c, 0);
}

std::vector<CIndicatorFill> CColorRectScale::Lines(int width, int height) const {
    std::vector<CIndicatorFill> lines;
    const int n = std::max(width, height);
    if (end == start || n <= 0) return lines;
    const int boundary = Boundary(n);
    lines.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const COLORREF colour = LineColour(i, n, i < boundary);
        if (height < width) {
            const int x = n - i - 1;
            lines.push_back({{x, 0, x + 1, height}, colour});
        } else {
            lines.push_back({{0, i, width, i + 1}, colour});
        }
    }
    return lines;
}

// ---- The three-zone gauge ---------------------------------------------------------------

void CThreeColorScale::SetScale(double min, double lowAlarmLimit, double lowWarningLimit, double highWarningLimit,
                                double highAlarmLimit, double max, float textFactor) {
    minimum = min;
    lowAlarm = lowAlarmLimit;
    lowWarning = lowWarningLimit;
    highWarning = highWarningLimit;
    highAlarm = highAlarmLimit;
    maximum = max;
    factor = textFactor;
    value = (lowWarning + highWarning) / 2;
}

int CThreeColorScale::X(double v, int width) const {
    const double k = width / (maximum - minimum);
    return static_cast<int>(k * v - k * minimum);
}

std::vector<CIndicatorFill> CThreeColorScale::Zones(int width, int height) const {
    if (!IsDrawable()) return {};
    // The default scale at width 200 gives 10, 20, 180 and 190.
    const int la = X(lowAlarm, width), lw = X(lowWarning, width);
    const int hw = X(highWarning, width), ha = X(highAlarm, width);
    return {{{0, 0, la, height}, kRed},
            {{la, 0, lw, height}, kYellow},
            {{lw, 0, hw, height}, kGreen},
            {{hw, 0, ha, height}, kYellow},
            {{ha, 0, width, height}, kRed}};
}

wxString CThreeColorScale::Text() const {
    return error != 0 ? FormatC("err:%d", error) : FormatC("%.0f", value * factor);
}

void CThreeColorScale::TextPosition(int width, int height, int textWidth, int textHeight, int& x, int& y) const {
    const int half = textWidth / 2;
    x = X(value, width);
    x = std::max(x, half + 1);
    // The right limit comes last and wins in a narrow window: width 20 with text width 30 gives
    // 16, then 5.
    x = std::min(x, width - half);
    y = height - textHeight + 2;
}

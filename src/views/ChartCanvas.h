// The drawing surface of the chart: the few primitives the chart panel draws
// with, in device units (pixels on the screen, dots on a printer). The chart
// control draws on a wxDC through WxDcCanvas (views/ui); the tests record the
// calls on a canvas of their own.
#pragma once
#include <algorithm>
#include <memory>

#include <wx/string.h>

#include "base/ColorRef.h"
#include "base/LogFont.h"

struct ChartPoint {
    int x = 0;
    int y = 0;
    bool operator==(const ChartPoint&) const = default;
};

struct ChartSize {
    int cx = 0;
    int cy = 0;
    bool operator==(const ChartSize&) const = default;
};

// A rectangle of pixels [left, right) x [top, bottom): right and bottom lie
// outside it.
struct ChartRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(ChartPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    ChartRect Normalized() const {
        return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    }
    // The common part; an empty result is (0, 0, 0, 0).
    ChartRect Intersect(const ChartRect& o) const {
        const ChartRect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
        return r.IsEmpty() ? ChartRect{} : r;
    }
    ChartRect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    bool operator==(const ChartRect&) const = default;
};

// Metrics of the selected font.
struct ChartTextMetrics {
    int tmHeight = 0;   // ascent + descent
    int tmAscent = 0;
    int tmDescent = 0;
    int tmAveCharWidth = 0;
};

// Text alignment: one horizontal and one vertical choice, or-ed; the
// reference point of TextOut is that point of the text's box.
inline constexpr int TA_LEFT = 0;
inline constexpr int TA_RIGHT = 2;
inline constexpr int TA_CENTER = 6;
inline constexpr int TA_TOP = 0;
inline constexpr int TA_BOTTOM = 8;
inline constexpr int TA_BASELINE = 24;

// Pen styles.
inline constexpr int PS_SOLID = 0;
inline constexpr int PS_DASH = 1;
inline constexpr int PS_DOT = 2;
inline constexpr int PS_DASHDOT = 3;
inline constexpr int PS_DASHDOTDOT = 4;
inline constexpr int PS_NULL = 5;

class ChartCanvas {
public:
    virtual ~ChartCanvas() = default;

    // Text. The font's lfEscapement turns the text line about the reference
    // point (900: reading upwards); alignment is taken in the text's own
    // direction. Text is drawn without a background.
    virtual void SelectFont(const LogFont& font) = 0;
    virtual ChartTextMetrics GetTextMetrics() = 0;
    // Width and height of the text along its own line.
    virtual ChartSize GetTextExtent(const wxString& text) = 0;
    virtual void SetTextColor(COLORREF colour) = 0;
    virtual void SetTextAlign(int align) = 0;
    virtual void TextOut(int x, int y, const wxString& text) = 0;

    // The pen of lines and outlines: a PS_ style, a width in device units
    // (0 is one pixel whatever the device) and a colour; PS_NULL draws none.
    virtual void SetPen(int style, int width, COLORREF colour) = 0;
    // The brush that fills rectangles and ellipses; the null brush leaves
    // them hollow.
    virtual void SetBrush(COLORREF colour) = 0;
    virtual void SetNullBrush() = 0;

    // Lines from the pen position, which the canvas keeps: MoveTo sets it,
    // LineTo draws to (x, y) with the pen and moves it there.
    virtual void MoveTo(int x, int y) = 0;
    virtual void LineTo(int x, int y) = 0;
    // Shapes within [left, right) x [top, bottom), outlined with the pen and
    // filled with the brush; they leave the pen position alone.
    virtual void Rectangle(const ChartRect& r) = 0;
    virtual void Ellipse(const ChartRect& r) = 0;
    // Fills exactly the rectangle with the colour, whatever pen and brush.
    virtual void FillSolidRect(const ChartRect& r, COLORREF colour) = 0;

    // Nothing is drawn outside the rectangle until ResetClip.
    virtual void SetClipRect(const ChartRect& r) = 0;
    virtual void ResetClip() = 0;

    // An off-screen canvas of that size that suits this target, and the copy
    // of its whole picture to (x, y) of this one.
    virtual std::unique_ptr<ChartCanvas> CreateBuffer(int width, int height) = 0;
    virtual void Blit(int x, int y, ChartCanvas& buffer) = 0;
};

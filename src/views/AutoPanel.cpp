/*
 * Turns the chart's data and settings into a picture, and keeps the transforms that map between
 * values and pixels afterwards. Draw() picks the direct or buffered route; DrawDirect() places the
 * titles, then repeatedly chooses ticks and shrinks the plot until the labels fit, and
 * DrawAxesAndGraphs() paints the result. The range in force, m_cur, is shared by all these steps:
 * the tick choosers may widen an automatic axis to whole ticks, and every later transform relies
 * on that. Fonts must be selected before the steps that measure text, and the tick lengths
 * computed before the margins that use them.
 */
#include "views/AutoPanel.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "base/NumberFormat.h"

// ---------------------------------------------------------------------------
// Ranges and transforms

void CAutoCoordObject::SetRange(double min, double max, bool& automatic, double& lo, double& hi) {
    // Written as a negated comparison so that a NaN bound also selects the automatic range.
    if (!(min < max)) {
        automatic = true;
        return;
    }
    automatic = false;
    lo = min;
    hi = max;
}

void CAutoCoordObject::SetXRange(double min, double max) { SetRange(min, max, m_bAutoX, m_fixed.xMin, m_fixed.xMax); }

void CAutoCoordObject::SetYRange(double min, double max) { SetRange(min, max, m_bAutoY, m_fixed.yMin, m_fixed.yMax); }

void CAutoCoordObject::GetXRange(double& min, double& max) const {
    min = m_cur.xMin;
    max = m_cur.xMax;
}

void CAutoCoordObject::GetYRange(double& min, double& max) const {
    min = m_cur.yMin;
    max = m_cur.yMax;
}

int CAutoCoordObject::XPixel(double v) const {
    if (m_cur.xMax == m_cur.xMin) return 0;
    // Width() - 1 puts xMin on the first column and xMax on the last. With left 50, width 101 and
    // a range of 0 to 10, the value 2.5 gives t = 25 and pixel 75.
    const double t = (v - m_cur.xMin) / (m_cur.xMax - m_cur.xMin) * (m_rcPlot.Width() - 1);
    return ClampPixel(m_rcPlot.left + Round(t));
}

int CAutoCoordObject::YPixel(double v) const {
    if (m_cur.yMax == m_cur.yMin) return 0;
    const double t = (v - m_cur.yMin) / (m_cur.yMax - m_cur.yMin) * (m_rcPlot.Height() - 1);
    // Pixels grow downwards, so t is taken off the last row, bottom - 1, which is where yMin
    // lands.
    return ClampPixel((m_rcPlot.bottom - 1) - Round(t));
}

int CAutoCoordObject::XToClient(double x) const { return XPixel(x) + m_nOriginX; }

int CAutoCoordObject::YToClient(double y) const { return YPixel(y) + m_nOriginY; }

double CAutoCoordObject::ClientToX(int px) const {
    return m_cur.xMin + (px - m_rcPlot.left) * (m_cur.xMax - m_cur.xMin) / (m_rcPlot.Width() - 1);
}

double CAutoCoordObject::ClientToY(int py) const {
    return m_cur.yMax - (py - m_rcPlot.top) * (m_cur.yMax - m_cur.yMin) / (m_rcPlot.Height() - 1);
}

// ---------------------------------------------------------------------------
// Graphs of the axis

int CAutoAxis::AddGraph() {
    m_graphs.emplace_back();
    return static_cast<int>(m_graphs.size()) - 1;
}

CAutoGraph& CAutoAxis::GetGraph(int index) {
    assert(index >= 0 && static_cast<size_t>(index) < m_graphs.size());
    return m_graphs[static_cast<size_t>(index)];
}

const CAutoGraph& CAutoAxis::GetGraph(int index) const {
    assert(index >= 0 && static_cast<size_t>(index) < m_graphs.size());
    return m_graphs[static_cast<size_t>(index)];
}

// ---------------------------------------------------------------------------
// Automatic ranges

void CAutoAxis::AutoRange(bool xAxis, double& mn, double& mx) const {
    bool any = false;
    double lo = 0.0, hi = 0.0;
    for (const CAutoGraph& g : m_graphs) {
        // Skipped graphs do not touch the range; if none contributes, lo and hi both stay 0 and
        // the equal case below still produces a usable range.
        if (g.m_nCount <= 0 || g.m_nMarker == MARKER_BANDS) continue;
        double a, b;
        if (!g.GetExtremes(xAxis, a, b)) continue;
        if (!any) {
            lo = a;
            hi = b;
            any = true;
        } else {
            lo = std::min(lo, a);
            hi = std::max(hi, b);
        }
    }
    // The smallest width allowed: with 3 digits u is 0.001. It is absolute for a single value, so
    // 5 becomes 4.9995 to 5.0005, and relative to the larger magnitude otherwise.
    const double u = std::pow(10.0, -(xAxis ? m_nXDigits : m_nYDigits));
    if (lo == hi) {
        lo -= u / 2;
        hi += u / 2;
    } else {
        // Keeps nearly flat data from filling the whole axis. For 1000 to 1000.2, s is 1.0002,
        // more than the 0.2 present, so the range becomes 999.5999 to 1000.6001 around the same
        // centre.
        const double s = std::max(std::fabs(lo), std::fabs(hi)) * u;
        if (s > hi - lo) {
            const double c = (lo + hi) / 2;
            lo = c - s / 2;
            hi = c + s / 2;
        }
    }
    mn = lo;
    mx = hi;
}

void CAutoAxis::UpdateRange(bool xAxis) {
    double& lo = xAxis ? m_cur.xMin : m_cur.yMin;
    double& hi = xAxis ? m_cur.xMax : m_cur.yMax;
    bool& cached = xAxis ? m_bXCached : m_bYCached;
    // A fixed axis is copied anew at every call, which also drops anything an earlier step left in
    // m_cur.
    if (!(xAxis ? m_bAutoX : m_bAutoY)) {
        lo = xAxis ? m_fixed.xMin : m_fixed.yMin;
        hi = xAxis ? m_fixed.xMax : m_fixed.yMax;
    } else if (!cached) {
        AutoRange(xAxis, lo, hi);
        // Only a drawing in progress sets the cache. Later calls in that drawing then keep the
        // bounds already widened to ticks, while a call outside a drawing computes from the data
        // each time.
        cached = m_bDrawing;
    }
}

void CAutoAxis::UpdateRanges() {
    UpdateRange(true);
    UpdateRange(false);
}

// ---------------------------------------------------------------------------
// Ticks

double CAutoAxis::TickFactor(double m) {
    if (m > 7.5) return 10.0;
    if (m > 3.5) return 5.0;
    if (m > 2.6) return 3.0;
    if (m > 2.4) return 2.5;
    if (m > 1.5) return 2.0;
    return 1.0;
}

// Converts n pixels into a value distance d, splits it into mantissa and power of ten, and rounds
// the mantissa to a tick factor. For n = 60 on 0.3 to 9.8 over 500 pixels, d is 1.14 and the step
// 1; with snap both bounds lie less than 0.5 from a tick, so the range becomes 0 to 10.
CAutoAxis::TickSpan CAutoAxis::TickStep(double n, double& lo, double& hi, double extent, bool snap) {
    TickSpan span;
    const double d = n * (hi - lo) / extent;
    // Catches an empty or reversed range, NaN and a zero extent before the logarithm; lo and hi
    // stay untouched.
    if (!(d > 0.0) || !std::isfinite(d)) return span;
    const double e = std::floor(std::log10(d));
    const double step = TickFactor(d * std::pow(10.0, -e)) * std::pow(10.0, e);
    if (!(step > 0.0) || !std::isfinite(step)) return span;
    double newLo = lo, newHi = hi;
    const double a = std::floor(lo / step) * step;
    if (snap && lo - a < step / 2) {
        newLo = a;
        span.first = a;
    } else {
        // The 0.01 tolerance keeps a tick that rounding puts just outside the range: a bound at
        // 3.000001 steps still starts at tick 3.
        span.first = std::ceil(lo / step - 0.01) * step;
    }
    const double b = std::ceil(hi / step) * step;
    if (snap && b - hi < step / 2) {
        newHi = b;
        span.last = b;
    } else {
        span.last = std::floor(hi / step + 0.01) * step;
    }
    // The bounds are written back only after this test, so an invalid span never alters the
    // caller's range.
    if (!std::isfinite(span.first) || !std::isfinite(span.last)) return TickSpan{};
    lo = newLo;
    hi = newHi;
    span.step = step;
    span.valid = true;
    return span;
}

wxString CAutoAxis::TickLabel(double value) {
    return FormatC("%.10g", value + 0.0);  // + 0.0: a zero reached from below is no "-0"
}

// Widens the wanted tick distance by one average character per pass until the labels fit. With ave
// 6, width 300, range 0 to 100 and labels 18 wide, n = 36 and 42 give step 10, only 30 pixels for
// the 36 needed; n = 48 gives step 20 and 60 pixels, which fits.
int CAutoAxis::ChooseXTicks(ChartCanvas& dc, const ChartRect& plot) {
    const int ave = std::max(1, dc.GetTextMetrics().tmAveCharWidth);
    const int width = plot.Width();
    double n = 6.0 * ave;
    double lo = m_cur.xMin, hi = m_cur.xMax;
    TickSpan span;
    int widest = 0;
    for (;;) {
        // Each pass starts from the unwidened range, since TickStep() may have moved lo and hi;
        // otherwise the extensions of rejected steps would add up.
        lo = m_cur.xMin;
        hi = m_cur.xMax;
        span = TickStep(n, lo, hi, width, m_bAutoX);
        widest = 0;
        ForEachTick(span, [&](double v) { widest = std::max(widest, dc.GetTextExtent(TickLabel(v)).cx); });
        if (!span.valid) break;
        n += ave;
        // Ends the search on a narrow plot; the span just computed is kept even if its labels are
        // crowded.
        if (n >= width) break;
        // The labels must fit between neighbouring ticks with three average
        // characters to spare.
        if (!(3.0 * ave + widest > width * span.step / (m_cur.xMax - m_cur.xMin))) break;
    }
    m_cur.xMin = lo;
    m_cur.xMax = hi;
    m_xTicks = span;
    // Without valid ticks the previous step stays, so the scroll step remains positive.
    if (span.valid) m_dXStep = span.step;
    return widest;
}

int CAutoAxis::ChooseYTicks(ChartCanvas& dc, const ChartRect& plot) {
    // Y labels are stacked, so their height alone sets the distance, two text lines, and no search
    // is needed. The bounds are widened directly in m_cur.
    const double n = 2.0 * dc.GetTextMetrics().tmHeight;
    m_yTicks = TickStep(n, m_cur.yMin, m_cur.yMax, plot.Height(), m_bAutoY);
    if (m_yTicks.valid) m_dYStep = m_yTicks.step;
    int widest = 0;
    ForEachTick(m_yTicks, [&](double v) { widest = std::max(widest, dc.GetTextExtent(TickLabel(v)).cx); });
    return widest;
}

void CAutoAxis::RecomputeTickLengths(const ChartTextMetrics& tm) {
    m_nInnerTick = std::max(1, tm.tmHeight / 3);
    m_nOuterTick = std::max(1, tm.tmHeight / 6);
    m_nLabelGap = std::max(1, tm.tmHeight / 5);
}

// ---------------------------------------------------------------------------
// Axes and graphs in the plot rectangle

void CAutoAxis::DrawGrid(ChartCanvas& dc) {
    const ChartRect& r = m_rcPlot;
    const bool allTicks = (m_nStyle & STYLE_ALL_TICKS) != 0;
    dc.SetPen(PS_SOLID, 0, m_crGrid);
    if (m_nStyle & STYLE_X_GRID) {
        ForEachTick(m_xTicks, [&](double v) {
            const int px = XPixel(v);
            dc.MoveTo(px, allTicks ? r.top + m_nInnerTick : r.top);
            // Grid lines end at the coordinate where DrawTicks() starts the inner tick; the two
            // must change together.
            dc.LineTo(px, r.bottom - m_nInnerTick);
        });
    }
    if (m_nStyle & STYLE_Y_GRID) {
        ForEachTick(m_yTicks, [&](double v) {
            const int py = YPixel(v);
            dc.MoveTo(allTicks ? r.right - m_nInnerTick - 1 : r.right - 1, py);
            dc.LineTo(r.left + m_nInnerTick - 1, py);
        });
    }
}

void CAutoAxis::DrawTicks(ChartCanvas& dc) {
    const ChartRect& r = m_rcPlot;
    const bool allTicks = (m_nStyle & STYLE_ALL_TICKS) != 0;
    dc.SetPen(PS_SOLID, 0, m_crAxis);
    dc.SetTextColor(m_crAxis);
    dc.SetTextAlign(TA_CENTER | TA_TOP);
    ForEachTick(m_xTicks, [&](double v) {
        const int px = XPixel(v);
        if (allTicks) {
            dc.MoveTo(px, r.top - 1 - m_nOuterTick);
            dc.LineTo(px, r.top + m_nInnerTick);
        }
        dc.MoveTo(px, r.bottom - m_nInnerTick);
        dc.LineTo(px, r.bottom + m_nOuterTick + 1);
        dc.TextOut(px, r.bottom + m_nOuterTick + 1 + m_nLabelGap, TickLabel(v));
    });
    dc.SetTextAlign(TA_RIGHT | TA_BASELINE);
    ForEachTick(m_yTicks, [&](double v) {
        const int py = YPixel(v);
        if (allTicks) {
            dc.MoveTo(r.right + m_nOuterTick, py);
            dc.LineTo(r.right - m_nInnerTick - 1, py);
        }
        dc.MoveTo(r.left + m_nInnerTick - 1, py);
        dc.LineTo(r.left - 2 - m_nOuterTick, py);
        // The label's baseline sits at the tick's row, so the text rises above it; DrawDirect()
        // reserves the ascent at the top for this.
        dc.TextOut(r.left - 1 - m_nOuterTick - m_nLabelGap, py, TickLabel(v));
    });
}

void CAutoAxis::DrawAxesAndGraphs(ChartCanvas& dc) {
    const ChartRect& r = m_rcPlot;
    dc.SelectFont(m_lfAxis);
    UpdateRanges();
    // Chosen again for the final rectangle, because m_cur has just been refreshed and a fixed
    // range would otherwise lack ticks matched to it.
    ChooseXTicks(dc, r);
    ChooseYTicks(dc, r);
    dc.FillSolidRect(r, m_crPlotBack);
    DrawGrid(dc);
    for (CAutoGraph& g : m_graphs) {
        g.Draw(dc, r, m_cur);
        if (g.m_nMarker == MARKER_BANDS) DrawGrid(dc);  // the grid shows over the bands
    }
    dc.SetPen(PS_SOLID, 0, RGB(0, 0, 0));
    // The axis lines run one pixel outside the plot rectangle, leaving its first column and last
    // row to the data.
    dc.MoveTo(r.left - 1, r.top - 1);
    dc.LineTo(r.left - 1, r.bottom);
    dc.LineTo(r.right, r.bottom);
    if (m_nStyle & (STYLE_ALL_TICKS | STYLE_FRAME)) {
        dc.LineTo(r.right, r.top - 1);
        dc.LineTo(r.left - 1, r.top - 1);
    }
    DrawTicks(dc);
}

void CAutoAxis::MovePlot(int dx, int dy) {
    m_rcPlot = m_rcPlot.Offset(dx, dy);
    // Each graph holds its own copy of the rectangle for its transforms, so it must follow the
    // panel's.
    for (CAutoGraph& g : m_graphs) g.m_rcPlot = m_rcPlot;
}

// ---------------------------------------------------------------------------
// The panel

void CAutoPanel::SetBackgroundKind(int kind) {
    switch (kind) {
    case BACKGROUND_YELLOW: m_crBackground = RGB(254, 252, 230); break;
    case BACKGROUND_RED: m_crBackground = RGB(255, 220, 220); break;
    default: m_crBackground = RGB(255, 255, 255); break;
    }
}

void CAutoPanel::Draw(ChartCanvas& dc, const ChartRect& rect) {
    if (!m_bDoubleBuffer) {
        // What the off-screen picture would not hold stays out of the target.
        dc.SetClipRect(rect);
        DrawDirect(dc, rect);
        dc.ResetClip();
        return;
    }
    if (rect.IsEmpty()) return;
    std::unique_ptr<ChartCanvas> buffer = dc.CreateBuffer(rect.Width(), rect.Height());
    // The buffer has its own origin at 0, 0, so the layout is computed there and shifted after the
    // copy.
    DrawDirect(*buffer, ChartRect{0, 0, rect.Width(), rect.Height()});
    dc.Blit(rect.left, rect.top, *buffer);
    // The transforms then describe the picture where it landed.
    MovePlot(rect.left, rect.top);
}

void CAutoPanel::DrawDirect(ChartCanvas& dc, const ChartRect& rect) {
    m_pDC = &dc;
    m_bDrawing = true;
    // Cleared at both ends of a drawing, so that changed data or ranges are picked up by the next
    // one.
    m_bXCached = m_bYCached = false;

    LogFont titleFont = m_lfTitle;
    titleFont.lfEscapement = titleFont.lfOrientation = 0;
    dc.SelectFont(titleFont);
    const ChartTextMetrics ttm = dc.GetTextMetrics();
    m_nTitleGap = std::max(1, ttm.tmHeight / 2 - 2);
    m_nOuterMargin = ttm.tmHeight / 6 > 1 ? ttm.tmHeight / 6 : 1;

    dc.FillSolidRect(rect, m_crBackground);
    ChartRect rc = rect;
    rc.bottom -= m_nOuterMargin;
    rc.left += m_nOuterMargin;

    // Titles: x at the bottom right; y reading upwards, ending at the top left.
    dc.SetTextColor(m_crTitle);
    int xTitleHeight = 0, yTitleHeight = 0;
    if (!m_strXTitle.empty()) {
        dc.SetTextAlign(TA_BOTTOM | TA_RIGHT);
        dc.TextOut(rc.right - m_nOuterMargin - 1, rc.bottom, m_strXTitle);
        xTitleHeight = dc.GetTextExtent(m_strXTitle).cy;
    }
    if (!m_strYTitle.empty()) {
        // Escapement is in tenths of a degree: 900 turns the text by 90 degrees, and its height
        // then takes up width at the left.
        titleFont.lfEscapement = titleFont.lfOrientation = 900;
        dc.SelectFont(titleFont);
        dc.SetTextAlign(TA_RIGHT | TA_TOP);
        dc.TextOut(rc.left, rc.top + m_nOuterMargin + 1, m_strYTitle);
        yTitleHeight = dc.GetTextExtent(m_strYTitle).cy;
    }
    rc.bottom -= xTitleHeight + m_nTitleGap;
    rc.left += yTitleHeight + m_nTitleGap;

    // Margins that depend on the axis font only.
    dc.SelectFont(m_lfAxis);
    const ChartTextMetrics tm = dc.GetTextMetrics();
    RecomputeTickLengths(tm);
    const int tickSpace = m_nLabelGap + m_nOuterTick + 1;
    int edge = (m_nStyle & (STYLE_ALL_TICKS | STYLE_FRAME)) ? 1 : 0;
    if (m_nStyle & STYLE_ALL_TICKS) edge += m_nOuterTick;
    rc.left += tickSpace;
    rc.bottom -= tickSpace + tm.tmHeight;
    // Room for either the frame and outer ticks or the upper part of a y label at the topmost
    // tick, whichever is larger.
    rc.top += std::max(edge, tm.tmAscent);
    rc.right -= edge;

    // Margins for the labels, until the ticks they need fit the plot they
    // leave.
    ChartRect plot = rc;
    while (!plot.IsEmpty()) {
        UpdateRanges();
        const int xLabel = ChooseXTicks(dc, plot);
        const int yLabel = ChooseYTicks(dc, plot);
        // An x label centred on the leftmost tick overhangs by half its width, part of which
        // tickSpace already covers. With tickSpace 5, a y label of 20 and an x label of 60, the
        // margin is max(20, 26) = 26.
        const int left = std::max(yLabel, xLabel / 2 + 1 - tickSpace);
        const int right = xLabel / 2 + 1;
        // Intersecting with the current plot means it can only shrink, so the loop ends; otherwise
        // coarser ticks with shorter labels could enlarge it again and make it alternate.
        const ChartRect candidate = ChartRect{rc.left + left, rc.top, rc.right - right, rc.bottom}.Intersect(plot);
        if (candidate == plot) break;
        plot = candidate;
    }
    m_rcPlot = plot;
    if (!plot.IsEmpty()) DrawAxesAndGraphs(dc);

    m_bDrawing = false;
    m_bXCached = m_bYCached = false;
    m_pDC = nullptr;
}

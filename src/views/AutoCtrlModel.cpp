/*
 * Turns mouse drags, double clicks and scroll requests into new axis ranges, kept apart from the
 * home range that limits them. Zooming and scrolling read the range in force, request another
 * through SetXRange and SetYRange, and ask for a redraw; the history stores ranges to return to. A
 * paint runs PrepareForPaint, then the drawing, then GetScrollBars, which needs both the range
 * saved before the drawing and the tick steps left by it.
 */
#include "views/AutoCtrlModel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// A scroll bar over the home range: one position per step of the part of the
// home range that is not shown.
ChartScrollBar ScrollBarFor(bool hidden, double slack, double step, double offset) {
    ChartScrollBar bar;
    bar.hidden = hidden;
    // Rounded up so that a last partial step gets a position: slack 10 with step 3 gives range 4.
    // The cap keeps the cast to int in range, even when a zero step makes the quotient infinite.
    const double n = std::min(std::ceil(slack / step), 1e9);
    if (n > 0) {
        bar.range = static_cast<int>(n);
        double pos = std::ceil(offset / step);
        // Negated so that NaN as well as a negative offset ends at position 0.
        if (!(pos >= 0)) pos = 0;
        bar.pos = static_cast<int>(std::min(pos, n));
    }
    return bar;
}

}  // namespace

void CAutoCtrlModel::SetHomeXRange(double min, double max) { SetRange(min, max, m_bHomeAutoX, m_home.xMin, m_home.xMax); }

void CAutoCtrlModel::PushUndo() { m_undo.push_back({m_cur.xMin, m_cur.xMax, m_cur.yMin, m_cur.yMax}); }

void CAutoCtrlModel::UndoZoom() {
    if (m_undo.empty()) return;
    const CUndo u = m_undo.back();
    SetXRange(u.xMin, u.xMax);
    SetYRange(u.yMin, u.yMax);
    m_undo.pop_back();
    OnChartChanged();
}

void CAutoCtrlModel::ShowAllX() {
    SetXRange(m_home.xMin, m_home.xMax);
    // Set after SetXRange, so that the home setting has the last word on whether the axis is
    // automatic.
    m_bAutoX = m_bHomeAutoX;
    OnChartChanged();
}

void CAutoCtrlModel::ShowAllY() {
    SetYRange(m_home.yMin, m_home.yMax);
    m_bAutoY = m_bHomeAutoY;
    OnChartChanged();
}

void CAutoCtrlModel::RefreshHome() {
    if (m_bAutoX || m_bHomeAutoX) AutoRange(true, m_home.xMin, m_home.xMax);
    if (m_bAutoY || m_bHomeAutoY) AutoRange(false, m_home.yMin, m_home.yMax);
}

bool CAutoCtrlModel::ZoomInto(double x1, double y1, double x2, double y2, double xLo, double xHi, double yLo, double yHi) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    x1 = std::max(x1, xLo);
    x2 = std::min(x2, xHi);
    y1 = std::max(y1, yLo);
    y2 = std::min(y2, yHi);
    PushUndo();
    // Nothing left of the rectangle (it lay outside the range), or too deep.
    if (!(x1 < x2) || !(y1 < y2)) return false;
    // The width must exceed 1e-5 of the larger edge, or float samples could hardly be told apart:
    // 1000 to 1000.02 passes (2000 > 1000.02), 1000 to 1000.005 is refused (500).
    if (!(std::fabs(x2 - x1) * 100000 > std::max(std::fabs(x1), std::fabs(x2)))) return false;
    if (!(std::fabs(y2 - y1) * 100000 > std::max(std::fabs(y1), std::fabs(y2)))) return false;
    SetXRange(x1, x2);
    SetYRange(y1, y2);
    OnChartChanged();
    return true;
}

bool CAutoCtrlModel::ZoomTo(double x1, double y1, double x2, double y2) {
    return ZoomInto(x1, y1, x2, y2, m_cur.xMin, m_cur.xMax, m_cur.yMin, m_cur.yMax);
}

bool CAutoCtrlModel::ZoomOutTo(double x1, double y1, double x2, double y2) {
    // The home range is otherwise only refreshed by a paint; data added since then must count
    // before the rectangle is cut to it.
    RefreshHome();
    return ZoomInto(x1, y1, x2, y2, m_home.xMin, m_home.xMax, m_home.yMin, m_home.yMax);
}

// ---------------------------------------------------------------------------
// The zoom rectangle

bool CAutoCtrlModel::OnButtonDown(int button, ChartPoint pt) {
    if (button != m_nDragButton || !m_bZoomEnabled || m_bDragging) return false;
    // Both points start equal, so a press and release without a move stays below the size limit in
    // OnButtonUp.
    m_ptDragStart = m_ptDrag = pt;
    m_bDragging = true;
    return true;
}

bool CAutoCtrlModel::OnMouseMove(ChartPoint pt, bool leftHeld, bool rightHeld) {
    if (!m_bDragging || pt == m_ptDrag) return false;
    // The held state of the drag button is checked on a move because a release outside the window
    // may never arrive here.
    if (m_nDragButton == CHART_LEFT_BUTTON ? leftHeld : rightHeld)
        m_ptDrag = pt;
    else
        m_bDragging = false;  // released outside: the drag is abandoned
    return true;
}

bool CAutoCtrlModel::OnButtonUp(int button, ChartPoint pt) {
    (void)pt;
    if (button != m_nDragButton || !m_bDragging) return false;
    m_bDragging = false;
    // A drag of up to 2 pixels in either direction counts as a click: 100 to 102 does nothing, 100
    // to 103 can zoom. The last move sets the corner, not the release point. True still tells the
    // caller that this release ended a drag.
    if (std::abs(m_ptDrag.x - m_ptDragStart.x) <= 2 || std::abs(m_ptDrag.y - m_ptDragStart.y) <= 2) return true;
    if (ZoomTo(ClientToX(m_ptDragStart.x), ClientToY(m_ptDragStart.y), ClientToX(m_ptDrag.x), ClientToY(m_ptDrag.y)))
        OnChartNotify(NM_CHART_ZOOMED);
    return true;
}

ChartRect CAutoCtrlModel::GetDragRect() const {
    return ChartRect{m_ptDragStart.x, m_ptDragStart.y, m_ptDrag.x, m_ptDrag.y}.Normalized();
}

void CAutoCtrlModel::OnDoubleClick() {
    // True when at least one edge lies inside the home range; a view that covers it all adds no
    // history entry.
    if (m_cur.xMin > m_home.xMin || m_home.xMax > m_cur.xMax || m_cur.yMin > m_home.yMin || m_home.yMax > m_cur.yMax) {
        PushUndo();
        ShowAllX();
        ShowAllY();
    }
}

// ---------------------------------------------------------------------------
// Scrolling. The range in force stays that of the last paint until the next
// one, so the history entry pushed after a scroll is the range before it.

void CAutoCtrlModel::OnHScroll(ChartScroll code, int pos) {
    const double step = m_dXStep;
    const double w = m_cur.xMax - m_cur.xMin;
    bool changed = false;
    switch (code) {
    case ChartScroll::LineBack:
    case ChartScroll::PageBack: {
        // Stops at the home edge and keeps the width: with home 0 to 100, view 10 to 30 and step
        // 15, the view becomes 0 to 20.
        const double x = m_cur.xMin - step > m_home.xMin ? m_cur.xMin - step : m_home.xMin;
        if (x != m_cur.xMin) {
            SetXRange(x, x + w);
            changed = true;
        }
        break;
    }
    case ChartScroll::LineForward:
    case ChartScroll::PageForward: {
        const double x = m_cur.xMax + step < m_home.xMax ? m_cur.xMax + step : m_home.xMax;
        if (x != m_cur.xMax) {
            SetXRange(x - w, x);
            changed = true;
        }
        break;
    }
    case ChartScroll::ThumbTrack: {
        double x = m_home.xMin + step * pos;
        // The last position may overshoot because the range was rounded up. With home 0 to 10,
        // width 7 and step 2, position 2 gives 4, which is cut to 3 so that the view ends at 10.
        if (!(x < m_home.xMax - w)) x = m_home.xMax - w;
        SetXRange(x, x + w);
        changed = true;
        break;
    }
    case ChartScroll::Other: break;
    }
    if (changed) {
        OnChartChanged();
        OnChartNotify(NM_CHART_HSCROLLED);
    }
    PushUndo();
}

void CAutoCtrlModel::OnVScroll(ChartScroll code, int pos) {
    const double step = m_dYStep;
    const double h = m_cur.yMax - m_cur.yMin;
    bool changed = true;
    switch (code) {
    case ChartScroll::LineBack:
    // Back means up, towards larger values; both edges move by the same step, so the height stays.
    case ChartScroll::PageBack: SetYRange(m_cur.yMin + step, m_cur.yMax + step); break;
    case ChartScroll::LineForward:
    case ChartScroll::PageForward: SetYRange(m_cur.yMin - step, m_cur.yMax - step); break;
    case ChartScroll::ThumbTrack: {
        // Here y is the upper edge, since position 0 is the top: with home 0 to 10, height 4 and
        // step 4, position 2 gives 2, raised to 4 to show 0 to 4.
        double y = m_home.yMax - step * pos;
        if (!(y > m_home.yMin + h)) y = m_home.yMin + h;
        SetYRange(y - h, y);
        break;
    }
    case ChartScroll::Other: changed = false; break;
    }
    if (changed) {
        OnChartChanged();
        OnChartNotify(NM_CHART_VSCROLLED);
    }
    PushUndo();
}

// ---------------------------------------------------------------------------
// Paint

void CAutoCtrlModel::PrepareForPaint() {
    RefreshHome();
    UpdateRanges();
    // Saved before the drawing widens the ranges to whole ticks, which could otherwise hide a bar
    // that is still needed.
    m_painted = m_cur;
}

void CAutoCtrlModel::GetScrollBars(ChartScrollBar& horz, ChartScrollBar& vert) {
    const ChartRange& c = m_painted;
    // A bar is hidden only when the view reaches or passes both ends of the home range.
    m_bHorzHidden = !(m_home.xMax > c.xMax || c.xMin > m_home.xMin);
    m_bVertHidden = !(m_home.yMax > c.yMax || c.yMin > m_home.yMin);
    horz = ScrollBarFor(m_bHorzHidden, (m_home.xMax - m_home.xMin) - (c.xMax - c.xMin), m_dXStep, c.xMin - m_home.xMin);
    // Position 0 is the top of the home range.
    vert = ScrollBarFor(m_bVertHidden, (m_home.yMax - m_home.yMin) - (c.yMax - c.yMin), m_dYStep, m_home.yMax - c.yMax);
}

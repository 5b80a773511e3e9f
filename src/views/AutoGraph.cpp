#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "views/AutoPanel.h"

namespace {

// a * b / c rounded to the nearest integer, halves away from zero, in 64 bits.
int MulDiv64(std::int64_t a, std::int64_t b, std::int64_t c) {
    const std::int64_t p = a * b;
    std::int64_t q = p / c;
    const std::int64_t r = p % c;
    if (2 * std::llabs(r) >= std::llabs(c)) q += ((p < 0) != (c < 0)) ? -1 : 1;
    return static_cast<int>(q);
}

// One edge of the clipping: when the ends of the segment a-b lie on both
// sides of the line x = edge (alongX) or y = edge, or one on it, the end
// beyond it is moved along the segment onto it. The outside is below the edge
// for a low edge (left, top), above it for a high one (right, bottom).
void ClipEdge(ChartPoint& a, ChartPoint& b, bool alongX, int edge, bool lowEdge) {
    auto c = [alongX](const ChartPoint& p) { return alongX ? p.x : p.y; };
    const bool aBeyond = lowEdge ? c(a) < c(b) : c(a) > c(b);
    ChartPoint& p = aBeyond ? a : b;
    const ChartPoint& o = aBeyond ? b : a;
    if (lowEdge ? !(c(p) < edge && c(o) >= edge) : !(c(p) > edge && c(o) <= edge)) return;
    if (alongX) {
        p.y += MulDiv64(edge - p.x, o.y - p.y, o.x - p.x);
        p.x = edge;
    } else {
        p.x += MulDiv64(edge - p.y, o.x - p.x, o.y - p.y);
        p.y = edge;
    }
}

// Clips the segment a-b to the rectangle, moving its ends in place. True
// when what is left lies inside (the segment crosses the plot).
bool ClipSegment(ChartPoint& a, ChartPoint& b, const ChartRect& r) {
    ClipEdge(a, b, false, r.top, true);
    ClipEdge(a, b, false, r.bottom - 1, false);
    ClipEdge(a, b, true, r.left, true);
    ClipEdge(a, b, true, r.right - 1, false);
    return r.Contains(a) && r.Contains(b);
}

// The lowest and highest sample of y[from, to), NaN left out (+inf and -inf
// when there is none), with independent accumulators.
void ScanRange(const float* y, int from, int to, float& lo, float& hi) {
    const float inf = std::numeric_limits<float>::infinity();
    float l[4] = {inf, inf, inf, inf}, h[4] = {-inf, -inf, -inf, -inf};
    int k = from;
    for (; k + 4 <= to; k += 4)
        for (int m = 0; m < 4; ++m) {
            l[m] = y[k + m] < l[m] ? y[k + m] : l[m];
            h[m] = y[k + m] > h[m] ? y[k + m] : h[m];
        }
    for (; k < to; ++k) {
        l[0] = y[k] < l[0] ? y[k] : l[0];
        h[0] = y[k] > h[0] ? y[k] : h[0];
    }
    lo = std::min(std::min(l[0], l[1]), std::min(l[2], l[3]));
    hi = std::max(std::max(h[0], h[1]), std::max(h[2], h[3]));
}

// The blocks of a graph's summary: lowest and highest of block b at lo[b], hi[b].
struct SummaryBlocks {
    const float* lo = nullptr;
    const float* hi = nullptr;
    int count = 0;
};

// The lowest and highest sample of y[from, to) and the first index of each
// (-1 when all are NaN, for the lowest also when it is +inf, for the highest
// when it is -inf). The whole blocks of the summary are taken from it, the
// rest is scanned in parts; only the part or block that first reaches an
// extreme is searched for its index.
void RunExtremes(const float* y, int from, int to, const SummaryBlocks& blocks, float& lo, int& kLo, float& hi,
                 int& kHi) {
    constexpr int kBlock = CAutoGraph::kSummaryBlock;
    lo = std::numeric_limits<float>::infinity();
    hi = -lo;
    int loFrom = -1, loTo = -1, hiFrom = -1, hiTo = -1;
    auto take = [&](int a, int b, float partLo, float partHi) {
        if (partLo < lo) {
            lo = partLo;
            loFrom = a;
            loTo = b;
        }
        if (partHi > hi) {
            hi = partHi;
            hiFrom = a;
            hiTo = b;
        }
    };
    auto scan = [&](int a, int b) {
        for (int p = a; p < b; p += kBlock) {
            const int q = std::min(b, p + kBlock);
            float partLo, partHi;
            ScanRange(y, p, q, partLo, partHi);
            take(p, q, partLo, partHi);
        }
    };
    const int firstBlock = (from + kBlock - 1) / kBlock;
    const int endBlock = std::min(to / kBlock, blocks.count);
    if (firstBlock < endBlock) {
        scan(from, firstBlock * kBlock);
        for (int b = firstBlock; b < endBlock; ++b) take(b * kBlock, (b + 1) * kBlock, blocks.lo[b], blocks.hi[b]);
        scan(endBlock * kBlock, to);
    } else {
        scan(from, to);
    }
    auto first = [y](int a, int b, float value) {
        for (int k = a; k >= 0 && k < b; ++k)
            if (y[k] == value) return k;
        return -1;
    };
    kLo = first(loFrom, loTo, lo);
    kHi = first(hiFrom, hiTo, hi);
}

}  // namespace

// ---------------------------------------------------------------------------
// Data

void CAutoGraph::SetArrays(const float* x, const float* y, int count) {
    count = std::max(0, count);
    // More points over the same arrays: a recording that grew; the extremes
    // found so far still hold. Anything else is scanned anew.
    if (!(x == m_pX && y == m_pY && count > m_nCount)) {
        m_ext = Extremes{};
        m_summary = Summary{};
    }
    m_pX = x;
    m_pY = y;
    m_nCount = count;
}

void CAutoGraph::SetData(const float* x, const float* y, int count) { SetArrays(x, y, count); }

void CAutoGraph::SetEvenData(double first, double last, const float* y, int count) {
    SetArrays(nullptr, y, count);
    m_dXFirst = first;
    m_dXLast = last;
    m_dXStep = count > 1 ? (last - first) / (count - 1) : 0.0;
}

void CAutoGraph::SetBands(const float* starts, const float* ends, const int* states, int count) {
    SetArrays(starts, ends, count);
    m_pStates = states;
}

void CAutoGraph::SetLinkedData(const float* x, const float* y, const CAutoGraph* linked, int count) {
    SetArrays(x, y, count);
    m_pLinked = linked;
}

int CAutoGraph::SummaryEnd() const {
    if (m_pX || !m_pY) return 0;
    return std::max(0, (m_nCount / kSummaryBlock - 1) * kSummaryBlock);
}

bool CAutoGraph::Summarise(int samples) {
    const int end = SummaryEnd();
    const int stop = std::min(end, m_summary.covered() + std::max(samples, kSummaryBlock)) / kSummaryBlock;
    m_summary.lo.reserve(static_cast<size_t>(end / kSummaryBlock));
    m_summary.hi.reserve(static_cast<size_t>(end / kSummaryBlock));
    for (int b = static_cast<int>(m_summary.lo.size()); b < stop; ++b) {
        float lo, hi;
        ScanRange(m_pY, b * kSummaryBlock, (b + 1) * kSummaryBlock, lo, hi);
        m_summary.lo.push_back(lo);
        m_summary.hi.push_back(hi);
    }
    return m_summary.covered() >= end;
}

int CAutoGraph::UnsummarisedCount() const { return m_pX || !m_pY ? 0 : m_nCount - m_summary.covered(); }

bool CAutoGraph::GetExtremes(bool xAxis, double& mn, double& mx) const {
    const float* data = xAxis ? m_pX : m_pY;
    if (!data) {  // generated: the ends are the extremes
        const double first = xAxis ? m_dXFirst : m_dYFirst;
        const double step = xAxis ? m_dXStep : m_dYStep;
        const double last = first + (m_nCount - 1) * step;
        mn = std::min(first, last);
        mx = std::max(first, last);
        return std::isfinite(mn) && std::isfinite(mx);
    }
    if (m_ext.counted < m_nCount) {
        auto scan = [this](const float* a, bool& any, double& lo, double& hi) {
            if (!a) return;
            float l = any ? static_cast<float>(lo) : std::numeric_limits<float>::infinity();
            float h = any ? static_cast<float>(hi) : -std::numeric_limits<float>::infinity();
            // A summarised block whose extremes are finite holds no other
            // sample (NaN aside): its extremes stand for it.
            const bool summarised = a == m_pY && UnsummarisedCount() < m_nCount;
            const int covered = summarised ? m_summary.covered() : 0;
            for (int i = m_ext.counted; i < m_nCount;) {
                const size_t b = static_cast<size_t>(i / kSummaryBlock);
                if (i % kSummaryBlock == 0 && i + kSummaryBlock <= covered && std::isfinite(m_summary.lo[b]) &&
                    std::isfinite(m_summary.hi[b])) {
                    l = std::min(l, m_summary.lo[b]);
                    h = std::max(h, m_summary.hi[b]);
                    i += kSummaryBlock;
                    continue;
                }
                const int next = summarised ? std::min(m_nCount, (i / kSummaryBlock + 1) * kSummaryBlock) : m_nCount;
                for (; i < next; ++i) {
                    const float v = a[i];
                    if (!std::isfinite(v)) continue;  // a damaged sample does not stretch the range
                    if (v < l) l = v;
                    if (v > h) h = v;
                }
            }
            if (l <= h) {
                any = true;
                lo = l;
                hi = h;
            }
        };
        scan(m_pX, m_ext.anyX, m_ext.xMin, m_ext.xMax);
        scan(m_pY, m_ext.anyY, m_ext.yMin, m_ext.yMax);
        m_ext.counted = m_nCount;
    }
    if (!(xAxis ? m_ext.anyX : m_ext.anyY)) return false;
    mn = xAxis ? m_ext.xMin : m_ext.yMin;
    mx = xAxis ? m_ext.xMax : m_ext.yMax;
    return true;
}

// ---------------------------------------------------------------------------
// Drawing

bool CAutoGraph::PixelOf(double x, double y, ChartPoint& p) const {
    if (!std::isfinite(x) || !std::isfinite(y)) return false;  // such a point is not drawn
    p = {XPixel(x) + m_nOriginX, YPixel(y) + m_nOriginY};
    return true;
}

void CAutoGraph::Draw(ChartCanvas& dc, const ChartRect& plot, const ChartRange& range) {
    m_pDC = &dc;
    m_rcPlot = plot;
    m_cur = m_fixed = range;
    m_bAutoX = m_bAutoY = false;

    if (m_nMarker == MARKER_BANDS) {
        DrawBands(dc);
    } else if (m_nMarker != MARKER_NONE) {
        dc.SetPen(m_nPenStyle, m_nPenWidth, m_crColor);
        dc.SetNullBrush();
        DrawMarkers(dc);
    }
    if (m_nCount >= 2 && (m_nLineMode == LINE_STRAIGHT || m_nLineMode == LINE_SMOOTH)) {
        dc.SetPen(m_nPenStyle, m_nPenWidth, m_crColor);
        dc.SetNullBrush();
        if (m_nLineMode == LINE_SMOOTH && m_nCount >= 4)
            DrawSmooth(dc);
        else
            DrawStraight(dc);
    }
    m_pDC = nullptr;
}

void CAutoGraph::DrawMarkers(ChartCanvas& dc) {
    const int s = m_nMarkerSize;
    for (int i = 0; i < m_nCount; ++i) {
        ChartPoint p;
        if (!PixelOf(GetX(i), GetY(i), p) || !m_rcPlot.Contains(p)) continue;
        const int x = p.x, y = p.y;
        switch (m_nMarker) {
        case MARKER_CIRCLE: dc.Ellipse({x - s, y - s, x + s + 1, y + s + 1}); break;
        case MARKER_DIAGONAL_CROSS:
            dc.MoveTo(x - s, y - s);
            dc.LineTo(x + s + 1, y + s + 1);
            dc.MoveTo(x + s, y - s);
            dc.LineTo(x - s - 1, y + s + 1);
            break;
        case MARKER_UPRIGHT_CROSS:
            dc.MoveTo(x, y - s);
            dc.LineTo(x, y + s + 1);
            dc.MoveTo(x - s, y);
            dc.LineTo(x + s + 1, y);
            break;
        case MARKER_SQUARE: dc.Rectangle({x - s, y - s, x + s + 1, y + s + 1}); break;
        case MARKER_ARROW: {
            dc.Ellipse({x - s, y - s, x + s + 1, y + s + 1});
            ChartPoint t{0, 0};
            if (m_pLinked) {
                // A linked graph without a point i has no target for this one.
                if (i >= m_pLinked->m_nCount || !PixelOf(m_pLinked->GetX(i), m_pLinked->GetY(i), t)) break;
            }
            const int dir = y > t.y ? 1 : -1;
            const int dy = std::abs(y - t.y);
            if (dy < s) break;
            dc.MoveTo(x, y - s * dir);
            dc.LineTo(t.x, t.y);
            if (dy < 4 * s) break;
            dc.MoveTo(t.x, t.y);
            dc.LineTo(t.x - 2, t.y + 3 * s * dir);
            dc.MoveTo(t.x, t.y);
            dc.LineTo(t.x + 2, t.y + 3 * s * dir);
            break;
        }
        default: break;
        }
    }
}

void CAutoGraph::DrawBands(ChartCanvas& dc) {
    const ChartRect& r = m_rcPlot;
    struct Band {
        int a, b;
        bool visible;
    };
    std::vector<Band> bands(static_cast<size_t>(m_nCount));
    for (int i = 0; i < m_nCount; ++i) {
        Band& band = bands[static_cast<size_t>(i)];
        band.visible = false;
        const double start = GetX(i), end = GetY(i);
        if (!std::isfinite(start) || !std::isfinite(end)) continue;
        band.a = XPixel(start) + m_nOriginX;
        band.b = XPixel(end) + m_nOriginX;
        if ((band.a <= r.left && band.b <= r.left) || (band.a >= r.right && band.b >= r.right)) continue;
        if (band.a <= r.left) band.a = r.left;
        if (band.b >= r.right) band.b = r.right;
        band.visible = true;
        const int state = m_pStates ? m_pStates[i] : 0;
        const COLORREF colour = state == 0 ? RGB(194, 255, 255) : state == 1 ? RGB(255, 255, 162) : RGB(197, 197, 197);
        dc.FillSolidRect(ChartRect{band.a, r.top, band.b, r.bottom}.Normalized(), colour);
    }
    // Where two intervals overlap, the overlap shows in light red.
    for (size_t i = 0; i < bands.size(); ++i) {
        if (!bands[i].visible) continue;
        for (size_t j = i + 1; j < bands.size(); ++j) {
            if (!bands[j].visible) continue;
            const Band& p = bands[i];
            const Band& q = bands[j];
            if (p.a < q.a && q.a < p.b)
                dc.FillSolidRect({q.a, r.top, std::min(q.b, p.b), r.bottom}, RGB(255, 197, 197));
            else if (q.a < p.a && p.a < q.b)
                dc.FillSolidRect({p.a, r.top, std::min(p.b, q.b), r.bottom}, RGB(255, 197, 197));
        }
    }
}

void CAutoGraph::BeginLine(ChartCanvas& dc, ChartPoint p) {
    m_ptPen = p;
    m_bPenInside = m_rcPlot.Contains(p);
    dc.MoveTo(p.x, p.y);
}

void CAutoGraph::LineToClipped(ChartCanvas& dc, ChartPoint p) {
    if (p == m_ptPen) return;
    ChartPoint a = m_ptPen, q = p;
    const bool inside = m_rcPlot.Contains(q);
    const bool draw = (m_bPenInside && inside) || ClipSegment(a, q, m_rcPlot);
    if (draw) {
        if (!m_bPenInside) dc.MoveTo(a.x, a.y);
        dc.LineTo(q.x, q.y);
        // A point on a sparse stretch gets a small circle.
        if (std::abs(q.x - a.x) > 12) dc.Ellipse({q.x - 2, q.y - 2, q.x + 3, q.y + 3});
    }
    m_ptPen = p;
    m_bPenInside = inside;
}

void CAutoGraph::AddPoint(ChartCanvas& dc, double x, double y, bool& started) {
    ChartPoint p;
    if (!PixelOf(x, y, p)) return;
    if (started) {
        LineToClipped(dc, p);
    } else {
        BeginLine(dc, p);
        started = true;
    }
}

void CAutoGraph::DrawStraight(ChartCanvas& dc) {
    if (DrawEvenStraight(dc)) return;
    bool started = false;
    for (int i = 0; i < m_nCount; ++i) AddPoint(dc, GetX(i), GetY(i), started);
}

// A long evenly spaced signal: only the points around the plot are visited,
// and a run of points in one pixel column is drawn through its first, lowest,
// highest and last point, in their order (the blocks of the summary stand
// for their samples). Those segments cover the same pixels as the segments
// between all the points of the run.
bool CAutoGraph::DrawEvenStraight(ChartCanvas& dc) {
    if (m_pX || !m_pY || !(m_dXStep > 0.0)) return false;
    const int n = m_nCount;
    const ChartRect& r = m_rcPlot;
    auto column = [this](int i) { return XPixel(m_dXFirst + i * m_dXStep) + m_nOriginX; };
    // The first index in [lo, hi) whose column is at least c (columns grow with i).
    auto firstFrom = [&](int lo, int hi, int c) {
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (column(mid) >= c)
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    };
    const int firstIn = firstFrom(0, n, r.left);
    const int start = std::max(0, firstIn - 1);  // the segment entering from the left
    const int end = std::min(n - 1, firstFrom(firstIn, n, r.right));  // the one leaving to the right
    const float* y = m_pY;
    const SummaryBlocks blocks{m_summary.lo.data(), m_summary.hi.data(), static_cast<int>(m_summary.lo.size())};
    bool started = false;
    for (int i = start; i <= end;) {
        const int j = firstFrom(i + 1, end + 1, column(i) + 1);  // the run [i, j) shares a column
        // Short runs, and the run that ends the line (whose last pixel may be
        // its own end), are drawn point by point.
        if (j - i <= 4 || j > end) {
            for (int k = i; k < j; ++k) AddPoint(dc, GetX(k), GetY(k), started);
            i = j;
            continue;
        }
        float lo, hi;
        int kLo, kHi;
        RunExtremes(y, i, j, blocks, lo, kLo, hi, kHi);
        if (kLo < 0 || !std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(y[i]) || !std::isfinite(y[j - 1])) {
            for (int k = i; k < j; ++k) AddPoint(dc, GetX(k), GetY(k), started);
        } else {
            const int order[4] = {i, std::min(kLo, kHi), std::max(kLo, kHi), j - 1};
            int previous = -1;
            for (int k : order) {
                if (k <= previous) continue;
                AddPoint(dc, GetX(k), GetY(k), started);
                previous = k;
            }
        }
        i = j;
    }
    return true;
}

void CAutoGraph::DrawSmooth(ChartCanvas& dc) {
    const int n = m_nCount;
    const int steps = m_nSmoothSteps;
    // A function of x when x runs strictly one way; otherwise parametric.
    const double d = GetX(1) - GetX(0);
    bool function = d != 0.0;
    for (int k = 1; function && k <= n - 2; ++k)
        if (!((GetX(k + 1) - GetX(k)) * d > 0.0)) function = false;

    bool started = false;
    for (int i = 1; i <= n - 3; ++i) {
        const double x0 = GetX(i - 1), x1 = GetX(i), x2 = GetX(i + 1), x3 = GetX(i + 2);
        const double y0 = GetY(i - 1), y1 = GetY(i), y2 = GetY(i + 1), y3 = GetY(i + 2);
        const bool last = i == n - 3;
        if (!function) {
            if (i == 1) {  // the parabola through P0, P1, P2 from P0 to P1
                AddPoint(dc, x0, y0, started);
                const double ax = (x2 + x0) / 2 - x1, bx = (x2 - x0) / 2;
                const double ay = (y2 + y0) / 2 - y1, by = (y2 - y0) / 2;
                for (int j = 0; j < steps; ++j) {
                    const double t = static_cast<double>(j) / steps - 1;
                    AddPoint(dc, ax * t * t + bx * t + x1, ay * t * t + by * t + y1, started);
                }
            }
            const double ax = (x3 + x1) / 2 - x2, bx = 2 * x2 - (3 * x1 + x3) / 2, kx = (x3 - 3 * x2 + 3 * x1 - x0) / 2;
            const double ay = (y3 + y1) / 2 - y2, by = 2 * y2 - (3 * y1 + y3) / 2, ky = (y3 - 3 * y2 + 3 * y1 - y0) / 2;
            for (int j = 0; j < steps; ++j) {
                const double t = static_cast<double>(j) / steps;
                const double w = t * (t - 1) * (t - 1);
                AddPoint(dc, ax * t * t + bx * t + x1 + kx * w, ay * t * t + by * t + y1 + ky * w, started);
            }
            if (last) {  // the rest of the parabola through P1, P2, P3 up to P3
                for (int j = 0; j <= steps; ++j) {
                    const double t = 1 + static_cast<double>(j) / steps;
                    AddPoint(dc, ax * t * t + bx * t + x1, ay * t * t + by * t + y1, started);
                }
            }
        } else {
            const double a = ((y2 - y1) * (x1 - x0) - (y1 - y0) * (x2 - x1)) / ((x2 - x1) * (x1 - x0) * (x2 - x0));
            const double b = ((y3 - y2) * (x2 - x1) - (y2 - y1) * (x3 - x2)) / ((x3 - x2) * (x2 - x1) * (x3 - x1));
            const double c = (y2 - y1) / (x2 - x1) - a * (x2 - x1);
            const double dd = (y3 - y2) / (x3 - x2) - b * (x3 - x2);
            if (i == 1) {
                AddPoint(dc, x0, y0, started);
                for (int j = 0; j < steps; ++j) {
                    const double x = x0 + j * (x1 - x0) / steps;
                    AddPoint(dc, x, y1 + (x - x1) * (c + a * (x - x1)), started);
                }
            }
            const double h = x2 - x1;
            const double s = (y2 - y1) / h;
            const double e = (s - c) / h;
            const double f = ((dd - s) - h * e) / (h * h);
            for (int j = 0; j < steps; ++j) {
                const double x = x1 + j * h / steps;
                AddPoint(dc, x, y1 + (x - x1) * (s + (x - x2) * e * (1 + f * (x - x1) * (x - x1))), started);
            }
            if (last) {
                for (int j = 0; j <= steps; ++j) {
                    const double x = x2 + j * (x3 - x2) / steps;
                    AddPoint(dc, x, y2 + (x - x2) * (dd + b * (x - x2)), started);
                }
            }
        }
    }
}

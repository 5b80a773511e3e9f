// The chart: a panel with an x and a y axis, two titles and any number of
// graphs over float arrays, drawn into any ChartCanvas (the chart control's
// window, a printer, a report picture). The chromatogram view, the
// calibration dialog, the GC pages and the reports all plot through it.
//
// Use: set the style, the titles and their colour, the fonts; AddGraph() per
// curve and set its colour, line mode and markers through GetGraph(); give it
// data with one of the data setters at every change of the data; leave the
// ranges automatic or fix them with SetXRange() / SetYRange(); Draw().
// Values are doubles in the caller's units; pixels are in the coordinates of
// the canvas the panel was last drawn into, and the transforms and
// GetPlotRect() describe that last drawing.
#pragma once
#include <cmath>
#include <deque>
#include <vector>

#include <wx/string.h>

#include "base/ColorRef.h"
#include "base/LogFont.h"
#include "views/ChartCanvas.h"

// The four bounds of one coordinate system.
struct ChartRange {
    double xMin = 0.0;
    double xMax = 0.0;
    double yMin = 0.0;
    double yMax = 0.0;
    bool operator==(const ChartRange&) const = default;
};

// Ranges and the value-to-pixel transforms of one coordinate system.
class CAutoCoordObject {
public:
    // min >= max makes the axis automatic (the fixed values stay as they
    // were); otherwise the axis is fixed to [min, max]. The range in force
    // changes at the next drawing.
    void SetXRange(double min, double max);
    void SetYRange(double min, double max);
    // The range in force: that of the last drawing or range computation.
    void GetXRange(double& min, double& max) const;
    void GetYRange(double& min, double& max) const;

    // Pixel of a value in the last drawing, with the object's origin added.
    // A degenerate range gives the origin itself.
    int XToClient(double x) const;
    int YToClient(double y) const;
    // Value of a pixel (no origin). The plot must be at least two pixels wide
    // and high.
    double ClientToX(int px) const;
    double ClientToY(int py) const;
    // The plot area of the last drawing.
    ChartRect GetPlotRect() const { return m_rcPlot; }

protected:
    // min >= max: automatic (lo and hi stay); otherwise fixed to [min, max].
    static void SetRange(double min, double max, bool& automatic, double& lo, double& hi);
    // Pixels without the origin, limited to +-1e7 (a non-finite value gives
    // -1e7).
    int XPixel(double v) const;
    int YPixel(double v) const;
    // Rounding of the transforms: ceil(t - 0.5), an exact half goes down.
    static double Round(double t) { return std::ceil(t - 0.5); }
    static int ClampPixel(double p) {
        if (!(p >= -1e7)) return -10000000;
        if (p > 1e7) return 10000000;
        return static_cast<int>(p);
    }

    int m_nOriginX = 0;
    int m_nOriginY = 0;
    ChartRect m_rcPlot;
    ChartCanvas* m_pDC = nullptr;  // the canvas of the drawing in progress
    bool m_bAutoX = true;
    bool m_bAutoY = true;
    ChartRange m_cur;
    ChartRange m_fixed;
    // The clipped polyline in progress: last point and whether it was inside.
    ChartPoint m_ptPen;
    bool m_bPenInside = true;
};

// Marker kinds of a graph.
enum ChartMarker {
    MARKER_NONE = 0,
    MARKER_CIRCLE = 1,
    MARKER_DIAGONAL_CROSS = 2,
    MARKER_UPRIGHT_CROSS = 3,
    MARKER_SQUARE = 4,
    MARKER_ARROW = 5,  // circle with an arrow to the linked graph's point
    MARKER_BANDS = 6,  // intervals of x shaded by state
};

// Line modes of a graph.
enum ChartLineMode {
    LINE_NONE = 0,
    LINE_STRAIGHT = 1,
    LINE_SMOOTH = 2,  // a smooth curve from four points on
};

// One curve of a panel. The data arrays, the states and the linked graph
// belong to the owner, who keeps them alive and unchanged while the panel
// may be drawn, and calls a data setter again whenever they change. A point
// with a coordinate that is not finite (a damaged sample) is left out of the
// line, the markers and the automatic range.
class CAutoGraph : public CAutoCoordObject {
public:
    // Points (x[i], y[i]); a missing array is generated from its first value
    // and step (0 and 1 unless set by SetEvenData).
    void SetData(const float* x, const float* y, int count);
    // Evenly spaced x from first to last, y from the array.
    void SetEvenData(double first, double last, const float* y, int count);
    // Intervals [starts[i], ends[i]] of x with a state each, for MARKER_BANDS;
    // without states every interval has state 0.
    void SetBands(const float* starts, const float* ends, const int* states, int count);
    // Points plus, for MARKER_ARROW, the graph whose point i is the target of
    // the arrow from point i.
    void SetLinkedData(const float* x, const float* y, const CAutoGraph* linked, int count);

    int GetCount() const { return m_nCount; }
    double GetX(int i) const { return m_pX ? static_cast<double>(m_pX[i]) : m_dXFirst + i * m_dXStep; }
    double GetY(int i) const { return m_pY ? static_cast<double>(m_pY[i]) : m_dYFirst + i * m_dYStep; }

    void SetColor(COLORREF colour) { m_crColor = colour; }
    COLORREF GetColor() const { return m_crColor; }
    // PS_ style and width in device units (0: one pixel).
    void SetPen(int style, int width) {
        m_nPenStyle = style;
        m_nPenWidth = width;
    }
    void SetLineWidth(int width) { m_nPenWidth = width; }
    int GetLineWidth() const { return m_nPenWidth; }
    void SetMarkerKind(int kind) { m_nMarker = kind; }
    // Half-size of a marker in pixels.
    void SetMarkerSize(int size) { m_nMarkerSize = size; }
    void SetLineMode(int mode) { m_nLineMode = mode; }
    // Moves every y pixel of the graph down by that many pixels.
    void SetYOffset(int pixels) { m_nOriginY = pixels; }

    // A long array of y over even x may be summarised block by block (the
    // lowest and highest sample of each kSummaryBlock): its automatic range
    // and its line then take a few values per pixel column instead of every
    // sample, whatever its length. The summary is made on request, at most
    // `samples` samples at a time, so that a window can make it in steps
    // between its events; it goes with the arrays (a data setter with other
    // arrays or fewer points) and grows with a recording. True once it covers
    // all it will (every whole block but the last, which a recording may
    // still change).
    static constexpr int kSummaryBlock = 256;
    bool Summarise(int samples);
    // The samples not covered by the summary (0 for a graph that is never
    // summarised: x from an array, or no y array).
    int UnsummarisedCount() const;

private:
    friend class CAutoAxis;

    // Extremes of the data, kept for the automatic range: computed once per
    // set of arrays and count, and extended over the new points only when the
    // same arrays are set again with more points (a recording that grows).
    struct Extremes {
        int counted = 0;  // points scanned so far
        double xMin, xMax, yMin, yMax;
        bool anyX = false, anyY = false;
    };
    // The summary of y: block b covers samples [b, b + 1) * kSummaryBlock;
    // NaN samples are left out, infinities kept (as a line takes them).
    struct Summary {
        std::vector<float> lo, hi;
        int covered() const { return static_cast<int>(lo.size()) * kSummaryBlock; }
    };
    void SetArrays(const float* x, const float* y, int count);
    // How far a summary would go over the present points.
    int SummaryEnd() const;
    // The extremes of x (or y) over the finite values; false when none.
    bool GetExtremes(bool xAxis, double& mn, double& mx) const;

    // Drawing, called by the panel with its plot rectangle and ranges.
    void Draw(ChartCanvas& dc, const ChartRect& plot, const ChartRange& range);
    bool PixelOf(double x, double y, ChartPoint& p) const;
    void DrawMarkers(ChartCanvas& dc);
    void DrawBands(ChartCanvas& dc);
    void DrawStraight(ChartCanvas& dc);
    bool DrawEvenStraight(ChartCanvas& dc);
    void DrawSmooth(ChartCanvas& dc);
    void BeginLine(ChartCanvas& dc, ChartPoint p);
    void LineToClipped(ChartCanvas& dc, ChartPoint p);
    // The next point of a line: the first one starts it.
    void AddPoint(ChartCanvas& dc, double x, double y, bool& started);

    COLORREF m_crColor = RGB(0, 0, 0);
    int m_nCount = 0;
    const float* m_pX = nullptr;
    const float* m_pY = nullptr;
    const int* m_pStates = nullptr;
    const CAutoGraph* m_pLinked = nullptr;
    double m_dXFirst = 0.0, m_dXLast = 100.0, m_dXStep = 1.0;
    double m_dYFirst = 0.0, m_dYLast = 100.0, m_dYStep = 1.0;
    int m_nMarker = MARKER_NONE;
    int m_nPenStyle = PS_SOLID;
    int m_nPenWidth = 0;
    int m_nMarkerSize = 4;
    int m_nLineMode = LINE_STRAIGHT;
    int m_nSmoothSteps = 20;
    mutable Extremes m_ext;
    Summary m_summary;
};

// Axis style bits.
enum ChartStyle {
    STYLE_X_GRID = 1,      // vertical grid lines at the x ticks
    STYLE_Y_GRID = 2,      // horizontal grid lines at the y ticks
    STYLE_ALL_TICKS = 4,   // ticks on the top and right too, a closed frame, grid short of the ticks
    STYLE_FRAME = 8,       // a closed frame
};

// The ticks of an axis, the grid, the axis font and colours, and the graphs.
class CAutoAxis : public CAutoCoordObject {
public:
    // Appends a graph with the defaults and returns its index. Graphs stay
    // where they are: references to them remain valid as graphs are added.
    int AddGraph();
    // The graph at that index (asserted to exist).
    CAutoGraph& GetGraph(int index);
    const CAutoGraph& GetGraph(int index) const;

    void SetStyle(int bits) { m_nStyle = bits; }
    // Font of the tick labels.
    void SetFont(const LogFont& font) { m_lfAxis = font; }
    LogFont GetAxisLogFont() const { return m_lfAxis; }
    void SetAxisLogFont(const LogFont& font) { m_lfAxis = font; }

    // The tick step of that axis in the last drawing (1.0 before the first);
    // also the step of one scroll line.
    double GetXScrollStep() const { return m_dXStep; }
    double GetYScrollStep() const { return m_dYStep; }

    // Tick steps: the factor (1, 2, 2.5, 3, 5 or 10) chosen for a mantissa
    // in [1, 10).
    static double TickFactor(double mantissa);
    struct TickSpan {
        double step = 0.0;
        double first = 0.0;
        double last = 0.0;
        bool valid = false;  // false: no ticks (a step that is not finite and positive)
    };
    // The step for ticks about n pixels apart on [lo, hi] drawn over extent
    // pixels, and the first and last tick; with snap a bound less than half a
    // step from a tick moves onto it.
    static TickSpan TickStep(double n, double& lo, double& hi, double extent, bool snap);
    // Calls f(value) for every tick of a span, each value kept on a clean
    // grid below the step. A tick's label is TickLabel(value): "%.10g".
    template <class F>
    static void ForEachTick(const TickSpan& span, F&& f);
    static wxString TickLabel(double value);

protected:
    // The range in force of both axes: automatic or fixed. Within a drawing
    // an automatic axis is computed once and then keeps its extension to
    // whole ticks.
    void UpdateRanges();
    void UpdateRange(bool xAxis);
    // The automatic range of an axis: the data of every graph that has points
    // and is not a band graph, widened to the minimum relative width.
    void AutoRange(bool xAxis, double& mn, double& mx) const;
    // Chooses the ticks for the plot (the x ticks may widen the labels' space
    // step by step); returns the widest label.
    int ChooseXTicks(ChartCanvas& dc, const ChartRect& plot);
    int ChooseYTicks(ChartCanvas& dc, const ChartRect& plot);
    void DrawAxesAndGraphs(ChartCanvas& dc);
    void DrawGrid(ChartCanvas& dc);
    void DrawTicks(ChartCanvas& dc);
    void RecomputeTickLengths(const ChartTextMetrics& tm);
    // Moves the plot rectangle of the panel and its graphs.
    void MovePlot(int dx, int dy);

    int m_nXDigits = 3;
    int m_nYDigits = 3;
    std::deque<CAutoGraph> m_graphs;
    COLORREF m_crAxis = RGB(0, 0, 0);
    COLORREF m_crGrid = RGB(191, 191, 191);
    COLORREF m_crPlotBack = RGB(255, 255, 255);
    int m_nStyle = 0;
    double m_dXStep = 1.0;
    double m_dYStep = 1.0;
    TickSpan m_xTicks;
    TickSpan m_yTicks;
    int m_nInnerTick = 4;
    int m_nOuterTick = 2;
    int m_nLabelGap = 2;
    bool m_bDrawing = false;  // the range cache below lives for one drawing
    bool m_bXCached = false;
    bool m_bYCached = false;
    LogFont m_lfAxis = LogFont::PointFont(80, "Arial");
};

// Panel background kinds.
enum ChartBackground {
    BACKGROUND_WHITE = 0,
    BACKGROUND_YELLOW = 1,
    BACKGROUND_RED = 2,
};

// A whole chart: axes and graphs with titles, background and margins.
class CAutoPanel : public CAutoAxis {
public:
    // Font of both titles (the y title is turned to read upwards).
    void SetTitleFont(const LogFont& font) { m_lfTitle = font; }
    LogFont GetTitleLogFont() const { return m_lfTitle; }
    void SetTitleLogFont(const LogFont& font) { m_lfTitle = font; }
    // An empty title is not drawn; its place still costs the title gap.
    void SetTitles(const wxString& xTitle, const wxString& yTitle) {
        m_strXTitle = xTitle;
        m_strYTitle = yTitle;
    }
    void SetTitleColor(COLORREF colour) { m_crTitle = colour; }
    // 1 light yellow, 2 light red, anything else white.
    void SetBackgroundKind(int kind);
    // Every drawing computes both anew from the title font.
    void SetSpacing(int titleGap, int outerMargin) {
        m_nTitleGap = titleGap;
        m_nOuterMargin = outerMargin;
    }
    // Draw through an off-screen picture (on by default; off for printers).
    void SetDoubleBuffer(bool on) { m_bDoubleBuffer = on; }

    // Draws the whole panel into that rectangle of the canvas. Afterwards the
    // plot rectangle and the transforms are in the canvas's coordinates.
    void Draw(ChartCanvas& dc, const ChartRect& rect);

protected:
    // The drawing itself, straight into the canvas.
    void DrawDirect(ChartCanvas& dc, const ChartRect& rect);

    COLORREF m_crTitle = RGB(0, 0, 255);
    COLORREF m_crBackground = RGB(255, 255, 255);
    int m_nTitleGap = 2;
    int m_nOuterMargin = 1;
    bool m_bDoubleBuffer = true;
    wxString m_strXTitle;
    wxString m_strYTitle;
    LogFont m_lfTitle = LogFont::PointFont(100, "Times New Roman");
};

template <class F>
void CAutoAxis::ForEachTick(const TickSpan& span, F&& f) {
    if (!span.valid) return;
    const double eps = std::pow(10.0, std::floor(std::log10(span.step)) - 3);
    for (double v = span.first; v < span.last + span.step / 2;) {
        f(v);
        // Each value is rounded onto the grid anew, so that a long run of
        // steps does not drift; a step lost in the magnitude of v ends it.
        const double next = std::ceil((v + span.step) / eps - 0.5) * eps;
        if (!(next > v)) break;
        v = next;
    }
}

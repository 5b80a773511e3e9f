// The drawing of a chart panel, read back from a recording canvas: layout,
// titles, clipped lines, markers, bands, the smooth curve and long signals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "base/NumberFormat.h"
#include "base/StringTable.h"
#include "helpers/RecordingCanvas.h"
#include "views/AutoPanel.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
using Segment = std::pair<ChartPoint, ChartPoint>;

// Draws the panel with fixed ranges of one unit per pixel, so that the value
// (x, y) lies on the pixel (left + x, bottom - 1 - y) of the plot.
ChartRect DrawPixelExact(CAutoPanel& panel, RecordingCanvas& canvas, const ChartRect& rect = {0, 0, 400, 300}) {
    ChartRect plot;
    panel.SetXRange(0, 1);
    panel.SetYRange(0, 1);
    for (int pass = 0; pass < 5; ++pass) {
        canvas.Clear();
        panel.Draw(canvas, rect);
        if (panel.GetPlotRect() == plot) return plot;
        plot = panel.GetPlotRect();
        panel.SetXRange(0, plot.Width() - 1);
        panel.SetYRange(0, plot.Height() - 1);
    }
    ADD_FAILURE() << "the layout does not settle";
    return plot;
}

ChartPoint Px(const ChartRect& plot, int x, int y) { return {plot.left + x, plot.bottom - 1 - y}; }

struct Curve {
    std::vector<float> x, y;
};

// One red graph over the points, drawn one unit per pixel.
struct PixelPanel {
    CAutoPanel panel;
    RecordingCanvas canvas;
    Curve data;
    ChartRect plot;

    CAutoGraph& Graph(int mode = LINE_STRAIGHT, int marker = MARKER_NONE) {
        CAutoGraph& g = panel.GetGraph(panel.AddGraph());
        g.SetColor(kRed);
        g.SetLineMode(mode);
        g.SetMarkerKind(marker);
        return g;
    }
    void Draw(const Curve& points, int mode = LINE_STRAIGHT, int marker = MARKER_NONE) {
        data = points;
        Graph(mode, marker).SetData(data.x.data(), data.y.data(), static_cast<int>(data.x.size()));
        plot = DrawPixelExact(panel, canvas);
    }
    std::vector<Segment> Lines() const { return canvas.Lines(kRed); }
};


}  // namespace

TEST(ChartLayout, TitlesAndTheirGapsAndTheFixedMargins) {
    // Metrics 12/10/6: title gap 4, outer margin 2; ticks 4 in, 2 out, labels 2 away.
    const std::vector<float> y{0.0f, 1.0f};
    auto plotWith = [&](const wxString& xTitle, const wxString& yTitle, RecordingCanvas& canvas) {
        CAutoPanel panel;
        panel.GetGraph(panel.AddGraph()).SetEvenData(0.0, 1.0, y.data(), 2);
        panel.SetTitles(xTitle, yTitle);
        panel.Draw(canvas, {0, 0, 400, 300});
        return panel.GetPlotRect();
    };
    RecordingCanvas none, both;
    const ChartRect bare = plotWith("", "", none);
    const ChartRect titled = plotWith(U("Время, мин"), U("мВ"), both);
    // 300 - margin 2 - gap 4 - (label gap 2 + outer 2 + 1 + text 12); the
    // empty titles still cost their gaps.
    EXPECT_EQ(bare.bottom, 277);
    EXPECT_EQ(bare.top, 10);  // the ascent of the labels
    EXPECT_EQ(titled.bottom, 277 - 12);
    EXPECT_EQ(titled.left - bare.left, 12);
    EXPECT_TRUE(none.Of(RecordedOp::Text).size() > 0);

    const std::vector<RecordedOp> texts = both.Of(RecordedOp::Text);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, U("Время, мин"));
    EXPECT_EQ(texts[0].from, (ChartPoint{400 - 2 - 1, 298}));
    EXPECT_EQ(texts[0].align, TA_BOTTOM | TA_RIGHT);
    EXPECT_EQ(texts[0].escapement, 0);
    EXPECT_EQ(texts[0].colour, RGB(0, 0, 255));
    EXPECT_EQ(texts[1].text, U("мВ"));
    EXPECT_EQ(texts[1].from, (ChartPoint{2, 3}));
    EXPECT_EQ(texts[1].align, TA_RIGHT | TA_TOP);
    EXPECT_EQ(texts[1].escapement, 900);
    EXPECT_EQ(texts[1].font.lfFaceName, "Times New Roman");
}

TEST(ChartLayout, TicksSitOnTheirGridAndLabelsBesideThem) {
    const std::vector<float> y{0.0f, 10.0f};
    CAutoPanel panel;
    panel.SetStyle(STYLE_X_GRID | STYLE_Y_GRID);
    panel.GetGraph(panel.AddGraph()).SetEvenData(0.0, 10.0, y.data(), 2);
    RecordingCanvas canvas;
    panel.Draw(canvas, {0, 0, 400, 300});
    const ChartRect plot = panel.GetPlotRect();
    const double step = panel.GetXScrollStep();
    double lo, hi;
    panel.GetXRange(lo, hi);
    const std::vector<Segment> grid = canvas.Lines(RGB(191, 191, 191));
    int vertical = 0;
    for (const auto& [a, b] : grid) {
        if (a.x != b.x) continue;
        ++vertical;
        const double value = panel.ClientToX(a.x);
        EXPECT_NEAR(value / step, std::round(value / step), 0.5 * (hi - lo) / (plot.Width() - 1) / step + 1e-9) << a.x;
    }
    EXPECT_EQ(vertical, static_cast<int>(std::lround((hi - lo) / step)) + 1);
    // An x label is centred below its tick; a y label ends left of its tick on its baseline.
    for (const RecordedOp& t : canvas.Of(RecordedOp::Text)) {
        if (t.align == (TA_CENTER | TA_TOP)) {
            EXPECT_EQ(t.from.y, plot.bottom + 2 + 1 + 2);
            EXPECT_EQ(t.from.x, panel.XToClient(AtofC(t.text)));
        } else {
            EXPECT_EQ(t.align, TA_RIGHT | TA_BASELINE);
            EXPECT_EQ(t.from.x, plot.left - 1 - 2 - 2);
            EXPECT_EQ(t.from.y, panel.YToClient(AtofC(t.text)));
        }
    }
}

TEST(ChartLines, SegmentsAreClippedToThePlot) {
    struct Case {
        const char* name;
        int x0, y0, x1, y1;  // in units of the plot's width W and height H below
        bool drawn;
    };
    PixelPanel probe;
    probe.Draw({{0.0f, 1.0f}, {0.0f, 1.0f}});
    const int W = probe.plot.Width(), H = probe.plot.Height();
    const std::vector<Case> cases{
        {"leaving", 50, 50, W + 49, 50, true},
        {"entering", -50, 60, 50, 60, true},
        {"both ends outside, crossing", -50, 70, W + 49, 70, true},
        {"both ends outside, crossing diagonally", -20, 20, 40, H + 39, true},
        {"both ends outside, passing by", -50, H + 10, W + 49, H + 10, false},
        {"both ends outside, missing the corner", -30, H - 10, 10, H + 30, false},
    };
    for (const Case& c : cases) {
        PixelPanel p;
        p.Draw({{float(c.x0), float(c.x1)}, {float(c.y0), float(c.y1)}});
        ASSERT_EQ(p.plot, probe.plot);
        const std::vector<Segment> lines = p.Lines();
        if (!c.drawn) {
            EXPECT_TRUE(lines.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << c.name;
        // What is drawn lies on the segment, inside the plot, from edge to edge.
        for (ChartPoint e : {lines[0].first, lines[0].second}) {
            EXPECT_TRUE(p.plot.Contains(e)) << c.name;
            const double vx = e.x - p.plot.left, vy = p.plot.bottom - 1 - e.y;
            const double cross = (vx - c.x0) * (c.y1 - c.y0) - (vy - c.y0) * (c.x1 - c.x0);
            EXPECT_LE(std::fabs(cross) / std::hypot(c.x1 - c.x0, c.y1 - c.y0), 1.0) << c.name;
        }
    }
    // The exact ends of the straight cases.
    PixelPanel leaving, entering, crossing;
    leaving.Draw({{50.0f, float(W + 49)}, {50.0f, 50.0f}});
    EXPECT_EQ(leaving.Lines()[0], (Segment{Px(leaving.plot, 50, 50), Px(leaving.plot, W - 1, 50)}));
    entering.Draw({{-50.0f, 50.0f}, {60.0f, 60.0f}});
    EXPECT_EQ(entering.Lines()[0], (Segment{Px(entering.plot, 0, 60), Px(entering.plot, 50, 60)}));
    crossing.Draw({{-50.0f, float(W + 49)}, {70.0f, 70.0f}});
    EXPECT_EQ(crossing.Lines()[0], (Segment{Px(crossing.plot, 0, 70), Px(crossing.plot, W - 1, 70)}));
}

TEST(ChartLines, DeepZoomBetweenTwoSamples) {
    // Zoomed between two samples, whose pixels lie millions of pixels away
    // on both sides: the line between them still crosses the middle.
    const std::vector<float> y{0.0f, 1000.0f};
    CAutoPanel panel;
    CAutoGraph& g = panel.GetGraph(panel.AddGraph());
    g.SetColor(kRed);
    g.SetEvenData(0.0, 1.0, y.data(), 2);
    panel.SetXRange(0.5 - 5e-5, 0.5 + 5e-5);
    panel.SetYRange(500.0 - 0.05, 500.0 + 0.05);
    RecordingCanvas canvas;
    panel.Draw(canvas, {0, 0, 400, 300});
    const ChartRect plot = panel.GetPlotRect();
    ASSERT_LT(g.XToClient(0.0), -1000000);
    const std::vector<Segment> lines = canvas.Lines(kRed);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(plot.Contains(lines[0].first));
    EXPECT_TRUE(plot.Contains(lines[0].second));
    const ChartPoint mid{(lines[0].first.x + lines[0].second.x) / 2, (lines[0].first.y + lines[0].second.y) / 2};
    EXPECT_NEAR(mid.x, panel.XToClient(0.5), 2);
    EXPECT_NEAR(mid.y, panel.YToClient(500.0), 2);
}

TEST(ChartLines, PointsOnSparseStretchesGetASmallCircle) {
    PixelPanel p;
    p.Draw({{10.0f, 22.0f, 35.0f, 36.0f}, {10.0f, 10.0f, 10.0f, 20.0f}});
    const std::vector<RecordedOp> circles = p.canvas.Of(RecordedOp::Ellipse);
    ASSERT_EQ(circles.size(), 1u);  // 12 apart: none; 13 apart: one; 1 apart: none
    const ChartPoint q = Px(p.plot, 35, 10);
    EXPECT_EQ(circles[0].rect, (ChartRect{q.x - 2, q.y - 2, q.x + 3, q.y + 3}));
    EXPECT_FALSE(circles[0].filled);
}

TEST(ChartMarkers, ShapesAroundEachPointInsideTheHalfOpenPlot) {
    PixelPanel probe;
    probe.Draw({{0.0f, 1.0f}, {0.0f, 1.0f}});
    const int W = probe.plot.Width(), H = probe.plot.Height();
    for (int kind : {MARKER_CIRCLE, MARKER_DIAGONAL_CROSS, MARKER_UPRIGHT_CROSS, MARKER_SQUARE}) {
        PixelPanel p;
        // Inside, then exactly on the right and on the bottom edge (outside).
        p.Draw({{100.0f, float(W), 50.0f}, {100.0f, 50.0f, -1.0f}}, LINE_NONE, kind);
        const ChartPoint c = Px(p.plot, 100, 100);
        const ChartRect box{c.x - 4, c.y - 4, c.x + 5, c.y + 5};
        const std::vector<Segment> lines = p.Lines();
        switch (kind) {
        case MARKER_CIRCLE:
        case MARKER_SQUARE: {
            const std::vector<RecordedOp> shapes = p.canvas.Of(kind == MARKER_CIRCLE ? RecordedOp::Ellipse : RecordedOp::Rectangle);
            ASSERT_EQ(shapes.size(), 1u) << kind;
            EXPECT_EQ(shapes[0].rect, box);
            EXPECT_FALSE(shapes[0].filled);
            EXPECT_EQ(shapes[0].colour, kRed);
            break;
        }
        case MARKER_DIAGONAL_CROSS:
            EXPECT_EQ(lines, (std::vector<Segment>{{{c.x - 4, c.y - 4}, {c.x + 5, c.y + 5}}, {{c.x + 4, c.y - 4}, {c.x - 5, c.y + 5}}}));
            break;
        case MARKER_UPRIGHT_CROSS:
            EXPECT_EQ(lines, (std::vector<Segment>{{{c.x, c.y - 4}, {c.x, c.y + 5}}, {{c.x - 4, c.y}, {c.x + 5, c.y}}}));
            break;
        }
    }
    (void)H;
}

TEST(ChartMarkers, ArrowsToTheLinkedGraphByDistance) {
    struct Case {
        float targetY;
        size_t lines;  // shaft, then two strokes of the head
    };
    // Marker size 4: closer than 4 pixels no shaft, closer than 16 no head.
    for (const Case& c : std::vector<Case>{{103.0f, 0}, {110.0f, 1}, {200.0f, 3}, {20.0f, 3}}) {
        PixelPanel p;
        const std::vector<float> tx{100.0f}, ty{c.targetY}, x{100.0f}, y{100.0f};
        CAutoGraph& target = p.panel.GetGraph(p.panel.AddGraph());
        target.SetData(tx.data(), ty.data(), 1);
        target.SetLineMode(LINE_NONE);
        CAutoGraph& arrow = p.Graph(LINE_NONE, MARKER_ARROW);
        arrow.SetLinkedData(x.data(), y.data(), &target, 1);
        p.plot = DrawPixelExact(p.panel, p.canvas);
        EXPECT_EQ(p.canvas.Of(RecordedOp::Ellipse).size(), 1u) << c.targetY;
        const std::vector<Segment> lines = p.Lines();
        ASSERT_EQ(lines.size(), c.lines) << c.targetY;
        if (c.lines == 0) continue;
        const ChartPoint from = Px(p.plot, 100, 100), to = Px(p.plot, 100, int(c.targetY));
        const int dir = from.y > to.y ? 1 : -1;
        EXPECT_EQ(lines[0], (Segment{{from.x, from.y - 4 * dir}, to}));
        if (c.lines == 3) {
            EXPECT_EQ(lines[1], (Segment{to, {to.x - 2, to.y + 12 * dir}}));
            EXPECT_EQ(lines[2], (Segment{to, {to.x + 2, to.y + 12 * dir}}));
        }
    }
}

TEST(ChartMarkers, BandsByStateWithTheirOverlapsAndTheGridOverThem) {
    PixelPanel p;
    p.panel.SetStyle(STYLE_X_GRID);
    const std::vector<float> starts{10.0f, 30.0f, 40.0f, -20.0f}, ends{50.0f, 70.0f, 90.0f, -5.0f};
    const std::vector<int> states{0, 1, 7, 0};
    CAutoGraph& bands = p.Graph(LINE_NONE, MARKER_BANDS);
    bands.SetBands(starts.data(), ends.data(), states.data(), 4);
    p.plot = DrawPixelExact(p.panel, p.canvas);
    auto span = [&](int a, int b) { return ChartRect{p.plot.left + a, p.plot.top, p.plot.left + b, p.plot.bottom}; };
    EXPECT_EQ(p.canvas.Fills(RGB(194, 255, 255)), (std::vector<ChartRect>{span(10, 50)}));  // the fourth lies left of the plot
    EXPECT_EQ(p.canvas.Fills(RGB(255, 255, 162)), (std::vector<ChartRect>{span(30, 70)}));
    EXPECT_EQ(p.canvas.Fills(RGB(197, 197, 197)), (std::vector<ChartRect>{span(40, 90)}));
    EXPECT_EQ(p.canvas.Fills(RGB(255, 197, 197)), (std::vector<ChartRect>{span(30, 50), span(40, 50), span(40, 70)}));
    // The grid is drawn again after the bands.
    size_t lastBand = 0, lastGrid = 0;
    for (size_t i = 0; i < p.canvas.ops.size(); ++i) {
        const RecordedOp& op = p.canvas.ops[i];
        if (op.kind == RecordedOp::Fill && op.colour == RGB(255, 197, 197)) lastBand = i;
        if (op.kind == RecordedOp::Line && op.colour == RGB(191, 191, 191)) lastGrid = i;
    }
    EXPECT_GT(lastGrid, lastBand);
    // Bands do not count for the automatic range.
    CAutoPanel automatic;
    automatic.GetGraph(automatic.AddGraph()).SetBands(starts.data(), ends.data(), states.data(), 4);
    automatic.GetGraph(0).SetMarkerKind(MARKER_BANDS);
    RecordingCanvas canvas;
    automatic.Draw(canvas, {0, 0, 400, 300});
    double lo, hi;
    automatic.GetXRange(lo, hi);
    EXPECT_LT(hi, 0.01);
}

TEST(ChartSmooth, PiecesMeetAtTheDataPoints) {
    PixelPanel p;
    p.Draw({{10.0f, 60.0f, 90.0f, 200.0f}, {50.0f, 150.0f, 100.0f, 160.0f}}, LINE_SMOOTH);
    const std::vector<Segment> lines = p.Lines();
    ASSERT_GT(lines.size(), 30u);
    std::vector<ChartPoint> path{lines.front().first};
    for (const Segment& s : lines) {
        EXPECT_EQ(s.first, path.back());  // one continuous line
        path.push_back(s.second);
    }
    for (size_t k = 0; k < p.data.x.size(); ++k)
        EXPECT_NE(std::find(path.begin(), path.end(), Px(p.plot, int(p.data.x[k]), int(p.data.y[k]))), path.end()) << k;
    EXPECT_EQ(path.front(), Px(p.plot, 10, 50));
    EXPECT_EQ(path.back(), Px(p.plot, 200, 160));

    // Two or three points: straight segments.
    PixelPanel three;
    three.Draw({{10.0f, 60.0f, 90.0f}, {20.0f, 150.0f, 40.0f}}, LINE_SMOOTH);
    EXPECT_EQ(three.Lines(), (std::vector<Segment>{{Px(three.plot, 10, 20), Px(three.plot, 60, 150)},
                                                   {Px(three.plot, 60, 150), Px(three.plot, 90, 40)}}));
}

TEST(ChartSmooth, AReversedXMakesTheCurveParametric) {
    // Through (0, 0), (10, 100), (40, 100): as a function of x the first piece
    // is the parabola y = -x^2/4 + 12.5 x (35 at x = 3); as a parametric curve
    // it passes x = 3 at y = 67.
    auto yAtThree = [](float x3) {
        PixelPanel p;
        p.Draw({{0.0f, 10.0f, 40.0f, x3}, {0.0f, 100.0f, 100.0f, 0.0f}}, LINE_SMOOTH);
        for (const Segment& s : p.Lines())
            if (s.second.x == p.plot.left + 3) return p.plot.bottom - 1 - s.second.y;
        return -1;
    };
    EXPECT_NEAR(yAtThree(50.0f), 35, 2);
    EXPECT_NEAR(yAtThree(30.0f), 67, 2);
}

TEST(ChartDraw, DoubleBufferingAndDirectDrawing) {
    const std::vector<float> y{0.0f, 1.0f};
    CAutoPanel panel;
    panel.SetTitles("t", "mV");
    panel.GetGraph(panel.AddGraph()).SetEvenData(0.0, 1.0, y.data(), 2);
    RecordingCanvas buffered, direct, tiny;
    panel.Draw(buffered, {20, 30, 420, 330});
    ASSERT_FALSE(buffered.Of(RecordedOp::Blit).empty());
    EXPECT_EQ(buffered.Of(RecordedOp::Blit)[0].rect, (ChartRect{20, 30, 420, 330}));
    const ChartRect bufferedPlot = panel.GetPlotRect();

    panel.SetDoubleBuffer(false);
    panel.Draw(direct, {20, 30, 420, 330});
    EXPECT_TRUE(direct.Of(RecordedOp::Blit).empty());
    EXPECT_EQ(direct.ops.front().kind, RecordedOp::Clip);
    EXPECT_EQ(direct.ops.back().kind, RecordedOp::Unclip);
    // Either way the plot and the transforms are in the target's coordinates.
    EXPECT_EQ(panel.GetPlotRect(), bufferedPlot);
    EXPECT_EQ(panel.GetPlotRect().left, bufferedPlot.left);

    // Too small for a plot: background and titles still reach the target.
    panel.SetDoubleBuffer(true);
    panel.Draw(tiny, {0, 0, 30, 30});
    EXPECT_TRUE(panel.GetPlotRect().IsEmpty());
    EXPECT_EQ(tiny.Of(RecordedOp::Blit).size(), 1u);
    EXPECT_EQ(tiny.Fills(RGB(255, 255, 255)), (std::vector<ChartRect>{{0, 0, 30, 30}}));
    EXPECT_EQ(tiny.Of(RecordedOp::Text).size(), 2u);
}

TEST(ChartLongSignal, EachPixelColumnKeepsItsExtremes) {
    // 200,000 noisy samples over about 380 columns: the line visits the
    // lowest and highest pixel of every column, with a few segments each.
    const int n = 200000;
    std::vector<float> y(n);
    std::mt19937 rng(3);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    for (int i = 0; i < n; ++i) y[i] = static_cast<float>(std::sin(i * 1e-4)) * 10 + noise(rng);
    y[1000] = NAN;
    CAutoPanel panel;
    CAutoGraph& g = panel.GetGraph(panel.AddGraph());
    g.SetColor(kRed);
    g.SetEvenData(0.0, 20.0, y.data(), n);
    panel.SetYRange(-8.0, 8.0);  // the peaks of the noise leave the plot
    RecordingCanvas canvas;
    panel.Draw(canvas, {0, 0, 400, 300});
    const ChartRect plot = panel.GetPlotRect();

    std::map<int, std::pair<int, int>> want;  // column -> lowest and highest pixel row
    for (int i = 0; i < n; ++i) {
        if (std::isnan(y[i])) continue;
        const int x = g.XToClient(g.GetX(i));
        const int py = std::clamp(g.YToClient(g.GetY(i)), plot.top, plot.bottom - 1);
        auto [it, fresh] = want.try_emplace(x, py, py);
        if (!fresh) it->second = {std::min(it->second.first, py), std::max(it->second.second, py)};
    }
    std::map<int, std::pair<int, int>> got;
    const std::vector<Segment> lines = canvas.Lines(kRed);
    for (const Segment& s : lines)
        for (ChartPoint e : {s.first, s.second}) {
            auto [it, fresh] = got.try_emplace(e.x, e.y, e.y);
            if (!fresh) it->second = {std::min(it->second.first, e.y), std::max(it->second.second, e.y)};
        }
    EXPECT_EQ(got, want);
    EXPECT_LT(lines.size(), 6 * want.size());
}

TEST(ChartLongSignal, ItsSummaryDrawsTheSameLineAndRangeAsEverySample) {
    // 300,000 samples over about 380 columns with damaged ones (alone, and a
    // run longer than a block) and infinities: drawn from the blocks'
    // summary, made in parts, the chart draws the very same line and takes
    // the same automatic range as from every sample.
    constexpr int kBlock = CAutoGraph::kSummaryBlock;
    const int n = 300000;
    std::vector<float> y(n);
    std::mt19937 rng(5);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    for (int i = 0; i < n; ++i) y[i] = static_cast<float>(std::sin(i * 1e-4)) * 10 + noise(rng);
    y[1000] = NAN;
    std::fill(y.begin() + 5 * kBlock + 7, y.begin() + 9 * kBlock, NAN);
    y[70001] = INFINITY;
    y[150000] = -INFINITY;
    auto draw = [&](bool summarised, double& yMin, double& yMax) {
        CAutoPanel panel;
        CAutoGraph& g = panel.GetGraph(panel.AddGraph());
        g.SetColor(kRed);
        g.SetEvenData(0.0, 20.0, y.data(), n);
        if (summarised) {
            int parts = 1;
            while (!g.Summarise(50000)) ++parts;
            EXPECT_EQ(parts, 6);
            EXPECT_EQ(g.UnsummarisedCount(), n - (n / kBlock - 1) * kBlock);
        }
        RecordingCanvas canvas;
        panel.Draw(canvas, {0, 0, 400, 300});
        panel.GetYRange(yMin, yMax);
        return canvas.Lines(kRed);
    };
    double min1, max1, min2, max2;
    const std::vector<Segment> every = draw(false, min1, max1);
    const std::vector<Segment> summary = draw(true, min2, max2);
    EXPECT_EQ(summary, every);
    EXPECT_EQ(min2, min1);
    EXPECT_EQ(max2, max1);
    EXPECT_GT(every.size(), 300u);
}

TEST(ChartLongSignal, ItsSummaryGoesWithTheArraysAndGrowsWithARecording) {
    constexpr int kBlock = CAutoGraph::kSummaryBlock;
    std::vector<float> y(100 * kBlock, 1.0f), other(y);
    CAutoGraph g;
    g.SetEvenData(0.0, 1.0, y.data(), 50 * kBlock);
    EXPECT_TRUE(g.Summarise(1 << 20));
    EXPECT_EQ(g.UnsummarisedCount(), kBlock) << "the last block may still change";
    g.SetEvenData(0.0, 2.0, y.data(), 100 * kBlock);  // the recording grew
    EXPECT_EQ(g.UnsummarisedCount(), 51 * kBlock);
    EXPECT_TRUE(g.Summarise(1 << 20));
    for (const int count : {100 * kBlock, 90 * kBlock}) {  // changed in place, or cut
        g.SetEvenData(0.0, 2.0, y.data(), count);
        EXPECT_EQ(g.UnsummarisedCount(), count);
        EXPECT_TRUE(g.Summarise(1 << 20));
    }
    g.SetEvenData(0.0, 2.0, other.data(), 100 * kBlock);
    EXPECT_EQ(g.UnsummarisedCount(), 100 * kBlock);
    g.SetData(other.data(), y.data(), 100 * kBlock);  // x from an array: never summarised
    EXPECT_EQ(g.UnsummarisedCount(), 0);
    EXPECT_TRUE(g.Summarise(1 << 20));
}

// Zooming and scrolling of the chart control without its window: the drag of
// the zoom rectangle, zooming into a rectangle, the history, the double click,
// the scroll arithmetic and the scroll bars.
#include <gtest/gtest.h>

#include <vector>

#include "helpers/RecordingCanvas.h"
#include "views/AutoCtrlModel.h"

namespace {

// The control's model with a recording "window": paints draw on a recording
// canvas, notices and redraw requests are counted.
class TestChart : public CAutoCtrlModel {
public:
    TestChart() {
        for (int i = 0; i < 101; ++i) samples.push_back(static_cast<float>(i % 10));  // 0..9
        GetGraph(AddGraph()).SetEvenData(0.0, 100.0, samples.data(), static_cast<int>(samples.size()));
        Paint();
    }
    void Paint() {
        PrepareForPaint();
        RecordingCanvas canvas;
        DrawDirect(canvas, {0, 0, 500, 400});
        GetScrollBars(horz, vert);
        changed = 0;
    }
    ChartRange Range() const {
        ChartRange r;
        GetXRange(r.xMin, r.xMax);
        GetYRange(r.yMin, r.yMax);
        return r;
    }
    // A drag with the right button from a to b, released there.
    void RightDrag(ChartPoint a, ChartPoint b) {
        EXPECT_TRUE(OnButtonDown(CHART_RIGHT_BUTTON, a));
        EXPECT_TRUE(OnMouseMove(b, false, true));
        EXPECT_TRUE(OnButtonUp(CHART_RIGHT_BUTTON, b));
    }

    std::vector<float> samples;
    ChartScrollBar horz, vert;
    std::vector<int> notices;
    int changed = 0;

protected:
    void OnChartChanged() override { ++changed; }
    void OnChartNotify(int code) override { notices.push_back(code); }
};

}  // namespace

TEST(ChartZoom, DragThresholdsAndTheZoomedRange) {
    TestChart chart;
    chart.SetDragButton(CHART_RIGHT_BUTTON);
    const ChartRect plot = chart.GetPlotRect();
    const ChartPoint a{plot.left + 50, plot.top + 40};

    // A left press is not the drag button: it goes on to the owner.
    EXPECT_FALSE(chart.OnButtonDown(CHART_LEFT_BUTTON, a));
    EXPECT_FALSE(chart.IsDragging());

    chart.RightDrag(a, {a.x + 2, a.y + 50});  // 2 x 50: too thin
    EXPECT_EQ(chart.GetUndoCount(), 0);
    EXPECT_TRUE(chart.notices.empty());

    const ChartPoint b{a.x + 3, a.y + 3};
    const double x1 = chart.ClientToX(a.x), x2 = chart.ClientToX(b.x), y1 = chart.ClientToY(b.y), y2 = chart.ClientToY(a.y);
    chart.RightDrag(a, b);
    EXPECT_EQ(chart.notices, std::vector<int>{NM_CHART_ZOOMED});
    EXPECT_EQ(chart.GetUndoCount(), 1);
    EXPECT_EQ(chart.changed, 1);
    chart.Paint();
    EXPECT_EQ(chart.Range(), (ChartRange{x1, x2, y1, y2}));
    EXPECT_FALSE(chart.IsHorzScrollBarHidden());
    EXPECT_FALSE(chart.IsVertScrollBarHidden());
}

TEST(ChartZoom, ADragAbandonedWithTheButtonUpDoesNotZoom) {
    TestChart chart;
    const ChartRect plot = chart.GetPlotRect();
    EXPECT_TRUE(chart.OnButtonDown(CHART_LEFT_BUTTON, {plot.left + 10, plot.top + 10}));
    EXPECT_TRUE(chart.OnMouseMove({plot.left + 100, plot.top + 100}, true, false));
    EXPECT_EQ(chart.GetDragRect(), (ChartRect{plot.left + 10, plot.top + 10, plot.left + 100, plot.top + 100}));
    EXPECT_FALSE(chart.OnMouseMove({plot.left + 100, plot.top + 100}, true, false));  // same point: nothing
    // Released outside: the next move comes without the button.
    EXPECT_TRUE(chart.OnMouseMove({plot.left + 120, plot.top + 120}, false, false));
    EXPECT_FALSE(chart.IsDragging());
    EXPECT_FALSE(chart.OnButtonUp(CHART_LEFT_BUTTON, {plot.left + 120, plot.top + 120}));  // passed on
    EXPECT_EQ(chart.GetUndoCount(), 0);

    // Zooming switched off: the press goes on to the owner.
    chart.EnableZoom(false);
    EXPECT_FALSE(chart.OnButtonDown(CHART_LEFT_BUTTON, {plot.left + 10, plot.top + 10}));
}

TEST(ChartZoom, ZoomIntoTheIntersectionOrRefuse) {
    TestChart chart;
    const ChartRange home = chart.Range();  // 0..100 x, about -0.x..10 y after ticks
    EXPECT_TRUE(chart.ZoomTo(150.0, 5.0, 50.0, -100.0));  // corners in any order, partly outside
    chart.Paint();
    EXPECT_EQ(chart.Range(), (ChartRange{50.0, home.xMax, home.yMin, 5.0}));

    // Too deep: refused, but the range before it is in the history.
    EXPECT_FALSE(chart.ZoomTo(60.0, 1.0, 60.0 + 1e-4, 2.0));
    EXPECT_EQ(chart.GetUndoCount(), 2);
    // Wholly outside the range: nothing left to zoom into.
    EXPECT_FALSE(chart.ZoomTo(-50.0, 1.0, -10.0, 2.0));
    EXPECT_EQ(chart.GetUndoCount(), 3);
    chart.Paint();
    EXPECT_EQ(chart.Range(), (ChartRange{50.0, home.xMax, home.yMin, 5.0}));

    // Zooming out widens to the home range, in y too.
    EXPECT_TRUE(chart.ZoomOutTo(-1000.0, -1000.0, 1000.0, 1000.0));
    chart.Paint();
    EXPECT_EQ(chart.Range(), (ChartRange{0.0, 100.0, 0.0, 9.0}));

    // Undo walks back through the history.
    chart.UndoZoom();
    chart.Paint();
    EXPECT_EQ(chart.Range(), (ChartRange{50.0, home.xMax, home.yMin, 5.0}));
    EXPECT_EQ(chart.GetUndoCount(), 3);
    while (chart.GetUndoCount() > 0) chart.UndoZoom();
    chart.Paint();
    EXPECT_EQ(chart.Range(), home);
    chart.UndoZoom();  // empty: nothing
    EXPECT_EQ(chart.changed, 0);
}

TEST(ChartZoom, DoubleClickReturnsHomeAndCanBeUndone) {
    TestChart chart;
    const ChartRange home = chart.Range();
    chart.OnDoubleClick();  // the whole extent is shown: nothing
    EXPECT_EQ(chart.GetUndoCount(), 0);
    EXPECT_EQ(chart.changed, 0);

    ASSERT_TRUE(chart.ZoomTo(20.0, 2.0, 40.0, 4.0));
    chart.Paint();
    const ChartRange zoomed = chart.Range();
    chart.OnDoubleClick();
    EXPECT_EQ(chart.GetUndoCount(), 2);
    chart.Paint();
    EXPECT_EQ(chart.Range(), home);  // automatic again, extended to ticks
    EXPECT_TRUE(chart.IsHorzScrollBarHidden());
    chart.UndoZoom();
    chart.Paint();
    EXPECT_EQ(chart.Range(), zoomed);
}

TEST(ChartZoom, HomeRangeOfXCanBeFixed) {
    TestChart chart;
    chart.SetHomeXRange(10.0, 50.0);
    chart.SetXRange(20.0, 30.0);
    chart.Paint();
    EXPECT_EQ(chart.GetHomeXMin(), 10.0);
    EXPECT_EQ(chart.GetHomeXMax(), 50.0);
    chart.OnDoubleClick();
    chart.Paint();
    double lo, hi;
    chart.GetXRange(lo, hi);
    EXPECT_EQ(lo, 10.0);
    EXPECT_EQ(hi, 50.0);
    chart.SetHomeXRange(1.0, 1.0);  // automatic again
    chart.Paint();
    EXPECT_EQ(chart.GetHomeXMax(), 100.0);
}

TEST(ChartZoom, HorizontalScrollingStaysWithinHome) {
    TestChart chart;
    // At home: the left arrow changes nothing, and still pushes.
    chart.OnHScroll(ChartScroll::LineBack, 0);
    EXPECT_TRUE(chart.notices.empty());
    EXPECT_EQ(chart.GetUndoCount(), 1);
    EXPECT_TRUE(chart.horz.hidden);

    ASSERT_TRUE(chart.ZoomTo(10.0, 0.0, 30.0, 9.0));
    chart.Paint();
    const double step = chart.GetXScrollStep();
    EXPECT_EQ(step, 2.0);
    EXPECT_FALSE(chart.horz.hidden);
    EXPECT_EQ(chart.horz.range, 40);  // (100 - 20) / 2
    EXPECT_EQ(chart.horz.pos, 5);

    chart.notices.clear();
    chart.OnHScroll(ChartScroll::LineForward, 0);
    chart.Paint();
    EXPECT_EQ(chart.notices, std::vector<int>{NM_CHART_HSCROLLED});
    double lo, hi;
    chart.GetXRange(lo, hi);
    EXPECT_EQ(lo, 12.0);
    EXPECT_EQ(hi, 32.0);

    chart.OnHScroll(ChartScroll::LineBack, 0);  // 10 - 2 would pass the home edge: 0 .. 20
    chart.OnHScroll(ChartScroll::PageBack, 0);
    chart.Paint();
    chart.GetXRange(lo, hi);
    EXPECT_EQ(lo, 10.0);
    chart.OnHScroll(ChartScroll::ThumbTrack, 100);  // beyond the end: the last position
    chart.Paint();
    chart.GetXRange(lo, hi);
    EXPECT_EQ(hi, 100.0);
    EXPECT_EQ(lo, 80.0);
    EXPECT_EQ(chart.horz.pos, 40);
    chart.OnHScroll(ChartScroll::LineForward, 0);  // at the right edge: nothing
    EXPECT_EQ(chart.notices.size(), 4u);
    chart.notices.clear();
    chart.OnHScroll(ChartScroll::Other, 0);
    EXPECT_TRUE(chart.notices.empty());
    EXPECT_EQ(chart.GetUndoCount(), 8);  // the zoom and every scroll message
}

TEST(ChartZoom, VerticalScrollingAlwaysMovesUpAndDown) {
    TestChart chart;
    double lo, hi;
    chart.GetYRange(lo, hi);
    const double step = chart.GetYScrollStep();
    chart.OnVScroll(ChartScroll::LineBack, 0);  // up, past the home range
    chart.Paint();
    EXPECT_EQ(chart.notices, std::vector<int>{NM_CHART_VSCROLLED});
    double lo2, hi2;
    chart.GetYRange(lo2, hi2);
    EXPECT_DOUBLE_EQ(lo2, lo + step);
    EXPECT_DOUBLE_EQ(hi2, hi + step);
    EXPECT_FALSE(chart.vert.hidden);

    // Each message moves from the range of the last paint.
    chart.OnVScroll(ChartScroll::PageForward, 0);
    chart.OnVScroll(ChartScroll::LineForward, 0);
    chart.Paint();
    chart.GetYRange(lo2, hi2);
    EXPECT_DOUBLE_EQ(lo2, lo);
    chart.OnVScroll(ChartScroll::LineForward, 0);
    chart.Paint();
    chart.GetYRange(lo2, hi2);
    EXPECT_DOUBLE_EQ(lo2, lo - step);

    // The thumb: position 0 is the top of the home range, and no further
    // down than its bottom.
    ASSERT_TRUE(chart.ZoomTo(0.0, 2.0, 100.0, 4.0));
    chart.Paint();
    chart.OnVScroll(ChartScroll::ThumbTrack, 0);
    chart.Paint();
    chart.GetYRange(lo2, hi2);
    EXPECT_DOUBLE_EQ(hi2, 9.0);
    chart.OnVScroll(ChartScroll::ThumbTrack, 1000);
    chart.Paint();
    chart.GetYRange(lo2, hi2);
    EXPECT_DOUBLE_EQ(lo2, 0.0);
    EXPECT_EQ(chart.vert.pos, chart.vert.range);
    EXPECT_EQ(chart.notices.size(), 6u);
}

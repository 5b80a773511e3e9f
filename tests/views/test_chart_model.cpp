// The chart model: automatic and fixed ranges, tick steps and values, and the
// value-to-pixel transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "helpers/RecordingCanvas.h"
#include "views/AutoPanel.h"

namespace {

// A panel whose range computation and transforms the tests reach directly.
class ProbePanel : public CAutoPanel {
public:
    using CAutoAxis::UpdateRanges;
    void SetPlot(const ChartRect& plot, const ChartRange& range) {
        m_rcPlot = plot;
        m_cur = range;
    }
    ChartRange Current() const { return m_cur; }
};

ChartRange RangesOf(ProbePanel& panel) {
    panel.UpdateRanges();
    return panel.Current();
}

}  // namespace

TEST(ChartRanges, AutomaticRangeOfMissingDataIsTheMinimumWidthAroundZero) {
    ProbePanel empty;
    EXPECT_EQ(RangesOf(empty), (ChartRange{-0.0005, 0.0005, -0.0005, 0.0005}));

    // Graphs without points, and band graphs, contribute nothing.
    ProbePanel noPoints;
    const std::vector<float> starts{1.0f, 5.0f}, ends{2.0f, 9.0f};
    noPoints.AddGraph();
    noPoints.GetGraph(noPoints.AddGraph()).SetBands(starts.data(), ends.data(), nullptr, 2);
    noPoints.GetGraph(1).SetMarkerKind(MARKER_BANDS);
    EXPECT_EQ(RangesOf(noPoints), (ChartRange{-0.0005, 0.0005, -0.0005, 0.0005}));

    // Drawn, a bound within half a step of a tick moves onto it.
    RecordingCanvas canvas;
    empty.Draw(canvas, {0, 0, 400, 300});
    double lo, hi;
    empty.GetYRange(lo, hi);
    const double step = empty.GetYScrollStep();
    EXPECT_LE(lo, -0.0005);
    EXPECT_GE(hi, 0.0005);
    EXPECT_NEAR(lo / step, std::round(lo / step), 1e-9);
    EXPECT_NEAR(hi / step, std::round(hi / step), 1e-9);
}

TEST(ChartRanges, AutomaticRangeIsWidenedToTheMinimumRelativeWidth) {
    const std::vector<float> constant(50, 1000.0f);
    ProbePanel flat;
    flat.GetGraph(flat.AddGraph()).SetEvenData(0.0, 10.0, constant.data(), 50);
    ChartRange r = RangesOf(flat);
    EXPECT_DOUBLE_EQ(r.yMin, 999.9995);
    EXPECT_DOUBLE_EQ(r.yMax, 1000.0005);
    EXPECT_DOUBLE_EQ(r.xMin, 0.0);
    EXPECT_DOUBLE_EQ(r.xMax, 10.0);

    const std::vector<float> x{0.0f, 1.0f}, narrow{100.0f, 100.05f};
    ProbePanel near;
    near.GetGraph(near.AddGraph()).SetData(x.data(), narrow.data(), 2);
    r = RangesOf(near);
    const double centre = (100.0 + static_cast<double>(100.05f)) / 2;
    const double half = static_cast<double>(100.05f) * 0.001 / 2;
    EXPECT_DOUBLE_EQ(r.yMin, centre - half);
    EXPECT_DOUBLE_EQ(r.yMax, centre + half);
    EXPECT_NEAR(r.yMax - r.yMin, 0.10005, 1e-6);
}

TEST(ChartRanges, AutomaticRangeFollowsAGrowingRecordingAndSkipsDamagedSamples) {
    std::vector<float> samples(1000, 1.0f);
    samples[10] = 5.0f;
    samples[20] = NAN;
    samples[30] = INFINITY;
    ProbePanel panel;
    CAutoGraph& g = panel.GetGraph(panel.AddGraph());
    g.SetEvenData(0.0, 1.0, samples.data(), 500);
    EXPECT_DOUBLE_EQ(RangesOf(panel).yMax, 5.0);
    EXPECT_DOUBLE_EQ(RangesOf(panel).yMin, 1.0);

    // More samples over the same buffer: the new ones count.
    samples[700] = -3.0f;
    g.SetEvenData(0.0, 2.0, samples.data(), 1000);
    EXPECT_DOUBLE_EQ(RangesOf(panel).yMin, -3.0);
    EXPECT_DOUBLE_EQ(RangesOf(panel).xMax, 2.0);

    // The same count set again is read again (the owner changed the samples).
    samples[10] = 1.0f;
    g.SetEvenData(0.0, 2.0, samples.data(), 1000);
    EXPECT_DOUBLE_EQ(RangesOf(panel).yMax, 1.0);
}

TEST(ChartRanges, FixedRangeAndBackToAutomatic) {
    const std::vector<float> y{0.0f, 4.0f};
    ProbePanel panel;
    panel.GetGraph(panel.AddGraph()).SetEvenData(0.0, 1.0, y.data(), 2);
    panel.SetXRange(0.0, 10.0);
    EXPECT_EQ(RangesOf(panel).xMax, 10.0);
    for (const auto& [lo, hi] : std::vector<std::pair<double, double>>{{5, 5}, {6, 5}, {NAN, 1}}) {
        panel.SetXRange(lo, hi);
        EXPECT_EQ(RangesOf(panel).xMax, 1.0) << lo << " " << hi;
    }
    panel.SetXRange(0.0, 10.0);
    EXPECT_EQ(RangesOf(panel).xMax, 10.0);
}

TEST(ChartTicks, FactorThresholdsOnTheMantissa) {
    const std::vector<std::pair<double, double>> cases{
        {1.0, 1},   {1.5, 1},  {1.5000001, 2}, {2.4, 2},   {2.4000001, 2.5}, {2.5, 2.5},
        {2.6, 2.5}, {3.0, 3},  {3.5, 3},       {3.6, 5},   {7.5, 5},         {7.5000001, 10}, {9.99, 10}};
    for (const auto& [mantissa, factor] : cases) EXPECT_EQ(CAutoAxis::TickFactor(mantissa), factor) << mantissa;
}

TEST(ChartTicks, StepAndTickStartsWithAndWithoutSnapping) {
    // d = 10 * 9.4 / 94 = 1: step 1.
    double lo = 0.3, hi = 9.7;
    CAutoAxis::TickSpan s = CAutoAxis::TickStep(10, lo, hi, 94, true);
    EXPECT_EQ(s.step, 1.0);
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 10.0);
    EXPECT_EQ(s.first, 0.0);
    EXPECT_EQ(s.last, 10.0);

    lo = 0.3, hi = 9.7;
    s = CAutoAxis::TickStep(10, lo, hi, 94, false);
    EXPECT_EQ(lo, 0.3);
    EXPECT_EQ(hi, 9.7);
    EXPECT_EQ(s.first, 1.0);
    EXPECT_EQ(s.last, 9.0);

    // Bounds more than half a step from a tick stay, even when snapping.
    lo = 0.6, hi = 9.4;
    s = CAutoAxis::TickStep(10, lo, hi, 88, true);
    EXPECT_EQ(s.step, 1.0);
    EXPECT_EQ(lo, 0.6);
    EXPECT_EQ(s.first, 1.0);
    EXPECT_EQ(s.last, 9.0);

    // A step that is not finite and positive gives no ticks at all.
    for (double bad : {0.0, double(NAN), double(INFINITY)}) {
        lo = 0.0, hi = bad;
        EXPECT_FALSE(CAutoAxis::TickStep(10, lo, hi, 100, true).valid) << bad;
        int count = 0;
        CAutoAxis::ForEachTick(CAutoAxis::TickStep(10, lo, hi, 100, true), [&](double) { ++count; });
        EXPECT_EQ(count, 0);
    }
}

TEST(ChartTicks, LongRunsOfTicksStayOnTheirGrid) {
    double lo = 0.0, hi = 100.0;
    const CAutoAxis::TickSpan s = CAutoAxis::TickStep(1, lo, hi, 1000, false);
    ASSERT_DOUBLE_EQ(s.step, 0.1);
    int k = 0;
    CAutoAxis::ForEachTick(s, [&](double v) {
        EXPECT_NEAR(v * 10, k, 1e-9) << k;
        const wxString label = CAutoAxis::TickLabel(v);
        const wxString expected = k % 10 ? wxString::Format("%d.%d", k / 10, k % 10) : wxString::Format("%d", k / 10);
        EXPECT_EQ(label, expected);
        ++k;
    });
    EXPECT_EQ(k, 1001);

    // A zero reached from negative ticks reads "0".
    lo = -1.0, hi = 1.0;
    std::vector<wxString> labels;
    CAutoAxis::ForEachTick(CAutoAxis::TickStep(1, lo, hi, 4, false), [&](double v) { labels.push_back(CAutoAxis::TickLabel(v)); });
    EXPECT_EQ(labels, (std::vector<wxString>{"-1", "-0.5", "0", "0.5", "1"}));
}

TEST(ChartTicks, XLabelsGetRoomBetweenTicks) {
    // Range 0..10 over 400 pixels with 7-pixel characters: n = 42, d = 1.05,
    // step 1, and the labels fit at once.
    RecordingCanvas canvas(12, 10, 7);
    const std::vector<float> y{0.0f, 1.0f};
    CAutoPanel panel;
    panel.GetGraph(panel.AddGraph()).SetEvenData(0.0, 10.0, y.data(), 2);
    panel.SetXRange(0.0, 10.0);
    panel.Draw(canvas, {0, 0, 440, 300});
    ASSERT_EQ(panel.GetPlotRect().Width(), 400);
    EXPECT_EQ(panel.GetXScrollStep(), 1.0);

    // Squeezed into 60 pixels the labels need a coarser step.
    panel.Draw(canvas, {0, 0, 110, 300});
    EXPECT_GT(panel.GetXScrollStep(), 1.0);
    double lo, hi;
    panel.GetXRange(lo, hi);
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 10.0);  // a fixed range is not extended
}

TEST(ChartTransforms, PixelsOfValuesAndValuesOfPixels) {
    ProbePanel p;
    // 100 x 50 pixels; x 0..198 puts two units on a pixel, so 5 falls on a half.
    p.SetPlot({10, 20, 110, 70}, {0.0, 198.0, 0.0, 49.0});
    EXPECT_EQ(p.XToClient(0.0), 10);
    EXPECT_EQ(p.XToClient(198.0), 109);
    EXPECT_EQ(p.XToClient(5.0), 12);   // 2.5 rounds down
    EXPECT_EQ(p.XToClient(-5.0), 7);   // -2.5 rounds down to -3
    EXPECT_EQ(p.YToClient(0.0), 69);   // the last row
    EXPECT_EQ(p.YToClient(49.0), 20);  // the first row
    EXPECT_DOUBLE_EQ(p.ClientToX(12), 4.0);
    EXPECT_DOUBLE_EQ(p.ClientToY(20), 49.0);
    EXPECT_DOUBLE_EQ(p.ClientToY(69), 0.0);
    for (int px : {10, 37, 109}) EXPECT_EQ(p.XToClient(p.ClientToX(px)), px);
    for (int py : {20, 44, 69}) EXPECT_EQ(p.YToClient(p.ClientToY(py)), py);

    // Far away and non-finite values stay within +-1e7 pixels.
    EXPECT_EQ(p.XToClient(1e300), 10000000);
    EXPECT_EQ(p.XToClient(-1e300), -10000000);
    EXPECT_EQ(p.YToClient(NAN), -10000000);

    // A degenerate range gives the origin.
    p.SetPlot({10, 20, 110, 70}, {3.0, 3.0, 1.0, 1.0});
    EXPECT_EQ(p.XToClient(7.0), 0);
    EXPECT_EQ(p.YToClient(7.0), 0);
}

TEST(ChartTransforms, GraphOffsetMovesItsPixelsDown) {
    RecordingCanvas canvas;
    const std::vector<float> y{0.0f, 10.0f};
    CAutoPanel panel;
    CAutoGraph& plain = panel.GetGraph(panel.AddGraph());
    plain.SetEvenData(0.0, 10.0, y.data(), 2);
    CAutoGraph& shifted = panel.GetGraph(panel.AddGraph());
    shifted.SetEvenData(0.0, 10.0, y.data(), 2);
    shifted.SetYOffset(25);
    panel.Draw(canvas, {0, 0, 400, 300});
    EXPECT_EQ(shifted.YToClient(5.0), plain.YToClient(5.0) + 25);
    EXPECT_EQ(plain.YToClient(5.0), panel.YToClient(5.0));
    EXPECT_EQ(shifted.XToClient(5.0), panel.XToClient(5.0));
}

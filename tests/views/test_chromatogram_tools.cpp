// The chromatogram view's editing tools without the window: a real
// chromatogram behind the operations (every call recorded) and a real chart
// model drawn on a recording canvas as the host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "base/StringTable.h"
#include "chromatogram/Chromatogram.h"
#include "helpers/RecordingCanvas.h"
#include "helpers/SyntheticSignal.h"
#include "views/ChromatogramTools.h"

namespace {

using Tools = CChromatogramTools;

// Kept as a base class rather than a member because bases are constructed before members: the
// chromatogram must already exist when RecordingDoc hands it to the CChromatogramOperations
// constructor. RecordingDoc has to go on listing this base first.
struct ChromatogramHolder {
    CChromatogram chromatogram;
};

// The operations on a real chromatogram, each call written down; adding a
// peak and deleting the file can be made to fail.
class RecordingDoc : private ChromatogramHolder, public CChromatogramOperations {
public:
    // The model is filled directly, not through the overrides below, so `calls` starts empty. The
    // tests rely on the result: peak 0 spans 2.5 to 3.5 min, peak 1 spans 5.4 to 6.6 min, and the
    // rest of the signal is free for new peaks.
    RecordingDoc() : CChromatogramOperations(chromatogram) {
        SyntheticSignal g;  // 0 .. 9.99 min
        g.noise = 0.05;
        g.slope = 0.5;
        g.peaks = {{3.0, 40.0, 0.08}, {6.0, 15.0, 0.1}};
        chromatogram.m_lattice = g.Make();
        chromatogram.m_peaks.AddPeak(2.5, 3.5, true, 0);
        chromatogram.m_peaks.AddPeak(5.4, 6.6, true, 0);
        chromatogram.m_peaks.Recalculate();
    }
    CChromatogram& Model() { return chromatogram; }

    // The call is logged before the refusal is looked at, so a refused add shows up in `calls`
    // too. With refuseAdd set, the base method is not reached and the model stays as it was.
    bool AddPeak(double t1, double t2) override {
        Log("AddPeak", t1, t2);
        return !refuseAdd && CChromatogramOperations::AddPeak(t1, t2);
    }
    bool SplitPeak(int peak, double time, int side) override {
        Log("SplitPeak " + std::to_string(peak) + " " + std::to_string(side), time);
        return CChromatogramOperations::SplitPeak(peak, time, side);
    }
    void DeletePeak(int peak) override {
        Log("DeletePeak " + std::to_string(peak));
        CChromatogramOperations::DeletePeak(peak);
    }
    bool SetPeakBounds(int peak, double start, double end) override {
        Log("SetPeakBounds " + std::to_string(peak), start, end);
        return CChromatogramOperations::SetPeakBounds(peak, start, end);
    }
    // From here on, the overrides that do not call the base class leave the model alone. A test
    // can run several region tools in a row and still have the signal and peaks it started with.
    void AddTimedEventForRange(double t1, double t2) override { Log("AddTimedEventForRange", t1, t2); }
    void CutToRange(double t1, double t2) override { Log("CutToRange", t1, t2); }
    void AutoMarkRange(double from, double to) override { Log("AutoMarkRange", from, to); }
    void Identify(double from, double to) override { Log("Identify", from, to); }
    void GetNoiseAndDriftInRange(double t1, double t2, double& noise, double& drift) const override {
        Log("GetNoiseAndDriftInRange", t1, t2);
        CChromatogramOperations::GetNoiseAndDriftInRange(t1, t2, noise, drift);
    }
    // No file is touched. The returned flag stands for whether the file went, which decides what
    // OnKeyDown tells its caller.
    bool DeleteChromatogramFile() override {
        Log("DeleteChromatogramFile");
        return fileDeleted;
    }
    void ChangePeakComponent(int peak) override { Log("ChangePeakComponent " + std::to_string(peak)); }
    void SubtractZeroChromatogram(const wxString& path) override { Log("SubtractZeroChromatogram " + path.utf8_string()); }
    void UpdateAllViews() override { Log("UpdateAllViews"); }

    // The calls other than the searches, which the selection makes.
    mutable std::vector<std::string> calls;
    bool refuseAdd = false;
    bool fileDeleted = false;

private:
    // The Log overloads are const, and `calls` is mutable, because GetNoiseAndDriftInRange is
    // const and has to be recorded as well.
    void Log(const std::string& name) const { calls.push_back(name); }
    void Log(const std::string& name, double a) const { calls.push_back(name + FormatCStd(" %.2f", a)); }
    // Times are written with two decimals, the same format as the fixture's Call(), so recorded
    // and expected calls compare as plain strings and agree to 0.01 min.
    void Log(const std::string& name, double a, double b) const { calls.push_back(name + FormatCStd(" %.2f %.2f", a, b)); }
};

// The chart of the view: the signal as its one graph, drawn on a recording
// canvas 600 x 400 at every invalidation.
class TestChart : public CAutoCtrlModel {
public:
    // Goes through preparing, drawing and reading the scroll bars in that order, and throws the
    // drawing away. The tests call it after changing a range and before using pixel positions or
    // ranges again.
    void Paint() {
        PrepareForPaint();
        RecordingCanvas canvas;
        DrawDirect(canvas, {0, 0, 600, 400});
        ChartScrollBar horz, vert;
        GetScrollBars(horz, vert);
    }
    ChartRange Range() const {
        ChartRange r;
        GetXRange(r.xMin, r.xMax);
        GetYRange(r.yMin, r.yMax);
        return r;
    }
    // Back to the whole signal, then zoomed into r.
    void ZoomFromHome(const ChartRange& r) {
        // Starting from the full ranges makes the result independent of the zoom left by the
        // previous case of a loop.
        ShowAllX();
        ShowAllY();
        Paint();
        // ZoomTo takes both minimums first and then both maximums, while ChartRange lists xMin,
        // xMax, yMin, yMax. A failed ASSERT here leaves this helper only; the calling test runs
        // on.
        ASSERT_TRUE(ZoomTo(r.xMin, r.yMin, r.xMax, r.yMax));
        Paint();
    }
    std::vector<int> notices;

protected:
    // Notices are stored and not forwarded to the tools. A test that needs the tools to react to a
    // zoom calls their OnChartNotify itself.
    void OnChartNotify(int code) override { notices.push_back(code); }
};

// The view: its selection follows the peak table, which takes every
// selection asked for.
class TestHost : public IChromatogramToolHost {
public:
    explicit TestHost(CLattice& signal) {
        chart.GetGraph(chart.AddGraph())
            .SetEvenData(signal.GetTime(0), signal.GetTime(signal.GetUpperBound()), signal.GetData(), signal.GetSize());
        // The first paint lays the chart out at 600 x 400, so a test can turn times into pixels
        // before anything has been invalidated.
        chart.Paint();
    }
    CAutoCtrlModel& Chart() override { return chart; }
    ChartRect GetPlotRect() const override { return chart.GetPlotRect(); }
    double ClientToX(int px) const override { return chart.ClientToX(px); }
    double ClientToY(int py) const override { return chart.ClientToY(py); }
    int XToClient(double x) const override { return chart.XToClient(x); }
    int YToClient(double y) const override { return chart.YToClient(y); }
    // Paints at once instead of waiting for a paint event, so a test can read the new range
    // directly after the tool call that caused it.
    void Invalidate() override {
        ++invalidated;
        chart.Paint();
    }
    void RefreshCursorLine() override {}
    int GetSelectedPeak() const override { return selected; }
    // Every request is kept, including -1 for no peak and repeats of the current index, so the
    // tests can check the whole sequence and not just the final selection.
    void SelectPeakInTable(int index) override {
        selections.push_back(index);
        selected = index;
    }
    void SetCursorStatus(const wxString& text) override { status = text; }
    void Beep() override { ++beeps; }
    void ShowInformation(const wxString& text) override { messages.push_back(text); }
    bool IsLiveMode() const override { return live; }
    // An empty zeroPath plays the part of a cancelled dialog.
    bool ChooseZeroChromatogram(wxString& path) override {
        path = zeroPath;
        return !zeroPath.empty();
    }

    TestChart chart;
    int selected = -1;
    std::vector<int> selections;
    wxString status;
    int beeps = 0;
    int invalidated = 0;
    std::vector<wxString> messages;
    bool live = false;
    wxString zeroPath;
};

// The member order matters: the host is built from the signal of `doc`, and the tools are built on
// both, so `doc`, `host` and `tools` must be declared in this sequence. The mark setting is global
// to the program, so it is saved and put back around each test to keep one test from changing the
// next.
class ChromatogramToolsTest : public testing::Test {
protected:
    void SetUp() override { m_savedMarkPeek = GetProgrammSetup().GetMarkPeek(); }
    void TearDown() override { GetProgrammSetup().SetMarkPeek(m_savedMarkPeek); }

    // The point of a time on the signal, halfway up the plot.
    ChartPoint At(double t) const {
        const ChartRect plot = host.GetPlotRect();
        return {host.XToClient(t), (plot.top + plot.bottom) / 2};
    }
    // Press and release fall on the same point, so the pair is a click and not a drag.
    void Click(double t) {
        tools.OnLeftDown(At(t));
        tools.OnLeftUp(At(t));
    }
    // The time the tools read from the pixel of t.
    double T(double t) const { return host.ClientToX(At(t).x); }
    // Expected times should be passed through T(): a click lands on a whole pixel, so the tools
    // read the time of that pixel, which may differ slightly from the time asked for.
    std::string Call(const char* name, double a, double b) const { return name + FormatCStd(" %.2f %.2f", a, b); }

    RecordingDoc doc;
    TestHost host{doc.GetSignal()};
    Tools tools{doc, host};
    int m_savedMarkPeek = 0;
};

// Click mode 1 means the tool waits for the first click and 2 that it waits for the second. A
// refusal must leave mode 2 and the first time in place, so that the user repeats just the second
// click.
TEST_F(ChromatogramToolsTest, ARefusedAddBeepsAndKeepsWaitingForTheSecondClick) {
    ASSERT_TRUE(tools.RunCommand(Tools::ID_ADD_PEAK));
    EXPECT_TRUE(tools.IsCursorLineShown());
    EXPECT_EQ(tools.GetCursorLineX(), host.GetPlotRect().left + 1);

    // Outside the plot and outside the signal's time span nothing counts.
    host.chart.SetXRange(-1.0, 11.0);
    host.chart.Paint();
    // The range was widened to [-1, 11] so that -0.5 and 10.5 lie inside the plot but off the
    // signal, which ends at 9.99 min. The first point is off the plot itself, 5 pixels to its
    // left.
    for (const ChartPoint pt : {ChartPoint{host.GetPlotRect().left - 5, At(1.0).y}, At(-0.5), At(10.5)}) tools.OnLeftDown(pt);
    EXPECT_EQ(tools.GetClickMode(), 1);

    Click(8.0);
    EXPECT_EQ(tools.GetClickMode(), 2);
    EXPECT_EQ(tools.GetFirstClickX(), At(8.0).x);
    doc.refuseAdd = true;
    Click(8.5);
    EXPECT_EQ(host.beeps, 1);
    EXPECT_TRUE(tools.IsToolActive(Tools::AddPeak));
    EXPECT_EQ(tools.GetClickMode(), 2);
    EXPECT_DOUBLE_EQ(tools.GetFirstTime(), T(8.0));

    doc.refuseAdd = false;
    Click(8.6);
    EXPECT_EQ(host.beeps, 1);
    EXPECT_FALSE(tools.IsToolActive(Tools::AddPeak));
    EXPECT_EQ(tools.GetClickMode(), 0);
    EXPECT_FALSE(tools.IsCursorLineShown());
    // Both calls start at T(8.0): the retry reused the first click. The refused call added
    // nothing, so the two original peaks become three.
    EXPECT_EQ(doc.calls, (std::vector<std::string>{Call("AddPeak", T(8.0), T(8.5)), Call("AddPeak", T(8.0), T(8.6))}));
    EXPECT_EQ(doc.GetPeakCount(), 3);
}

// The tools are started in a different order from the one in which they are served, which shows
// that the priority is fixed: events, cut, auto-marking, identification. StartTool leaves tools
// that are already running active, so all four wait at the same time.
TEST_F(ChromatogramToolsTest, ClicksGoToTheFirstActiveToolAndRangesKeepTheClickOrder) {
    tools.StartTool(Tools::Identify);
    tools.StartTool(Tools::Cut);
    tools.StartTool(Tools::Events);
    tools.StartTool(Tools::AutoMark);
    // Three of the four ranges are clicked right to left. They must reach the document unsorted,
    // so 7.0 then 6.5 is recorded as "7.00 6.50" after pixel rounding.
    Click(7.0);
    Click(6.5);  // events before cut, auto-marking and identification
    Click(7.5);
    Click(7.2);  // then cut
    Click(9.0);
    Click(8.0);  // then auto-marking
    Click(1.0);
    Click(2.0);  // identification last, the views redrawn after it
    EXPECT_EQ(doc.calls, (std::vector<std::string>{Call("AddTimedEventForRange", T(7.0), T(6.5)),
                                                   Call("CutToRange", T(7.5), T(7.2)), Call("AutoMarkRange", T(9.0), T(8.0)),
                                                   Call("Identify", T(1.0), T(2.0)), "UpdateAllViews"}));
    EXPECT_FALSE(tools.IsAnyToolActive());
}

TEST_F(ChromatogramToolsTest, NoiseMeasuredRightToLeftEqualsLeftToRight) {
    double noise = 0.0, drift = 0.0;
    // Measured on the model itself and not through `doc`, so this reference call does not appear
    // in `calls`.
    doc.Model().GetNoiseAndDriftInRange(T(1.0), T(2.0), noise, drift);
    ASSERT_GT(noise, 0.0);
    // The factor 1000 turns the signal's millivolts into the microvolts shown in the message.
    const wxString expected = FormatC("Шум %.3E мкВ\r\nДрейф %.3E мкВ/ч", noise * 1000.0, drift * 1000.0);

    for (const auto& [first, second] : {std::pair{1.0, 2.0}, std::pair{2.0, 1.0}}) {
        EXPECT_TRUE(tools.OnKeyDown(ToolKey::N, false));
        tools.OnKeyDown(ToolKey::N, false);  // N again while it runs changes nothing
        Click(first);
        Click(second);
        EXPECT_FALSE(tools.IsToolActive(Tools::Noise));
    }
    EXPECT_EQ(host.messages, (std::vector<wxString>{expected, expected}));
    EXPECT_TRUE(expected.StartsWith(U("Шум ")));
    // One string serves for both directions: unlike the region tools, the noise tool puts its two
    // times in ascending order before calling the document.
    const std::string measured = Call("GetNoiseAndDriftInRange", T(1.0), T(2.0));
    EXPECT_EQ(doc.calls, (std::vector<std::string>{measured, measured}));
}

// The number after the peak index in the recorded call is the side, 2 for the right. The second
// click must lie on that side of the selected peak; 2.0 is left of a peak starting at 2.5, so it
// beeps and the tool goes on waiting.
TEST_F(ChromatogramToolsTest, SplitOnTheSelectedPeakBeepsWhenRefused) {
    Click(3.0);
    ASSERT_EQ(host.selected, 0);
    ASSERT_TRUE(tools.RunCommand(Tools::ID_SPLIT_RIGHT));
    EXPECT_TRUE(tools.IsCommandChecked(Tools::ID_SPLIT_RIGHT));
    Click(2.0);  // left of the peak: no right neighbour there
    EXPECT_EQ(host.beeps, 1);
    EXPECT_TRUE(tools.IsToolActive(Tools::Split));
    Click(4.0);
    EXPECT_FALSE(tools.IsToolActive(Tools::Split));
    EXPECT_EQ(doc.calls.back(), "SplitPeak 0 2" + FormatCStd(" %.2f", T(4.0)));
    // Splitting at 4.0, beyond the old end at 3.5, adds a third peak, and the check on span.right
    // below confirms that peak 0 is now linked to a right neighbour.
    EXPECT_EQ(doc.GetPeakCount(), 3);
    ChromatogramPeakSpan span;
    ASSERT_TRUE(doc.GetPeakSpan(0, span));
    EXPECT_GE(span.right, 0);
}

TEST_F(ChromatogramToolsTest, BoundaryDragSurvivesEscAndMovesTheBound) {
    // With setting 0 a boundary can be taken at any height, so At(), which points halfway up the
    // plot, is good enough to hit it.
    GetProgrammSetup().SetMarkPeek(0);
    Click(3.0);
    ASSERT_EQ(host.selected, 0);
    ChromatogramPeakSpan span;
    ASSERT_TRUE(doc.GetPeakSpan(0, span));

    // Over the start mark the cursor shows that it can be taken.
    tools.OnMouseMove(At(span.start), false, false);
    // For boundaries the click mode tells which one is under the cursor: 1 is the start and 2 the
    // end.
    EXPECT_EQ(tools.GetClickMode(), 1);
    EXPECT_TRUE(tools.IsBoundaryHot());
    EXPECT_EQ(tools.GetCursor(), ToolCursor::BoundaryHot);
    EXPECT_FALSE(host.status.empty());
    // With the marks drawn, only near the mark (no neighbour above it).
    GetProgrammSetup().SetMarkPeek(1);
    tools.OnMouseMove(At(span.start), false, false);
    EXPECT_EQ(tools.GetClickMode(), 1);
    EXPECT_FALSE(tools.IsBoundaryHot());
    EXPECT_EQ(tools.GetCursor(), ToolCursor::Default);
    // An unlinked short mark reaches 24 pixels above the baseline, so 20 pixels above it is still
    // on the mark, while the middle of the plot was not.
    tools.OnMouseMove({At(span.start).x, host.YToClient(span.baseStart) - 20}, false, false);
    EXPECT_TRUE(tools.IsBoundaryHot());
    GetProgrammSetup().SetMarkPeek(0);
    tools.OnMouseMove(At(span.start), false, false);

    tools.OnLeftDown(At(span.start));
    EXPECT_TRUE(tools.IsBoundaryDrag());
    EXPECT_EQ(tools.GetCursor(), ToolCursor::BoundaryDrag);
    // Escape is accepted as a handled key, yet the drag goes on; it ends through a mouse event.
    EXPECT_TRUE(tools.OnKeyDown(ToolKey::Escape, false));
    EXPECT_TRUE(tools.IsBoundaryDrag());

    // A release outside the signal keeps the drag; the release on it moves the start.
    tools.OnMouseMove(At(2.2), true, false);
    EXPECT_EQ(tools.GetCursorLineX(), At(2.2).x);
    tools.OnLeftUp({At(2.2).x, host.GetPlotRect().bottom + 5});
    EXPECT_TRUE(tools.IsBoundaryDrag());
    tools.OnLeftUp(At(2.2));
    EXPECT_FALSE(tools.IsBoundaryDrag());
    EXPECT_EQ(tools.GetClickMode(), 0);
    // A single call proves that the release below the plot did not touch the peak. The bound that
    // was not dragged is passed on with its old value.
    EXPECT_EQ(doc.calls, std::vector<std::string>{Call("SetPeakBounds 0", T(2.2), span.end)});
    ASSERT_TRUE(doc.GetPeakSpan(0, span));
    EXPECT_NEAR(span.start, T(2.2), 0.01);

    // The end dragged before the start is refused with a beep.
    tools.OnMouseMove(At(span.end), false, false);
    ASSERT_EQ(tools.GetClickMode(), 2);
    tools.OnLeftDown(At(span.end));
    // The start now lies near 2.2, so an end at 2.0 would turn the peak round. Both bounds must
    // stay exactly as they were, hence the comparisons without a tolerance.
    tools.OnLeftUp(At(2.0));
    EXPECT_EQ(host.beeps, 1);
    ChromatogramPeakSpan kept;
    ASSERT_TRUE(doc.GetPeakSpan(0, kept));
    EXPECT_EQ(kept.start, span.start);
    EXPECT_EQ(kept.end, span.end);

    // A move without the button ends a drag released outside the signal.
    tools.OnMouseMove(At(span.end), false, false);
    tools.OnLeftDown(At(span.end));
    tools.OnLeftUp({At(4.0).x, host.GetPlotRect().top - 5});
    // The second argument is the state of the left button. A move with the button up shows that
    // the drag is over, even though its release fell 5 pixels above the plot and was ignored.
    tools.OnMouseMove(At(4.0), false, false);
    EXPECT_FALSE(tools.IsBoundaryDrag());
}

TEST_F(ChromatogramToolsTest, RepeatedClicksStepThroughOverlappingPeaks) {
    cmpeek wide;
    wide.m_dStart = 2.0;
    wide.m_dEnd = 4.0;
    doc.Model().m_peaks.insert(doc.Model().m_peaks.begin(), wide);  // 0 [2, 4], 1 [2.5, 3.5], 2 [5.4, 6.6]
    // 3.0 lies in peaks 0 and 1, so four clicks alternate 0, 1, 0, 1. 6.0 lies in peak 2 alone,
    // and 8.0 in no peak, which clears the selection with -1.
    for (int i = 0; i < 4; ++i) Click(3.0);
    Click(6.0);
    Click(8.0);
    EXPECT_EQ(host.selections, (std::vector<int>{0, 1, 0, 1, 2, -1}));
}

TEST_F(ChromatogramToolsTest, DeletingAPeakSelectsThePreviousOne) {
    doc.Model().m_peaks.AddPeak(8.0, 9.0, true, 0);  // 0, 1, 2
    struct Case {
        // Deleting 2 of three peaks selects 1. Deleting 0 of the remaining two keeps index 0,
        // which is now the peak that followed. The cases share one document, so their order
        // matters.
        int selected, newSelection;
    } cases[] = {{2, 1}, {0, 0}, {0, -1}};  // the last: the table is empty afterwards
    for (const Case& c : cases) {
        host.selected = c.selected;
        // An active tool is set up first to show that deleting a peak also ends it.
        tools.StartTool(Tools::AddPeak);
        ASSERT_TRUE(tools.RunCommand(Tools::ID_DELETE_PEAK));
        EXPECT_EQ(host.selections.back(), c.newSelection) << c.selected;
        EXPECT_FALSE(tools.IsToolActive(Tools::AddPeak));
        EXPECT_EQ(doc.calls.back(), "DeletePeak " + std::to_string(c.selected));
    }
    EXPECT_EQ(doc.GetPeakCount(), 0);
}

TEST_F(ChromatogramToolsTest, ShiftDragPastTheHomeRangeStopsXWhileYFollows) {
    TestChart& chart = host.chart;
    ASSERT_TRUE(chart.ZoomTo(0.5, 0.0, 5.0, 20.0));
    chart.Paint();
    const ChartRange start = chart.Range();
    const double xStep = chart.GetXScrollStep(), yStep = chart.GetYScrollStep();
    const ChartPoint a = At(3.0);

    tools.OnMouseMove(a, true, true);  // takes the anchor
    EXPECT_TRUE(tools.IsPanning());
    EXPECT_EQ(tools.GetCursor(), ToolCursor::Pan);
    const int undo = chart.GetUndoCount();
    // Dragging moves the picture with the pointer: 60 pixels to the left shows later times, and 50
    // pixels down shows higher values. The whole move adds one entry to the undo history.
    tools.OnMouseMove({a.x - 60, a.y + 50}, true, true);  // right by 2 steps, up by 2 steps
    ChartRange r = chart.Range();
    EXPECT_NEAR(r.xMin, start.xMin + 2 * xStep, 1e-9);
    EXPECT_NEAR(r.xMax, start.xMax + 2 * xStep, 1e-9);
    EXPECT_NEAR(r.yMin, start.yMin + 2 * yStep, 1e-9);
    EXPECT_EQ(chart.GetUndoCount(), undo + 1);

    // Far to the left: x would leave the home range and stays; y still follows.
    const ChartRange before = r;
    // The distance is taken from the last position, not from the first anchor: y goes back by 50
    // pixels and so by 2 steps. The x and y moves are judged separately, so a blocked x does not
    // hold back y.
    tools.OnMouseMove({a.x + 600, a.y}, true, true);
    r = chart.Range();
    EXPECT_EQ(r.xMin, before.xMin);
    EXPECT_EQ(r.xMax, before.xMax);
    EXPECT_NEAR(r.yMin, before.yMin - 2 * yStep, 1e-9);

    // Letting go of Shift ends the panning even while the button is still down.
    tools.OnMouseMove(a, true, false);
    EXPECT_FALSE(tools.IsPanning());
}

TEST_F(ChromatogramToolsTest, ShiftArrowsZoomAndPlainArrowsScroll) {
    TestChart& chart = host.chart;
    struct Case {
        ToolKey key;
        ChartRange expected;
    } cases[] = {
        {ToolKey::Right, {3.5, 6.5, 10.0, 30.0}},  // x narrowed by a quarter each side
        {ToolKey::Left, {2.0, 9.5, 10.0, 30.0}},   // x max widened by a quarter
        {ToolKey::Up, {2.0, 8.0, 10.0, 20.0}},     // y max lowered by half the height
        {ToolKey::Down, {2.0, 8.0, 10.0, 40.0}},   // y max raised by half the height
    };
    for (const Case& c : cases) {
        // Width 6 gives a quarter of 1.5 and height 20 gives a half of 10. So Right leads to 2 +
        // 1.5 = 3.5 and 8 - 1.5 = 6.5, and Left moves the maximum alone to 9.5.
        chart.ZoomFromHome({2.0, 8.0, 10.0, 30.0});
        EXPECT_TRUE(tools.OnKeyDown(c.key, true));
        const ChartRange r = chart.Range();
        EXPECT_NEAR(r.xMin, c.expected.xMin, 1e-9);
        EXPECT_NEAR(r.xMax, c.expected.xMax, 1e-9);
        EXPECT_NEAR(r.yMin, c.expected.yMin, 1e-9);
        EXPECT_NEAR(r.yMax, c.expected.yMax, 1e-9);  // (40 lies within the home range)
    }

    // Cleared so that notices from the zooms above cannot be mistaken for those of the two plain
    // arrows.
    chart.notices.clear();
    tools.OnKeyDown(ToolKey::Right, false);
    tools.OnKeyDown(ToolKey::Down, false);
    EXPECT_EQ(chart.notices, (std::vector<int>{NM_CHART_HSCROLLED, NM_CHART_VSCROLLED}));

    // Shift+D deletes the file; when it went, the caller must not go on.
    EXPECT_TRUE(tools.OnKeyDown(ToolKey::D, true));
    doc.fileDeleted = true;
    // The return value tells the caller whether it may continue. False is expected here because
    // the chromatogram's file is gone; the same key returned true while the deletion did not take
    // place.
    EXPECT_FALSE(tools.OnKeyDown(ToolKey::D, true));
    EXPECT_EQ(doc.calls, (std::vector<std::string>{"DeleteChromatogramFile", "DeleteChromatogramFile"}));
}

TEST_F(ChromatogramToolsTest, WheelScrollsWithShiftSidewaysAndZoomsWithCtrl) {
    TestChart& chart = host.chart;
    chart.ZoomFromHome({2.0, 6.0, 10.0, 30.0});
    const double xStep = chart.GetXScrollStep();

    chart.notices.clear();
    // The arguments are the wheel delta, Shift and Ctrl; 120 is one notch.
    tools.OnWheel(120, true, false);  // away from the user: one line left
    chart.Paint();
    EXPECT_NEAR(chart.Range().xMin, 2.0 - xStep, 1e-9);
    tools.OnWheel(-120, false, false);  // plain: one line down
    EXPECT_EQ(chart.notices, (std::vector<int>{NM_CHART_HSCROLLED, NM_CHART_VSCROLLED}));

    chart.ZoomFromHome({2.0, 6.0, 10.0, 30.0});
    tools.OnWheel(120, false, true);
    // Zooming in takes a quarter of the width, 1, off each side and half the height, 10, off the
    // top.
    EXPECT_EQ(chart.Range(), (ChartRange{3.0, 5.0, 10.0, 20.0}));
    tools.OnWheel(-120, false, true);
    // Zooming out works from the current size: a quarter of 2 is 0.5 and half of 10 is 5. One
    // notch in and one out therefore do not restore the range at the start, 2 to 6 by 10 to 30.
    EXPECT_EQ(chart.Range(), (ChartRange{2.5, 5.5, 10.0, 25.0}));  // y min stays
}

TEST_F(ChromatogramToolsTest, EnableAndCheckTable) {
    // Keeps the order of the ids it is given, so the expected lists below must follow the order of
    // `starts`, `peak` and `zoom`.
    auto enabled = [this](std::initializer_list<int> ids) {
        std::vector<int> on;
        for (int id : ids)
            if (tools.IsCommandEnabled(id)) on.push_back(id);
        return on;
    };
    const std::initializer_list<int> starts = {Tools::ID_ADD_PEAK, Tools::ID_SPLIT_LEFT, Tools::ID_SPLIT_RIGHT, Tools::ID_EVENTS,
                                               Tools::ID_CUT, Tools::ID_AUTO_MARK_REGION, Tools::ID_IDENTIFY_REGION};
    const std::initializer_list<int> peak = {Tools::ID_DELETE_PEAK, Tools::ID_INVERT_PEAK, Tools::ID_CHANGE_COMPONENT};
    const std::initializer_list<int> zoom = {Tools::ID_SHOW_ALL, Tools::ID_SHOW_ALL_X, Tools::ID_SHOW_ALL_Y, Tools::ID_UNDO_ZOOM};

    // Nothing selected, nothing zoomed.
    EXPECT_EQ(enabled(starts), (std::vector<int>{Tools::ID_ADD_PEAK, Tools::ID_EVENTS, Tools::ID_CUT,
                                                 Tools::ID_AUTO_MARK_REGION, Tools::ID_IDENTIFY_REGION}));
    // Changing the component is offered even without a selected peak, unlike deleting and
    // inverting.
    EXPECT_EQ(enabled(peak), std::vector<int>{Tools::ID_CHANGE_COMPONENT});
    EXPECT_TRUE(enabled(zoom).empty());
    // True means that the command was recognised, not that it did something; the empty call list
    // shows that it was not carried out.
    EXPECT_TRUE(tools.RunCommand(Tools::ID_DELETE_PEAK));  // disabled: does nothing
    EXPECT_TRUE(doc.calls.empty());

    // A peak linked on its right: splitting is offered on the left only.
    ASSERT_TRUE(doc.SplitPeak(0, 4.0, 2));
    host.selected = 0;
    // Six of the seven: the right split alone is missing, because peak 0 already has a neighbour
    // on that side.
    EXPECT_EQ(enabled(starts).size(), 6u);
    EXPECT_FALSE(tools.IsCommandEnabled(Tools::ID_SPLIT_RIGHT));
    EXPECT_EQ(enabled(peak).size(), 3u);
    host.live = true;
    EXPECT_FALSE(tools.IsCommandEnabled(Tools::ID_CUT));
    EXPECT_TRUE(tools.RunCommand(Tools::ID_CUT));
    EXPECT_FALSE(tools.IsToolActive(Tools::Cut));
    host.live = false;

    // A running tool closes the others; the region tools stay offered.
    tools.RunCommand(Tools::ID_SPLIT_LEFT);
    EXPECT_TRUE(tools.IsCommandChecked(Tools::ID_SPLIT_LEFT));
    EXPECT_FALSE(tools.IsCommandChecked(Tools::ID_SPLIT_RIGHT));
    EXPECT_EQ(enabled(starts), (std::vector<int>{Tools::ID_ADD_PEAK, Tools::ID_AUTO_MARK_REGION, Tools::ID_IDENTIFY_REGION}));
    tools.RunCommand(Tools::ID_ADD_PEAK);
    EXPECT_TRUE(tools.IsCommandChecked(Tools::ID_ADD_PEAK));
    EXPECT_EQ(enabled(starts), (std::vector<int>{Tools::ID_AUTO_MARK_REGION, Tools::ID_IDENTIFY_REGION}));
    tools.OnKeyDown(ToolKey::Escape, false);
    EXPECT_FALSE(tools.IsAnyToolActive());

    // Zoomed: both scroll bars and the history.
    ASSERT_TRUE(host.chart.ZoomTo(2.0, 10.0, 6.0, 30.0));
    host.chart.Paint();
    EXPECT_EQ(enabled(zoom).size(), 4u);
    EXPECT_TRUE(tools.RunCommand(Tools::ID_SHOW_ALL_X));
    // With x back at its full range, showing all of x has nothing left to do. The y range is still
    // zoomed, so the other three stay enabled.
    EXPECT_EQ(enabled(zoom), (std::vector<int>{Tools::ID_SHOW_ALL, Tools::ID_SHOW_ALL_Y, Tools::ID_UNDO_ZOOM}));

    // The two option commands show their options and are not run here.
    ProgrammSetup& setup = GetProgrammSetup();
    const int groups = setup.GetViewGroup(), hide = setup.GetHideUnrecognized();
    for (int on : {0, 1}) {
        setup.SetViewGroup(on);
        // The two options get opposite values, so a check mark that read the wrong one would fail
        // in both rounds.
        setup.SetHideUnrecognized(1 - on);
        EXPECT_EQ(tools.IsCommandChecked(Tools::ID_VIEW_GROUPS), on == 1);
        EXPECT_EQ(tools.IsCommandChecked(Tools::ID_HIDE_UNRECOGNIZED), on == 0);
    }
    EXPECT_FALSE(tools.RunCommand(Tools::ID_VIEW_GROUPS));
    EXPECT_FALSE(tools.RunCommand(Tools::ID_HIDE_UNRECOGNIZED));
    // Still 1 from the last round of the loop, so the command did not switch the option. Both
    // settings are restored by hand below because TearDown puts back the mark setting only.
    EXPECT_EQ(setup.GetViewGroup(), 1);
    setup.SetViewGroup(groups);
    setup.SetHideUnrecognized(hide);
}

TEST_F(ChromatogramToolsTest, InvertReflectsThePeakAboutItsBaselineWithinTheSignal) {
    CChromatogram& model = doc.Model();
    const SampleVector before = model.m_lattice.Samples();
    const double area = model.m_peaks[0].m_dArea;
    const cmpeek& p = model.m_peaks[0];
    const int i0 = static_cast<int>((p.m_dStart - model.m_lattice.GetOrigin()) / model.m_lattice.GetStep());
    const int i1 = static_cast<int>((p.m_dEnd - model.m_lattice.GetOrigin()) / model.m_lattice.GetStep());
    // The baseline as a line over the sample index: c is its rise per sample and d its value at
    // index 0, so i0 * c + d gives m_dBaseStart. Float is used here because the result is compared
    // with float samples.
    const float c = static_cast<float>((p.m_dBaseEnd - p.m_dBaseStart) / (i1 - i0));
    const float d = static_cast<float>(p.m_dBaseStart - static_cast<double>(i0) * c);

    host.selected = 0;
    ASSERT_TRUE(tools.RunCommand(Tools::ID_INVERT_PEAK));
    const SampleVector& after = model.m_lattice.Samples();
    for (int i = 0; i < static_cast<int>(after.size()); ++i) {
        // Reflection about the baseline b gives 2b - value: with b = 10, a sample of 12 becomes 8.
        // The sample at i1 itself is not changed.
        const float expected = i >= i0 && i < i1 ? 2.0f * (static_cast<float>(i) * c + d) - before[i] : before[i];
        ASSERT_FLOAT_EQ(after[i], expected) << i;
    }
    EXPECT_TRUE(model.IsModifiedFlag());
    EXPECT_EQ(model.m_peaks[0].m_dArea, area);  // the peaks are not recalculated

    // Bounds beyond the signal: only the samples on it change.
    model.SetModifiedFlag(false);
    model.m_peaks[1].m_dStart = 9.5;
    model.m_peaks[1].m_dEnd = 12.0;
    host.selected = 1;
    // A copy is needed, because `after` refers to the live samples and would change along with the
    // next inversion.
    const SampleVector tail = after;
    tools.RunCommand(Tools::ID_INVERT_PEAK);
    EXPECT_EQ(model.m_lattice.GetSize(), static_cast<int>(tail.size()));
    // The span 9.5 to 12.0 runs past the last sample at 9.99. The last sample is reflected, the
    // signal does not grow, and sample 949, just before 9.5, keeps its value.
    EXPECT_NE(model.m_lattice.Samples().back(), tail.back());
    EXPECT_EQ(model.m_lattice.Samples()[949], tail[949]);

    // An empty span changes nothing and leaves the document unmodified.
    model.SetModifiedFlag(false);
    // With equal bounds i1 - i0 is zero, and the baseline's slope would be divided by it, so this
    // case has to end without touching the samples.
    model.m_peaks[1].m_dEnd = model.m_peaks[1].m_dStart;
    const SampleVector same = model.m_lattice.Samples();
    tools.RunCommand(Tools::ID_INVERT_PEAK);
    EXPECT_EQ(model.m_lattice.Samples(), same);
    EXPECT_FALSE(model.IsModifiedFlag());
}

TEST_F(ChromatogramToolsTest, ZoomEndsTheClickToolsAndADocumentUpdateTheRest) {
    tools.StartTool(Tools::AddPeak);
    tools.StartTool(Tools::Noise);
    tools.StartTool(Tools::AutoMark);
    // Called directly because the test chart does not pass its notices on. A zoom ends adding a
    // peak, while the noise and auto-marking tools keep running.
    tools.OnChartNotify(NM_CHART_ZOOMED);
    EXPECT_FALSE(tools.IsToolActive(Tools::AddPeak));
    EXPECT_TRUE(tools.IsToolActive(Tools::Noise));
    // The click mode goes back to 0 although two tools are still active, so it cannot be used to
    // tell whether any tool is running.
    EXPECT_EQ(tools.GetClickMode(), 0);
    tools.StartTool(Tools::Cut);
    tools.OnDocumentUpdate();
    EXPECT_FALSE(tools.IsToolActive(Tools::Noise));
    EXPECT_FALSE(tools.IsToolActive(Tools::Cut));
    EXPECT_TRUE(tools.IsToolActive(Tools::AutoMark));  // runs on with its two clicks
    Click(1.0);
    Click(2.0);
    // Auto-marking outlived both the zoom and the document update, and the two clicks gave it a
    // complete range.
    EXPECT_EQ(doc.calls, std::vector<std::string>{Call("AutoMarkRange", T(1.0), T(2.0))});
}

TEST_F(ChromatogramToolsTest, SubtractZeroAndChangeComponentCallTheDocument) {
    tools.RunCommand(Tools::ID_SUBTRACT_ZERO);  // cancelled
    host.zeroPath = "/data/blank.stg";
    host.selected = 1;
    tools.RunCommand(Tools::ID_SUBTRACT_ZERO);
    tools.RunCommand(Tools::ID_CHANGE_COMPONENT);
    // Two entries for three commands: the first subtraction had no path and must not reach the
    // document. The component change is given the selected index, 1.
    EXPECT_EQ(doc.calls, (std::vector<std::string>{"SubtractZeroChromatogram /data/blank.stg", "ChangePeakComponent 1"}));
}

}  // namespace

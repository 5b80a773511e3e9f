// The chromatogram view's drawing without a window, on the recording canvas:
// peak labels and their placement, boundary marks, the internal-standard
// strip, the retention windows, titles, selection, background, the print
// rules and the printed peak table.
#include <gtest/gtest.h>

#include "base/StringTable.h"
#include "chromatogram/Chromatogram.h"
#include "helpers/RecordingCanvas.h"
#include "views/ChromatogramMarks.h"

namespace {

// Transforms of a plot at (100, 50) of 601 x 401 pixels over x [0, 60] and
// y [0, 400]: 10 pixels a minute, 1 pixel a millivolt.
struct FixedTransform : CAutoCoordObject {
    FixedTransform() {
        m_rcPlot = {100, 50, 701, 451};
        m_cur = {0.0, 60.0, 0.0, 400.0};
    }
};

cmpeek Peak(double start, double time, double end, const char* name = "") {
    cmpeek p;
    p.m_dStart = start;
    p.m_dTime = time;
    p.m_dEnd = end;
    p.m_dArea = 1.0;
    p.m_dHeight = 1.0;
    p.m_dBaseStart = 10.0;
    p.m_dBaseEnd = 10.0;
    p.m_strName = U(name);
    return p;
}

class MarksTest : public testing::Test {
protected:
    void SetUp() override {
        // A flat signal at 100 mV from 0 to 60 min.
        doc.m_lattice.SetTimeScale(0.1, 0.0);
        doc.m_lattice.Samples().assign(601, 100.0f);
        marks.plot = graph.GetPlotRect();
    }
    // The pixel lines of one drawn peak.
    std::vector<std::pair<ChartPoint, ChartPoint>> DrawOne(const cmpeek& p) {
        doc.m_peaks.clear();
        doc.m_peaks.push_back(p);
        dc.Clear();
        marks.DrawPeak(dc, doc, graph, 0, -1);
        return dc.Lines(0);
    }
    static bool Has(const std::vector<std::pair<ChartPoint, ChartPoint>>& lines, ChartPoint a, ChartPoint b) {
        for (const auto& l : lines)
            if (l.first == a && l.second == b) return true;
        return false;
    }

    CChromatogram doc;
    FixedTransform graph;
    CPeakMarks marks;
    RecordingCanvas dc;
};

TEST(PeakLabel, PartsJoinedByTwoBlanksAndRunsOfThreeShortened) {
    cmpeek p = Peak(2, 3, 4, "Метан");
    p.SetDopParam(U("Индекс"), "612.3");
    struct Case {
        bool number, time, name, index;
        const char* label;
    } cases[] = {
        {false, false, false, false, "    "},
        {false, false, true, false, "   Метан  "},
        {true, false, true, false, "2   Метан  "},
        {true, true, true, true, "2  3.000  Метан  612.3"},
    };
    for (const Case& c : cases) {
        PeakMarkOptions o;
        o.number = c.number;
        o.time = c.time;
        o.name = c.name;
        o.index = c.index;
        EXPECT_EQ(PeakLabelText(p, 1, o), U(c.label)) << c.label;
    }
}

TEST_F(MarksTest, ArrowheadsOnlyOnPeaksWiderThanTenPixels) {
    marks.options.markPeek = 0;
    // 10 pixels: lines from the bottom to the top at both edges, no arrowheads.
    auto lines = DrawOne(Peak(10.0, 10.5, 11.0));
    EXPECT_TRUE(Has(lines, {200, 451}, {200, 50}));
    EXPECT_TRUE(Has(lines, {210, 451}, {210, 50}));
    EXPECT_FALSE(Has(lines, {200, 50}, {204, 54}));
    // 11 pixels: each line goes on into an arrowhead pointing into the peak.
    lines = DrawOne(Peak(10.0, 10.5, 11.1));
    EXPECT_TRUE(Has(lines, {200, 50}, {204, 54}));
    EXPECT_TRUE(Has(lines, {204, 54}, {200, 58}));
    EXPECT_TRUE(Has(lines, {211, 50}, {207, 54}));
    EXPECT_TRUE(Has(lines, {207, 54}, {211, 58}));
    // The baseline from start to end at the baseline levels (10 mV: y 440).
    EXPECT_TRUE(Has(lines, {200, 440}, {211, 440}));
}

TEST_F(MarksTest, ShortBoundaryMarksReachTheSignalOnlyWhereANeighbourIsLinked) {
    marks.options.markPeek = 1;
    cmpeek p = Peak(10.0, 11.0, 12.0);
    p.m_nRight = 1;
    const auto lines = DrawOne(p);
    // Start without a link: from 24 above the baseline to 8 below it.
    EXPECT_TRUE(Has(lines, {200, 416}, {200, 448}));
    // End linked: from the signal (100 mV: y 350) down.
    EXPECT_TRUE(Has(lines, {220, 350}, {220, 448}));
}

TEST_F(MarksTest, InternalStandardStripAndSelectedPeakDrawnLastInItsColour) {
    doc.m_peaks = {};
    doc.m_peaks.push_back(Peak(10, 11, 12, "A"));
    doc.m_peaks.push_back(Peak(20, 21, 22, "IS"));
    doc.m_peaks.push_back(Peak(30, 31, 32, "B"));
    doc.GetMethodSheet().m_calcPage.m_nCalcMethod = CalcIntStdClassic;
    doc.GetMethodSheet().m_calcPage.m_strStandard = "IS";
    marks.selected = 0;
    marks.cursorX = 300;
    marks.DrawPeaks(dc, doc, graph, 0, CPeakMarks::kPeakTextColour, CPeakMarks::kPeakColour, true);

    EXPECT_EQ(dc.Fills(CPeakMarks::kInternalStandardColour), (std::vector<ChartRect>{{300, 50, 320, 54}}));
    ASSERT_EQ(dc.Of(RecordedOp::Clip).size(), 1u);
    EXPECT_EQ(dc.Of(RecordedOp::Clip)[0].rect, marks.plot);
    // The selected peak's baseline comes after every other peak's.
    const auto selected = dc.Lines(CPeakMarks::kSelectedColour);
    ASSERT_FALSE(selected.empty());
    EXPECT_EQ(selected.front(), std::make_pair(ChartPoint{200, 440}, ChartPoint{220, 440}));
    size_t lastOther = 0, firstSelected = 0;
    for (size_t i = 0; i < dc.ops.size(); ++i) {
        if (dc.ops[i].kind != RecordedOp::Line) continue;
        if (dc.ops[i].colour == CPeakMarks::kPeakColour) lastOther = i;
        if (dc.ops[i].colour == CPeakMarks::kSelectedColour && !firstSelected) firstSelected = i;
    }
    EXPECT_LT(lastOther, firstSelected);
    // The cursor line across the plot.
    EXPECT_TRUE(Has(dc.Lines(0), {300, 451}, {300, 50}));
    EXPECT_EQ(dc.ops.back().kind, RecordedOp::Unclip);
}

TEST_F(MarksTest, LabelPlacementByDirectionAndMarkKind) {
    // The recording canvas makes every text 12 high and 6 wide a character;
    // the label of four blanks is 24 wide.
    struct Case {
        int markPeek, direction;
        float signal;           // mV at the retention time
        ChartPoint leaderTo;    // {0, 0}: no leader
        ChartPoint textAt;
        int align;
    } cases[] = {
        // Horizontal, short marks: above the signal, or below near the top.
        {1, 0, 100.0f, {210, 340}, {210, 350 - 12 - 15}, TA_CENTER},
        {1, 0, 395.0f, {210, 65}, {210, 55 + 12}, TA_CENTER},
        // Horizontal, full marks: at the top, centred between the bounds.
        {0, 0, 100.0f, {0, 0}, {200 + 20 / 2 + 1, 59}, TA_CENTER},
        // Upwards: above, from the top, or beside.
        {1, 1, 100.0f, {210, 340}, {205, 335}, TA_LEFT},
        {1, 1, 390.0f, {210, 60}, {205, 50 + 34}, TA_LEFT},
        {1, 1, 150.0f, {0, 0}, {205, 300 + 17}, TA_LEFT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.markPeek << "/" << c.direction << "/" << c.signal);
        marks.options = {};
        marks.options.markPeek = c.markPeek;
        marks.options.direction = c.direction;
        doc.m_lattice.Samples().assign(601, c.signal);
        if (c.signal == 150.0f) {
            // Neither above (y 300 - 15 - 50 < 34) nor below: a plot only 60 high.
            marks.plot = {100, 291, 701, 340};
        }
        const auto lines = DrawOne(Peak(10, 11, 12));
        marks.plot = graph.GetPlotRect();
        const int y = graph.YToClient(c.signal);
        if (c.leaderTo.x)
            EXPECT_TRUE(Has(lines, {210, y}, c.leaderTo));
        else
            for (const auto& l : lines) EXPECT_FALSE(l.first.x == 210 && l.first.y == y) << l.second.y;
        const auto texts = dc.Of(RecordedOp::Text);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, "    ");
        EXPECT_EQ(texts[0].from, c.textAt);
        EXPECT_EQ(texts[0].align & TA_CENTER, c.align);
        EXPECT_EQ(texts[0].escapement, c.direction ? 900 : 0);
        EXPECT_EQ(texts[0].font.lfHeight, 12);
        EXPECT_EQ(texts[0].font.lfFaceName, "Arial");
    }
}

TEST(RetentionWindows, ByTimeScaledAndByIndexWithStates) {
    CChromatogram doc;
    CMtdComponents& calc = doc.GetMethodSheet().m_calcPage;
    auto add = [&](const char* name, double time, double window, int reference, double index) {
        CComponent c;
        c.m_strName = U(name);
        c.m_dRetTime = time;
        c.m_dWindow = window;
        c.m_bReference = reference;
        c.m_dIndex = index;
        calc.m_components.push_back(c);
    };
    add("R1", 2.0, 10.0, 1, 100.0);
    add("X", 4.0, 5.0, 0, 200.0);
    add("R2", 6.0, 10.0, 1, 300.0);
    add("Low", 1.0, 5.0, 0, 50.0);  // below every reference: a zero edge
    doc.m_bMethodLoaded = true;

    // By time: every component, scaled by the correction factor.
    calc.m_nIdentBy = IdentByTime;
    doc.m_dTimeScale = 1.5;
    RetentionWindows w = BuildRetentionWindows(doc);
    ASSERT_EQ(w.Count(), 4);
    EXPECT_FLOAT_EQ(w.starts[0], 2.0f * 1.5f * 0.9f);
    EXPECT_FLOAT_EQ(w.ends[1], 4.0f * 1.5f * 1.05f);
    EXPECT_EQ(w.states, (std::vector<int>{0, 0, 0, 0}));

    // By index without the reference peaks in the table: state 2, and no
    // band for the component whose window has a zero edge.
    calc.m_nIdentBy = IdentByLinearIndex;
    w = BuildRetentionWindows(doc);
    ASSERT_EQ(w.Count(), 3);
    EXPECT_FLOAT_EQ(w.starts[0], 1.8f);
    EXPECT_FLOAT_EQ(w.ends[2], 6.6f);
    EXPECT_EQ(w.states, (std::vector<int>{0, 2, 0}));
    EXPECT_GT(w.starts[1], 1.8f);
    EXPECT_LT(w.ends[1], 6.6f);

    // With both reference peaks found: state 1.
    doc.m_peaks.push_back(Peak(1.9, 2.0, 2.1, "R1"));
    doc.m_peaks.push_back(Peak(5.9, 6.0, 6.1, "R2"));
    w = BuildRetentionWindows(doc);
    EXPECT_EQ(w.states, (std::vector<int>{0, 1, 0}));
}

TEST(ViewRules, SelectionBackgroundAndTitles) {
    struct Sel {
        int selected, count, expected;
    } selections[] = {{3, 3, 0}, {3, 0, -1}, {-1, 2, 0}, {1, 2, 1}, {5, 3, 0}};
    for (const Sel& s : selections) EXPECT_EQ(FixSelection(s.selected, s.count), s.expected) << s.selected << "/" << s.count;

    EXPECT_EQ(BackgroundKind(false, false), BACKGROUND_WHITE);
    EXPECT_EQ(BackgroundKind(false, true), BACKGROUND_YELLOW);
    EXPECT_EQ(BackgroundKind(true, true), BACKGROUND_RED);

    CPassport passport;
    passport.m_nNumberInSeries = 3;
    passport.m_strSample = U("  Проба 5 ");
    EXPECT_EQ(ChartXTitle(passport), U("Проба 5;   Н/Сер: 3;   Время, мин"));
    passport.m_strSample = "   ";
    EXPECT_EQ(ChartXTitle(passport), U("Н/Сер: 3;   Время, мин"));
    EXPECT_EQ(ChartYTitle(), U("Отклик, мВ"));
}

TEST(PrintRules, FontHeightAndWeightByPageAndMargins) {
    struct Case {
        int bottom, height, weight;
    } cases[] = {{300, 10, 5}, {599, 10, 5}, {600, 10, 5}, {660, 11, 5}, {6600, 110, 55}};
    for (const Case& c : cases) {
        const LogFont f = ScaledPrintFont(DefaultPrintFont(), c.bottom);
        EXPECT_EQ(f.lfHeight, c.height) << c.bottom;
        EXPECT_EQ(f.lfWeight, c.weight) << c.bottom;
        EXPECT_EQ(f.lfWidth, 0);
        EXPECT_EQ(f.lfFaceName, "Arial");
    }
    EXPECT_EQ(PrintArea({0, 0, 4800, 6600}), (ChartRect{160, 220, 4640, 6380}));
}

TEST(PrintedTable, GeometryHeadersAndValues) {
    CPeeksTable peaks;
    cmpeek a = Peak(2.5, 3.0, 3.5, "Метан");
    a.m_dHeight = 40.125;
    a.m_dArea = 1234.5;
    a.m_dConc = 12.5;
    peaks.push_back(a);
    cmpeek b = Peak(5.4, 6.0, 6.6, "");
    b.m_dHeight = 15.0;
    b.m_dArea = 7.0;
    peaks.push_back(b);

    RecordingCanvas dc;  // 6 pixels a character
    LogFont font = ScaledPrintFont(DefaultPrintFont(), 1200);  // height 20
    const ChartRect area{100, 100, 2000, 1000};
    const ChartRect table = DrawPeakTable(dc, area, 10, peaks, font);

    // Widest values: T "6.000" 30, H "40.125" 36, S "1234.500" 48, W "1.200" 30,
    // C "12.500" 36, N "Метан" 30; each times 1.1, truncated.
    const int w[] = {33, 39, 52, 33, 39, 33};
    int width = 0;
    for (int c = 0; c < 5; ++c) width += w[c] + w[c] / 4;
    width += w[5] + w[5] / 2;
    EXPECT_EQ(table, (ChartRect{0, 0, width, 60}));

    // At the bottom left of the area.
    EXPECT_TRUE(dc.Of(RecordedOp::Blit).empty());
    std::vector<wxString> texts;
    for (const RecordedOp& op : dc.Of(RecordedOp::Text)) texts.push_back(op.text);
    const std::vector<wxString> expected = {"T",     "H",      "S",        "W",     "C",      "N",
                                            "3.000", "40.125", "1234.500", "1.000", "12.500", U("Метан"),
                                            "6.000", "15.000", "7.000",    "1.200", "0.000",  ""};
    EXPECT_EQ(texts, expected);
    // Header letters and values share their right edges; names start after wN/4.
    const auto ops = dc.Of(RecordedOp::Text);
    int right = 100;
    for (int c = 0; c < 5; ++c) {
        right += w[c] + w[c] / 4;
        EXPECT_EQ(ops[c].from.x, right) << c;
        EXPECT_EQ(ops[c].align, TA_RIGHT | TA_TOP);
        EXPECT_EQ(ops[6 + c].from.x, right) << c;
        EXPECT_EQ(ops[6 + c].from.y, 940 + 20);
    }
    EXPECT_EQ(ops[5].from.x, right + w[5] / 4);
    EXPECT_EQ(ops[11].from.x, right + w[5] / 4);
    // Grey rules of the given width above each row, across the table.
    const auto rules = dc.Of(RecordedOp::Line);
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[1].from, (ChartPoint{100, 980}));
    EXPECT_EQ(rules[1].to, (ChartPoint{100 + width, 980}));
    EXPECT_EQ(rules[1].colour, 0x787878u);
    EXPECT_EQ(rules[1].penWidth, 10);
    EXPECT_EQ(dc.Fills(RGB(255, 255, 255)), (std::vector<ChartRect>{{100, 940, 100 + width, 1000}}));

    // Without peaks: the header row alone.
    RecordingCanvas empty;
    EXPECT_EQ(DrawPeakTable(empty, area, 10, CPeeksTable(), font), (ChartRect{0, 0, 0, 20}));
}

}  // namespace

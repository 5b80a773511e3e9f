// The report's pictures drawn on a recording canvas: peak labels vertical
// and horizontal, in their place above the signal or pushed below the top of
// the plot, ticks by the option DrawRiscRep, baselines and neighbour marks;
// calibration circles by picture size, their numbers and curves held in the
// y range.
#include <gtest/gtest.h>

#include <algorithm>

#include "reports/ChromatogramReportFixture.h"

namespace {

constexpr int kWidth = 521, kHeight = 391;

// The calls after the last clipping rectangle was set: the marks drawn over the plot.
std::vector<RecordedOp> MarksOf(const RecordingCanvas& canvas) {
    auto last = std::find_if(canvas.ops.rbegin(), canvas.ops.rend(), [](const RecordedOp& op) { return op.kind == RecordedOp::Clip; });
    return std::vector<RecordedOp>(last.base(), canvas.ops.end());
}

// The calls from the first circle on: the calibration's own drawing after the panel's.
std::vector<RecordedOp> CalibrationOf(const RecordingCanvas& canvas) {
    auto first = std::find_if(canvas.ops.begin(), canvas.ops.end(), [](const RecordedOp& op) { return op.kind == RecordedOp::Ellipse; });
    return std::vector<RecordedOp>(first, canvas.ops.end());
}

bool HasLine(const std::vector<RecordedOp>& ops, ChartPoint from, ChartPoint to) {
    return std::any_of(ops.begin(), ops.end(), [&](const RecordedOp& op) {
        return op.kind == RecordedOp::Line && ((op.from == from && op.to == to) || (op.from == to && op.to == from));
    });
}

const RecordedOp* FindText(const std::vector<RecordedOp>& ops, const wxString& text) {
    for (const RecordedOp& op : ops)
        if (op.kind == RecordedOp::Text && op.text == text) return &op;
    return nullptr;
}

class ReportDrawingTest : public ChromatogramReportTest {
protected:
    // Draws the chromatogram at the report page's settings with a y range.
    std::vector<RecordedOp> DrawChromatogram(double yTo = 45.0) {
        canvas.Clear();
        report.Prepare(&m_chrom, 0.5, 10.5, 0.0, yTo);
        setPage(report.GetReportPage());
        EXPECT_TRUE(report.DrawChromatogram(canvas, kWidth, kHeight));
        return MarksOf(canvas);
    }
    // The pixel of the signal at a peak's retention time.
    ChartPoint Apex(int peak) const {
        const CAutoPanel& panel = report.GetChromatogramPanel();
        const double t = m_chrom.m_peaks[static_cast<size_t>(peak)].m_dTime;
        return {panel.XToClient(t), panel.YToClient(m_chrom.m_lattice.ValueAt(t))};
    }

    CChromatogramReport report;
    RecordingCanvas canvas{12, 10, 6};
    std::function<void(CMtdReport&)> setPage = [](CMtdReport&) {};
};

}  // namespace

TEST_F(ReportDrawingTest, LabelsStandAboveTheSignalWithTheirTicks) {
    const LogFont font = LogFont::PointFont(90, "Arial", LogFont::RussianCharset);
    LogFont turned = font;
    turned.lfEscapement = turned.lfOrientation = 900;
    struct Case {
        int orientation, ticks;
        int dx, dy;  // the label's reference point from the apex
        int align;
    };
    const Case cases[] = {
        {1, 1, 5, -20, TA_LEFT | TA_TOP},
        {1, 0, 5, -10, TA_LEFT | TA_TOP},
        {0, 1, 0, -15, TA_CENTER | TA_BOTTOM},
        {0, 0, 0, -15, TA_CENTER | TA_BOTTOM},
    };
    for (const Case& c : cases) {
        GetProgrammSetup().SetDrawRiscRep(c.ticks);
        setPage = [&](CMtdReport& r) { r.m_nLabelOrientation = c.orientation; };
        const std::vector<RecordedOp> marks = DrawChromatogram();
        const ChartPoint apex = Apex(2);
        const RecordedOp* label = FindText(marks, U("3 8.000 Пропан"));
        ASSERT_NE(label, nullptr) << c.orientation;
        EXPECT_EQ(label->from, (ChartPoint{apex.x + c.dx, apex.y + c.dy})) << c.orientation << c.ticks;
        EXPECT_EQ(label->align, c.align);
        EXPECT_EQ(label->font, c.orientation ? turned : font);
        EXPECT_EQ(HasLine(marks, {apex.x, apex.y - 5}, {apex.x, apex.y - 15}), c.ticks != 0);
        // Every label switch on: number, time and name; the unnamed peak without its name.
        EXPECT_NE(FindText(marks, U("1 3.000 Метан")), nullptr);
        EXPECT_NE(FindText(marks, U("4 9.300")), nullptr);
    }

    // The option NameIndex adds the retention index; with no switch and no
    // index the label and its tick are left out.
    GetProgrammSetup().SetNameIndex(1);
    m_chrom.m_peaks[0].SetDopParam(U("Индекс"), "512.25");
    EXPECT_NE(FindText(DrawChromatogram(), U("1 3.000 Метан 512.2")), nullptr);
    GetProgrammSetup().SetNameIndex(0);
    setPage = [](CMtdReport& r) { r.m_bLabelNumber = r.m_bLabelTime = 0; };
    const std::vector<RecordedOp> marks = DrawChromatogram();
    EXPECT_EQ(std::count_if(marks.begin(), marks.end(), [](const RecordedOp& op) { return op.kind == RecordedOp::Text; }), 3);
    const ChartPoint unnamed = Apex(3);
    EXPECT_FALSE(HasLine(marks, {unnamed.x, unnamed.y - 5}, {unnamed.x, unnamed.y - 15}));
}

TEST_F(ReportDrawingTest, ALabelThatWouldLeaveThePlotIsPushedBelowItsTop) {
    // The y range ends below the top of the first peak.
    for (int orientation : {1, 0}) {
        setPage = [&](CMtdReport& r) { r.m_nLabelOrientation = orientation; };
        const std::vector<RecordedOp> marks = DrawChromatogram(30.0);
        const int top = report.GetChromatogramPanel().GetPlotRect().top;
        const ChartPoint apex = Apex(0);
        const wxString text = U("1 3.000 Метан");
        const RecordedOp* label = FindText(marks, text);
        ASSERT_NE(label, nullptr);
        const int extent = orientation ? static_cast<int>(text.length()) * 6 : 12;
        EXPECT_EQ(label->from, (ChartPoint{apex.x + (orientation ? 5 : 0), top + extent})) << orientation;
        EXPECT_TRUE(HasLine(marks, {apex.x, top}, {apex.x, top + 10}));
        EXPECT_FALSE(HasLine(marks, {apex.x, apex.y - 5}, {apex.x, apex.y - 15}));
        // A lower peak keeps its place.
        const ChartPoint second = Apex(1);
        ASSERT_NE(FindText(marks, U("2 6.000 Этан")), nullptr);
        EXPECT_EQ(FindText(marks, U("2 6.000 Этан"))->from.y, second.y - (orientation ? 20 : 15));
    }
}

TEST_F(ReportDrawingTest, BaselinesAndNeighbourMarks) {
    // Peaks 3 and 4 share a baseline.
    m_chrom.m_peaks[2].m_nRight = 3;
    m_chrom.m_peaks[3].m_nLeft = 2;
    const std::vector<RecordedOp> marks = DrawChromatogram();
    const CAutoPanel& panel = report.GetChromatogramPanel();
    for (const cmpeek& p : m_chrom.m_peaks)
        EXPECT_TRUE(HasLine(marks, {panel.XToClient(p.m_dStart), panel.YToClient(p.m_dBaseStart)},
                            {panel.XToClient(p.m_dEnd), panel.YToClient(p.m_dBaseEnd)}))
            << p.m_dTime;
    const cmpeek& left = m_chrom.m_peaks[2];
    const int x = panel.XToClient(left.m_dEnd);
    EXPECT_TRUE(HasLine(marks, {x, panel.YToClient(m_chrom.m_lattice.ValueAt(left.m_dEnd))},
                        {x, panel.YToClient(left.m_dBaseEnd) + 12}));
    const cmpeek& right = m_chrom.m_peaks[3];
    const int x2 = panel.XToClient(right.m_dStart);
    EXPECT_TRUE(HasLine(marks, {x2, panel.YToClient(m_chrom.m_lattice.ValueAt(right.m_dStart))},
                        {x2, panel.YToClient(right.m_dBaseStart) + 12}));
    // The first peak has no neighbour: only its baseline starts at its start.
    const int x0 = panel.XToClient(m_chrom.m_peaks[0].m_dStart);
    EXPECT_EQ(std::count_if(marks.begin(), marks.end(),
                            [&](const RecordedOp& op) { return op.kind == RecordedOp::Line && op.from.x == x0 && op.to.x == x0; }),
              0);
}

TEST_F(ReportDrawingTest, CalibrationCirclesByPictureSizeWithNumbersAndCurves) {
    CComponent* methane = m_chrom.GetMethodSheet().FindComponent(U("Метан"));
    const CComponent* standard = m_chrom.GetMethodSheet().FindComponent(U("Этан"));
    for (int size : {0, 1, 2}) {
        canvas.Clear();
        report.Prepare(&m_chrom, 0.5, 10.5, 0.0, 45.0);
        report.GetReportPage().m_nPictureSize = size;
        ASSERT_TRUE(report.DrawCalibration(canvas, kWidth, kHeight));
        const int radius = size == 0 ? 2 : size == 1 ? 3 : 5;
        const std::vector<RecordedOp> circles = canvas.Of(RecordedOp::Ellipse);
        ASSERT_EQ(circles.size(), 4u);  // two levels of each ticked component
        for (const RecordedOp& c : circles) {
            EXPECT_EQ(c.rect.Width(), 2 * radius);
            EXPECT_EQ(c.rect.Height(), 2 * radius);
            EXPECT_FALSE(c.filled);
        }
        // The first level of "Метан" (component 1): its response and its
        // quantity corrected by the standard, its number beside it.
        const CAutoPanel& panel = report.GetCalibrationPanel();
        const ChartPoint centre{panel.XToClient(10.0), panel.YToClient(methane->GetPointQuantityCorrected(0, ResponseArea, standard))};
        EXPECT_EQ(circles[0].rect, (ChartRect{centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius}));
        const std::vector<RecordedOp> own = CalibrationOf(canvas);
        const RecordedOp* number = FindText(own, "1");
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(number->from, (ChartPoint{centre.x + 15, centre.y - 3 * radius}));
        EXPECT_EQ(number->align & TA_CENTER, TA_CENTER);
        EXPECT_NE(FindText(own, "3"), nullptr);  // "Пропан", the third component
        EXPECT_EQ(FindText(own, "2"), nullptr);  // "Этан" is not ticked
    }
}

TEST_F(ReportDrawingTest, CalibrationCurvesFollowTheirFormsAndStayInRange) {
    // "Пропан" (form 12) rises as e to its polynomial until the values
    // cannot be held in a number; "Метан" is the straight line 2x - 0.5.
    CComponent* propane = m_chrom.GetMethodSheet().FindComponent(U("Пропан"));
    propane->m_k[1] = 40.0;
    report.Prepare(&m_chrom, 0.5, 10.5, 0.0, 45.0);
    ASSERT_TRUE(report.DrawCalibration(canvas, kWidth, kHeight));
    const CAutoPanel& panel = report.GetCalibrationPanel();
    double yMin = 0, yMax = 0;
    panel.GetYRange(yMin, yMax);
    const int top = panel.YToClient(yMax), bottom = panel.YToClient(yMin);

    // The lines of the calibration's own drawing: the curve of "Метан", then that of "Пропан".
    std::vector<std::pair<ChartPoint, ChartPoint>> curves;
    for (const RecordedOp& op : CalibrationOf(canvas))
        if (op.kind == RecordedOp::Line) curves.emplace_back(op.from, op.to);
    ASSERT_EQ(curves.size(), 2u * 38u);
    const double xMax = 20.0;  // the largest response of the ticked components' levels
    for (int i = 1; i < 39; ++i) {
        const double x = i * xMax / 39 + xMax / 40;
        const ChartPoint methane = curves[static_cast<size_t>(i - 1)].second;
        EXPECT_EQ(methane, (ChartPoint{panel.XToClient(x), panel.YToClient(2 * x - 0.5)})) << i;
        const ChartPoint propane = curves[static_cast<size_t>(37 + i)].second;
        EXPECT_EQ(propane.x, panel.XToClient(x));
        const double y = std::exp(0.1 + 40.0 * x);
        EXPECT_EQ(propane.y, std::isfinite(y) ? panel.YToClient(std::min(y, yMax)) : top) << i;
        EXPECT_GE(propane.y, top);
        EXPECT_LE(propane.y, bottom);
    }
    EXPECT_EQ(curves.back().second.y, top);  // e^800 is no number: held at the top
}

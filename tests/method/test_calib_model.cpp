// What the calibration window shows of a component, without the window: the
// statistics label, the table texts, the chart's points and curve, the
// coefficient texts, the control states, the cell edits and the clipboard.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/Cp1251.h"
#include "base/FileUtil.h"
#include "base/Logger.h"
#include "base/StringTable.h"
#include "helpers/CalibLevels.h"
#include "method/CalibModel.h"

namespace {

// Fixes the coefficients by hand, so that a test knows the curve in advance instead of depending
// on a fit. The arguments go in index order, k0 first, while the clipboard lists them from k3
// down. Omitted k2 and k3 are written as 0, which clears what an earlier call left there.
void SetManual(CComponent& c, int form, double k0, double k1, double k2 = 0, double k3 = 0) {
    c.m_nCoefMode = CalibCoefManual;
    c.m_nForm = form;
    c.m_k[0] = k0;
    c.m_k[1] = k1;
    c.m_k[2] = k2;
    c.m_k[3] = k3;
}

// Copies the points into a vector, so that two sets compare with one EXPECT_EQ. Pointers do not
// convert to double, so the braces pick the iterator-range constructor; a count of 0 gives an
// empty vector.
std::vector<double> Xs(const CalibPoints& p) { return {p.x, p.x + p.count}; }
std::vector<double> Ys(const CalibPoints& p) { return {p.y, p.y + p.count}; }

// The label when there is nothing to compute from, or only one counted level: an undefined
// correlation reads 0.000, not nan.
const wxString kZeroStatistics = U("ОСКО К.К.\n0.000%\nРасхождение К.К.\n0.000%\nКоэфф. корреляции\n0.000");

}  // namespace

TEST(CalibModel, ComponentWithoutLevels) {
    CMtdComponents page;
    page.m_nCalcMethod = CalcAbsLeastSquares;
    CComponent& a = Add(page, "А");
    CCalibModel model(page, &a, ResponseArea);
    model.CalcStatistics();
    // Index 0 names no level here; the model must take it as no selection rather than read past
    // the end.
    model.Rebuild(0);
    EXPECT_EQ(model.GetStatisticsText(), kZeroStatistics);
    EXPECT_EQ(model.GetLevelPoints().count, 0);
    EXPECT_EQ(model.GetSelectedPoint().count, 0);
    EXPECT_EQ(model.GetUncorrectedPoints().count, 0);
    const CalibPoints curve = model.GetCurve();
    // The curve keeps its full number of points without levels; they all lie at x = 0.
    ASSERT_EQ(curve.count, CCalibModel::kCurvePoints);
    for (double x : Xs(curve)) EXPECT_EQ(x, 0.0);
    // With no level rows the text starts at once with the blank line that otherwise separates the
    // rows from the coefficients.
    EXPECT_EQ(model.GetClipboardText(), U("\r\nk3\tk2\tk1\tk0\r\n") +
                                            "0,00000000e+00\t0,00000000e+00\t0,00000000e+00\t0,00000000e+00\r\n");
}

// Two different conditions are at work. A level is drawn if it is used; it counts in the
// statistics only if it also has a quantity.
TEST(CalibModel, LevelsThatDoNotCountAreNeitherDrawnNorCounted) {
    CMtdComponents page;
    page.m_nCalcMethod = CalcAbsClassic;
    // None counts: one unused, one without quantity (used, so drawn).
    CComponent& a = Add(page, "А", {Level(30, 99, 0, 0), Level(50, 0)});
    // The model works on the page and component given here, not on a snapshot: the edits to the
    // levels below reach it through the next CalcStatistics and Rebuild.
    CCalibModel model(page, &a, ResponseArea);
    model.CalcStatistics();
    model.Rebuild(0);
    EXPECT_EQ(model.GetStatisticsText(), kZeroStatistics);
    EXPECT_EQ(Xs(model.GetLevelPoints()), (std::vector<double>{50}));
    EXPECT_EQ(model.GetSelectedPoint().count, 0);  // the selected level is unused
    const CalibPoints curve = model.GetCurve();
    ASSERT_EQ(curve.count, CCalibModel::kCurvePoints);
    EXPECT_EQ(curve.x[0], 0.0f);
    // With no counted level the curve spans 0 to 1.1. Points are 1/150 of the range apart,
    // starting at its lower end, so point 149 lies one step short of the upper end, at about
    // 1.093.
    EXPECT_FLOAT_EQ(curve.x[149], static_cast<float>(149 * 1.1 / 150));

    // One counted level: its coefficient is the mean, no spread.
    a[1].m_dQuantity = 10;
    model.CalcStatistics();
    // The coefficient is quantity over area, 10 / 50.
    EXPECT_DOUBLE_EQ(a.m_dMeanCoefficient, 0.2);
    EXPECT_EQ(model.GetStatisticsText(), kZeroStatistics);

    // Two levels with equal coefficients; the unused one stays out of
    // statistics, correlation and chart.
    a.push_back(Level(100, 20));
    model.CalcStatistics();
    // The index counts levels, not drawn points: 2 is the level at 100, though it is only the
    // second point on the chart.
    model.Rebuild(2);
    // The unused level gets coefficient 0, although 99 / 30 could be computed. The other two have
    // 10 / 50 and 20 / 100, both 0.2, hence no divergence and no deviation.
    EXPECT_EQ(a[0].m_dCoefficient, 0.0);
    EXPECT_EQ(a.m_dDivergence, 0.0);
    EXPECT_EQ(a.m_dRSD, 0.0);
    EXPECT_EQ(model.GetStatisticsText(),
              U("ОСКО К.К.\n0.000%\nРасхождение К.К.\n0.000%\nКоэфф. корреляции\n1.000"));
    EXPECT_EQ(Xs(model.GetLevelPoints()), (std::vector<double>{50, 100}));
    EXPECT_EQ(Ys(model.GetLevelPoints()), (std::vector<double>{10, 20}));
    EXPECT_EQ(Xs(model.GetSelectedPoint()), (std::vector<double>{100}));
    EXPECT_EQ(Ys(model.GetSelectedPoint()), (std::vector<double>{20}));
    EXPECT_EQ(model.GetUncorrectedPoints().count, 0);  // no standard in an absolute kind
    // The curve runs from 0.3 of the smallest response to 1.1 of the largest.
    const CalibPoints curve2 = model.GetCurve();
    // 0.3 * 50 and 1.1 * 100 give a range of 15 to 110. The unused level at 30 would have lowered
    // the start to 9.
    EXPECT_FLOAT_EQ(curve2.x[0], 15.0f);
    EXPECT_FLOAT_EQ(curve2.x[1], static_cast<float>(15 + (110.0 - 15) / 150));
    EXPECT_NEAR(curve2.y[1], a.m_k[1] * curve2.x[1], 1e-4);
}

// The figures describe a straight line through the origin, so a least-squares kind shows them for
// form 0 only, while the other kinds ignore the form, as the classic case with form 4 proves. The
// standard itself has none in the classic internal and the external standard kinds.
TEST(CalibModel, WhenTheStatisticsShow) {
    CMtdComponents page;
    page.m_strStandard = U("Стандарт");
    Add(page, "Стандарт", {Level(10, 1), Level(20, 3)});
    Add(page, "А", {Level(20, 1), Level(30, 3)});
    // Both references are taken after the last Add, so that no later growth of the component list
    // can disturb them.
    CComponent& s = page.m_components[0];
    CComponent& a = page.m_components[1];
    struct Case {
        int kind;
        int form;
        CComponent* shown;
        bool expected;
    };
    const Case cases[] = {
        {CalcAbsLeastSquares, 0, &a, true},  {CalcAbsLeastSquares, 1, &a, false},
        {CalcIntStdAbsolute, 0, &s, true},   {CalcIntStdAbsolute, 3, &a, false},
        {CalcIntStdClassic, 0, &a, true},    {CalcIntStdClassic, 0, &s, false},
        {CalcExtStandard, 5, &s, false},     {CalcNormSimple, 0, &s, true},
        {CalcAbsClassic, 4, &a, true},
    };
    for (const Case& c : cases) {
        page.m_nCalcMethod = c.kind;
        // The kind and the form are set before the model is built and the statistics are
        // calculated, since both decide whether the label shows.
        c.shown->m_nForm = c.form;
        CCalibModel model(page, c.shown, ResponseArea);
        model.CalcStatistics();
        EXPECT_EQ(model.IsStatisticsShown(), c.expected) << c.kind << " " << c.form;
        // The text is empty exactly when the label is hidden, so the two answers cannot drift
        // apart.
        EXPECT_EQ(model.GetStatisticsText().empty(), !c.expected) << c.kind << " " << c.form;
        // Both components live through the whole loop. Without this reset a form such as 3 on one
        // of them would still be set while a later case shows the other.
        c.shown->m_nForm = 0;
    }
}

TEST(CalibModel, TableTexts) {
    CMtdComponents page;
    page.m_nCalcMethod = CalcIntStdClassic;
    page.m_strStandard = U("Стандарт");
    Add(page, "Стандарт", {Level(10, 1), Level(20, 0)});
    Add(page, "А", {Level(20, 1), Level(30, 3), Level(40, 2, 0, 0)});
    CComponent& s = page.m_components[0];
    CComponent& a = page.m_components[1];
    a[0].m_dRetTime = 1.23456;
    CCalibModel model(page, &a, ResponseArea);
    model.CalcStatistics();
    // The columns are number, used, time, height, area, coefficient and quantity. Time and
    // coefficient carry a leading tab as part of the cell text. The coefficient is relative to the
    // standard: (1 / 20) / (1 / 10) = 0.5.
    const std::vector<wxString> row0 = {"1", U("Да"), "\t1.23", "2.000", "20.000", "\t0.5", "1.000"};
    // An unused level shows coefficient 0, not its own 2 / 40, but keeps its other values.
    const std::vector<wxString> row2 = {"3", U("Нет"), "\t0", "4.000", "40.000", "\t0", "2.000"};
    for (int col = 0; col < CALIB_COL_COUNT; ++col) {
        EXPECT_EQ(model.GetCellText(0, col), row0[col]) << col;  // 0.05 / 0.1 of the standard
        EXPECT_EQ(model.GetCellText(2, col), row2[col]) << col;
    }
    // The standard's coefficient of level 1 is 0: the component's own stands.
    EXPECT_EQ(model.GetCellText(1, CALIB_COL_COEFFICIENT), "\t0.1");

    // The standard relative to itself; with the external standard its own coefficient.
    CCalibModel standard(page, &s, ResponseArea);
    standard.CalcStatistics();
    EXPECT_EQ(standard.GetCellText(0, CALIB_COL_COEFFICIENT), "\t1");
    // No CalcStatistics follows the change of kind: whether a coefficient is relative is decided
    // each time the cell text is asked for.
    page.m_nCalcMethod = CalcExtStandard;
    EXPECT_EQ(standard.GetCellText(0, CALIB_COL_COEFFICIENT), "\t0.1");
    // Least squares is not relative.
    page.m_nCalcMethod = CalcIntStdAbsolute;
    EXPECT_EQ(model.GetCellText(0, CALIB_COL_COEFFICIENT), "\t0.05");
}

TEST(CalibModel, StandardCorrectsTheLevelQuantities) {
    CMtdComponents page;
    page.m_strStandard = U("Стандарт");
    Add(page, "Стандарт", {Level(10, 1), Level(20, 2), Level(40, 0)});
    Add(page, "А", {Level(20, 1), Level(30, 3), Level(20, 4.5)});
    CComponent& s = page.m_components[0];
    CComponent& a = page.m_components[1];

    // By absolute coefficients: the standard's curve (here 0.1 x) at its
    // response over its quantity; 0 where that quantity is 0.
    page.m_nCalcMethod = CalcIntStdAbsolute;
    // At the standard's responses 10 and 20 this curve gives 1 and 2, the same as its quantities.
    // The correction factor is therefore 1 for the first two levels, and their quantities 1 and 3
    // come out unchanged.
    SetManual(s, 0, 0, 0.1);
    CCalibModel model(page, &a, ResponseArea);
    model.Rebuild(2);
    // Points stay in level order, neither sorted nor merged: levels 0 and 2 share the response 20.
    // The level without a standard quantity is still drawn in this kind, at height 0.
    EXPECT_EQ(Xs(model.GetLevelPoints()), (std::vector<double>{20, 30, 20}));
    const std::vector<double> corrected = Ys(model.GetLevelPoints());
    ASSERT_EQ(corrected.size(), 3u);
    EXPECT_NEAR(corrected[0], 1.0, 1e-6);
    EXPECT_NEAR(corrected[1], 3.0, 1e-6);
    EXPECT_EQ(corrected[2], 0.0);
    EXPECT_EQ(Ys(model.GetUncorrectedPoints()), (std::vector<double>{1, 3, 4.5}));
    EXPECT_EQ(Ys(model.GetSelectedPoint()), (std::vector<double>{4.5}));  // the quantity itself

    // Classic internal standard: scaled by the standard's response over its
    // quantity and the standard coefficient; a level where the standard has
    // no quantity is not drawn. The curve carries the standard coefficient.
    page.m_nCalcMethod = CalcIntStdClassic;
    // Back to automatic, so that the standard is fitted from its levels instead of keeping the
    // manual 0.1.
    s.m_nCoefMode = CalibCoefAuto;
    model.Rebuild(2);
    const double ks = a.m_dStdCoefficient;
    // A coefficient of 0 would make both sides of the comparisons below 0, and they would prove
    // nothing.
    ASSERT_GT(ks, 0.0);
    EXPECT_EQ(Xs(model.GetLevelPoints()), (std::vector<double>{20, 30}));
    // Level 1 has quantity 3, and the standard there has response 20 and quantity 2, so the point
    // lies at 30 times the standard coefficient.
    EXPECT_NEAR(Ys(model.GetLevelPoints())[1], 3 * 20.0 / 2 * ks, 1e-4);
    // The selected level 2 is the one left out, so it gets no highlighted point either.
    EXPECT_EQ(model.GetSelectedPoint().count, 0);
    const CalibPoints curve = model.GetCurve();
    EXPECT_NEAR(curve.y[100], a.m_k[1] * curve.x[100] * ks, 1e-3);

    // External standard: plain quantities, no linked graph; the standard's
    // own curve is not scaled.
    page.m_nCalcMethod = CalcExtStandard;
    // -1 stands for no selection.
    model.Rebuild(-1);
    // The third level is missing here too, as the standard has no quantity for it.
    EXPECT_EQ(Ys(model.GetLevelPoints()), (std::vector<double>{1, 3}));
    EXPECT_EQ(model.GetUncorrectedPoints().count, 0);
    CCalibModel standard(page, &s, ResponseArea);
    standard.Rebuild(-1);
    const CalibPoints own = standard.GetCurve();
    EXPECT_NEAR(own.y[100], s.m_k[1] * own.x[100], 1e-4);
}

// Logarithmic axes need both a least-squares kind and a logarithmic form; the last part keeps the
// form and changes only the kind.
TEST(CalibModel, LogarithmicFormsDrawInLogarithms) {
    CMtdComponents page;
    page.m_nCalcMethod = CalcAbsLeastSquares;
    CComponent& a = Add(page, "А", {Level(0, 5), Level(100, 10), Level(1000, 100)});
    SetManual(a, 12, 0, 1);  // lg Y = lg X
    CCalibModel model(page, &a, ResponseArea);
    model.Rebuild(0);
    ASSERT_TRUE(model.IsLogMode());
    EXPECT_EQ(model.GetXTitle(), U("log10 Отклик детектора"));
    EXPECT_EQ(model.GetYTitle(), U("log10 Количество"));
    // The level without response stays at 0.
    EXPECT_EQ(Xs(model.GetLevelPoints()), (std::vector<double>{0, 2, 3}));
    // A missing response does not affect the other axis: the quantity 5 is still drawn as its
    // logarithm, about 0.699.
    EXPECT_NEAR(Ys(model.GetLevelPoints())[0], std::log10(5.0), 1e-6);
    EXPECT_NEAR(Ys(model.GetSelectedPoint())[0], std::log10(5.0), 1e-6);
    // From half the smallest to twice the largest response, in lg.
    const CalibPoints curve = model.GetCurve();
    ASSERT_EQ(curve.count, CCalibModel::kCurvePoints);
    // The level with response 0 is left out when the smallest response is sought, otherwise the
    // start would have no logarithm. So the range runs from lg(0.5 * 100) to lg(2 * 1000), in
    // equal steps of lg.
    const double start = std::log10(50.0), step = (std::log10(2000.0) - start) / 150;
    EXPECT_NEAR(curve.x[0], start, 1e-6);
    EXPECT_NEAR(curve.x[149], 149 * step + start, 1e-5);
    // With k0 = 0 and k1 = 1 the curve is the diagonal of the logarithmic chart, which checks each
    // point without a second formula.
    for (int j = 0; j < curve.count; ++j) EXPECT_NEAR(curve.y[j], curve.x[j], 1e-5) << j;

    // Values too small to be told from 0 have no logarithm: left out.
    SetManual(a, 13, -350, 10);
    model.Rebuild(0);
    const CalibPoints partial = model.GetCurve();
    EXPECT_GT(partial.count, 0);
    EXPECT_LT(partial.count, CCalibModel::kCurvePoints);
    // The omitted points are those at the low end. The rest move up to index 0, so the count and
    // the first x both change and an index no longer tells the x.
    EXPECT_GT(partial.x[0], start);
    for (int j = 0; j < partial.count; ++j) EXPECT_TRUE(std::isfinite(partial.y[j])) << j;

    // Not a least-squares kind: plain axes and the curve k1 x.
    page.m_nCalcMethod = CalcAbsClassic;
    model.Rebuild(0);
    EXPECT_FALSE(model.IsLogMode());
    EXPECT_EQ(model.GetXTitle(), U("Отклик детектора"));
    EXPECT_EQ(Xs(model.GetLevelPoints()), (std::vector<double>{0, 100, 1000}));
}

TEST(CalibModel, CoefficientTexts) {
    // Below 0.0001 in magnitude a value is written with an exponent and five significant digits,
    // from 0.0001 on with seven decimals. Zero is a case of its own, and negative zero loses its
    // sign.
    const std::pair<double, const char*> shown[] = {
        {0.0, "0"}, {-0.0, "0"}, {0.00005, "5e-05"}, {-0.00001234567, "-1.2346e-05"},
        {0.0001, "0.0001000"}, {1.5, "1.5000000"}, {-12345.678, "-12345.6780000"},
    };
    for (const auto& [value, text] : shown) EXPECT_EQ(CCalibModel::FormatCoefficient(value), text) << value;
    // Reading takes the number at the start of the text, with a comma or a point, and ignores what
    // follows. Text without a number gives 0 and no error, unlike a cell edit, which refuses it.
    const std::pair<const char*, double> read[] = {
        {"2.5e-3", 0.0025}, {"1,5", 1.5}, {"-3", -3}, {"abc", 0}, {"", 0}, {"7x", 7},
    };
    for (const auto& [text, value] : read) EXPECT_EQ(CCalibModel::ReadCoefficient(text), value) << text;
}

// In manual mode the form decides which coefficients can be edited: form 0 disables k0, k2 and k3,
// form 17 enables them all. In the automatic and relative cases they stay enabled and are
// protected by being read-only.
TEST(CalibModel, ControlStates) {
    CMtdComponents page;
    CComponent& a = Add(page, "А");
    CCalibModel model(page, &a, ResponseArea);
    // The flags after form are the expected states, in the order in which they are checked below.
    struct Case {
        int kind, mode, form;
        bool formShown, k023Shown, k0, k2, k3, readOnly;
    };
    const Case cases[] = {
        {CalcAbsLeastSquares, CalibCoefManual, 0, true, true, false, false, false, false},
        {CalcAbsLeastSquares, CalibCoefManual, 3, true, true, true, true, false, false},
        {CalcIntStdAbsolute, CalibCoefManual, 10, true, true, false, true, true, false},
        {CalcIntStdAbsolute, CalibCoefManual, 17, true, true, true, true, true, false},
        {CalcAbsLeastSquares, CalibCoefAuto, 0, true, true, true, true, true, true},
        {CalcAbsClassic, CalibCoefRelative, 0, false, false, true, true, true, true},
        {CalcNormSimple, CalibCoefManual, 1, true, false, true, false, false, false},
    };
    for (const Case& c : cases) {
        // One model serves all cases, because the states are worked out from the current kind,
        // mode and form at each call.
        page.m_nCalcMethod = c.kind;
        a.m_nCoefMode = c.mode;
        a.m_nForm = c.form;
        const CalibControlStates s = model.GetControlStates();
        EXPECT_EQ(s.formShown, c.formShown) << c.kind << c.mode << c.form;
        EXPECT_EQ(s.k023Shown, c.k023Shown) << c.kind << c.mode << c.form;
        EXPECT_EQ(s.k0Enabled, c.k0) << c.kind << c.mode << c.form;
        EXPECT_EQ(s.k2Enabled, c.k2) << c.kind << c.mode << c.form;
        EXPECT_EQ(s.k3Enabled, c.k3) << c.kind << c.mode << c.form;
        EXPECT_EQ(s.kReadOnly, c.readOnly) << c.kind << c.mode << c.form;
    }
}

TEST(CalibModel, CellEdits) {
    CMtdComponents page;
    CComponent& a = Add(page, "А", {Level(20, 1)});
    CCalibModel model(page, &a, ResponseArea);
    EXPECT_TRUE(model.SetCellText(0, CALIB_COL_QUANTITY, "-2.5"));
    // The sign is dropped rather than the edit refused.
    EXPECT_EQ(a[0].m_dQuantity, 2.5);
    EXPECT_TRUE(model.SetCellText(0, CALIB_COL_AREA, "1,5"));
    EXPECT_EQ(a[0].m_dArea, 1.5);
    EXPECT_TRUE(model.SetCellText(0, CALIB_COL_TIME, "\t3.25"));  // as the cell shows it
    EXPECT_EQ(a[0].m_dRetTime, 3.25);
    EXPECT_TRUE(model.SetCellText(0, CALIB_COL_HEIGHT, "0.1"));
    EXPECT_EQ(a[0].m_dHeight, static_cast<double>(0.1f));  // cells hold single precision
    // Rejected are text without a number, nan, and 1e39, which exceeds the single precision range
    // of about 3.4e38. The check after the loop shows that a refused edit leaves the old value.
    for (const char* bad : {"abc", "", "nan", "1e39"}) EXPECT_FALSE(model.SetCellText(0, CALIB_COL_AREA, bad)) << bad;
    EXPECT_EQ(a[0].m_dArea, 1.5);
    // The number and the coefficient are derived, and the used flag changes only through
    // ToggleUsed.
    for (int col : {CALIB_COL_NUMBER, CALIB_COL_USED, CALIB_COL_COEFFICIENT})
        EXPECT_FALSE(model.SetCellText(0, col, "5")) << col;
    model.ToggleUsed(0);
    EXPECT_EQ(a[0].m_bUsed, 0);
    model.ToggleUsed(0);
    EXPECT_EQ(a[0].m_bUsed, 1);
}

// Level i of one component belongs with level i of the others, so adding and deleting act on the
// whole page although the model shows only one component.
TEST(CalibModel, LevelsAddedAndDeletedInEveryComponentAndLogged) {
    CMtdComponents page;
    Add(page, "А", {Level(20, 1), Level(30, 2)});
    Add(page, "Б", {Level(40, 1), Level(50, 2)});
    CComponent& a = page.m_components[0];
    CComponent& b = page.m_components[1];
    CCalibModel model(page, &b, ResponseArea);
    GetLogger().Start();
    const wxString log = GetLogger().GetPath();
    // The result is the zero-based index of the new level, which follows the two present.
    EXPECT_EQ(model.AddLevel(), 2);
    EXPECT_EQ(a.size(), 3u);
    // Nothing is selected, so nothing may be removed.
    model.DeleteLevel(-1);
    EXPECT_EQ(b.size(), 3u);
    model.DeleteLevel(0);
    EXPECT_EQ(a.size(), 2u);
    // The level at 40 is gone and the one at 50 has moved to index 0.
    EXPECT_EQ(b[0].m_dArea, 50.0);
    model.DeleteAllLevels();
    // The log is closed before it is read back, so that the lines are sought in a finished file.
    GetLogger().Stop();
    EXPECT_TRUE(a.empty() && b.empty());
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadFileBytes(log, bytes));
    const std::string text(bytes.begin(), bytes.end());
    // The log is in Windows-1251, so the expected lines are encoded the same way before the byte
    // search.
    const std::string one = cp1251::Encode(U(" ~ Оператор удалил уровень в градуировке\r\n"));
    const std::string all = cp1251::Encode(U(" ~ Оператор удалил все уровни в градуировке"));
    EXPECT_NE(text.find(one), std::string::npos);
    // The search resumes one past the first hit. Had there been no hit, npos + 1 would wrap to 0
    // and this check would pass, so it depends on the one before.
    EXPECT_EQ(text.find(one, text.find(one) + 1), std::string::npos);  // the refused delete wrote nothing
    EXPECT_NE(text.find(all), std::string::npos);
}

TEST(CalibModel, ClipboardText) {
    CMtdComponents page;
    page.m_nCalcMethod = CalcAbsClassic;
    CComponent& a = Add(page, "А", {Level(10, 5), Level(20, 10, 0, 0)});
    a[0].m_dRetTime = 1.5;
    a[1].m_dRetTime = 2.25;
    SetManual(a, 0, 1.5, 0.25);
    CCalibModel model(page, &a, ResponseArea);
    model.CalcStatistics();
    // Numbers carry a decimal comma, and unused levels are copied too. The time and coefficient
    // cells bring their own leading tab, hence the double tabs. The manual coefficients survive
    // CalcStatistics and appear unchanged.
    EXPECT_EQ(model.GetClipboardText(), U("1\tДа\t\t1,5\t1,000\t10,000\t\t0,5\t5,000\t\r\n"
                                          "2\tНет\t\t2,25\t2,000\t20,000\t\t0\t10,000\t\r\n"
                                          "\r\nk3\tk2\tk1\tk0\r\n"
                                          "0,00000000e+00\t0,00000000e+00\t2,50000000e-01\t1,50000000e+00\r\n"));
}

TEST(CalibModel, ShiftDragMovesTheRanges) {
    double dx = 0, dy = 0;
    // The pointer goes from (100, 50) to (70, 40). Both coordinates fall, yet the shifts differ in
    // sign, since window y grows downwards and chart y upwards.
    CCalibModel::PanShift(100, 50, 70, 40, 2.0, 5.0, dx, dy);
    EXPECT_DOUBLE_EQ(dx, 2.0);   // dragged left: the view moves right
    EXPECT_DOUBLE_EQ(dy, -2.0);  // dragged up: the view moves down
}

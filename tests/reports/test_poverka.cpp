// Detector verification without its window: the norm tables, the choice of
// test case and the lists, the statistics of a series, the detection limit
// against the formulas evaluated in Python, the seven results with their
// texts, reading chromatogram files (open documents first) and the noise
// and drift of a zero line.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "base/Cp1251.h"
#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "base/SettingsStore.h"
#include "chromatogram/ChromatogramFixture.h"
#include "helpers/FakeDocuments.h"
#include "helpers/SampleChromatogram.h"
#include "reports/PoverkaChoose.h"
#include "reports/verification/PoverkaModel.h"

namespace {

using Model = CPoverkaModel;

// A peak of a name with its four values.
cmpeek Peak(const char* name, double time, double area, double height = 1.0, double conc = 0.0) {
    return NamedPeak(name, time, area, height, conc);
}

// The peaks are taken by value so that each can be moved into the record. Only the peaks and the
// column are set here; the other fields keep their defaults.
Model::CChrmInfo Info(std::vector<cmpeek> peaks, const char* column = "") {
    Model::CChrmInfo info;
    for (cmpeek& p : peaks) info.Peaks.push_back(std::move(p));
    info.Column = U(column);
    return info;
}

std::vector<wxString> Texts(std::initializer_list<const char*> texts) {
    std::vector<wxString> out;
    for (const char* t : texts) out.push_back(U(t));
    return out;
}

}  // namespace

// ---- Tables ---------------------------------------------------------------------------------

TEST(PoverkaTablesTest, RowCountsNamesAndSpotRows) {
    // The tests below index the tables directly, so the row counts are pinned first. The highest
    // row they use in set 0 is 17, the last of its 18.
    const int sizes[kPoverkaNormSets] = {18, 17, 10, 7, 6, 3};
    for (int set = 0; set < kPoverkaNormSets; ++set) EXPECT_EQ(g_PoverkaTableSizes[set], sizes[set]) << set;
    EXPECT_EQ(GetPoverkaNormSetName(0), U("Талверо ГХ-Кварлен (ТУ 4215-003-10000001-13 с изм. 1)"));
    EXPECT_EQ(GetPoverkaNormSetName(4), U("Талверо ЖХ-Дорвин (ТУ 4215-002-10000001-13 с изм.)"));
    EXPECT_EQ(GetPoverkaNormSetName(5), U("Талверо Ломбар (ТУ 4215-005-10000001-2017)"));
    // Index 6 is one past the last of the six sets and has to give an empty name.
    EXPECT_EQ(GetPoverkaNormSetName(6), wxString());

    // One row of each set, every field.
    struct Row {
        int set, row;
        PoverkaTestCase expected;
    };
    // The expected rows are filled by position, so they depend on the field order of
    // PoverkaTestCase. Swapping two numeric fields there would still compile and would mix up the
    // values here.
    const Row rows[] = {
        {0, 9, {"ТИД по фосфору в метафосе", "метафос", 1, 0.12, 2e-14, 1e-12, "А", 1.8e-14, "гP/с", 1e-13, 1, 0, -1, 4, 4, 0, "метафос в ацетоне", nullptr}},
        {1, 15, {"ПРД D-2-I-220 Valco по метану", "метан", 4, 16, 0.0002, 0.05, "В", 2e-12, "г/см3", 0.001, 1, 0, 1, -1, -1, 0, "метан в гелии", nullptr}},
        {2, 7, {"ПФД по сере в метафосе", "метафос", 1, 0.12, 2.6e-12, 0, "А", 2.6e-12, "гS/с", 1e-13, 1, 1.3e-11, -1, 5, 10, 0, "метафос в ацетоне", nullptr}},
        {3, 5, {"ТИД по азоту в азобензоле", "азобензол", 1, 0.154, 5e-14, 0, "А", 3e-13, "гN/с", 1e-13, 1, 1.5e-12, -1, 4, 10, 0, "азобензол в бензоле", nullptr}},
        {4, 5, {"По светорассеянию по кофеину", "кофеин", 3, 1, 0, 0, "В", 2e-9, "г/см3", 1e-8, 3, 0, 0, 0, 0, 3, "кофеин в воде", nullptr}},
        {5, 1, {"ДТП по водороду", "водород", 4, 44, 9e-6, 0.0001, "В", 1e-9, "г/см3", 1e-5, 1, 1, 1, -1, -1, 0, "водород в азоте", nullptr}},
        {0, 12, {"ПФД сероводород в азоте", "сероводород", 2, 34, 2.6e-12, 1e-11, "А", 1e-13, "г/с", 1e-13, 1, 0, 3, -1, -1, 0, "сероводород в азоте", nullptr}},
    };
    // A text may be null, as the second mixture is in each of these rows. Null becomes "(none)",
    // so it can be compared and printed and still differs from an empty text.
    const auto text = [](const char* t) { return t ? U(t) : wxString("(none)"); };
    for (const Row& r : rows) {
        const PoverkaTestCase& a = g_PoverkaTables[r.set][r.row];
        const PoverkaTestCase& e = r.expected;
        SCOPED_TRACE(testing::Message() << "set " << r.set << " row " << r.row);
        EXPECT_EQ(text(a.Name), text(e.Name));
        EXPECT_EQ(text(a.Substance), text(e.Substance));
        EXPECT_EQ(a.Kind, e.Kind);
        // The numbers are compared exactly, which works for values stored as written; one computed
        // at run time could differ in its last bit.
        EXPECT_EQ(a.Factor, e.Factor);
        EXPECT_EQ(a.NoiseNorm, e.NoiseNorm);
        EXPECT_EQ(a.DriftNorm, e.DriftNorm);
        EXPECT_EQ(text(a.SignalUnit), text(e.SignalUnit));
        EXPECT_EQ(a.LimitNorm, e.LimitNorm);
        EXPECT_EQ(text(a.LimitUnit), text(e.LimitUnit));
        EXPECT_EQ(a.SignalScale, e.SignalScale);
        EXPECT_EQ(a.TimeOskoNorm, e.TimeOskoNorm);
        EXPECT_EQ(a.ExtraNorm, e.ExtraNorm);
        EXPECT_EQ(a.AreaOskoNormGas, e.AreaOskoNormGas);
        EXPECT_EQ(a.AreaOskoNormEvaporator, e.AreaOskoNormEvaporator);
        EXPECT_EQ(a.AreaOskoNormCapillary, e.AreaOskoNormCapillary);
        EXPECT_EQ(a.ConcOskoNorm, e.ConcOskoNorm);
        EXPECT_EQ(text(a.Mixture1), text(e.Mixture1));
        EXPECT_EQ(text(a.Mixture2), text(e.Mixture2));
    }
    // The units are Cyrillic letters, the element letters Latin.
    EXPECT_EQ(std::string(g_PoverkaTables[0][0].SignalUnit), "\xD0\x90");
    EXPECT_EQ(std::string(g_PoverkaTables[0][2].SignalUnit), "\xD0\x92");
    // The literal is split after \xB3 because C is also a hexadecimal digit: unsplit, the escape
    // would swallow it and no longer fit in one byte.
    EXPECT_EQ(std::string(g_PoverkaTables[0][0].LimitUnit), "\xD0\xB3" "C/\xD1\x81");

    // Set 5 doses nitrogen and hydrogen with the factor of propane.
    for (int row = 0; row < 3; ++row) EXPECT_EQ(g_PoverkaTables[5][row].Factor, 44) << row;
    // Factor 2 here shows that the 44 above belongs to the rows of set 5 and is not used
    // throughout the tables.
    EXPECT_EQ(g_PoverkaTables[0][6].Factor, 2);
}

TEST(PoverkaTablesTest, TwoMixtureRowsOfferBothTheFirstChosen) {
    const std::pair<int, int> twoMixtures[] = {{0, 1}, {1, 1}, {2, 1}, {2, 3}, {3, 1}, {3, 3}};
    for (const auto& [set, row] : twoMixtures) {
        Model m;
        Choose(m, set, row);
        const std::vector<wxString> mixtures = m.FillMixtureList();
        // This has to be an ASSERT, since the next lines read entries 0 and 1 and would run past a
        // shorter list.
        ASSERT_EQ(mixtures.size(), 2u) << set << " " << row;
        EXPECT_EQ(mixtures[1], U("пропан в гелии"));
        EXPECT_EQ(m.m_strMixture, mixtures[0]);
    }
    Model m;
    Choose(m, 2, 3);
    // The loop only compares the chosen mixture with the list's own first entry; this line pins
    // the actual text for one row.
    EXPECT_EQ(m.m_strMixture, U("пропан в азоте"));
}

TEST(PoverkaTablesTest, TestCaseChoiceAndDetectorList) {
    Model m;
    // A model has a current test case before anything is chosen, so its name can be read at once.
    EXPECT_EQ(U(m.GetTestCase().Name), U("ПИД по углероду в гептане"));

    // Row 17 of set 0 has no mixture.
    Choose(m, 0, 17);
    EXPECT_EQ(U(m.GetTestCase().Name), U("ТХД по кислороду"));
    EXPECT_TRUE(m.FillMixtureList().empty());
    EXPECT_EQ(m.m_strMixture, wxString());

    // To set 5: no detector chosen, row 0 current.
    m.m_nNormSet = 5;
    // The detector is still 17 from the choice above, but set 5 has three rows. The index no
    // longer fits, so the choice is dropped and row 0 serves as the test case.
    m.SelectTestCase();
    EXPECT_EQ(m.GetTable(), 5);
    EXPECT_EQ(U(m.GetTestCase().Name), U("ДТП по азоту"));
    EXPECT_EQ(m.FillDetectorList(), Texts({"ДТП по азоту", "ДТП по водороду", "ДТП по пропану"}));
    EXPECT_EQ(m.m_nDetector, -1);
    // Selecting again with detector -1 has to stay on row 0 and must not use -1 as an index.
    m.SelectTestCase();
    EXPECT_EQ(U(m.GetTestCase().Name), U("ДТП по азоту"));

    // A detector within the new table stays chosen; norm sets out of range read table 0.
    Choose(m, 1, 2);
    // Row 2 exists in set 1, so the index survives the change of table, unlike 17 in set 5 above.
    EXPECT_EQ(m.m_nDetector, 2);
    EXPECT_EQ(U(m.GetTestCase().Name), U("ДТП по гептану"));
    // Set 7 lies beyond the six sets. The table falls back to 0, but row 1 is still honoured,
    // which gives the propane case and not row 0.
    Choose(m, 7, 1);
    EXPECT_EQ(m.GetTable(), 0);
    EXPECT_EQ(U(m.GetTestCase().Name), U("ПИД по углероду в пропане"));
}

TEST(PoverkaTablesTest, DosingListsLabelsAndEnabling) {
    struct Case {
        int set, row;
        std::vector<wxString> entries;
        const char* concLabel;
        const char* volumeLabel;
        // These flags follow the inputs of the limit formulas tested further down: pressure and
        // valve temperature enter kinds 2 and 4, the flow enters kinds 3 and 4. Set 0 row 0 is
        // kind 1 and has neither, while row 3 is kind 4 and has both.
        bool valve, flow;
    };
    const auto liquid = Texts({"Испаритель", "Испаритель капиллярный"});
    const auto gas = Texts({"Кран", "Кран c делителем"});
    const auto valve = Texts({"Кран"});
    const Case cases[] = {
        {0, 0, liquid, "Концентрация гептана, мг/мл", "Объем пробы, мкл", false, false},
        {0, 3, gas, "Концентрация пропана, об%", "Объем пробы, см3", true, true},
        {1, 2, liquid, "Концентрация гептана, мг/мл", "Объем пробы, мкл", false, true},
        {1, 1, gas, "Концентрация пропана, об%", "Объем пробы, см3", true, false},
        {2, 0, liquid, "Концентрация гептана, мг/мл", "Объем пробы, мкл", false, false},
        {2, 1, valve, "Концентрация пропана, об%", "Объем пробы, см3", true, false},
        {3, 0, Texts({"Испаритель"}), "Концентрация гептана, мг/мл", "Объем пробы, мкл", false, false},
        {3, 3, valve, "Концентрация пропана, об%", "Объем пробы, см3", true, true},
        {4, 2, valve, "Концентрация хлорида, мг/мл", "Объем пробы, мкл", false, true},
        {5, 1, valve, "Концентрация водорода, об%", "Объем пробы, см3", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "set " << c.set << " row " << c.row);
        Model m;
        m.m_nNormSet = c.set;
        m.m_nDetector = c.row;
        // Entry 1 is set beforehand so that the two outcomes can be told apart: it stays 1 in a
        // list of two and falls to 0 in a list of one.
        m.m_nDosing = 1;
        m.SelectTestCase();
        EXPECT_EQ(m.FillDosingList(), c.entries);
        // A list of two keeps the entry chosen before; a list of one chooses it.
        EXPECT_EQ(m.m_nDosing, c.entries.size() == 2 ? 1 : 0);
        // In these cases the split ratio is open to input exactly when the list offers a second
        // device.
        EXPECT_EQ(m.IsSplitRatioEnabled(), c.entries.size() == 2);
        EXPECT_EQ(m.GetConcentrationLabel(), U(c.concLabel));
        EXPECT_EQ(m.GetVolumeLabel(), U(c.volumeLabel));
        EXPECT_EQ(m.IsValveEnabled(), c.valve);
        EXPECT_EQ(m.IsFlowEnabled(), c.flow);
        // Set 4 is the only one here with the eluent and reagent captions; the other sets share
        // the carrier gas wording.
        const bool liquidChromatograph = c.set == 4;
        EXPECT_EQ(m.GetFlowLabel(), U(liquidChromatograph ? "Расход элюента, см3/мин" : "Расход газа-носителя, см3/мин"));
        EXPECT_EQ(m.GetGasParamsCaption(), U(liquidChromatograph ? "Элюент" : "Газовые параметры"));
        EXPECT_EQ(m.GetTempParamsCaption(), U(liquidChromatograph ? "Реагент" : "Температурные параметры"));
    }
}

// ---- Statistics -------------------------------------------------------------------------------

TEST(PoverkaStatisticsTest, MeansOverAllChromatogramsAndEveryPeak) {
    // The osko values are relative standard deviations in percent: the deviation times 100 divided
    // by the mean.
    struct Expect {
        const char* name;
        double meanArea, oskoArea, meanTime, oskoTime;
    };
    struct Case {
        const char* what;
        std::vector<Model::CChrmInfo> series;
        std::vector<Expect> expected;
    };
    // Component A has areas 10 and 12 in two of three chromatograms. The mean is taken over all
    // three, 22 / 3 = 7.33, while the squares are summed only over the two peaks present and
    // divided by 3 - 1. That gives sqrt((7.11 + 21.78) / 2) = 3.80, or 51.8 % of the mean.
    const double s3 = std::sqrt(((10 - 22.0 / 3) * (10 - 22.0 / 3) + (12 - 22.0 / 3) * (12 - 22.0 / 3)) / 2);
    // With two peaks of one name, both count while the divisor stays the number of chromatograms:
    // (10 + 5 + 15) / 2 = 15. The squares 25 + 100 + 0 are divided by 2 - 1, so the deviation is
    // sqrt(125). The unnamed peak of area 99 forms no component. One chromatogram would make the
    // divisor 0, and a mean of 0 cannot be divided by; in both cases the result is 0.
    const Case cases[] = {
        {"three chromatograms",
         {Info({Peak("A", 2.0, 10)}), Info({Peak("A", 2.2, 11)}), Info({Peak("A", 1.8, 12)})},
         {{"A", 11, 100.0 / 11, 2.0, 0.2 * 100 / 2.0}}},
        {"a component in two of three",
         {Info({Peak("A", 2.0, 10), Peak("B", 3.0, 5)}), Info({Peak("A", 2.0, 12)}), Info({Peak("B", 3.0, 5)})},
         {{"A", 22.0 / 3, s3 * 100 / (22.0 / 3), 4.0 / 3, std::sqrt((2 * (2 - 4.0 / 3) * (2 - 4.0 / 3)) / 2) * 100 / (4.0 / 3)},
          {"B", 10.0 / 3, std::sqrt(2 * (5 - 10.0 / 3) * (5 - 10.0 / 3) / 2) * 100 / (10.0 / 3), 2.0,
           std::sqrt(2 * 1.0 / 2) * 100 / 2.0}}},
        {"two peaks of one name in one chromatogram",
         {Info({Peak("A", 1.0, 10)}), Info({Peak("A", 1.0, 5), Peak("", 1.5, 99), Peak("A", 2.0, 15)})},
         {{"A", 15, std::sqrt(125.0) * 100 / 15, 2.0, std::sqrt(2.0) * 100 / 2.0}}},
        {"one chromatogram", {Info({Peak("A", 2.0, 10)})}, {{"A", 10, 0, 2.0, 0}}},
        {"a Cyrillic name in two letter cases",
         {Info({Peak("Пропан", 1.0, 10)}), Info({Peak("ПРОПАН", 1.0, 11)}), Info({Peak("пропан", 1.0, 12)})},
         {{"ПРОПАН", 11, 100.0 / 11, 1.0, 0}}},
        {"a mean of 0", {Info({Peak("A", 0.0, 1)}), Info({Peak("A", 0.0, -1)})}, {{"A", 0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Model m;
        int i = 0;
        // The path is the key of the series, so every entry needs its own. Nothing is read from
        // disk, because the peaks are handed over ready-made.
        for (const Model::CChrmInfo& info : c.series) m.SetChromatogram(wxString::Format("/d/%d.stg", i++), info);
        m.ComputeStatistics();
        // The sizes are asserted first because the loop below indexes the components by the
        // expected count.
        ASSERT_EQ(m.GetComponents().size(), c.expected.size());
        for (size_t k = 0; k < c.expected.size(); ++k) {
            const Model::CComponentInfo& r = m.GetComponents()[k];
            const Expect& e = c.expected[k];
            EXPECT_EQ(r.Name, U(e.name));
            EXPECT_NEAR(r.MeanArea, e.meanArea, 1e-12);
            EXPECT_NEAR(r.OskoArea, e.oskoArea, 1e-9);
            EXPECT_NEAR(r.MeanTime, e.meanTime, 1e-12);
            EXPECT_NEAR(r.OskoTime, e.oskoTime, 1e-9);
        }
    }
    // The Part's own example: 10, 11 and 12 show as "9.09 %".
    Model m;
    // No Choose is needed: a new model starts with the heptane test case, whose substance these
    // peaks carry.
    m.SetChromatogram("/d/1.stg", Info({Peak("гептан", 2.0, 10)}));
    m.SetChromatogram("/d/2.stg", Info({Peak("гептан", 2.0, 11)}));
    m.SetChromatogram("/d/3.stg", Info({Peak("гептан", 2.0, 12)}));
    // UpdateResults works out the statistics itself; ComputeStatistics is not called before it.
    // The deviation is 1 and the mean 11, so 100 / 11 = 9.0909 is shown with two decimals.
    m.UpdateResults();
    EXPECT_EQ(m.GetResult(Model::RowArea).actual, "9.09 %");
}

TEST(PoverkaStatisticsTest, ColumnTextIsTheLastNonEmptyAndNeverEmptied) {
    Model m;
    m.SetChromatogram("/d/1.stg", Info({}, "DB-1"));
    m.SetChromatogram("/d/2.stg", Info({}, "HP-5"));
    // The last chromatogram has no column text, so it must not overwrite "HP-5" from the second;
    // the second does replace "DB-1" from the first.
    m.SetChromatogram("/d/3.stg", Info({}, ""));
    m.ComputeStatistics();
    EXPECT_EQ(m.m_strColumn, "HP-5");
    m.RemoveAll();
    // With no chromatograms left there is nothing to take the text from, and the earlier one has
    // to stay.
    m.ComputeStatistics();
    EXPECT_EQ(m.m_strColumn, "HP-5");
}

// ---- Detection limit --------------------------------------------------------------------------

TEST_F(ChromatogramTest, PoverkaDetectionLimitFollowsTheFormulasOfEachKind) {
    // Rows of set 0 of the four kinds; inputs n, C, V, P, T, F, A, s.
    struct Case {
        int row;
        double n, c, v, p, t, f, a, s;
    };
    // The four kinds differ in two ways. Kinds 2 and 4 bring in pressure and absolute temperature,
    // T + 273, and kinds 3 and 4 divide by the flow where 1 and 2 divide by 60. Row 11 repeats
    // kind 1 with another factor, so a factor fixed per kind would show up.
    const Case cases[] = {
        {0, 0.05, 0.5, 1.0, 760, 25, 30, 100, 9},     // kind 1
        {1, 0.2, 1.0, 1.0, 760, 25, 30, 200, 9},      // kind 2
        {2, 0.004, 2.0, 1.0, 765, 20, 25, 50, 40},    // kind 3
        {3, 0.01, 0.3, 0.5, 700, -10, 12.5, 7.5, 2},  // kind 4
        {11, 3.5, 0.02, 2.0, 760, 30, 30, 1234.5, 1}, // kind 1, factor 0.12
    };
    // The formulas, with and without the split ratio.
    const std::string script = R"(
import sys
for line in sys.stdin.read().split("\n"):
    if not line: continue
    kind, factor, n, c, v, p, t, f, a, s = map(float, line.split())
    if kind == 1: l = factor * 2 * n * c * v / (a * 60 * 1000000)
    elif kind == 2: l = factor * 2 * n * c * v * p / (a * 62.364 * (t + 273) * 60 * 100000)
    elif kind == 3: l = factor * 2 * n * c * v / (a * f * 1000000)
    else: l = factor * 2 * n * c * v * p / (a * 62.364 * (t + 273) * f * 100000)
    print(repr(l), repr(l / (1 + s)))
)";
    std::ostringstream in;
    for (const Case& c : cases) {
        const PoverkaTestCase& tc = g_PoverkaTables[0][c.row];
        // Seventeen significant digits let a double survive the trip through text unchanged. With
        // the default six, inputs such as the factors could be rounded and miss the tight
        // tolerance below.
        in.precision(17);
        in << tc.Kind << ' ' << tc.Factor << ' ' << c.n << ' ' << c.c << ' ' << c.v << ' ' << c.p << ' ' << c.t << ' '
           << c.f << ' ' << c.a << ' ' << c.s << '\n';
    }
    // The input lines are embedded as a triple-quoted Python string that replaces sys.stdin. They
    // hold only numbers, blanks and line ends, so nothing in them needs escaping.
    const std::string stdinScript = "import sys, io\nsys.stdin = io.StringIO(" + std::string("'''") + in.str() + "''')\n" + script;
    std::istringstream out(Python(stdinScript, {}));
    for (const Case& c : cases) {
        double plain = 0, split = 0;
        // One output line belongs to each case, in the same order. A script that fails or prints
        // too little stops the test here, before zeros are compared.
        ASSERT_TRUE(out >> plain >> split) << c.row;
        Model m;
        for (int dosing : {0, 1}) {
            Choose(m, 0, c.row, dosing);
            m.m_dNoise = c.n;
            m.m_dConcentration = c.c;
            m.m_dVolume = c.v;
            m.m_dDosePressure = c.p;
            m.m_dValveTemp = c.t;
            m.m_dFlow = c.f;
            m.m_dSplitRatio = c.s;
            // Dosing entry 1 divides the limit by 1 + s, so s = 9 leaves a tenth of it; entry 0
            // ignores s although it is set. The tolerance scales with the unsplit limit because
            // the limits are many orders of magnitude below 1.
            EXPECT_NEAR(m.GetDetectionLimit(c.a), dosing ? split : plain, 1e-13 * plain) << c.row << " " << dosing;
        }
    }
}

TEST(PoverkaResultsTest, LimitNeedsPositiveInputsOrItIsZeroAndFails) {
    // Kind 4 (set 0 row 3) and kind 3 (row 2): each broken input alone.
    struct Case {
        const char* what;
        int row;
        // The pointer to member lets each table row name the one input it breaks, so a single loop
        // covers them all.
        double Model::*input;
        double value;
    };
    // T = -273 and F = 0 would make a divisor zero. The negative inputs would make the limit
    // negative, and a negative limit lies below any positive norm and could pass for a good
    // result.
    const Case cases[] = {
        {"kind 4, T = -273", 3, &Model::m_dValveTemp, -273},
        {"kind 4, F = 0", 3, &Model::m_dFlow, 0},
        {"kind 3, F = 0", 2, &Model::m_dFlow, 0},
        {"kind 4, T below -273", 3, &Model::m_dValveTemp, -300},
        {"kind 4, P negative", 3, &Model::m_dDosePressure, -760},
        {"kind 3, F negative", 2, &Model::m_dFlow, -30},
        {"kind 1, C negative", 0, &Model::m_dConcentration, -1},
        {"kind 1, V negative", 0, &Model::m_dVolume, -1},
        {"kind 2, C = 0", 1, &Model::m_dConcentration, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Model m;
        Choose(m, 0, c.row);
        m.m_dNoise = 0.01;
        m.m_dConcentration = 1;
        m.m_dVolume = 1;
        m.m_dDosePressure = 760;
        m.m_dValveTemp = 25;
        m.m_dFlow = 30;
        // A single peak of area 100 under the test case's own substance gives the limit a mean
        // area to work with.
        m.SetChromatogram("/d/1.stg", Info({Peak(m.GetTestCase().Substance, 1.0, 100)}));
        m.UpdateResults();
        // A limit must be shown while all inputs are good; otherwise the empty text checked below
        // would prove nothing about the broken input.
        ASSERT_NE(m.GetResult(Model::RowLimit).actual, wxString());
        m.*c.input = c.value;
        m.UpdateResults();
        EXPECT_EQ(m.GetDetectionLimit(100), 0.0);
        EXPECT_EQ(m.GetResult(Model::RowLimit).actual, wxString());
        EXPECT_EQ(m.GetResult(Model::RowLimit).verdict, U("Нет"));
    }
    // A negative mean area gives no limit either.
    Model m;
    Choose(m, 0, 0);
    m.m_dNoise = 0.01;
    m.m_dConcentration = m.m_dVolume = 1;
    // The area comes in as an argument here, so no series is needed. The same inputs give a
    // positive limit for 100, which leaves the sign of the area as the only cause.
    EXPECT_EQ(m.GetDetectionLimit(-100), 0.0);
    EXPECT_GT(m.GetDetectionLimit(100), 0.0);
}

// ---- Results ----------------------------------------------------------------------------------

TEST(PoverkaResultsTest, TwentyOneTextsOfFourCases) {
    struct Series {
        std::vector<double> time, area, height, conc;
    };
    struct Case {
        const char* what;
        int set, row, dosing;
        double noise, drift;
        double s, c, f, v, p, t;
        Series series;
        // One line for each result row, holding the measured text, the norm and the verdict, in
        // the order time, area, height, concentration, noise, drift and detection limit.
        const char* texts[Model::kResultRows][3];
    };
    // In the first case the areas 100, 103 and 97 deviate by 3 %, above the norm of 2 %, hence
    // "Нет". The noise is the input times the row's signal scale, 0.05 * 1e-13 = 5e-15. The limit
    // ignores the split ratio of 40, as dosing is 0. In the second case drift 0 counts as not
    // measured: its text is empty, but the norm still makes the verdict "Нет". In the third, the
    // ratio of 9 cuts the limit to a tenth, 1.067e-12.
    const Case cases[] = {
        {"a liquid row of set 0", 0, 0, 0, 0.05, 2.0, 40, 0.5, 30, 1, 760, 25,
         {{5.0, 5.02, 4.98}, {100, 103, 97}, {10, 10.5, 9.5}, {1.0, 1.02, 0.98}},
         {{"0.4 %", "1%", "Да"},
          {"3 %", "2%", "Нет"},
          {"5 %", "не нормируется", ""},
          {"2 %", "не нормируется", ""},
          {"5.000e-15 А", "1.0e-14 А", "Да"},
          {"2.000e-13 А/ч", "5.0e-13 А/ч", "Да"},
          {"7.000e-12 гC/с", "1.3e-12 гC/с", "Нет"}}},
        {"a gas row of set 1 with the second dosing device", 1, 1, 1, 0.2, 0.0, 9, 1, 30, 1, 760, 25,
         {{3.0, 3.015, 2.985}, {200, 201, 199}, {20, 20, 20}, {0, 0, 0}},
         {{"0.5 %", "1%", "Да"},
          {"0.5 %", "1%", "Да"},
          {"", "не нормируется", ""},
          {"", "не нормируется", ""},
          {"2.000e-14 А", "1.0e-14 А", "Нет"},
          {"", "5.0e-13 А/ч", "Нет"},
          {"5.998e-11 г/с", "2.0e-12 г/с", "Нет"}}},
        {"\"ДТП по гептану\" of set 2 with the capillary evaporator", 2, 2, 1, 0.004, 1.0, 9, 2, 30, 1, 760, 25,
         {{4.0, 4.1, 3.9}, {50, 51, 49}, {5, 5.1, 4.9}, {0, 0, 0}},
         {{"2.5 %", "1%", "Нет"},
          {"2 %", "5%", "Да"},
          {"2 %", "5%", "Да"},
          {"", "не нормируется", ""},
          {"4.000e-06 В", "9.0e-06 В", "Да"},
          {"1.000e-03 В/ч", "не нормируется", ""},
          {"1.067e-12 г/см3", "0.0e+00 г/см3", "Нет"}}},
        {"the liquid chromatograph", 4, 0, 0, 0.01, 0.5, 0, 0.1, 1, 20, 760, 25,
         {{10, 10.1, 9.9}, {100, 103, 97}, {10, 10.5, 9.5}, {1.0, 1.02, 0.98}},
         {{"1 %", "3%", "Да"},
          {"3 %", "не нормируется", ""},
          {"5 %", "не нормируется", ""},
          {"2 %", "3%", "Да"},
          {"1.000e-05 В", "не нормируется", ""},
          {"5.000e-04 В/ч", "не нормируется", ""},
          {"4.000e-10 г/см3", "2.0e-08 г/см3", "Да"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Model m;
        Choose(m, c.set, c.row, c.dosing);
        // The chosen device decides the area norm and the use of the split ratio, so a dosing
        // entry that was reset would invalidate all the texts that follow.
        ASSERT_EQ(m.m_nDosing, c.dosing);
        m.m_dNoise = c.noise;
        m.m_dDrift = c.drift;
        m.m_dSplitRatio = c.s;
        m.m_dConcentration = c.c;
        m.m_dFlow = c.f;
        m.m_dVolume = c.v;
        m.m_dDosePressure = c.p;
        m.m_dValveTemp = c.t;
        // The substance's name in upper case, an unnamed peak and another component beside it.
        const wxString upper = cp1251::UpperCase(U(m.GetTestCase().Substance));
        for (size_t i = 0; i < c.series.time.size(); ++i) {
            Model::CChrmInfo info = Info({Peak("", 0.5, 1), Peak("прочее", 9.0, 3.0)});
            cmpeek p = Peak("", c.series.time[i], c.series.area[i], c.series.height[i], c.series.conc[i]);
            // The name is set afterwards because Peak takes a plain C string, while the upper-case
            // name is a wxString. The substance must be found regardless of letter case.
            p.m_strName = upper;
            info.Peaks.push_back(p);
            m.SetChromatogram(wxString::Format("/data/%zu.stg", i), info);
        }
        m.UpdateResults();
        for (int row = 0; row < Model::kResultRows; ++row) {
            const Model::CResult& r = m.GetResult(row);
            EXPECT_EQ(r.actual, U(c.texts[row][0])) << Model::GetResultLabel(row);
            EXPECT_EQ(r.norm, U(c.texts[row][1])) << Model::GetResultLabel(row);
            EXPECT_EQ(r.verdict, U(c.texts[row][2])) << Model::GetResultLabel(row);
        }
    }
}

TEST(PoverkaResultsTest, MissingDataGivesNoInEveryNormedRow) {
    // Nothing measured: no series, no zero line.
    Model m;
    // This row belongs to set 0 and has norms for time, area, noise, drift and limit, but none for
    // height or concentration.
    Choose(m, 0, 1);
    m.m_dConcentration = m.m_dVolume = 1;
    m.UpdateResults();
    // A row with a norm but no measured value fails, while a row without a norm keeps an empty
    // verdict; those are the two blanks at height and concentration.
    const char* verdicts[] = {"Нет", "Нет", "", "", "Нет", "Нет", "Нет"};
    for (int row = 0; row < Model::kResultRows; ++row) {
        EXPECT_EQ(m.GetResult(row).actual, wxString()) << row;
        EXPECT_EQ(m.GetResult(row).verdict, U(verdicts[row])) << row;
    }
    // The area norm of a device that does not fit the detector.
    Choose(m, 0, 2, 1);
    m.UpdateResults();
    // A norm that does not apply differs from one that does not exist: "неприменимо" still gives
    // the verdict "Нет", whereas "не нормируется" leaves it empty.
    EXPECT_EQ(m.GetResult(Model::RowArea).norm, U("неприменимо"));
    EXPECT_EQ(m.GetResult(Model::RowArea).verdict, U("Нет"));
}

TEST(PoverkaResultsTest, KeptInputsGoToTheOptions) {
    TempDir dir;
    CSettingsStore user{dir.File("user.conf"), true};
    CSettingsStore machine{dir.File("machine.conf"), false};
    ProgrammSetup setup(user, machine);
    Model m;
    // Both stores start out in an empty directory, so the values checked next are the defaults.
    m.LoadInputs(setup);
    EXPECT_EQ(m.m_nDosing, 0);
    EXPECT_EQ(m.m_dSplitRatio, 40);
    EXPECT_EQ(m.m_dConcentration, 1);
    EXPECT_EQ(m.m_dFlow, 30);
    EXPECT_EQ(m.m_dVolume, 1);
    EXPECT_EQ(m.m_dDosePressure, 765);
    EXPECT_EQ(m.m_dValveTemp, 25);
    EXPECT_EQ(m.m_dMainsVoltage, 220);
    EXPECT_EQ(m.m_dMainsFrequency, 50);
    EXPECT_EQ(m.m_dAtmPressure, 103.45);
    EXPECT_EQ(m.m_dAmbientTemp, 20);

    // Every value differs from its default above, so an input that was not stored would come back
    // as the default and be noticed.
    m.m_nDosing = 1;
    m.m_dSplitRatio = 25;
    m.m_dConcentration = 0.75;
    m.m_dFlow = 12.5;
    m.m_dVolume = 2;
    m.m_dDosePressure = 740;
    m.m_dValveTemp = 31.5;
    m.SaveInputs(setup);
    // SaveInputs only hands the values to the setup object; the test saves that object before a
    // second one is built on the same two stores.
    setup.Save();
    ProgrammSetup again(user, machine);
    Model next;
    next.LoadInputs(again);
    EXPECT_EQ(next.m_nDosing, 1);
    EXPECT_EQ(next.m_dSplitRatio, 25);
    EXPECT_EQ(next.m_dConcentration, 0.75);
    EXPECT_EQ(next.m_dFlow, 12.5);
    EXPECT_EQ(next.m_dVolume, 2);
    EXPECT_EQ(next.m_dDosePressure, 740);
    EXPECT_EQ(next.m_dValveTemp, 31.5);
}

// ---- Files --------------------------------------------------------------------------------------

class PoverkaFilesTest : public ChromatogramTest {
protected:
    // A chromatogram file of the sample signal whose first peak is the
    // substance with that concentration (time, area and height follow from
    // the signal when the file is read); its passport has the texts.
    wxString Write(const std::string& name, const char* substance, double conc, const char* sample = "Проба",
                   const char* eluent = "He 30", const char* reagent = "80-250") {
        CChromatogram c;
        FillSample(c);
        // Only the name and the concentration of the first peak are replaced. The sample's second
        // peak stays, which is why a file that is read back has two.
        c.m_peaks[0].m_strName = U(substance);
        c.m_peaks[0].m_dConc = conc;
        c.m_passport.m_strSample = U(sample);
        c.m_passport.m_strColumn = U("HP-5");
        c.m_passport.m_strEluent = U(eluent);
        c.m_passport.m_strReagent = U(reagent);
        const std::filesystem::path file = m_dir.Path() / name;
        // Names may contain folders such as "Data/Поверка", which have to exist before the file
        // can be written.
        std::filesystem::create_directories(file.parent_path());
        const wxString path = wxString::FromUTF8(file.string());
        EXPECT_TRUE(c.WriteStg(path));
        return path;
    }
    // A zero line of 1001 samples of 0.01 min: an offset, a slope in mV/min
    // and one spike at the middle sample.
    wxString WriteZeroLine(const std::string& name, double slope, double spike, bool withPeak = false) {
        CChromatogram c;
        SyntheticSignal g;
        g.samples = 1001;
        g.offset = 5.0;
        g.slope = slope;
        c.m_lattice = g.Make();
        // The spike is added after the signal is generated and sits on top of offset and slope.
        // Index 500 has as many samples before it as after it, 500 each.
        c.m_lattice.GetData()[500] += static_cast<float>(spike);
        c.m_dStoredStep = g.step;
        c.m_peaks.clear();
        // The optional peak spans 4.9 to 5.1 min and so encloses the spike at 500 * 0.01 = 5 min.
        if (withPeak) c.m_peaks.AddPeak(4.9, 5.1, true, 0);
        const wxString path = m_dir.File(name);
        EXPECT_TRUE(c.WriteStg(path));
        return path;
    }
    // The temporary directory acts as the program folder, so files under its "Data" folder get
    // relative names in the model.
    wxString Program() const { return m_dir.Str(); }
};

TEST_F(PoverkaFilesTest, SeriesIsReadInByteOrderWithStoredNames) {
    Model m(Program());
    const wxString inData = Write("Data/Поверка/b.stg", "пропан", 10);
    const wxString yo = Write("Data/ё.stg", "пропан", 11);
    const wxString be = Write("Data/Б.stg", "пропан", 12);
    const wxString outside = Write("other/a.stg", "ПРОПАН", 13, "Снаружи", "", "");
    CFakeDocuments docs;
    // The files are passed out of order, and the missing one has to be skipped without stopping
    // the rest.
    m.AddChromatograms({be, inData, yo, outside, m_dir.File("missing.stg")}, docs);

    // Code page 1251 puts "ё" before "Б", unlike the code points.
    std::vector<wxString> names;
    for (const auto& [path, info] : m.GetChromatograms()) names.push_back(info.FileName);
    // In code page 1251 the letters have the codes ё = B8, Б = C1 and П = CF, which gives this
    // order; by code point "ё" would come last of the three. The path under "other" follows
    // because "o" sorts after the "D" of "Data". It lies outside "Data" and keeps its whole path.
    EXPECT_EQ(names, (std::vector<wxString>{U("ё.stg"), U("Б.stg"), U("Поверка/b.stg"), outside}));
    const Model::CChrmInfo& first = m.GetChromatograms().at(inData);
    EXPECT_EQ(first.Sample, U("Проба"));
    EXPECT_EQ(first.Column, "HP-5");
    EXPECT_EQ(first.GasParams, "He 30");
    EXPECT_EQ(first.TempParams, "80-250");
    EXPECT_EQ(first.Peaks.size(), 2u);
    // The kept peaks must not point to a signal, since they stay in the series after the document
    // they were read from may be gone.
    EXPECT_EQ(first.Peaks.GetSignal(), nullptr);
    // This reverses the shortening: a relative name is joined to the data folder again, while an
    // entry marked as a whole path comes back unchanged.
    EXPECT_EQ(m.GetItemPath(U("Поверка/b.stg"), false), inData);
    EXPECT_EQ(m.GetItemPath(outside, true), outside);

    // The list: the first substance peak, the whole-path mark; the parameter
    // texts of the last chromatogram, which here has none.
    Choose(m, 1, 1);
    // A leftover text is planted so that the check below can tell being cleared from never having
    // been set.
    m.m_strGasParams = "old";
    const std::vector<Model::CListRow> rows = m.FillChromatogramList();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_FALSE(rows[2].wholePath);
    EXPECT_EQ(rows[2].fileName, U("Поверка/b.stg"));
    EXPECT_EQ(rows[2].area, FormatC("%.4f", first.Peaks[0].m_dArea));
    EXPECT_EQ(rows[2].time, FormatC("%.4f", first.Peaks[0].m_dTime));
    EXPECT_EQ(rows[2].height, FormatC("%.4f", first.Peaks[0].m_dHeight));
    EXPECT_EQ(rows[2].conc, "10.0000");
    EXPECT_TRUE(rows[3].wholePath);
    EXPECT_EQ(rows[3].sample, U("Снаружи"));
    // The peak in this file is named "ПРОПАН", so finding its concentration also shows that the
    // list ignores letter case.
    EXPECT_EQ(rows[3].conc, "13.0000");
    EXPECT_EQ(m.m_strGasParams, wxString());
    // Once the outside file is gone, the last chromatogram is "Поверка/b.stg", whose parameter
    // texts take over at the next filling.
    m.RemoveChromatogram(outside);
    m.FillChromatogramList();
    EXPECT_EQ(m.m_strGasParams, "He 30");
    EXPECT_EQ(m.m_strTempParams, "80-250");

    // Another substance: no peak of it.
    Choose(m, 0, 0);
    // The files hold no heptane peak. The row stays in the list with "-" as its area, so it cannot
    // be mistaken for a measured zero.
    EXPECT_EQ(m.FillChromatogramList()[0].area, "-");
}

TEST_F(PoverkaFilesTest, OpenDocumentIsSavedAndReadFromMemoryAndFailuresLeaveTheSeries) {
    Model m(Program());
    const wxString path = Write("Data/a.stg", "пропан", 10);
    CChromatogram open;
    ASSERT_TRUE(open.OpenFile(path));
    open.m_peaks[0].m_dConc = 77;
    // The document now differs from its file, 77 against 10, so the value found later tells which
    // of the two was read.
    open.SetModifiedFlag(true);
    CFakeDocuments docs;
    docs.open.push_back(&open);
    m.AddChromatograms({path}, docs);
    // The single "save" entry shows that an open document is saved and then used directly, with no
    // second document created or opened.
    EXPECT_EQ(docs.calls, std::vector<wxString>{"save " + path});
    ASSERT_EQ(m.GetChromatograms().size(), 1u);
    EXPECT_EQ(m.GetChromatograms().begin()->second.Peaks[0].m_dConc, 77);
    CChromatogram stored;
    ASSERT_TRUE(stored.OpenFile(path));
    EXPECT_EQ(stored.m_peaks[0].m_dConc, 77);

    // A file whose name differs in letter case only is another file: read
    // from disk, the open document is not saved over it.
    const wxString other = Write("Data/A.stg", "пропан", 33);
    docs.calls.clear();
    m.AddChromatograms({other}, docs);
    // The open document does not match this path, so a new document is made and the file opened in
    // it. The test needs a file system that tells "a.stg" from "A.stg".
    EXPECT_EQ(docs.calls, (std::vector<wxString>{"new", "open " + other}));
    EXPECT_EQ(m.GetChromatograms().at(other).Peaks[0].m_dConc, 33);
    // Removed so that only the first file is in the series when the failed save is tested.
    m.RemoveChromatogram(other);

    // A failed save takes a known file out of the series.
    docs.saveWorks = false;
    m.AddChromatograms({path}, docs);
    EXPECT_TRUE(m.GetChromatograms().empty());

    // Adding again reads the file again.
    docs.open.clear();
    docs.saveWorks = true;
    m.AddChromatograms({path}, docs);
    // The file is rewritten between two additions of the same path. The second has to replace the
    // entry, so 55 is found and the series still holds one file.
    Write("Data/a.stg", "пропан", 55);
    m.AddChromatograms({path}, docs);
    EXPECT_EQ(m.GetChromatograms().at(path).Peaks[0].m_dConc, 55);

    // No document can be made: the framework's message, nothing added.
    docs.canCreate = false;
    // Earlier prompts are dropped so that the count below covers only the failed creation.
    m_prompts.Clear();
    m.AddChromatograms({Write("Data/b.stg", "пропан", 1)}, docs);
    EXPECT_EQ(m.GetChromatograms().size(), 1u);
    ASSERT_EQ(m_prompts.Prompts().size(), 1u);
    EXPECT_EQ(m_prompts.Prompts()[0].text, U("Не удалось создать пустой документ."));
}

TEST_F(PoverkaFilesTest, ZeroLineNoiseAndDrift) {
    // k = 16 samples in 1/6 min: a spike of h is h * 32 / 33 above its
    // moving average; the spike at the middle leaves the slope alone.
    Model m(Program());
    CFakeDocuments docs;
    ASSERT_TRUE(m.SetZeroLine(WriteZeroLine("zero.stg", 0.06, 1.0), docs));
    EXPECT_EQ(m.m_strZeroLine, m_dir.File("zero.stg"));
    // The moving average spans 2 * 16 + 1 = 33 samples and takes in 1 / 33 of the spike, leaving 1
    // - 1 / 33 = 0.9697. The slope cancels out in a window that is symmetric about its sample.
    EXPECT_NEAR(m.m_dNoise, 32.0 / 33.0, 2e-5);
    // The slope is given per minute and the drift per hour, so 0.06 * 60 = 3.6.
    EXPECT_NEAR(m.m_dDrift, 0.06 * 60, 1e-4);

    // A zero line with a peak has neither; a file that cannot be read changes nothing.
    ASSERT_TRUE(m.SetZeroLine(WriteZeroLine("peak.stg", 0.06, 1.0, true), docs));
    // The noise and drift of the previous zero line must be reset here, not carried over to the
    // new file.
    EXPECT_EQ(m.m_dNoise, 0.0);
    EXPECT_EQ(m.m_dDrift, 0.0);
    EXPECT_FALSE(m.SetZeroLine(m_dir.File("none.stg"), docs));
    // The failed call must leave the previous name in place, so the model still refers to the last
    // zero line it could read.
    EXPECT_EQ(m.m_strZeroLine, m_dir.File("peak.stg"));
}

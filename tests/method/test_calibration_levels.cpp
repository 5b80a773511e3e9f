// Calibration from chromatograms: a chromatogram as a new level of every
// component, its peaks as levels and components, and a peak as a component.
#include <gtest/gtest.h>

#include "base/StringTable.h"
#include "base/Prompt.h"
#include "chromatogram/PeeksTable.h"
#include "helpers/SampleChromatogram.h"
#include "method/MethodSheet.h"

namespace {


// Without an index the parameter is not set at all, which is a different case from an index of 0:
// the tests below rely on it to check what a component does with a peak that has none.
cmpeek Peak(const char* name, double time, double area, double height, double conc, int reference = 0,
            const char* index = nullptr) {
    cmpeek p = NamedPeak(name, time, area, height, conc);
    p.m_nReference = reference;
    if (index) p.SetDopParam(U("Индекс"), index);
    return p;
}

// The scope puts the scripted prompt in place for each test, so that messages are recorded instead
// of waiting for a user. It is declared after the prompt and therefore destroyed before it.
class CalibrationLevels : public testing::Test {
protected:
    CScriptedPrompt m_prompts;
    CPromptScope m_scope{&m_prompts};
};

TEST_F(CalibrationLevels, ChromatogramBecomesALevelOnce) {
    CMtdComponents page;
    EXPECT_EQ(page.AddCalibrationChromatogram(100), 0);  // no components: nothing to resize
    bool found = false;
    page.FindOrAddComponent(U("А"), found);
    page.FindOrAddComponent(U("Б"), found);
    // The earlier call with time 100 left no trace, so this is the first level and no repeat.
    EXPECT_EQ(page.AddCalibrationChromatogram(100), 0);
    EXPECT_EQ(page.AddCalibrationChromatogram(200), 1);
    for (const CComponent& c : page.m_components) {
        ASSERT_EQ(c.size(), 2u);
        EXPECT_EQ(c[1].m_time, 200);
    }
    EXPECT_TRUE(m_prompts.Prompts().empty());

    // The same chromatogram again: reported once, its level given back.
    EXPECT_EQ(page.AddCalibrationChromatogram(100), 0);
    // One message for the chromatogram, not one for each of the two components.
    ASSERT_EQ(m_prompts.Prompts().size(), 1u);
    EXPECT_EQ(m_prompts.Prompts()[0].text, U("Данная хроматограмма уже использована в градуировке."));
    EXPECT_EQ(page.GetComponent(1)->size(), 2u);

    // A zero time is always a new level.
    EXPECT_EQ(page.AddCalibrationChromatogram(0), 2);
    EXPECT_EQ(page.AddCalibrationChromatogram(0), 3);
    EXPECT_EQ(page.GetComponent(0)->size(), 4u);

    // A component added now gets the levels with their times.
    CComponent* c = page.FindOrAddComponent(U("В"), found);
    // The new component is filled up to the level count of the others, which keeps the level
    // indexes aligned across components.
    ASSERT_EQ(c->size(), 4u);
    EXPECT_EQ((*c)[1].m_time, 200);
}

TEST_F(CalibrationLevels, PeaksFillTheLevelByCalculationKind) {
    // For the absolute and external standard kinds the quantity is concentration * volume /
    // dilution: 10 * 2 / 4 = 5. A volume or dilution of 0 counts as 1, so 3 and 0 give 30. The
    // normalisation and classic internal standard cases ignore both and keep 10.
    struct Case {
        int kind;
        double volume, dilution, expectedQuantity;
    } cases[] = {
        {CalcAbsClassic, 2.0, 4.0, 5.0},  {CalcAbsLeastSquares, 2.0, 4.0, 5.0}, {CalcExtStandard, 2.0, 4.0, 5.0},
        {CalcAbsClassic, 0.0, 0.0, 10.0}, {CalcAbsClassic, 3.0, 0.0, 30.0},     {CalcNormSimple, 2.0, 4.0, 10.0},
        {CalcIntStdClassic, 2.0, 4.0, 10.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.kind);
        // A new sheet for each case, because all cases use the same time and a second use would
        // count as a repeat.
        CMethodSheet sheet;
        sheet.m_calcPage.m_nCalcMethod = k.kind;
        CPeeksTable peaks;
        peaks.push_back(Peak("Метан", 1.5, 20.0, 4.0, 10.0, 1, "100"));
        peaks.push_back(Peak("", 2.0, 7.0, 1.0, 3.0));
        peaks.push_back(Peak("Этан", 2.5, 40.0, 8.0, 0.0));
        sheet.AddCalibrationLevel(peaks.Readings(), k.volume, k.dilution, 1700000000, "/data/cal1.stg");

        ASSERT_EQ(sheet.GetComponentCount(), 2);  // the unnamed peak adds nothing
        // The name is found whatever its case.
        CComponent& methane = *sheet.FindComponent(U("метан"));
        ASSERT_EQ(methane.size(), 1u);
        const CCalibPoint& level = methane[0];
        EXPECT_EQ(level.m_time, 1700000000);
        EXPECT_EQ(level.m_dRetTime, 1.5);
        EXPECT_EQ(level.m_dArea, 20.0);
        EXPECT_EQ(level.m_dHeight, 4.0);
        EXPECT_EQ(level.m_dIndex, 100.0);
        EXPECT_EQ(level.m_strSource, "/data/cal1.stg");
        EXPECT_DOUBLE_EQ(level.m_dQuantity, k.expectedQuantity);
        EXPECT_EQ(methane.m_bReference, 1);
        EXPECT_EQ(methane.m_dRetTime, 1.5);
        EXPECT_EQ(methane.m_dIndex, 100.0);
        // This peak has no index, and the new component ends up with 0, not with the default of
        // 100 that a component added from a single peak keeps.
        EXPECT_EQ(sheet.FindComponent(U("Этан"))->m_dIndex, 0.0);
        if (k.kind == CalcAbsClassic) {
            // No separate calculation is called for: adding the level already sets k1, for
            // instance 5 / 20 = 0.25.
            EXPECT_DOUBLE_EQ(methane.m_k[1], k.expectedQuantity / 20.0);  // fitted at once
        }
    }
}

TEST_F(CalibrationLevels, SecondChromatogramAndEmptyTable) {
    CMethodSheet sheet;
    CPeeksTable first, second, empty;
    first.push_back(Peak("Метан", 1.5, 20.0, 4.0, 10.0));
    second.push_back(Peak("Метан", 1.7, 30.0, 6.0, 15.0));
    second.push_back(Peak("Пропан", 3.0, 10.0, 1.0, 2.0));
    sheet.AddCalibrationLevel(first.Readings(), 1, 1, 100, "a.stg");
    sheet.AddCalibrationLevel(second.Readings(), 1, 1, 200, "b.stg");
    // A table without peaks adds no level, so both components below still have two.
    sheet.AddCalibrationLevel(empty.Readings(), 1, 1, 300, "c.stg");
    CComponent& methane = *sheet.FindComponent(U("Метан"));
    ASSERT_EQ(methane.size(), 2u);
    // The component's time is the mean over its levels, (1.5 + 1.7) / 2.
    EXPECT_DOUBLE_EQ(methane.m_dRetTime, 1.6);
    // The component new in the second chromatogram has both levels, the
    // first one empty.
    CComponent& propane = *sheet.FindComponent(U("Пропан"));
    // The first level is a placeholder that carries the time of the first chromatogram and no
    // area.
    ASSERT_EQ(propane.size(), 2u);
    EXPECT_EQ(propane[0].m_time, 100);
    EXPECT_EQ(propane[0].m_dArea, 0.0);
    EXPECT_EQ(propane[1].m_dArea, 10.0);
}

TEST_F(CalibrationLevels, PeakBecomesAComponent) {
    CMethodSheet sheet;
    // A peak without a name cannot become a component, and the caller gets null.
    EXPECT_EQ(sheet.AddComponentFromPeak(Peak("", 1.0, 1, 1, 1).Reading()), nullptr);
    CComponent* added = sheet.AddComponentFromPeak(Peak("Метан", 1.25, 1, 1, 1, 1, "150").Reading());
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->m_dRetTime, 1.25);
    EXPECT_EQ(added->m_bReference, 1);
    EXPECT_EQ(added->m_dIndex, 100.0);  // a new component keeps its default index
    // The name differs only in case, so the existing component is updated. Its time is replaced,
    // not averaged as with levels, the reference mark is cleared, and this time the index is taken
    // over.
    CComponent* again = sheet.AddComponentFromPeak(Peak("МЕТАН", 1.5, 1, 1, 1, 0, "150").Reading());
    EXPECT_EQ(again, sheet.GetComponent(0));
    EXPECT_EQ(again->m_dRetTime, 1.5);
    EXPECT_EQ(again->m_bReference, 0);
    EXPECT_EQ(again->m_dIndex, 150.0);
    sheet.AddComponentFromPeak(Peak("Метан", 1.5, 1, 1, 1, 0, nullptr).Reading());
    EXPECT_EQ(sheet.GetComponent(0)->m_dIndex, 150.0);  // no index: kept
    EXPECT_EQ(sheet.GetComponentCount(), 1);
}

}  // namespace

#include "views/PeakTableModel.h"

#include <fstream>
#include <sstream>

#include "base/SettingsStore.h"
#include "views/PeakTableFixture.h"

namespace {

const char* const kGoldenFile = TALVERO_TEST_DATA_DIR "/peak_table.txt";

class PeakTableModel : public PeakTableTest {
protected:
    void SetUp() override {
        PeakTableTest::SetUp();
        m_user = std::make_unique<CSettingsStore>(m_dir.File("user.conf"), true);
        m_machine = std::make_unique<CSettingsStore>(m_dir.File("machine.conf"), false);
        m_setup = std::make_unique<ProgrammSetup>(*m_user, *m_machine);
    }
    void TearDown() override {
        m_setup.reset();
        PeakTableTest::TearDown();
    }

    // The rows' peak indices (-1 group and not-found rows) and names.
    std::vector<int> Fill(CPeakTableModel& model) {
        model.BuildColumns(m_c);
        EXPECT_TRUE(model.Fill(m_c));
        std::vector<int> peaks;
        for (const PeakTableRow& r : model.GetRows()) peaks.push_back(r.peak);
        return peaks;
    }
    const PeakTableRow& RowOf(const CPeakTableModel& model, int peak) {
        for (const PeakTableRow& r : model.GetRows())
            if (r.peak == peak) return r;
        static const PeakTableRow none;
        ADD_FAILURE() << "no row for peak " << peak;
        return none;
    }

    std::unique_ptr<CSettingsStore> m_user, m_machine;
    std::unique_ptr<ProgrammSetup> m_setup;
};

TEST_F(PeakTableModel, ColumnsInBuildOrderWithTheExtraParameters) {
    CPeakTableModel model(*m_setup);
    model.BuildColumns(m_c);
    ASSERT_EQ(model.GetColumnCount(), 17);
    EXPECT_EQ(model.BuildOrder(), (std::vector<int>{0, 1, 2, 3, 4, 7, 8, 5, 9, 10, 11, 12, 14, 13, 6, 15, 16}));
    std::vector<wxString> titles;
    for (int col = 0; col < model.GetColumnCount(); ++col) titles.push_back(model.GetColumnTitle(col));
    const std::vector<wxString> expected = {
        "#", U("Время (мин)"), U("Высота"), U("Площадь"), U("Ширина"), U("Концентрация"), U("Компонент"),
        U("Репер"), U("Макс."), U("Ед. измерения"), U("Теор.Тарелки"), U("Теор.Тарелки на метр"),
        U("Асимметрия"), U("Нормализация"), U("Разрешение"), U("Ширина на полувысоте"), U("Индекс")};
    EXPECT_EQ(titles, expected);
    EXPECT_EQ(model.GetColumnAlign(0), PTA_CENTRE);
    EXPECT_EQ(model.GetColumnAlign(6), PTA_LEFT);
    EXPECT_EQ(model.GetColumnAlign(16), PTA_RIGHT);
    // Extra-parameter columns do not sort; names, flags and units sort as texts.
    for (const auto& [col, kind] : std::vector<std::pair<int, PeakTableSort>>{
             {0, PTS_NUMBER}, {5, PTS_NUMBER}, {6, PTS_TEXT}, {7, PTS_TEXT}, {9, PTS_TEXT}, {15, PTS_NUMBER}, {16, PTS_NONE}})
        EXPECT_EQ(CPeakTableModel::SortKind(col), kind) << col;
}

// With group rows on: the group's members, then its sum row; a group without
// a visible member has none; grouped peaks appear only under their group; the
// component no peak has gets its not-found row.
TEST_F(PeakTableModel, RowsGroupsAndNotFoundComponents) {
    m_setup->SetViewGroup(1);
    CPeakTableModel model(*m_setup);
    EXPECT_EQ(Fill(model), (std::vector<int>{0, 2, -1, 1, 3, 4, 5, -1}));
    const auto& rows = model.GetRows();
    EXPECT_EQ(rows[2].cells[PTC_NAME], U("Алканы"));
    EXPECT_EQ(rows[2].cells[PTC_AREA], "40.000");
    EXPECT_EQ(rows[2].cells[PTC_HEIGHT], "14.000");
    EXPECT_EQ(rows[2].cells[PTC_CONC], "5.000");
    EXPECT_EQ(rows[2].colour, kPeakRowGroup);
    EXPECT_EQ(rows[7].cells[PTC_NAME], U("Гексан"));
    EXPECT_EQ(rows[7].cells[PTC_CONC], U("не найден"));
    EXPECT_EQ(rows[7].cells[PTC_TIME], "7.500");
    EXPECT_EQ(rows[7].cells[PTC_UNIT], U("мл"));
    EXPECT_EQ(rows[7].colour, kPeakRowNotFound);

    // No group rows in a calibration with NoViewGroupCalib, and no not-found rows.
    m_c.m_passport.m_bCalibration = 1;
    m_setup->SetNoViewGroupCalib(1);
    EXPECT_EQ(Fill(model), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    m_c.m_passport.m_bCalibration = 0;
    m_setup->SetViewGroup(0);
    m_c.m_method.m_dopCalcPage.m_bShowNotFound = 0;
    EXPECT_EQ(Fill(model), (std::vector<int>{0, 1, 2, 3, 4, 5}));

    // Hidden rows: only reference peaks, or only named ones.
    m_setup->SetHideRepers(1);
    EXPECT_EQ(Fill(model), (std::vector<int>{1, 5}));
    m_setup->SetHideRepers(0);
    m_setup->SetHideUnrecognized(1);
    EXPECT_EQ(Fill(model), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(PeakTableModel, TimesInSecondsWithNormSec) {
    m_setup->SetNormSec(1);
    CPeakTableModel model(*m_setup);
    Fill(model);
    EXPECT_EQ(RowOf(model, 2).cells[PTC_TIME], "180.000");
    EXPECT_EQ(model.GetRows().back().cells[PTC_TIME], "450.000");  // "Гексан", not found
}

// Colours by the critical values of the passport's point; the internal
// standard's colour whatever its concentration; a component with a quote in
// its name finds its unit and critical value.
TEST_F(PeakTableModel, RowColoursUnitsAndCriticalValues) {
    CPeakTableModel model(*m_setup);
    Fill(model);
    EXPECT_EQ(RowOf(model, 0).colour, kPeakRowDefault);  // 100 at the other point only
    EXPECT_EQ(RowOf(model, 0).cells[PTC_CRITICAL], "0.000");
    EXPECT_EQ(RowOf(model, 1).colour, kPeakRowStandard);
    EXPECT_EQ(RowOf(model, 2).colour, kPeakRowAboveCritical);  // equal counts as at or above
    EXPECT_EQ(RowOf(model, 3).colour, kPeakRowBelowCritical);
    EXPECT_EQ(RowOf(model, 3).cells[PTC_UNIT], U("мкг"));
    EXPECT_EQ(RowOf(model, 3).cells[PTC_CRITICAL], "5.000");
    EXPECT_EQ(RowOf(model, 4).colour, kPeakRowDefault);  // a critical value of exactly 0
    EXPECT_EQ(RowOf(model, 5).cells[PTC_UNIT], "");

    // Without an internal-standard calculation the standard is a peak like the others.
    m_c.m_method.m_calcPage.m_nCalcMethod = CalcAbsClassic;
    Fill(model);
    EXPECT_EQ(RowOf(model, 1).colour, kPeakRowAboveCritical);
}

TEST_F(PeakTableModel, ComputedColumns) {
    CPeakTableModel model(*m_setup);
    Fill(model);
    // Resolution: 2 (t3 - t2) / (w3 + w2); 0 for two widths of 0 and for the last peak.
    EXPECT_EQ(RowOf(model, 2).cells[PTC_RESOLUTION], "5.000");
    EXPECT_EQ(RowOf(model, 4).cells[PTC_RESOLUTION], "0.000");
    EXPECT_EQ(RowOf(model, 5).cells[PTC_RESOLUTION], "0.000");
    // Normalization by area: 30 of 100.
    EXPECT_EQ(RowOf(model, 2).cells[PTC_NORMALIZATION], "30.000");
    // Plates per metre only with a column length.
    EXPECT_EQ(RowOf(model, 2).cells[PTC_PLATES_PER_METRE], "0.000");
    m_c.m_passport.m_dColumnLength = 2.0;
    m_c.m_method.m_calcPage.m_nResponse = ResponseHeight;
    Fill(model);
    EXPECT_EQ(RowOf(model, 2).cells[PTC_PLATES_PER_METRE], "1500.000");
    EXPECT_EQ(RowOf(model, 2).cells[PTC_NORMALIZATION], "28.125");  // 9 of 32
    EXPECT_EQ(RowOf(model, 0).cells[PTC_FIRST_EXTRA], "512");
    EXPECT_EQ(RowOf(model, 1).cells[PTC_FIRST_EXTRA], "");
}

// The whole table as text, hidden columns included, checked in.
TEST_F(PeakTableModel, TableTextMatchesTheGoldenText) {
    m_setup->SetViewGroup(1);
    CPeakTableModel model(*m_setup);
    Fill(model);
    const std::string text = model.GetTableText().utf8_string();
    std::ifstream in(kGoldenFile, std::ios::binary);
    ASSERT_TRUE(in) << kGoldenFile;
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(text, golden.str());
}

TEST_F(PeakTableModel, EditRights) {
    // An analysis edits only placeholder peaks; a calibration every peak row.
    m_c.m_peaks[5].m_dTime = 0.0;  // a component entered by hand
    EXPECT_EQ(CPeakTableModel::BeginEdit(m_c, 0, PTC_CONC), PTE_REFUSE);
    EXPECT_EQ(CPeakTableModel::BeginEdit(m_c, 5, PTC_CONC), PTE_IN_PLACE);
    EXPECT_EQ(CPeakTableModel::BeginEdit(m_c, -1, PTC_CONC), PTE_REFUSE);
    m_c.m_passport.m_bCalibration = 1;
    for (const auto& [col, edit] : std::vector<std::pair<int, PeakTableEdit>>{{PTC_NUMBER, PTE_REFUSE},
                                                                           {PTC_TIME, PTE_REFUSE},
                                                                           {PTC_CONC, PTE_IN_PLACE},
                                                                           {PTC_NAME, PTE_CHOOSE_COMPONENT},
                                                                           {PTC_REFERENCE, PTE_TOGGLE_REFERENCE},
                                                                           {PTC_CRITICAL, PTE_REFUSE},
                                                                           {PTC_UNIT, PTE_IN_PLACE},
                                                                           {PTC_HALF_WIDTH, PTE_REFUSE},
                                                                           {PTC_FIRST_EXTRA, PTE_IN_PLACE}})
        EXPECT_EQ(CPeakTableModel::BeginEdit(m_c, 0, col), edit) << col;
    m_c.m_peaks.clear();
    EXPECT_EQ(CPeakTableModel::BeginEdit(m_c, 0, PTC_CONC), PTE_REFUSE);
}

TEST_F(PeakTableModel, ComponentNamesAndUnitsInTheDictionary) {
    CPeakTableModel::AssignComponent(m_c, 5, U("Этан"));
    EXPECT_EQ(m_c.m_peaks[5].m_strName, U("Этан"));
    EXPECT_EQ(m_c.m_peaks[2].m_strName, "");
    EXPECT_TRUE(m_c.IsModifiedFlag());

    EXPECT_FALSE(CPeakTableModel::AddToDictionary(U("этан")));  // there, in another case
    EXPECT_TRUE(CPeakTableModel::AddToDictionary(U("Не'он")));
    CPeakTableModel::StoreUnit(U("Про'пан"), "");
    CPeakTableModel::StoreUnit(U("Аргон"), "ppb");
    EXPECT_EQ(Sqlite(m_journalPath, "SELECT Parametr, Quant, DefValue FROM Parametres WHERE KeyParametr > 3 ORDER BY KeyParametr"),
              U("Про'пан| |0.0\nБутан|г|0.0\nГексан|мл|0.0\nНе'он||0.0\nАргон|ppb|0.0\n").utf8_string());
}

}  // namespace

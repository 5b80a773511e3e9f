/*
 * Fills the report template from a prepared chromatogram and checks the text and pictures left in
 * the rich-text document. Each test adjusts the fixture's chromatogram first, because the report
 * is prepared from it inside the filling helper. That helper loads the template, edits the
 * document in place and returns its plain text. The tests then search this text for expected
 * lines, for labels that must be gone and for leftover "__" marks.
 */
#include <fstream>
#include <sstream>

#include "reports/ChromatogramReportFixture.h"
#include "reports/richtext/ChromatogramRtf.h"

namespace {

class ChromatogramRtfTest : public ChromatogramReportTest {
protected:
    // The template filled for the chromatogram; the text as the control counts it.
    wxString Fill(CRtfDocument& doc) {
        std::ifstream in(std::string(TALVERO_SOURCE_DIR) + "/res/templates/report.rpt", std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        doc.Read(bytes.str());
        // The template must contain "__" marks before filling; without this check the later
        // searches for leftovers would also pass on a template that was not read.
        EXPECT_NE(doc.GetText().find("__"), wxString::npos);
        CChromatogramReport report;
        EXPECT_TRUE(report.Prepare(&m_chrom, 0.5, 10.5, 0.0, 45.0));
        CChromatogramRtf filler(
            report,
            [this](int width, int height, const ReportPictureDraw& draw) {
                m_pictures.push_back({width, height});
                RecordingCanvas canvas;
                // Drawing goes to a recording canvas, and the returned string is empty exactly
                // when the draw call reports failure.
                return draw(canvas, width, height) ? std::string("\x89PNG") : std::string();
            },
            kNow);
        CRtfEditor editor(doc);
        filler.Fill(editor);
        return doc.GetText();
    }

    static int Pictures(const CRtfDocument& doc) {
        int n = 0;
        for (long i = 0; i < doc.GetLength(); ++i) n += doc.At(i).kind == ERtfElem::Picture;
        return n;
    }
};

TEST_F(ChromatogramRtfTest, GasChromatogramLeavesNoFieldAndShowsItsSections) {
    CRtfDocument doc;
    const wxString text = Fill(doc);
    EXPECT_EQ(text.find("__"), wxString::npos) << text;
    for (const char* shown : {"Температуры: Колонка: 150 °C", "Газы: Азот: 30 мл/мин", "Файл: Проба 5.stg",
                              "Анализ провёл: Иванов И. И.", "Оператор: Иванов И. И.",
                              "точка отбора: Точка 1; пункт отбора: Станция А", "Дата отчёта: 14.11.2023, 22:13:20",
                              "Масса пробы: 1.5; Масса стандарта: 2", "\tТарелки", "Группы\r",
                              "1. Метан: Y = + 2.0000 * X - 0.5000\r", "3. Пропан: Y = + 0.0500 * X + 0.1000\r"})
        EXPECT_NE(text.find(U(shown)), wxString::npos) << shown;
    for (const char* hidden : {"Элюент:", "Реагент:", "2. Этан:", "Норма:"})
        EXPECT_EQ(text.find(U(hidden)), wxString::npos) << hidden;
    EXPECT_EQ(Pictures(doc), 2);
    // Each copy of a row follows the one before.
    EXPECT_LT(text.find(U("Метан\tАлканы")), text.find(U("Пропан\tАлканы")));
    // The filled report survives its own writing.
    CRtfDocument back;
    back.Read(doc.Write());
    EXPECT_TRUE(back.SameAs(doc));
}

TEST_F(ChromatogramRtfTest, LiquidChromatogramShowsEluentAndReagent) {
    // The kind has to change before Fill, which prepares the report from the passport as it stands
    // then.
    m_chrom.GetPassport().m_dKind = 0.0;
    m_chrom.GetPassport().m_dEluentFlow = 1.25;
    CRtfDocument doc;
    const wxString text = Fill(doc);
    EXPECT_EQ(text.find("__"), wxString::npos);
    EXPECT_NE(text.find(U("Элюент: Азот: 30 мл/мин; расход, мл/мин: 1.25;")), wxString::npos);
    EXPECT_NE(text.find(U("Реагент: Колонка: 150 °C")), wxString::npos);
    EXPECT_EQ(text.find(U("Температуры:")), wxString::npos);
    EXPECT_EQ(text.find(U("Газы:")), wxString::npos);
}

TEST_F(ChromatogramRtfTest, AbsentComponentsAreListedOnlyForAnAnalysis) {
    CMethodSheet& method = m_chrom.GetMethodSheet();
    method.m_dopCalcPage.m_bShowNotFound = 1;
    CComponent butane;
    butane.m_strName = U("Бутан");
    // Butane is added to the method only, so the report has to list it as not found.
    method.m_calcPage.m_components.push_back(butane);
    for (int calibration : {0, 1}) {
        SCOPED_TRACE(calibration);
        m_chrom.GetPassport().m_bCalibration = calibration;
        CRtfDocument doc;
        const wxString text = Fill(doc);
        EXPECT_EQ(text.find("__"), wxString::npos);
        const wxString blanks(' ', 7);
        // Five runs of seven blanks joined by single spaces give 5 * 7 + 4 = 39 spaces between the
        // two tabs.
        const wxString row = U("не найден\t0\t0\t0\t") + blanks + " " + blanks + " " + blanks + " " + blanks + " " +
                             blanks + U("\tБутан");
        const bool listed = text.find(row) != wxString::npos;
        // The comparison fails both when the row is missing for an analysis and when it appears
        // for a calibration.
        EXPECT_EQ(listed, calibration == 0) << text;
    }
}

}  // namespace

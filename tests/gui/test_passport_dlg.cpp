// The passport window of a chromatogram document in a real window, over a
// temporary methods folder and journal: filling the controls, the gas and
// liquid layouts and the kind button, the station and point questions, the
// limits of the sampling time, OK with the template and the recalculation,
// Cancel, and the modal showing at the start of a run.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/Archive.h"
#include "base/FileUtil.h"
#include "chromatogram/ui/PassportDlg.h"
#include "chromatogram/ui/TalveroDoc.h"
#include "devices/ui/ProgramHost.h"
#include "gui/ChromatogramDocFixture.h"
#include "gui/GuiPump.h"
#include "gui/JournalWindows.h"
#include "gui/UiScript.h"
#include "base/ProgrammSetup.h"
#include "method/ui/MethodSheetDlg.h"
#include "method/ui/MtdSelect.h"
#include "views/ui/TextDialogs.h"

namespace {

// Put into the peaks' concentrations before OK: a peak that still holds exactly this number
// afterwards was not recalculated.
constexpr double kSentinel = 12345.0;

// Gives the tests a journal with one station and one point, and two methods that lead to different
// window layouts. A test typically opens a document with Open, gets its window from Show, works
// the controls by id, and then checks the document's passport, the journal or the recorded
// prompts.
class PassportDlgTest : public ChromatogramDocTest {
protected:
    void SetUp() override {
        ChromatogramDocTest::SetUp();
        // Comes before the inserts, which go through the shared database.
        m_journal = std::make_unique<CSharedJournal>(m_dir.File("Talvero.db"));
        Sql(U("INSERT INTO Stations (Station) VALUES ('Северная')"));
        // The 1 is the key of the station inserted just before; the point belongs to Северная
        // through it.
        Sql(U("INSERT INTO Places (Place, Station) VALUES ('Скважина 1', 1)"));
        // A gas method that normalizes, and a liquid one with an internal standard.
        CMethodSheet gas;
        // Written with its defaults, which the tests rely on to mean a gas passport and
        // normalization.
        WriteMethod(U("Газ"), gas);
        CMethodSheet liquid;
        liquid.m_capturePage.m_nPassportKind = CMtdCapture::PassportLiquid;
        liquid.m_calcPage.m_nCalcMethod = CalcIntStdClassic;
        WriteMethod(U("Жидкость"), liquid);
    }
    void TearDown() override {
        // The documents go first, while the journal still exists, since their passport windows
        // depend on them. Pumping events then lets delayed window destruction finish before the
        // journal is released.
        m_manager->CloseDocuments(true);
        Pump(5);
        m_journal.reset();
        ChromatogramDocTest::TearDown();
    }

    // A chromatogram of the method opened as a document, its passport set by the test.
    CTalveroDoc* Open(const wxString& method, const std::function<void(CPassport&)>& fill = nullptr,
                      const char* file = "Проба 1.stg") {
        CChromatogram source;
        FillSample(source);
        source.m_passport.m_strMethod = method;
        // Runs after the method name is set, so a test can override that too. The passport is then
        // saved and read back from the file, so what the window shows has made the whole round
        // trip.
        if (fill) fill(source.m_passport);
        const wxString path = m_dir.File(file);
        EXPECT_TRUE(source.WriteStg(path, false));
        auto* doc = dynamic_cast<CTalveroDoc*>(m_manager->CreateDocument(path, wxDOC_SILENT));
        EXPECT_NE(doc, nullptr);
        return doc;
    }
    // Brings up the document's own passport window without blocking and lets pending events run.
    // The pointer belongs to the document and stays the same from one call to the next.
    CPassportDlg* Show(CTalveroDoc* doc) {
        EXPECT_TRUE(CPassportDlg::ShowPassport(*doc));
        Pump(5);
        return doc->m_pPassportDlg;
    }
    template <class T = wxWindow>
    static T* Control(CPassportDlg* dlg, int id) {
        // The cast gives null both for a missing id and for a control of another type, so either
        // one fails the test with the id in the message.
        auto* control = dynamic_cast<T*>(dlg->FindWindow(id));
        EXPECT_NE(control, nullptr) << id;
        return control;
    }
    // Tries the control types in turn, since they share no common way to read their text.
    // GetLabelText drops mnemonic ampersands from a label. Buttons are not covered and are read by
    // the tests directly.
    static wxString Text(CPassportDlg* dlg, int id) {
        if (auto* edit = dynamic_cast<wxTextCtrl*>(dlg->FindWindow(id))) return edit->GetValue();
        if (auto* combo = dynamic_cast<wxComboBox*>(dlg->FindWindow(id))) return combo->GetValue();
        if (auto* label = dynamic_cast<wxStaticText*>(dlg->FindWindow(id))) return label->GetLabelText();
        ADD_FAILURE() << id;
        return wxString();
    }
    // ChangeValue sends no text event, so handlers that react to typing or choosing do not run. A
    // test that needs such a reaction uses Choose instead.
    static void SetText(CPassportDlg* dlg, int id, const wxString& text) {
        if (auto* combo = dynamic_cast<wxComboBox*>(dlg->FindWindow(id)))
            combo->ChangeValue(text);
        else
            Control<wxTextCtrl>(dlg, id)->ChangeValue(text);
    }
    // IsShown reports the control's own flag, whatever the state of the window around it, which is
    // what a layout switch changes.
    static bool Shown(CPassportDlg* dlg, int id) { return dlg->FindWindow(id)->IsShown(); }
    void Sql(const wxString& sql) { GetSharedDatabase().Execute(CSqlQuery{sql, {}}); }
    std::string Db(const std::string& sql) { return Sqlite(m_dir.File("Talvero.db"), sql); }
    std::vector<wxString> PromptTexts() const { return m_prompts.Texts(); }

    // Held for the length of a test and released in TearDown once the documents are closed.
    std::unique_ptr<CSharedJournal> m_journal;
};

TEST_F(PassportDlgTest, ControlsAreFilledFromThePassport) {
    CTalveroDoc* doc = Open(U("Жидкость"), [](CPassport& p) {
        p.m_strSample = U("Бензин АИ-95");
        p.m_dVolume = 2.5;
        p.m_dDilution = 0.125;
        // Local time turned into seconds since 1970. The window has to split it back into the same
        // local fields; wxDateTime::Mar counts from zero, but the month field shows 3.
        p.m_timeSampling = wxDateTime(7, wxDateTime::Mar, 2024, 14, 5, 9).GetTicks();
        p.m_strStation = U("Северная");
        p.m_strPlace = U("Скважина 1");
        p.m_strOperator = U("Иванова");
        p.m_strColumn = U("HP-5");
        p.m_nColumnNumber = 7;
        p.m_dInnerDiameter = 0.32;
        p.m_nVial = 12;
        p.m_nNumberInSeries = 4;
        p.m_dDuration = 32.25;
        p.m_dNoise = 0.0125;
        p.m_dDrift = 1.75;
        p.m_strEluent = U("ацетонитрил");
        p.m_dEluentPressure = 12.5;
        p.m_strReagent = U("реагент");
        p.m_dReagentTemp = 30.5;
    });
    CPassportDlg* dlg = Show(doc);
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->IsShown());
    EXPECT_FALSE(dlg->IsModal());
    EXPECT_EQ(dlg->GetTitle(), U("Паспорт"));
    // Noise and drift are shown rounded, to three decimals and to one: 0.0125 becomes 0.013 and
    // 1.75 becomes 1.8. The volume and dilution labels speak of masses because the method uses an
    // internal standard.
    const struct {
        int id;
        const char* text;
    } expected[] = {
        {CPassportDlg::ID_ANALYSIS_NAME, "Проба 1"},  {CPassportDlg::ID_SAMPLE, "Бензин АИ-95"},
        {CPassportDlg::ID_VOLUME, "2.5"},             {CPassportDlg::ID_DILUTION, "0.125"},
        {CPassportDlg::ID_VOLUME_LABEL, "Масса пробы"}, {CPassportDlg::ID_DILUTION_LABEL, "Масса стандарта"},
        {CPassportDlg::ID_SAMP_DAY, "7"},             {CPassportDlg::ID_SAMP_MONTH, "3"},
        {CPassportDlg::ID_SAMP_YEAR, "2024"},         {CPassportDlg::ID_SAMP_HOUR, "14"},
        {CPassportDlg::ID_SAMP_MINUTE, "5"},          {CPassportDlg::ID_SAMP_SECOND, "9"},
        {CPassportDlg::ID_STATION, "Северная"},       {CPassportDlg::ID_PLACE, "Скважина 1"},
        {CPassportDlg::ID_METHOD, "Жидкость"},        {CPassportDlg::ID_OPERATOR, "Иванова"},
        {CPassportDlg::ID_COLUMN, "HP-5"},            {CPassportDlg::ID_COLUMN_NUMBER, "7"},
        {CPassportDlg::ID_INNER_DIAMETER, "0.32"},    {CPassportDlg::ID_VIAL, "12"},
        {CPassportDlg::ID_NUMBER_IN_SERIES, "4"},     {CPassportDlg::ID_DURATION, "32.25"},
        {CPassportDlg::ID_NOISE, "0.013"},            {CPassportDlg::ID_DRIFT, "1.8"},
        {CPassportDlg::ID_ANALYSIS_KEY, "0"},         {CPassportDlg::ID_ELUENT, "ацетонитрил"},
        {CPassportDlg::ID_ELUENT_PRESSURE, "12.5"},   {CPassportDlg::ID_REAGENT, "реагент"},
        {CPassportDlg::ID_REAGENT_TEMP, "30.5"},      {CPassportDlg::ID_KIND, "Жидкостный ->газовый"},
    };
    for (const auto& e : expected) {
        if (e.id == CPassportDlg::ID_KIND)
            EXPECT_EQ(Control<wxButton>(dlg, e.id)->GetLabel(), U(e.text));
        else
            EXPECT_EQ(Text(dlg, e.id), U(e.text)) << e.id;
    }
    // Checked apart from the table because the path depends on the temporary folder.
    EXPECT_EQ(Text(dlg, CPassportDlg::ID_FILE_NAME), m_dir.File("Проба 1.stg"));
    // The liquid method with an internal standard: no norm, the liquid layout.
    EXPECT_FALSE(Shown(dlg, CPassportDlg::ID_NORM));
    EXPECT_FALSE(Shown(dlg, CPassportDlg::ID_NORM_LABEL));
    EXPECT_TRUE(Shown(dlg, CPassportDlg::ID_ELUENT_FLOW));
    EXPECT_FALSE(Shown(dlg, CPassportDlg::ID_GAS));
    // The station's points are offered, after an empty first item.
    auto* places = Control<wxComboBox>(dlg, CPassportDlg::ID_PLACE);
    ASSERT_EQ(places->GetCount(), 2u);
    EXPECT_EQ(places->GetString(1), U("Скважина 1"));

    // One window per passport: shown again, not made again.
    Click(dlg, wxID_CANCEL);
    EXPECT_FALSE(dlg->IsShown());
    EXPECT_EQ(Show(doc), dlg);
    EXPECT_TRUE(dlg->IsShown());
    // It ends with its document.
    m_manager->CloseDocument(doc, true);
    // Closing the document may leave the window waiting for destruction until events are handled.
    Pump(5);
    // Looks among the shown windows rather than through dlg, which may no longer point to a live
    // window.
    EXPECT_EQ(FindShown<CPassportDlg>(), nullptr);
}

TEST_F(PassportDlgTest, TheKindButtonSwitchesLayoutsAndCancelKeepsTheRecord) {
    CTalveroDoc* doc = Open(U("Газ"), [](CPassport& p) {
        // The two layouts share their storage: the gas text lives in the eluent field and the
        // temperatures text in the reagent field.
        p.m_strEluent = U("Азот 30 мл/мин");
        p.m_strReagent = U("Колонка 80 °C");
    });
    CPassportDlg* dlg = Show(doc);
    EXPECT_TRUE(Shown(dlg, CPassportDlg::ID_GAS));
    EXPECT_TRUE(Shown(dlg, CPassportDlg::ID_TEMPERATURES_LABEL));
    EXPECT_FALSE(Shown(dlg, CPassportDlg::ID_ELUENT));
    EXPECT_FALSE(Shown(dlg, 2421));
    EXPECT_EQ(Text(dlg, CPassportDlg::ID_GAS), U("Азот 30 мл/мин"));
    EXPECT_EQ(Text(dlg, CPassportDlg::ID_TEMPERATURES), U("Колонка 80 °C"));
    // Normalization: the norm alone.
    EXPECT_TRUE(Shown(dlg, CPassportDlg::ID_NORM));
    EXPECT_EQ(Text(dlg, CPassportDlg::ID_NORM_LABEL), U("Норма"));
    EXPECT_FALSE(Shown(dlg, CPassportDlg::ID_VOLUME));

    SetText(dlg, CPassportDlg::ID_SAMPLE, U("изменённая"));
    SetText(dlg, CPassportDlg::ID_GAS, U("Гелий"));
    // Three presses follow in all: to liquid, back to gas, and to liquid again. The window is thus
    // left in the other kind, and Cancel has a changed kind to discard along with the changed
    // texts.
    Click(dlg, CPassportDlg::ID_KIND);
    EXPECT_TRUE(Shown(dlg, CPassportDlg::ID_ELUENT));
    EXPECT_FALSE(Shown(dlg, CPassportDlg::ID_GAS));
    EXPECT_EQ(Text(dlg, CPassportDlg::ID_ELUENT), U("Гелий"));  // the same text in the other layout
    EXPECT_EQ(Control<wxButton>(dlg, CPassportDlg::ID_KIND)->GetLabel(), U("Жидкостный ->газовый"));
    Click(dlg, CPassportDlg::ID_KIND);
    EXPECT_TRUE(Shown(dlg, CPassportDlg::ID_GAS));
    EXPECT_EQ(Control<wxButton>(dlg, CPassportDlg::ID_KIND)->GetLabel(), U("Газовый ->жидкостный"));
    Click(dlg, CPassportDlg::ID_KIND);
    // Cancel: the document's passport is as it was.
    Click(dlg, wxID_CANCEL);
    EXPECT_FALSE(dlg->IsShown());
    const CPassport& p = doc->GetPassport();
    EXPECT_EQ(p.m_strSample, wxString());
    EXPECT_EQ(p.m_strEluent, U("Азот 30 мл/мин"));
    // The last press had made the window's record liquid; the document's own passport still says
    // gas.
    EXPECT_EQ(p.m_dKind, CPassport::kKindGas);
    EXPECT_FALSE(doc->IsModified());
    // Shown again, it shows the record, not the abandoned edits.
    Show(doc);
    EXPECT_EQ(Text(dlg, CPassportDlg::ID_SAMPLE), wxString());
    EXPECT_TRUE(Shown(dlg, CPassportDlg::ID_GAS));

    // A kind other than -1 and 1 (here of a method that cannot be read) is
    // liquid, and the first press makes it gas.
    CTalveroDoc* other = Open(U("Нет такого"), [](CPassport& q) { q.m_dKind = 0.5; }, "Проба 2.stg");
    CPassportDlg* second = Show(other);
    EXPECT_NE(second, dlg);
    EXPECT_TRUE(Shown(second, CPassportDlg::ID_ELUENT));
    Click(second, CPassportDlg::ID_KIND);
    EXPECT_TRUE(Shown(second, CPassportDlg::ID_GAS));
    // GetRecord is the window's working copy, which takes the new kind at the press itself,
    // without waiting for OK.
    EXPECT_EQ(second->GetRecord().m_dKind, CPassport::kKindGas);
}

TEST_F(PassportDlgTest, AnUnknownStationIsAskedAbout) {
    CTalveroDoc* doc = Open(U("Газ"));
    CPassportDlg* dlg = Show(doc);
    // No: kept in the passport, not stored, and no question about the point.
    SetText(dlg, CPassportDlg::ID_STATION, U("Южная"));
    SetText(dlg, CPassportDlg::ID_PLACE, U("Точка 5"));
    // Answers are queued ahead of the click, as the question is asked and answered inside the OK
    // handler.
    m_prompts.Queue(IDNO);
    Click(dlg, wxID_OK);
    EXPECT_FALSE(dlg->IsShown());
    EXPECT_EQ(PromptTexts(), (std::vector<wxString>{U("Пункт отбора Южная отсутствует в базе данных. Добавить ?")}));
    EXPECT_EQ(m_prompts.Prompts()[0].style, unsigned(MB_YESNOCANCEL | MB_ICONQUESTION));
    EXPECT_EQ(doc->GetPassport().m_strStation, U("Южная"));
    EXPECT_EQ(doc->GetPassport().m_strPlace, U("Точка 5"));
    // The one row is Северная from SetUp, so the refused Южная reached the passport but not the
    // journal.
    EXPECT_EQ(Db("SELECT count(*) FROM Stations"), "1\n");

    // Cancel: the window stays open and the document keeps its passport.
    m_prompts.Clear();
    Show(doc);
    SetText(dlg, CPassportDlg::ID_STATION, U("Западная"));
    m_prompts.Queue(IDCANCEL);
    Click(dlg, wxID_OK);
    EXPECT_TRUE(dlg->IsShown());
    // Южная is what the previous OK stored; the cancelled Западная has left no trace.
    EXPECT_EQ(doc->GetPassport().m_strStation, U("Южная"));

    // Yes: the station and its point are stored.
    m_prompts.Clear();
    // The window is still open from the cancelled OK, so it needs no new Show.
    SetText(dlg, CPassportDlg::ID_STATION, U("Восточная"));
    SetText(dlg, CPassportDlg::ID_PLACE, U("Точка 7"));
    m_prompts.Queue(IDYES);
    Click(dlg, wxID_OK);
    EXPECT_FALSE(dlg->IsShown());
    // One Yes covers both: the point of a new station is stored without a question of its own.
    EXPECT_EQ(m_prompts.Prompts().size(), 1u);
    // The join shows that Точка 7 was stored under the key of the new station. The refused Южная
    // and its Точка 5 are absent.
    EXPECT_EQ(Db("SELECT s.Station || '/' || p.Place FROM Places p JOIN Stations s ON p.Station = s.KeyStation "
                 "ORDER BY p.KeyPlace"),
              "Северная/Скважина 1\nВосточная/Точка 7\n");

    // A known station: an unknown point is asked about.
    m_prompts.Clear();
    Show(doc);
    auto* stations = Control<wxComboBox>(dlg, CPassportDlg::ID_STATION);
    const int north = stations->FindString(U("Северная"));
    ASSERT_NE(north, wxNOT_FOUND);
    // Choose is used here rather than SetText because the list of points has to be refilled for
    // the chosen station.
    Choose(stations, north);
    EXPECT_EQ(Control<wxComboBox>(dlg, CPassportDlg::ID_PLACE)->GetCount(), 2u);  // "", "Скважина 1"
    SetText(dlg, CPassportDlg::ID_PLACE, U("Скважина 9"));
    m_prompts.Queue(IDYES);
    Click(dlg, wxID_OK);
    EXPECT_EQ(PromptTexts(),
              (std::vector<wxString>{U("Точка отбора Скважина 9 для пункта отбора Северная отсутствует в базе данных. Добавить ?")}));
    // Key 1 is Северная, so the new point was added to the station chosen and not to the one used
    // before.
    EXPECT_EQ(Db("SELECT count(*) FROM Places WHERE Place = 'Скважина 9' AND Station = 1"), "1\n");
    EXPECT_EQ(doc->GetPassport().m_strStation, U("Северная"));
}

TEST_F(PassportDlgTest, SamplingFieldsOutOfRangeAreRefused) {
    CTalveroDoc* doc = Open(U("Газ"));
    CPassportDlg* dlg = Show(doc);
    const int64_t before = doc->GetPassport().m_timeSampling;
    // One past the last day allowed. The refusal has to leave the window open with the rest of the
    // input in place.
    SetText(dlg, CPassportDlg::ID_SAMP_DAY, "32");
    Click(dlg, wxID_OK);
    EXPECT_TRUE(dlg->IsShown());
    SetText(dlg, CPassportDlg::ID_SAMP_DAY, "15");
    // The day is valid by now, so the second message can come from the year alone: 2039 is one
    // past the limit of 2038.
    SetText(dlg, CPassportDlg::ID_SAMP_YEAR, "2039");
    Click(dlg, wxID_OK);
    EXPECT_TRUE(dlg->IsShown());
    // Two messages for two clicks: each refused OK reports one field.
    EXPECT_EQ(PromptTexts(), (std::vector<wxString>{U("Введите число от 1 до 31."), U("Введите число от 1980 до 2038.")}));
    EXPECT_EQ(doc->GetPassport().m_timeSampling, before);
    SetText(dlg, CPassportDlg::ID_SAMP_YEAR, "2023");
    SetText(dlg, CPassportDlg::ID_SAMP_MONTH, "6");
    SetText(dlg, CPassportDlg::ID_SAMP_HOUR, "10");
    // Zero is the lowest valid minute and second and must not be taken for a missing value.
    SetText(dlg, CPassportDlg::ID_SAMP_MINUTE, "0");
    SetText(dlg, CPassportDlg::ID_SAMP_SECOND, "0");
    Click(dlg, wxID_OK);
    EXPECT_FALSE(dlg->IsShown());
    EXPECT_EQ(doc->GetPassport().m_timeSampling, wxDateTime(15, wxDateTime::Jun, 2023, 10, 0, 0).GetTicks());
}

TEST_F(PassportDlgTest, OkKeepsTheTemplateMarksTheDocumentAndRecalculates) {
    CTalveroDoc* doc = Open(U("Газ"), [](CPassport& p) {
        p.m_dDuration = 9.5;
        p.m_strPressureInfo = U("P=0.2 МПа");
    });
    // A reference to the document's own passport, so the checks after OK read the updated record
    // through it.
    CPassport& p = doc->GetPassport();
    p.m_bWriteTemplate = true;  // the passport of a new run
    p.m_nAnalysisKey = 5;
    // Marks the peaks so that a recalculation can be told from none.
    for (cmpeek& peak : doc->m_peaks) peak.m_dConc = kSentinel;
    CPassportDlg* dlg = Show(doc);
    SetText(dlg, CPassportDlg::ID_SAMPLE, U("Газ с установки"));
    SetText(dlg, CPassportDlg::ID_OPERATOR, U("Петров"));
    SetText(dlg, CPassportDlg::ID_NORM, "50");
    Click(dlg, wxID_OK);
    ASSERT_FALSE(dlg->IsShown());
    // Station and point were left empty, and empty ones raise no question.
    EXPECT_TRUE(m_prompts.Prompts().empty());

    EXPECT_EQ(p.m_strSample, U("Газ с установки"));
    EXPECT_EQ(p.m_dNorm, 50.0);
    // The window shows the duration as text; OK must keep the document's number, as it does the
    // pressure text and the journal key, which the edits did not touch.
    EXPECT_EQ(p.m_dDuration, 9.5);  // not the window's
    EXPECT_EQ(p.m_strPressureInfo, U("P=0.2 МПа"));
    EXPECT_EQ(p.m_nAnalysisKey, 5);
    EXPECT_TRUE(doc->IsModified());
    // Normalized to the norm: the peaks share 50.
    ASSERT_EQ(doc->m_peaks.GetCount(), 2);
    // The sum proves the recalculation: two untouched peaks would give 2 × 12345 = 24690 instead
    // of 50.
    EXPECT_NEAR(doc->m_peaks[0].m_dConc + doc->m_peaks[1].m_dConc, 50.0, 1e-6);

    // The template of the method, without the key.
    std::vector<uint8_t> bytes;
    // The template is found by method name, and reading it back through the archive checks the
    // file itself, not a copy in memory.
    ASSERT_TRUE(ReadFileBytes(CPassport::TemplatePath(U("Газ")), bytes));
    CPassport kept;
    CArchive ar(bytes);
    kept.ReadArchive(ar);
    EXPECT_EQ(kept.m_strSample, U("Газ с установки"));
    // The document keeps its key 5, but a template serves later runs, which must not inherit the
    // key of this analysis.
    EXPECT_EQ(kept.m_nAnalysisKey, 0);
    // The sample and the operator head their recent lists.
    EXPECT_EQ(CPassport::LoadRecentList(CPassport::kSampleListKey).front().text, U("Газ с установки"));
    EXPECT_EQ(CPassport::LoadRecentList(CPassport::kOperatorListKey).front().text, U("Петров"));

    // A calibration passport is not recalculated.
    for (cmpeek& peak : doc->m_peaks) peak.m_dConc = kSentinel;
    Show(doc);
    Control<wxCheckBox>(dlg, CPassportDlg::ID_CALIBRATION)->SetValue(true);
    Click(dlg, wxID_OK);
    EXPECT_EQ(p.m_bCalibration, 1);
    // An exact comparison is right here: the number was assigned and should not have been computed
    // anew.
    EXPECT_EQ(doc->m_peaks[0].m_dConc, kSentinel);
}

TEST_F(PassportDlgTest, ATemplateThatCannotBeWrittenKeepsTheWindowOpen) {
    CTalveroDoc* doc = Open(U("Газ"));
    // Without this flag the OK below would have no template to write and nothing to fail on.
    doc->GetPassport().m_bWriteTemplate = true;
    CPassportDlg* dlg = Show(doc);
    SetText(dlg, CPassportDlg::ID_METHOD, U("../Газ"));  // no file may be named so
    Click(dlg, wxID_OK);
    EXPECT_TRUE(dlg->IsShown());
    ASSERT_EQ(m_prompts.Prompts().size(), 1u);
    // Only the beginning is compared, so the rest of the message is free to vary.
    EXPECT_TRUE(m_prompts.Prompts()[0].text.StartsWith(U("Шаблон паспорта не записан.\nНедопустимое имя метода")));
    // The failed write stops OK before the window's record reaches the document, so both the
    // method name and the modified flag stay as they were.
    EXPECT_EQ(doc->GetPassport().m_strMethod, U("Газ"));
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(PassportDlgTest, TheCommentGoesInWithOkAndAnotherMethodAtOnce) {
    CTalveroDoc* doc = Open(U("Нет такого"), [](CPassport& p) { p.m_strComment = U("старый"); });
    // No method of this name was written in SetUp, so the document opens without one. This makes
    // the later reload visible.
    EXPECT_FALSE(doc->m_bMethodLoaded);
    CPassportDlg* dlg = Show(doc);
    {
        // The handler must exist before the click, which does not return until the comment window
        // closes. The inner scope ends it before the next one is set up for the same window type.
        CWhenModal<CCommDlg> edit([](CCommDlg& comment) {
            EXPECT_EQ(comment.GetEdit()->GetValue(), U("старый"));
            comment.GetEdit()->ChangeValue(U("новый"));
            Click(&comment, wxID_OK);
        });
        Click(dlg, CPassportDlg::ID_COMMENT);
        EXPECT_EQ(edit.Runs(), 1);
    }
    {
        CWhenModal<CCommDlg> cancel([](CCommDlg& comment) {
            // This text must not replace "новый", which the passport window already holds from the
            // first round; the last check of the test would show it.
            comment.GetEdit()->ChangeValue(U("брошенный"));
            Click(&comment, wxID_CANCEL);
        });
        Click(dlg, CPassportDlg::ID_COMMENT);
        EXPECT_EQ(cancel.Runs(), 1);
    }
    EXPECT_EQ(doc->GetPassport().m_strComment, U("старый"));  // not before OK
    // The method chosen goes into the document's passport with its reload.
    {
        CWhenModal<CMtdSelect> choose([](CMtdSelect& chooser) {
            EXPECT_FALSE(chooser.FindWindow(CMtdSelect::ID_SERIES)->IsShown());
            chooser.GetNameList()->SetSelection(chooser.GetNameList()->FindString(U("Газ")));
            // SetSelection sends no event, so the handler for a selection is called by hand before
            // OK.
            chooser.OnListSelected();
            chooser.OnOK();
        });
        Click(dlg, CPassportDlg::ID_CHOOSE_METHOD);
        EXPECT_EQ(choose.Runs(), 1);
    }
    EXPECT_EQ(Text(dlg, CPassportDlg::ID_METHOD), U("Газ"));
    // Unlike the comment, the method is in the document before OK is pressed in the passport
    // window.
    EXPECT_EQ(doc->GetPassport().m_strMethod, U("Газ"));
    EXPECT_TRUE(doc->m_bMethodLoaded);
    Click(dlg, wxID_OK);
    // The comment typed before the method was chosen has survived the reload.
    EXPECT_EQ(doc->GetPassport().m_strComment, U("новый"));
}

TEST_F(PassportDlgTest, OpenMethodEditsThePassportsMethodAndReloadsItOnOk) {
    // The setup is shared by the whole program, so the level is put back at the end for the tests
    // that follow.
    const int savedLevel = GetProgrammSetup().GetAccessLevel();
    GetProgrammSetup().SetAccessLevel(2);
    CTalveroDoc* doc = Open(U("Газ"));
    CPassportDlg* dlg = Show(doc);
    // Cancel comes first and must leave the method alone; OK must reload it.
    struct Step {
        bool ok;
        bool reloaded;
    } steps[] = {{false, false}, {true, true}};
    for (const Step& step : steps) {
        // Cleared before each step so that a true value afterwards can come from a reload during
        // that step alone.
        doc->m_bMethodLoaded = false;
        wxString caption;
        CWhenModal<CMethodSheetDlg> edit([&](CMethodSheetDlg& editor) {
            caption = editor.GetTitle();
            if (step.ok)
                editor.OnOK();
            else
                editor.OnCancel();
        });
        Click(dlg, CPassportDlg::ID_OPEN_METHOD);
        EXPECT_EQ(edit.Runs(), 1);
        EXPECT_EQ(caption, U("Метод Газ"));
        EXPECT_EQ(doc->m_bMethodLoaded, step.reloaded) << step.ok;
    }
    EXPECT_TRUE(m_prompts.Prompts().empty());
    GetProgrammSetup().SetAccessLevel(savedLevel);
}

TEST_F(PassportDlgTest, TheProgramHostRunsThePassportModallyAtTheStartOfARun) {
    CTalveroDoc* doc = Open(U("Газ"));
    CProgramAcquisitionHost host(CTalveroDoc::FindChromatogramTemplate(), m_dir.Str());
    // Set up before ShowPassport, which blocks until the window is closed; this handler is what
    // closes it.
    CWhenModal<CPassportDlg> answer([](CPassportDlg& dlg) {
        SetText(&dlg, CPassportDlg::ID_SAMPLE, U("Проба с автосамплера"));
        Click(&dlg, wxID_OK);
    });
    host.ShowPassport(*doc);
    EXPECT_EQ(answer.Runs(), 1);
    EXPECT_EQ(doc->GetPassport().m_strSample, U("Проба с автосамплера"));
    // The modal run uses the document's own passport window, which is hidden afterwards and still
    // there to be asked.
    EXPECT_FALSE(doc->m_pPassportDlg->IsShown());
}

}  // namespace

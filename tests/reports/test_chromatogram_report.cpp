// The analysis report's XML: the whole report against a checked-in file
// (and xmllint), each section switch, the passport kinds, the settings in
// force and the dialog, the making into files, the table's computed cells and
// hidden peaks, the texts of the calculation kinds and formulas, the journal's
// lookups and failure, a journal held by another program, the progress.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "base/Cp1251.h"
#include "base/FileUtil.h"
#include "base/StringTable.h"
#include "db/DaoDatabase.h"
#include "db/DbStrings.h"
#include "db/JournalLookup.h"
#include "helpers/RunProcess.h"
#include "method/CurrentMethod.h"
#include "reports/ChromatogramReportFixture.h"
#include "reports/web/WebReport.h"

namespace fs = std::filesystem;

namespace {

// Most tests here change one thing in the fixture's chromatogram, options, dialog or journal,
// write the report, and compare a reduced view of it: the element names from Sections or one table
// column from Column. Tests that need the finished HTML or the progress calls build their own
// CChromatogramReport, give it the fixture's services through SetServices, and then call
// MakeReport, or Prepare followed by WriteXml. The options, the current method and the journal
// connection are reached through global accessors, so a test that changes them midway must put
// them back before its next check.
const char* const kGolden = TALVERO_TEST_DATA_DIR "/reports/chromatogram_report.xml";

// The values of the cells of one column (by its title in "head") over the body's rows.
std::vector<std::string> Column(const std::string& bytes, const char* title) {
    // The title is encoded to CP1251 because the parsed attributes are compared as raw bytes,
    // while the returned values are decoded to UTF-8 for the expected texts. A title found third
    // gives index 2, and i++ == index then picks the third cell of each row. An unknown title
    // leaves index at the number of columns, so rows of that length add nothing; a table without a
    // body gives an empty list as well.
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_buffer(bytes.data(), bytes.size()));
    const std::string wanted = cp1251::Encode(U(title));
    pugi::xml_node table = doc.child("root").child("table");
    int index = 0;
    for (pugi::xml_node c : table.child("head").children("column")) {
        if (c.attribute("name").value() == wanted) break;
        ++index;
    }
    std::vector<std::string> values;
    for (pugi::xml_node row : table.child("body").children("row")) {
        int i = 0;
        for (pugi::xml_node cell : row.children("cell"))
            if (i++ == index) values.push_back(cp1251::Decode(std::string(cell.attribute("value").value())).utf8_string());
    }
    return values;
}

// The current method's report page for a test, restored afterwards.
class CCurrentReportScope {
public:
    // The page is copied whole on entry. The destructor puts it back even when a failed ASSERT
    // leaves the test early, so later tests do not inherit the edited page.
    CCurrentReportScope() : m_saved(GetCurrentMethod().m_reportPage) {}
    ~CCurrentReportScope() { GetCurrentMethod().m_reportPage = m_saved; }

private:
    CMtdReport m_saved;
};

}  // namespace

TEST_F(ChromatogramReportTest, TheWholeReportIsTheCheckedInFile) {
    const std::string xml = WriteReport();
    ASSERT_FALSE(xml.empty());
    // The comparison is byte for byte, so a change of encoding, spacing or attribute order fails
    // too. On a difference the new report is written to the test's folder only so that diff can
    // show what changed.
    if (xml != ReadText(wxString(kGolden))) {
        const wxString actual = m_dir.File("actual.xml");
        WriteFileAtomically(actual, xml.data(), xml.size());
        std::string diff;
        RunProcess({"diff", kGolden, actual.utf8_string()}, &diff);
        ADD_FAILURE() << "the report differs from " << kGolden << ":\n" << diff;
    }
    // xmllint reads the checked-in file, not the fresh report; the equality above is what carries
    // its verdict over to the report.
    EXPECT_EQ(RunProcess({"xmllint", "--noout", kGolden}), 0);
    // Both pictures at the report page's size, the calibration first; the
    // settings were asked over the chromatogram's own method.
    EXPECT_EQ(m_pictures, (std::vector<std::pair<int, int>>{{521, 391}, {521, 391}}));
    EXPECT_EQ(m_dialog.asked, 1);
    // The pointers are compared, not the contents: the dialog has to receive the chromatogram's
    // own method sheet, not a copy or the current method.
    EXPECT_EQ(m_dialog.method, &m_chrom.GetMethodSheet());
}

TEST_F(ChromatogramReportTest, EachSwitchRemovesExactlyItsElement) {
    const std::vector<std::string> all = {"meta",  "sample", "method", "column", "temperature", "gas",
                                          "comment", "table", "group",  "calibration", "chromatogram"};
    // The full list is asserted first, because std::erase does nothing for a name that is absent
    // and the loop would then prove less.
    ASSERT_EQ(Sections(WriteReport()), all);
    const std::vector<std::pair<int CMtdReport::*, const char*>> switches = {
        {&CMtdReport::m_bGeneralInfo, "meta"},     {&CMtdReport::m_bSample, "sample"},
        {&CMtdReport::m_bProcedure, "method"},     {&CMtdReport::m_bColumn, "column"},
        {&CMtdReport::m_bEluent, "temperature"},   {&CMtdReport::m_bReagent, "gas"},
        {&CMtdReport::m_bComment, "comment"},      {&CMtdReport::m_bComponentTable, "table"},
        {&CMtdReport::m_bGroups, "group"},         {&CMtdReport::m_bCalibration, "calibration"},
        {&CMtdReport::m_bChromatogram, "chromatogram"}};
    for (auto [member, element] : switches) {
        // The lambda copies the member pointer, so it does not depend on the loop variable. Each
        // pass expects only its own element to be gone, which also shows that an edit from one
        // report does not carry over: otherwise the second pass would lack "meta" as well as
        // "sample".
        m_dialog.edit = [member](CMtdReport& r) { r.*member = 0; };
        std::vector<std::string> expected = all;
        std::erase(expected, element);
        EXPECT_EQ(Sections(WriteReport()), expected) << element;
    }
}

TEST_F(ChromatogramReportTest, GasAndLiquidPassportsGiveTheirConditions) {
    pugi::xml_document doc;
    Parse(WriteReport(), doc);
    pugi::xml_node root = doc.child("root");
    EXPECT_EQ(cp1251::Decode(root.child("temperature").attribute("value").value()), U("Колонка: 150 °C"));
    EXPECT_EQ(cp1251::Decode(root.child("gas").attribute("value").value()), U("Азот: 30 мл/мин"));

    CPassport& p = m_chrom.m_passport;
    p.m_dKind = CPassport::kKindLiquid;
    p.m_strEluent = U("Ацетонитрил");
    p.m_dEluentFlow = 0.1;
    p.m_dEluentTemp = 40.0;
    p.m_dEluentPressure = 12.5;
    p.m_dReagentFlow = 0.25;
    p.m_dReagentTemp = 35.0;
    p.m_dReagentPressure = 1.0;
    Parse(WriteReport(), doc);
    // Parsing into the same document replaces its tree, so the root must be fetched again; the
    // earlier node belongs to the gas report.
    root = doc.child("root");
    EXPECT_FALSE(root.child("temperature") || root.child("gas"));
    pugi::xml_node eluent = root.child("eluent"), reagent = root.child("reagent");
    EXPECT_EQ(cp1251::Decode(eluent.attribute("value").value()), U("Ацетонитрил"));
    // The number is written with 17 significant digits, enough to read the same double back. 0.1
    // has no exact binary form and shows its tail, while 0.25 and 12.5 are exact and stay short.
    EXPECT_STREQ(eluent.attribute("flow").value(), "0.10000000000000001");
    EXPECT_STREQ(eluent.attribute("temperature").value(), "40");
    EXPECT_STREQ(eluent.attribute("pressure").value(), "12.5");
    EXPECT_STREQ(reagent.attribute("flow").value(), "0.25");
    EXPECT_STREQ(reagent.attribute("temperature").value(), "35");  // its own, not the eluent's
    EXPECT_STREQ(reagent.attribute("pressure").value(), "1");
    // A missing pugixml attribute converts to false, so this asks that the reagent has no value
    // attribute at all, not merely an empty one.
    EXPECT_FALSE(reagent.attribute("value"));
}

TEST_F(ChromatogramReportTest, WithoutAMethodTheCurrentMethodsPageIsUsedAndKeepsTheEdits) {
    CCurrentReportScope current;
    GetCurrentMethod().m_reportPage = CMtdReport();
    // The column is switched off in the page and the comment in the dialog, so the expected list
    // proves both sources: the current method's page is the starting point and the operator's edit
    // is applied on top.
    GetCurrentMethod().m_reportPage.m_bColumn = 0;
    m_dialog.edit = [](CMtdReport& r) { r.m_bComment = 0; };
    // No method in the passport, and one that cannot be loaded: the same.
    for (const char* method : {"", "Нет такой методики"}) {
        m_chrom.m_passport.m_strMethod = U(method);
        const std::vector<std::string> expected = {"meta", "sample", "temperature", "gas", "table", "chromatogram"};
        EXPECT_EQ(Sections(WriteReport()), expected) << method;
        EXPECT_EQ(m_dialog.method, &GetCurrentMethod());
        EXPECT_EQ(GetCurrentMethod().m_reportPage.m_bComment, 0);
        // The edit stays in the current method, so the switch is set again; otherwise the second
        // pass would find 0 left by the first and prove nothing about its own dialog.
        GetCurrentMethod().m_reportPage.m_bComment = 1;
    }
    // A method name that cannot be loaded falls back to the current method without a message to
    // the operator.
    EXPECT_TRUE(m_prompts.Prompts().empty());

    // With groups switched on and no groups in force, the peaks the
    // chromatogram's own method groups stay out of the table.
    GetCurrentMethod().m_reportPage.m_bGroups = 1;
    m_dialog.edit = nullptr;
    const std::string xml = WriteReport();
    pugi::xml_document doc;
    Parse(xml, doc);
    EXPECT_FALSE(doc.child("root").child("group").first_child());
    // Only the unnamed peak is left, fourth in the chromatogram but numbered 1, since numbers
    // count the rows written and not the peaks.
    EXPECT_EQ(Column(xml, "#"), (std::vector<std::string>{"1"}));
    EXPECT_EQ(Column(xml, "Компонент"), (std::vector<std::string>{""}));
}

TEST_F(ChromatogramReportTest, OnlyAReportAskedForByTheOperatorAsks) {
    for (int mode : {1, 2, 3}) {
        m_chrom.m_nPendingAutoReport = mode;
        // A dialog that was shown would answer Cancel and leave the report empty, so a report with
        // content means that the dialog was passed over. The answer stays false for the last case
        // too, where the option alone suppresses the question.
        m_dialog.answer = false;
        EXPECT_FALSE(WriteReport().empty()) << mode;
    }
    m_chrom.m_nPendingAutoReport = 0;
    GetProgrammSetup().SetCheckViewReport(0);
    EXPECT_FALSE(WriteReport().empty());
    EXPECT_EQ(m_dialog.asked, 0);
}

TEST_F(ChromatogramReportTest, MakingTheReportIntoFiles) {
    CChromatogramReport report;
    SetServices(report);
    // The working folder carries the numeric user id in its name. It must already exist at the
    // checks below, since directory_iterator and is_empty throw for a missing path.
    const fs::path folder = m_dir.Path() / ("talvero-" + std::to_string(getuid()));

    // Cancel: false, nothing written, and no file left once the report goes.
    m_dialog.answer = false;
    {
        // The block bounds the life of the CWebReport: while it lives, empty files may stand in
        // the folder, and its destruction must remove them before the check after the block.
        CWebReport files;
        EXPECT_FALSE(report.MakeReport(files, &m_chrom, 0.5, 10.5, 0, 45));
        EXPECT_TRUE(files.GetHtmlPath().empty());
        EXPECT_TRUE(files.GetError().empty());
        for (const auto& f : fs::directory_iterator(folder)) EXPECT_EQ(fs::file_size(f.path()), 0u) << f.path();
    }
    EXPECT_TRUE(fs::is_empty(folder));

    // No chromatogram: false without asking.
    m_dialog.answer = true;
    // The cancelled report has already counted one question, so the counter starts again here.
    m_dialog.asked = 0;
    {
        CWebReport files;
        EXPECT_FALSE(report.MakeReport(files, nullptr, 0.5, 10.5, 0, 45));
        EXPECT_EQ(m_dialog.asked, 0);
    }

    // OK: the HTML of the style sheet, which the build puts beside the program.
    CWebReport files;
    ASSERT_TRUE(report.MakeReport(files, &m_chrom, 0.5, 10.5, 0, 45)) << files.GetError();
    const std::string html = ReadText(files.GetHtmlPath());
    EXPECT_NE(html.find("Проба №5"), std::string::npos);
    EXPECT_NE(html.find("Пропан"), std::string::npos);
    // The picture is embedded in the page as a data URI, so the HTML needs no image file beside
    // it; the size in its text is the one asked of the picture service.
    EXPECT_NE(html.find("src=\"data:image/png;base64,PNG_521x391END\""), std::string::npos) << html;
}

TEST_F(ChromatogramReportTest, ComputedCellsAtTheirLimits) {
    // Normalization by area against the total; resolution to the next peak.
    std::string xml = WriteReport();
    // Resolution needs a following peak, so the last row has none to measure against and shows
    // zero.
    EXPECT_EQ(Column(xml, "Разрешение").back(), "0.000");  // the last peak of the table
    EXPECT_NE(Column(xml, "Нормализация").front(), "0.000");
    EXPECT_NE(Column(xml, "Теор.Тарелки на метр").front(), "0.000");

    // No column length: no plates per metre.
    m_chrom.m_passport.m_dColumnLength = 0.0;
    EXPECT_EQ(Column(WriteReport(), "Теор.Тарелки на метр"), std::vector<std::string>(4, "0.000"));

    // A total of 0: normalization 0; two peaks without width: resolution 0.
    for (cmpeek& p : m_chrom.m_peaks) p.m_dArea = 0.0, p.m_dStart = p.m_dEnd = p.m_dTime;
    xml = WriteReport();
    EXPECT_EQ(Column(xml, "Нормализация"), std::vector<std::string>(4, "0.000"));
    EXPECT_EQ(Column(xml, "Разрешение"), std::vector<std::string>(4, "0.000"));

    // One peak: resolution 0.
    m_chrom.m_peaks.resize(1);
    EXPECT_EQ(Column(WriteReport(), "Разрешение"), (std::vector<std::string>{"0.000"}));
}

TEST_F(ChromatogramReportTest, HiddenPeaksAreLeftOut) {
    ProgrammSetup& o = GetProgrammSetup();
    // With groups on, grouped peaks leave the component table; switching them off gives four rows
    // to start from, so each later loss is due to the option under test.
    m_dialog.edit = [](CMtdReport& r) { r.m_bGroups = 0; };
    EXPECT_EQ(Column(WriteReport(), "Компонент"),
              (std::vector<std::string>{"Метан", "Этан (стандарт)", "Пропан", ""}));
    o.SetHideUnrecognized(1);
    EXPECT_EQ(Column(WriteReport(), "Компонент"), (std::vector<std::string>{"Метан", "Этан (стандарт)", "Пропан"}));
    o.SetHideUnrecognized(0);
    o.SetHideRepers(1);
    // This option takes out more than the named peaks "Метан" and "Пропан": the unnamed peak goes
    // as well, although the option for unrecognized peaks has just been switched back off.
    EXPECT_EQ(Column(WriteReport(), "Компонент"), (std::vector<std::string>{"Этан (стандарт)"}));
    o.SetHideRepers(0);
    // A retention time just below zero is enough to hide a peak, with no option set.
    m_chrom.m_peaks[0].m_dTime = -0.01;
    const std::string xml = WriteReport();
    EXPECT_EQ(Column(xml, "Компонент"), (std::vector<std::string>{"Этан (стандарт)", "Пропан", ""}));
    // The remaining rows are numbered anew from 1; the numbers 2, 3 and 4 of the original
    // positions are not kept.
    EXPECT_EQ(Column(xml, "#"), (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(ChromatogramReportTest, VolumeTextByCalculationKind) {
    CPassport p;
    p.m_dVolume = 1.25;
    p.m_dDilution = 2;
    p.m_dNorm = 99.5;
    struct Case {
        int kind, extra, special, calibration;
        const char* text;
    };
    // Kinds 2 and 3 give the two masses, or an empty text when the passport is a calibration. For
    // kinds 0 and 7 the rows with extra 1 add the third value, while extra 2, or special version 2
    // with extra 0, keeps two. Kind 1 has its own wording, and kinds 4, 5, 6, 8 and 9 show only
    // the norm. Numbers drop trailing zeros, so 2 is not written as 2.00.
    const Case cases[] = {
        {2, 0, 0, 0, "Масса пробы: 1.25; Масса стандарта: 2"},
        {3, 0, 1, 0, "Масса пробы: 1.25; Масса стандарта: 2"},
        {2, 0, 0, 1, ""},
        {3, 1, 0, 1, ""},
        {0, 1, 1, 0, "Объем: 1.25; Разведение: 2; К-во спирта в пробе: 99.5;"},
        {7, 1, 0, 1, "Объем: 1.25; Разведение: 2; К-во спирта в пробе: 99.5;"},
        {1, 0, 1, 0, "Плотность нефти г/см3: 1.25; Разведение: 2"},
        {0, 2, 0, 0, "Объем: 1.25; Разведение: 2"},
        {7, 0, 2, 0, "Объем: 1.25; Разведение: 2"},
        {4, 1, 1, 0, "Норма: 99.5"},
        {5, 0, 0, 0, "Норма: 99.5"},
        {6, 0, 0, 1, "Норма: 99.5"},
        {8, 0, 0, 0, "Норма: 99.5"},
        {9, 0, 0, 0, "Норма: 99.5"},
    };
    for (const Case& c : cases) {
        // The special version is read from the program options, not passed in, so it must be set
        // before each call.
        GetProgrammSetup().SetSpecialVersion(c.special);
        p.m_bCalibration = c.calibration;
        EXPECT_EQ(CChromatogramReport::VolumeText(c.kind, c.extra, p), U(c.text)) << c.kind << " " << c.extra;
    }

    // The position is the calculation kind and the value its string's number. Kinds 7 and 9 share
    // string 144, which is also the answer for a kind out of range such as -1.
    const int strings[] = {147, 150, 146, 151, 145, 152, 149, 144, 153, 144};
    for (int kind = 0; kind <= 9; ++kind) EXPECT_EQ(CChromatogramReport::CalcKindText(kind), LoadStr(strings[kind]));
    EXPECT_EQ(CChromatogramReport::CalcKindText(-1), LoadStr(144));
}

TEST_F(ChromatogramReportTest, FormulaTexts) {
    struct Case {
        int form;
        double k0, k1, k2, k3;
        const char* text;
    };
    // Terms run from the highest power down to the constant, each with its sign in front, and zero
    // coefficients are skipped. Form 5 with 1, -1, 0.25, 3 thus starts at 3 X^3 and ends with +
    // 1.0000; form 6 divides by the powers instead. The zero test looks at the coefficient before
    // rounding: 0.00004 is kept and printed as 0.0000, and only when all are zero does the
    // sentence replace the formula.
    const Case cases[] = {
        {0, -0.5, 2, 0, 0, " + 2.0000 * X - 0.5000"},
        {5, 1, -1, 0.25, 3, " + 3.0000 * X^3 + 0.2500 * X^2 - 1.0000 * X + 1.0000"},
        {6, 0, -3, 1.5, 0, " + 1.5000 / X^2 - 3.0000 / X"},
        {11, 0.00004, 0, 0, 0, " + 0.0000"},
        {12, 0.25, 0, 0, -1, " - 1.0000 * X^3 + 0.2500"},
        {17, 0, 0, 0, 0, "Все коэффициенты равны нулю\n"},
        {0, 0, 0, 0, 0, "Все коэффициенты равны нулю\n"},
    };
    for (const Case& c : cases) {
        CComponent component;
        component.m_nForm = c.form;
        component.m_k[0] = c.k0, component.m_k[1] = c.k1, component.m_k[2] = c.k2, component.m_k[3] = c.k3;
        EXPECT_EQ(CChromatogramReport::FormulaText(component), U(c.text)) << c.form;
    }
}

TEST_F(ChromatogramReportTest, ComponentNamesReachTheJournalOnlyAsValues) {
    // The new limits refer to keys 3 and 4, the ids these two parameters get after the rows
    // already in the journal. "Спирт" and "Спирт 'А'" differ only in the quoted part, so a name
    // cut at the quote would bring об.% and 1.000 instead of г/л and 7.000.
    Sqlite(m_dir.File("Talvero.db"),
           "INSERT INTO Parametres (Parametr, Quant) VALUES ('Спирт', 'об.%'), ('Спирт ''А''', 'г/л');"
           "INSERT INTO CritValues (Place, KeyParametr, CritValue) VALUES (1, 3, 1), (1, 4, 7);");
    m_dialog.edit = [](CMtdReport& r) { r.m_bGroups = 0; };
    m_chrom.m_peaks[0].m_strName = U("Спирт 'А'");
    // Pasted into the SQL text, this name would turn the condition into one that holds for every
    // row. Bound as a value it matches no parameter, so its unit is empty and its limit 0.000.
    m_chrom.m_peaks[1].m_strName = U("x' OR '1'='1");
    m_chrom.m_peaks[2].m_strName = U("пропан");  // any case, as the journal compares names
    const std::string xml = WriteReport();
    EXPECT_EQ(Column(xml, "Ед. измерения"), (std::vector<std::string>{"г/л", "", "%", ""}));
    EXPECT_EQ(Column(xml, "Макс."), (std::vector<std::string>{"7.000", "0.000", "0.000", "0.000"}));
    EXPECT_TRUE(m_prompts.Prompts().empty());
}

TEST_F(ChromatogramReportTest, AJournalErrorIsShownAndTheReportGoesOn) {
    GetSharedDatabase().Close();
    const std::string xml = WriteReport();
    // Exactly one message is expected for the whole report, although the table has several peaks
    // to look up. The ASSERT also guards the index on the next line.
    ASSERT_EQ(m_prompts.Prompts().size(), 1u);
    EXPECT_EQ(m_prompts.Prompts()[0].text, CDaoException(0, LoadStr(IDS_DB_NOT_OPEN)).GetErrorMessage());
    const std::vector<std::string> all = {"meta",  "sample", "method", "column", "temperature", "gas",
                                          "comment", "table", "group",  "calibration", "chromatogram"};
    EXPECT_EQ(Sections(xml), all);
    pugi::xml_document doc;
    Parse(xml, doc);
    EXPECT_TRUE(doc.child("root").child("table").child("head").first_child());
    // The head is written without the journal; the body element is absent altogether, not present
    // and empty.
    EXPECT_FALSE(doc.child("root").child("table").child("body"));
}

// While another program holds the journal, the report waits for it in short
// tries, telling its progress between them: the operator may cancel the
// report, the journal let go meanwhile gives the report its values, and a
// journal held past its patience is reported as before, the rest of the
// report written.
TEST_F(ChromatogramReportTest, AJournalHeldByAnotherProgramIsWaitedForWithProgress) {
    const wxString waiting = U("Ожидание журнала анализов...");
    CDaoDatabase& db = GetSharedDatabase();
    // A second connection to the same file plays the other program: its BEGIN EXCLUSIVE holds the
    // lock that the report's lookups on the shared connection run into.
    CDaoDatabase other;
    other.Open(m_dir.File("Talvero.db"));
    m_dialog.edit = [](CMtdReport& r) { r.m_bGroups = 0; };
    struct Case {
        const char* what;
        int askedBeforeLetGo;  // 0: held throughout
        bool cancel;           // the operator cancels at the third time asked
    };
    for (const Case& c : {Case{"cancelled", 0, true}, Case{"let go", 2, false}}) {
        SCOPED_TRACE(c.what);
        other.Execute("BEGIN EXCLUSIVE");
        // Tracks whether the transaction is still open, because a COMMIT outside one is an error.
        // The progress callback ends it in the "let go" case, the line after MakeReport in the
        // cancelled one.
        bool held = true;
        int asked = 0;
        int64_t waitedFirst = -1;
        const int64_t before = db.GetLockWaitMs();
        CChromatogramReport report;
        SetServices(report);
        report.SetProgress([&](int percent, const wxString& step) {
            if (step != waiting) return true;
            EXPECT_EQ(percent, 10);
            // GetLockWaitMs is a running total, so the difference from the value taken before the
            // report gives the time spent up to the first progress call.
            if (++asked == 1) waitedFirst = db.GetLockWaitMs() - before;
            // asked is at least 1 here, so a case with 0 never lets go. With 2 the lock is
            // released inside the second call, and the next try can succeed.
            if (asked == c.askedBeforeLetGo) {
                other.Execute("COMMIT");
                held = false;
            }
            return !(c.cancel && asked == 3);
        });
        CWebReport files;
        const bool made = report.MakeReport(files, &m_chrom, 0.5, 10.5, 0, 45);
        if (held) other.Execute("COMMIT");
        // The window thread was never held longer than one short try.
        EXPECT_GE(waitedFirst, 0);
        EXPECT_LE(waitedFirst, CJournalLookup::kTryMs);
        EXPECT_TRUE(m_prompts.Prompts().empty());
        if (c.cancel) {
            EXPECT_FALSE(made);
            // No further call follows the one that returned false, so a cancel takes effect at
            // once; it is also not recorded as an error.
            EXPECT_EQ(asked, 3);
            EXPECT_TRUE(files.GetError().empty());
        } else {
            ASSERT_TRUE(made) << files.GetError();
            // Once the lock is gone the report does not announce waiting again.
            EXPECT_EQ(asked, c.askedBeforeLetGo);
            const std::string html = ReadText(files.GetHtmlPath());
            // The unit and the limit come from the journal, so finding them shows that the lookup
            // was repeated after the wait and not skipped.
            EXPECT_NE(html.find("<td>мг/м3</td>"), std::string::npos);
            EXPECT_NE(html.find("<td>50.000</td>"), std::string::npos);
        }
    }

    // Held past the journal's patience: its error, and the table without rows.
    const int patience = db.GetBusyTimeout();
    // The patience is cut to two short tries so that the failure comes quickly. The connection is
    // shared, so the old value is put back below.
    db.SetBusyTimeout(2 * CJournalLookup::kTryMs);
    other.Execute("BEGIN EXCLUSIVE");
    int asked = 0;
    CChromatogramReport report;
    SetServices(report);
    // The short circuit counts only the waiting steps, and the result is true in both branches, so
    // this callback never cancels.
    report.SetProgress([&](int, const wxString& step) { return step != waiting || ++asked > 0; });
    const wxString path = m_dir.File("held.xml");
    report.Prepare(&m_chrom, 0.5, 10.5, 0, 45);
    const bool written = report.WriteXml(path);
    // The lock and the timeout are released before the first ASSERT, since a failed one returns at
    // once and would leave the shared connection with the short patience.
    other.Execute("COMMIT");
    db.SetBusyTimeout(patience);
    ASSERT_TRUE(written);
    EXPECT_GE(asked, 1);
    ASSERT_EQ(m_prompts.Prompts().size(), 1u);
    pugi::xml_document doc;
    Parse(ReadText(path), doc);
    EXPECT_TRUE(doc.child("root").child("table").child("head").first_child());
    EXPECT_FALSE(doc.child("root").child("table").child("body"));
    EXPECT_TRUE(doc.child("root").child("chromatogram"));
}

// The progress moves along the rows of the component table, so a long table
// shows it going, and Cancel among the rows ends the report.
TEST_F(ChromatogramReportTest, TheProgressMovesAlongTheRowsAndCancelStopsThem) {
    // The four peaks are copied before the list is cleared, then repeated in turn until there are
    // 200 rows.
    const CPeeksTable four = m_chrom.m_peaks;
    m_chrom.m_peaks.clear();
    for (int i = 0; i < 200; ++i) m_chrom.m_peaks.push_back(four[static_cast<size_t>(i % 4)]);
    const wxString rows = U("Таблица компонентов...");
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "made");
        std::vector<int> percents;
        CChromatogramReport report;
        SetServices(report);
        report.SetProgress([&](int percent, const wxString& step) {
            if (step == rows) percents.push_back(percent);
            // Returning false asks the report to stop. The condition looks at the percentage
            // alone, so whichever step first reaches 25 cancels it.
            return !(cancel && percent >= 25);
        });
        CWebReport files;
        EXPECT_EQ(report.MakeReport(files, &m_chrom, 0.5, 10.5, 0, 45), !cancel) << files.GetError();
        ASSERT_FALSE(percents.empty());
        EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
        // Sorted and without equal neighbours, the values rise strictly: the callback is called
        // when the percentage changes, not once per row, and 200 rows share the range from 10 to
        // 40.
        EXPECT_EQ(std::adjacent_find(percents.begin(), percents.end()), percents.end());
        EXPECT_EQ(percents.front(), 10);
        if (cancel) {
            // The last value is exactly 25, so the rows did not jump over it and none were
            // reported after the cancel.
            EXPECT_EQ(percents.back(), 25);
        } else {
            EXPECT_EQ(percents.back(), 40);
            // At most 31 whole percentages fit between 10 and 40; asking for 20 leaves room for
            // rounding but rules out a few large jumps.
            EXPECT_GE(percents.size(), 20u);
        }
    }
}

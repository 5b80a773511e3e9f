// Statistics of repeated analyses without their window: the means and
// relative deviations of both kinds over a table of cases, the order of the
// records, the grid texts, the CSV export against its golden file, reading
// chromatogram files, the XML of the HTML report with
// xmllint and xsltproc, and the rich-text report read back by unrtf.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/Cp1251.h"
#include "base/FileUtil.h"
#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "chromatogram/ChromatogramFixture.h"
#include "helpers/FakeDocuments.h"
#include "helpers/RunProcess.h"
#include "helpers/SampleChromatogram.h"
#include "reports/StatisticsFixture.h"
#include "reports/richtext/RtfDocument.h"
#include "reports/statistics/StatisticsModel.h"
#include "reports/statistics/StatisticsRtf.h"
#include "reports/web/WebReport.h"

using namespace statistics_fixture;

namespace {

struct Expected {
    double meanTime, oskoTime, meanHeight, oskoHeight, meanArea, oskoArea, meanConc, oskoConc, meanIndex, oskoIndex;
    int count;
};

void ExpectRecord(const Model::CComponentInfo& c, const Expected& e, const std::string& what) {
    const double tol = 1e-9;
    EXPECT_NEAR(c.MeanTime, e.meanTime, tol) << what;
    EXPECT_NEAR(c.OskoTime, e.oskoTime, 1e-4) << what;
    EXPECT_NEAR(c.MeanHeight, e.meanHeight, tol) << what;
    EXPECT_NEAR(c.OskoHeight, e.oskoHeight, 1e-4) << what;
    EXPECT_NEAR(c.MeanArea, e.meanArea, tol) << what;
    EXPECT_NEAR(c.OskoArea, e.oskoArea, 1e-4) << what;
    EXPECT_NEAR(c.MeanConc, e.meanConc, tol) << what;
    EXPECT_NEAR(c.OskoConc, e.oskoConc, 1e-4) << what;
    EXPECT_NEAR(c.MeanIndex, e.meanIndex, tol) << what;
    EXPECT_NEAR(c.OskoIndex, e.oskoIndex, 1e-4) << what;
    EXPECT_EQ(c.Count, e.count) << what;
    EXPECT_EQ(c.Threshold, 0.0) << what;
}

}  // namespace

// ---- Computation ----------------------------------------------------------------------------

TEST(StatisticsTest, MeansAndDeviationsOfBothKinds) {
    struct Case {
        const char* what;
        std::vector<std::vector<cmpeek>> files;
        const char* component;
        Expected single;  // kind 0, divisor n - 1
        Expected mean;    // kind 1, divisor (n - 1) n
    };
    const Case cases[] = {
        // Heights 90, 100, 110: 200 in squares; conc 1, 2, 3: 2; index over its three peaks.
        {"three files, one component",
         {{Peak("A", 2, 90, 10, 1, "1000")}, {Peak("A", 2, 100, 10, 2, "1010")}, {Peak("A", 2, 110, 10, 3, "1020")}},
         "A",
         {2, 0, 100, 10, 10, 0, 2, 50, 1010, std::sqrt(200.0 / 3) / 1010 * 100, 3},
         {2, 0, 100, std::sqrt(200.0 / 6), 10, 0, 2, std::sqrt(2.0 / 6) * 50, 1010, std::sqrt(200.0 / 3) / 1010 * 100,
          3}},
        // Missing from the second of three: the means divide by 3, the squares only over the two peaks.
        {"missing from one of three",
         {{Peak("A", 1, 100, 3, 0.3)}, {Peak("B", 5, 1, 1, 1)}, {Peak("A", 2, 200, 6, 0.6)}},
         "A",
         {1, std::sqrt((0 + 1.0) / 2) * 100, 100, std::sqrt(10000.0 / 2), 3, std::sqrt(9.0 / 2) / 3 * 100, 0.3,
          std::sqrt(0.09 / 2) / 0.3 * 100, 0, 0, 2},
         {1, std::sqrt((0 + 1.0) / 6) * 100, 100, std::sqrt(10000.0 / 6), 3, std::sqrt(9.0 / 6) / 3 * 100, 0.3,
          std::sqrt(0.09 / 6) / 0.3 * 100, 0, 0, 2}},
        // Two peaks of one name in one file both count: heights 10 and 30, then 20.
        {"two peaks of one name in one file",
         {{Peak("A", 1, 10, 1, 0), Peak("A", 3, 30, 1, 0)}, {Peak("A", 2, 20, 1, 0)}},
         "A",
         {3, std::sqrt(5.0) / 3 * 100, 30, std::sqrt(500.0) / 30 * 100, 1.5, std::sqrt(0.75) / 1.5 * 100, 0, 0, 0, 0, 3},
         {3, std::sqrt(2.5) / 3 * 100, 30, std::sqrt(250.0) / 30 * 100, 1.5, std::sqrt(0.375) / 1.5 * 100, 0, 0, 0, 0,
          3}},
        // One file: every deviation 0, whatever the kind; the index mean of its one peak.
        {"one file", {{Peak("A", 4, 50, 5, 2, "800")}}, "A", {4, 0, 50, 0, 5, 0, 2, 0, 800, 0, 1},
         {4, 0, 50, 0, 5, 0, 2, 0, 800, 0, 1}},
        // A peak without "Индекс" adds 0 to the sum and 1 to the count: mean 500, deviation 100 %.
        {"a peak without an index",
         {{Peak("A", 1, 10, 1, 1, "1000")}, {Peak("A", 1, 10, 1, 1)}},
         "A",
         {1, 0, 10, 0, 1, 0, 1, 0, 500, 100, 2},
         {1, 0, 10, 0, 1, 0, 1, 0, 500, 100, 2}},
        // Concentrations 1 and -1 have a mean of 0: no relative deviation.
        {"a mean of 0",
         {{Peak("A", 1, 10, 1, 1)}, {Peak("A", 1, 10, 1, -1)}},
         "A",
         {1, 0, 10, 0, 1, 0, 0, 0, 0, 0, 2},
         {1, 0, 10, 0, 1, 0, 0, 0, 0, 0, 2}},
    };
    for (const Case& c : cases) {
        for (int kind : {Model::KindSingle, Model::KindMean}) {
            Model m;
            int i = 0;
            for (const std::vector<cmpeek>& peaks : c.files)
                m.SetChromatogram(FormatC("/d/%d.stg", i++), Info(peaks));
            m.m_nKind = kind;
            m.Recalculate();
            const Model::CComponentInfo* record = m.FindComponent(U(c.component));
            ASSERT_NE(record, nullptr) << c.what;
            ExpectRecord(*record, kind == Model::KindSingle ? c.single : c.mean,
                         std::string(c.what) + (kind ? " /n*(n-1)" : " /(n-1)"));
        }
    }
}

TEST(StatisticsTest, RecordsFollowMeanTimeWhateverTheOrderOfAppearance) {
    Model m;
    FillThree(m);
    m.Recalculate();
    std::vector<wxString> names;
    for (const Model::CComponentInfo& c : m.GetComponents()) names.push_back(c.Name);
    // "Пропан" has the latest peak but a mean of 1.0 over three files.
    EXPECT_EQ(names, (std::vector<wxString>{U("Метан"), U("Пропан"), U("Этан")}));
    EXPECT_EQ(m.FindComponent(""), nullptr);

    // Emptied and counted again from scratch.
    m.Recalculate();
    EXPECT_EQ(m.GetComponents().size(), 3u);
    m.RemoveAll();
    m.Recalculate();
    EXPECT_TRUE(m.GetComponents().empty());
    EXPECT_TRUE(m.GetChromatograms().empty());
}

TEST(StatisticsTest, GridTextsAndTheirExportMatchTheGoldenFile) {
    DecimalsScope decimals;
    Model m;
    FillThree(m);
    m.Recalculate();
    const std::vector<std::vector<wxString>> rows = m.GridRows();
    ASSERT_EQ(rows.size(), 3u);
    // Time "%.3f", height 2, area 3, concentration 4 decimals, index "%.2f".
    EXPECT_EQ(rows[2], (std::vector<wxString>{U("Этан"), "2.100", "4.762", "100.00", "10.00", "11.500", "8.696", "2.0000",
                                              "50.0000", "1010.00", "0.81"}));
    EXPECT_EQ(rows[0][Model::COL_TIME], "0.700");
    EXPECT_EQ(rows[0][Model::COL_INDEX], "0.00");
    for (int col = 0; col < Model::kColumns; ++col) EXPECT_FALSE(Model::ColumnTitle(col).empty()) << col;
    EXPECT_EQ(Model::ColumnTitle(Model::COL_AREA), U("Ср.площадь\nмВ·мин"));

    // "," for ".", a tab after every cell, CR LF, no header, code page 1251.
    const wxString text = Model::ExportText(rows);
    TempDir dir;
    const wxString path = dir.File("stat.csv");
    ASSERT_TRUE(Model::WriteExport(path, text));
    std::vector<uint8_t> written, golden;
    ASSERT_TRUE(ReadFileBytes(path, written));
    ASSERT_TRUE(ReadFileBytes(TALVERO_TEST_DATA_DIR "/statistics_export.csv", golden));
    EXPECT_EQ(std::string(written.begin(), written.end()), std::string(golden.begin(), golden.end()));

    EXPECT_EQ(Model::ExportText({{"12.345", "a.b.c"}, {}}), "12,345\ta,b,c\t\r\n\r\n");

    // A name the code page lacks: the whole file in UTF-8 after its byte-order mark.
    const wxString greek = Model::ExportText({{U("β-каротин"), "1.5"}});
    ASSERT_TRUE(Model::WriteExport(path, greek));
    ASSERT_TRUE(ReadFileBytes(path, written));
    EXPECT_EQ(std::string(written.begin(), written.end()), "\xEF\xBB\xBF" + greek.utf8_string());
}

// Hostile names read back by a CSV reader cell for cell, each in its place:
// a formula start neutralised, tabs, line breaks and quotes kept inside their
// cell; numbers, negative ones too, untouched.
TEST(StatisticsTest, ExportKeepsHostileCellsInTheirPlaceAndNeverAFormula) {
    const std::vector<std::vector<wxString>> rows = {
        {"=1+2", "-1.5", "+3", "@SUM(A1)", "-x"},
        {"a\tb", "line\nbreak", "cr\rhere", "say \"hi\"", "1e-05"},
        {U("Метан"), "=HYPERLINK(\"x\")", "\tlead", "", "-inf"},
    };
    const std::vector<std::vector<std::string>> cells = {
        {"'=1+2", "-1,5", "+3", "'@SUM(A1)", "'-x", ""},
        {"a\tb", "line\nbreak", "cr\rhere", "say \"hi\"", "1e-05", ""},
        {"Метан", "'=HYPERLINK(\"x\")", "'\tlead", "", "-inf", ""},
    };
    TempDir dir;
    const wxString path = dir.File("hostile.csv");
    ASSERT_TRUE(Model::WriteExport(path, Model::ExportText(rows)));
    // One line per cell, escaped, and an empty line after each row.
    const char* script =
        "import csv,sys\n"
        "for row in csv.reader(open(sys.argv[1],encoding='cp1251',newline=''),delimiter='\\t'):\n"
        "    print('\\n'.join(c.encode('unicode_escape').decode() for c in row)+'\\n')\n";
    std::string out;
    ASSERT_EQ(RunProcess({TALVERO_PYTHON, "-c", script, path.utf8_string()}, &out), 0) << out;
    std::string expected;
    for (const auto& row : cells) {
        for (const std::string& cell : row) {
            std::string escaped;
            for (char c : cell) escaped += c == '\t' ? "\\t" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : std::string(1, c);
            expected += escaped + "\n";
        }
        expected += "\n";
    }
    // Python escapes the Cyrillic letters too: compare with them spelled out.
    const std::string methane = "\\u041c\\u0435\\u0442\\u0430\\u043d";
    expected.replace(expected.find("Метан"), std::strlen("Метан"), methane);
    EXPECT_EQ(out, expected);
}

TEST(StatisticsTest, ExportNameAndAFailedWrite) {
    const wxDateTime when(5, wxDateTime::Mar, 2024, 9, 7, 30);
    EXPECT_EQ(Model::ExportFileName(when.GetTicks()), "Stat_05-03-2024_09_07.csv");

    // A folder that does not exist: the path in the message, no file left.
    TempDir dir;
    const wxString path = dir.File("missing/stat.csv");
    wxString error;
    EXPECT_FALSE(Model::WriteExport(path, "x", &error));
    EXPECT_TRUE(error.StartsWith(U("Не удалось записать файл\n") + path)) << error;
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "missing"));
}

TEST(StatisticsTest, MeasurementConditionsOfTheOptions) {
    ProgrammSetup& o = GetProgrammSetup();
    const int useC0 = o.UseC0, detType = o.DetType, detType2 = o.DetType2, useKK = o.UseKK;
    const double c0 = o.C0, v = o.V, qgn = o.Qgn, pDoza = o.PDoza, tKrana = o.TKrana, kk = o.KK;
    o.C0 = 0.123456;
    o.V = 1.5;
    o.Qgn = 30;
    o.PDoza = 760;
    o.TKrana = 25.5;
    o.KK = 40;

    o.UseC0 = 0, o.DetType = 1, o.DetType2 = 5, o.UseKK = 1;
    EXPECT_EQ(Model::FillParams(o), U("Концентрация контрольного вещества: 0.12346 об%\r\n"
                                      "Объем вводимой шприцем пробы: 1.5 мл\r\n"
                                      "Расход газа-носителя: 30 мл/мин\r\n"
                                      "Давление в дозе: 760 мм.рт.ст\r\n"
                                      "Температура крана: 25.5 °C\r\n"
                                      "Коэффициент деления К.К.: 40\r\n"));
    o.UseC0 = 1, o.DetType = 0, o.DetType2 = 3, o.UseKK = 0;
    EXPECT_EQ(Model::FillParams(o), U("Объем вводимой шприцем пробы: 1.5 мкл\r\n"));
    o.UseC0 = 0;
    EXPECT_EQ(Model::FillParams(o), U("Концентрация контрольного вещества: 0.12346 г/мл\r\n"
                                      "Объем вводимой шприцем пробы: 1.5 мкл\r\n"));

    // The rich-text field takes the same text.
    CRtfDocument doc;
    doc.AppendText(U("Условия:\n__Params\n"));
    CRtfEditor editor(doc);
    EXPECT_TRUE(CStatisticsRtf::FillParams(editor, o));
    EXPECT_NE(doc.GetText().find(U("Объем вводимой шприцем пробы: 1.5 мкл")), wxString::npos);
    EXPECT_EQ(doc.GetText().find("__"), wxString::npos);

    o.UseC0 = useC0, o.DetType = detType, o.DetType2 = detType2, o.UseKK = useKK;
    o.C0 = c0, o.V = v, o.Qgn = qgn, o.PDoza = pDoza, o.TKrana = tKrana, o.KK = kk;
}

// ---- Files ----------------------------------------------------------------------------------

class StatisticsFilesTest : public ChromatogramTest {
protected:
    wxString Write(const std::string& name, double conc, const char* sample = "Проба") {
        const wxString path = WriteSampleFile(m_dir.Path(), name, conc, sample);
        EXPECT_FALSE(path.empty()) << name;
        return path;
    }
    wxString Program() const { return m_dir.Str(); }
};

TEST_F(StatisticsFilesTest, FilesAreReadInByteOrderWithDisplayPaths) {
    Model m(Program());
    const wxString inData = Write("Data/Серия/b.stg", 2, "Вторая");
    const wxString yo = Write("Data/ё.stg", 1);
    const wxString be = Write("Data/Б.stg", 3);
    const wxString lower = Write("data/x.stg", 4);
    CFakeDocuments docs;
    m.AddChromatograms({be, inData, yo, lower, m_dir.File("missing.stg")}, docs);

    // Code page 1251 puts "ё" before "Б", unlike the code points; the data
    // prefix counts letter case.
    std::vector<wxString> shown;
    for (const auto& [path, info] : m.GetChromatograms()) shown.push_back(info.DisplayPath);
    EXPECT_EQ(shown, (std::vector<wxString>{U("ё.stg"), U("Б.stg"), U("Серия/b.stg"), lower}));
    EXPECT_EQ(m.GetChromatograms().at(inData).Sample, U("Вторая"));
    EXPECT_EQ(m.GetItemPath(U("Серия/b.stg"), false), inData);
    EXPECT_EQ(m.GetItemPath(lower, true), lower);
    EXPECT_EQ(Model::ReportFileName(U("Серия/b.stg")), "b.stg");
    EXPECT_EQ(Model::ReportFileName(U("ё.stg")), wxString());
    ASSERT_EQ(m_prompts.Prompts().size(), 1u);  // the missing file's own message

    // The peaks as read: concentrations and indices as stored.
    m.Recalculate();
    ASSERT_EQ(m.GetComponents().size(), 1u);
    const Model::CComponentInfo& c = m.GetComponents()[0];
    EXPECT_EQ(c.Name, U("Метан"));
    EXPECT_NEAR(c.MeanConc, 2.5, 1e-12);
    EXPECT_NEAR(c.MeanIndex, 250, 1e-9);
    EXPECT_EQ(c.Count, 4);
    EXPECT_GT(c.MeanTime, 0);
    EXPECT_NEAR(c.OskoTime, 0, 1e-9);  // the same signal in every file

    // Read again: a file that went leaves the list.
    std::filesystem::remove(yo.utf8_string());
    m.ReloadChromatograms(docs);
    EXPECT_EQ(m.GetChromatograms().size(), 3u);
    EXPECT_EQ(m.GetChromatograms().count(yo), 0u);
    // Added again after it failed: gone as well.
    m.AddChromatograms({be}, docs);
    std::filesystem::remove(be.utf8_string());
    m.AddChromatograms({be}, docs);
    EXPECT_EQ(m.GetChromatograms().count(be), 0u);
}

// ---- Reports --------------------------------------------------------------------------------

class StatisticsReportTest : public testing::Test {
protected:
    void SetUp() override {
        FillThree(m_model);
        m_model.Recalculate();
    }
    std::string Xml(const std::vector<const char*>& components) {
        std::vector<wxString> names;
        for (const char* c : components) names.push_back(U(c));
        const wxString path = m_dir.File("stat.xml");
        wxString error;
        EXPECT_TRUE(m_model.WriteXml(path, names, kNow, &error)) << error;
        EXPECT_EQ(RunProcess({"xmllint", "--noout", path.utf8_string()}), 0);
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(ReadFileBytes(path, bytes));
        return cp1251::Decode(std::string(bytes.begin(), bytes.end())).utf8_string();
    }

    static constexpr time_t kNow = 1700000000;
    DecimalsScope m_decimals;
    Model m_model;
    TempDir m_dir;
};

TEST_F(StatisticsReportTest, XmlWithoutSelectedRowsHasTheListOnly) {
    const std::string xml = Xml({});
    const std::string date = wxDateTime(kNow).Format("%d.%m.%Y, %H:%M:%S").utf8_string();
    EXPECT_EQ(xml, "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
                   "<root>\n"
                   "\t<meta date_created=\"" + date + "\" />\n"
                   "\t<chromatogram>\n"
                   "\t\t<item number=\"1\" filename=\"c.stg\" sample=\"Проба 3\" />\n"
                   "\t\t<item number=\"2\" sample=\"Проба 1\" />\n"
                   "\t\t<item number=\"3\" filename=\"b.stg\" sample=\"Проба 2\" />\n"
                   "\t</chromatogram>\n"
                   "</root>\n");
}

TEST_F(StatisticsReportTest, XmlOfSelectedComponentsAndItsHtml) {
    const std::string xml = Xml({"Метан", "Этан"});
    // "Метан" is missing from the second chromatogram of the list: there its four values are 0.
    EXPECT_NE(xml.find("\t<component name=\"Метан\" con_thresh=\"?\">\n"
                       "\t\t<item number=\"1\" time=\"1.100\" height=\"200.00\" area=\"6.000\" concentration=\"0.7000\" />\n"
                       "\t\t<item number=\"2\" time=\"0\" height=\"0\" area=\"0\" concentration=\"0\" />\n"
                       "\t\t<item number=\"3\" time=\"1.000\" height=\"100.00\" area=\"5.000\" concentration=\"0.5000\" />\n"
                       "\t\t<midle time=\"0.700\" height=\"100.00\" area=\"3.667\" concentration=\"0.4000\" />\n"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<osko time=\"50.508\" height=\"70.71\" area=\"51.826\" concentration=\"55.9017\" />\n"
                       "\t</component>\n\t<component name=\"Этан\""),
              std::string::npos)
        << xml;
    EXPECT_LT(xml.find("Метан"), xml.find("Этан"));
    EXPECT_EQ(xml.find("Пропан"), std::string::npos);

    // The style sheet gives the report window's HTML.
    const wxString html = m_dir.File("stat.html");
    wxString error;
    ASSERT_EQ(CWebReport::TransformFiles(m_dir.File("stat.xml"), TALVERO_SOURCE_DIR "/res/templates/Statistics.xsl",
                                         html, &error),
              0)
        << error;
    std::string byXsltproc;
    ASSERT_EQ(RunProcess({"xsltproc", TALVERO_SOURCE_DIR "/res/templates/Statistics.xsl",
                          m_dir.File("stat.xml").utf8_string()},
                         &byXsltproc),
              0);
    std::vector<uint8_t> ours;
    ASSERT_TRUE(ReadFileBytes(html, ours));
    const std::string page(ours.begin(), ours.end());
    for (const char* shown : {"<title>Отчёт по статистике</title>", "Компонент: Метан", "Компонент: Этан",
                              "<td>Проба 2</td>", "<td class=\"number\">50.0000</td>", "Порог обнаружения: ?"})
        EXPECT_NE(byXsltproc.find(shown), std::string::npos) << shown;
    EXPECT_NE(page.find("Компонент: Этан"), std::string::npos);
}

TEST_F(StatisticsReportTest, RichTextReportShowsEveryValueAndNoField) {
    std::ifstream in(TALVERO_SOURCE_DIR "/res/templates/Statistics.rpt", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    CRtfDocument doc;
    doc.Read(bytes.str());
    ASSERT_NE(doc.GetText().find("__ComponentSection"), wxString::npos);
    CStatisticsRtf filler(m_model, {U("Метан"), U("Этан")}, U("Этан"), kNow);
    EXPECT_EQ(filler.CurrentComponent(), U("Этан"));
    CRtfEditor editor(doc);
    filler.Fill(editor);
    EXPECT_EQ(filler.CurrentComponent(), U("Этан"));

    const std::string rtf = doc.Write();
    const wxString path = m_dir.File("stat.rtf");
    ASSERT_TRUE(WriteFileAtomically(path, rtf.data(), rtf.size()));
    const char* script =
        "import html,re,subprocess,sys\n"
        "out=subprocess.run(['unrtf','--html',sys.argv[1]],capture_output=True).stdout\n"
        "body=out.decode('utf-8','replace').split('<body>',1)[-1]\n"
        "sys.stdout.write(' '.join(html.unescape(re.sub(r'<[^>]*>',' ',body)).replace('\\xa0',' ').split()))\n";
    std::string out;
    ASSERT_EQ(RunProcess({TALVERO_PYTHON, "-c", script, path.utf8_string()}, &out), 0);
    const std::string date = wxDateTime(kNow).Format("%d.%m.%Y, %H:%M:%S").utf8_string();
    EXPECT_EQ(out.find("__"), std::string::npos) << out;
    // The list with a file directly in the data folder (no name), then each
    // component with its rows, means, deviations and threshold.
    for (const std::string& shown :
         {"Дата отчёта: " + date, std::string("1 c.stg Проба 3 2 Проба 1 3 b.stg Проба 2"),
          std::string("Компонент: Метан"), std::string("1 1.100 200.00 6.000 0.7000 2 0 0 0 3 1.000 100.00 5.000 0.5000"),
          std::string("Среднее 0.700 100.00 3.667 0.4000"), std::string("ОСКО, % 50.508 70.71 51.826 55.9017"),
          std::string("Порог обнаружения: ?"), std::string("Компонент: Этан"),
          std::string("1 2.200 110.00 12.500 3.0000 2 2.000 90.00 10.500 1.0000 3 2.100 100.00 11.500 2.0000"),
          std::string("Среднее 2.100 100.00 11.500 2.0000")})
        EXPECT_NE(out.find(shown), std::string::npos) << shown << "\n" << out;
    EXPECT_LT(out.find("Метан"), out.find("Этан"));
    EXPECT_EQ(out.find("Пропан"), std::string::npos);
}

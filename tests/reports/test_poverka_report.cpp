// The verification protocol without its window: the refusals, the XML read
// back through xmllint, the two style sheets run by xsltproc, and the
// rich-text form of "Poverka.rpt" read back through unrtf.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <wx/string.h>
#include <wx/wxcrt.h>

#include "base/Cp1251.h"
#include "base/NumberFormat.h"
#include "base/StringTable.h"
#include "helpers/EnvScope.h"
#include "helpers/RunProcess.h"
#include "helpers/SampleChromatogram.h"
#include "helpers/TempDir.h"
#include "helpers/UnrtfText.h"
#include "reports/richtext/RtfEditor.h"
#include "reports/PoverkaChoose.h"
#include "reports/verification/PoverkaReport.h"

namespace {

using Model = CPoverkaModel;

constexpr time_t kNow = 1700000000;  // 14.11.2023, 22:13:20 UTC

// The peaks arrive by value and are moved into info.Peaks in the order given. That order matters
// to callers: SeriesItemsAndTheirMean expects the first peak of the substance to be the one
// reported.
Model::CChrmInfo Info(const char* fileName, std::vector<cmpeek> peaks) {
    Model::CChrmInfo info;
    info.FileName = U(fileName);
    for (cmpeek& p : peaks) info.Peaks.push_back(std::move(p));
    return info;
}

// A grid of seven distinct texts, markup and Cyrillic among them.
CPoverkaGrid DistinctGrid() {
    // Row 3 gets "3.5 ед<&"" and "норма 3", so a text written into the wrong row cannot match. The
    // characters <, & and " must be escaped inside an XML attribute, so reading them back
    // unchanged also proves the escaping.
    CPoverkaGrid grid;
    for (int row = 0; row < Model::kResultRows; ++row) {
        grid[row].actual = FormatC("%d.5 ", row) + U("ед<&\"");
        grid[row].norm = U("норма ") + FormatC("%d", row);
        grid[row].verdict = U("Да");
    }
    return grid;
}

class PoverkaReportTest : public testing::Test {
protected:
    // The model: set 0's first row (liquid, heptane) with protocol data.
    void SetUp() override {
        // Several tests call Choose again for another set and still expect the device, column and
        // gas texts set here. Choose must therefore leave these protocol fields alone.
        Choose(m, 0, 0);
        m.m_strDeviceNumber = U("Прибор 17");
        m.m_strChannelNumber = "2";
        m.m_strDetectorNumber = U("Д-305");
        m.m_dConcentration = 0.125;
        m.m_dVolume = 1;
        m.m_dFlow = 30;
        // The values are picked for rounding in both directions: 755.4 must print as 755 and the
        // 24.6 below as 25. 20.1 has no exact binary form, which shows once it is written with 17
        // significant digits.
        m.m_dDosePressure = 755.4;
        m.m_dValveTemp = 24.6;
        m.m_dMainsVoltage = 231;
        m.m_dMainsFrequency = 50;
        m.m_dAtmPressure = 103.45;
        m.m_dAmbientTemp = 20.1;
        m.m_strColumn = U("HP-5 30 м");
        m.m_strGasParams = U("He 25 мл/мин");
        m.m_strTempParams = U("Колонка 60 °C");
        m.m_strZeroLine = U("Поверка/ноль.stg");
    }

    // Writes the XML and returns its path.
    wxString Write(const CPoverkaGrid* grid = nullptr) {
        // Each call in one test writes to the same path, so a later call replaces what an earlier
        // one left. Without a grid, the results come from the model as of its last UpdateResults.
        const wxString path = dir.File("protocol.xml");
        EXPECT_TRUE(WritePoverkaXml(m, grid ? *grid : PoverkaGridOf(m), path, kNow));
        return path;
    }
    // The value of an XPath expression over the file, as xmllint prints it.
    static wxString XPath(const wxString& path, const std::string& expr) {
        // Only one trailing newline is cut, so blanks that belong to the value itself survive. The
        // expressions used here return a string or a number; xmllint reports an error when a bare
        // node set turns out empty.
        std::string out;
        EXPECT_EQ(RunProcess({"xmllint", "--xpath", expr, path.utf8_string()}, &out), 0) << expr;
        if (!out.empty() && out.back() == '\n') out.pop_back();
        return wxString::FromUTF8(out);
    }
    static wxString Attr(const wxString& path, const std::string& element, const char* name) {
        // XPath's string() of an absent attribute is the empty string, so this helper cannot tell
        // a missing attribute from an empty one. A test that needs the difference counts the
        // attribute instead.
        return XPath(path, "string(" + element + "/@" + name + ")");
    }

    Model m;
    TempDir dir;
    // The expected date text "14.11.2023, 22:13:20" is kNow in UTC. As a member, the scope is
    // already in force when SetUp and the test body run, so the result does not depend on the
    // machine's zone.
    CTimeZoneScope utc{"UTC"};
};

}  // namespace

TEST(PoverkaRefusalTest, FirstFailedOrInapplicableRowRefuses) {
    struct Case {
        const char* name;
        // Rows not listed keep an empty verdict, and an empty verdict does not refuse the report.
        std::vector<std::pair<int, const char*>> verdicts;  // row, verdict
        int inapplicableRow;                                 // -1 for none
        const char* refusal;
    };
    // The rows are judged from the top and the first bad one picks the text. With "Нет" in row 0
    // and an inapplicable RowArea, the failure is reported. When RowArea is both failed and
    // inapplicable, the dosing device text wins.
    const Case cases[] = {
        {"all empty", {}, -1, ""},
        {"yes and empty", {{0, "Да"}, {2, "Да"}, {6, "Да"}}, -1, ""},
        {"one no", {{0, "Да"}, {5, "Нет"}, {6, "Да"}}, -1, "Поверка не пройдена!"},
        {"no after an empty one", {{4, "Нет"}}, -1, "Поверка не пройдена!"},
        {"inapplicable dosing", {{0, "Да"}}, Model::RowArea, "Неправильно задано дозирующее устройство!"},
        {"inapplicable, failed", {{Model::RowArea, "Нет"}}, Model::RowArea, "Неправильно задано дозирующее устройство!"},
        {"failed before it", {{0, "Нет"}}, Model::RowArea, "Поверка не пройдена!"},
    };
    for (const Case& c : cases) {
        CPoverkaGrid grid;
        for (const auto& [row, verdict] : c.verdicts) grid[row].verdict = U(verdict);
        // A row is marked inapplicable through the text of its norm, not through its verdict.
        if (c.inapplicableRow >= 0) grid[c.inapplicableRow].norm = U("неприменимо");
        EXPECT_EQ(PoverkaReportRefusal(grid), U(c.refusal)) << c.name;
    }

    // The model's own grid: the capillary evaporator on a flow-through TCD.
    Model m;
    // The third number selects the dosing device. The norm reads "неприменимо" right after the
    // first UpdateResults, before the model holds a chromatogram, because it depends on the choice
    // alone.
    Choose(m, 0, 2, 1);
    m.UpdateResults();
    EXPECT_EQ(m.GetResult(Model::RowArea).norm, U("неприменимо"));
    // NamedPeak takes the name, then time, area, height and concentration. Two runs with areas 10
    // and 11 give the model data to compute from, and the refusal must still name the dosing
    // device.
    m.SetChromatogram("/a.stg", Info("a.stg", {NamedPeak("гептан", 1.0, 10, 1, 1)}));
    m.SetChromatogram("/b.stg", Info("b.stg", {NamedPeak("гептан", 1.001, 11, 1, 1)}));
    m.UpdateResults();
    EXPECT_EQ(PoverkaReportRefusal(PoverkaGridOf(m)), U("Неправильно задано дозирующее устройство!"));
}

TEST_F(PoverkaReportTest, ValveFlowAndDivisionFollowTheTestCase) {
    struct Case {
        const char* name;
        int set, detector, dosing;
        double split;
        const char* sheet;
        int taps, flows;
        const char* division;
    };
    // Dosing device 0 prints "не используется" whatever the ratio. Device 1 prints "1:" and the
    // ratio without decimals, padded to four places: 25 gives "1:  25", 1234.6 rounds up to
    // "1:1235" and 0 gives "1:   0".
    const Case cases[] = {
        {"set 4, liquid on a concentration detector", 4, 0, 0, 25, kPoverkaLiquidStyleSheet, 1, 1, "не используется"},
        {"set 0, heptane by carbon", 0, 0, 0, 25, kPoverkaGasStyleSheet, 0, 0, "не используется"},
        {"set 1, gas on a mass-flow detector", 1, 1, 0, 25, kPoverkaGasStyleSheet, 1, 0, "не используется"},
        {"set 1, gas with the divider", 1, 1, 1, 25, kPoverkaGasStyleSheet, 1, 0, "1:  25"},
        {"set 0, capillary evaporator", 0, 0, 1, 1234.6, kPoverkaGasStyleSheet, 0, 0, "1:1235"},
        {"set 0, gas on a concentration detector", 0, 3, 1, 0, kPoverkaGasStyleSheet, 1, 1, "1:   0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The selection comes first and UpdateResults after it, so the results, the style sheet
        // and the XML all describe the same test case.
        Choose(m, c.set, c.detector, c.dosing);
        m.m_dSplitRatio = c.split;
        m.UpdateResults();
        EXPECT_STREQ(GetPoverkaStyleSheet(m), c.sheet);
        const wxString xml = Write();
        EXPECT_EQ(XPath(xml, "count(/root/tap)"), FormatC("%d", c.taps));
        EXPECT_EQ(XPath(xml, "count(/root/flow)"), FormatC("%d", c.flows));
        EXPECT_EQ(Attr(xml, "/root/meta", "division_coefficient"), U(c.division));
        EXPECT_EQ(Attr(xml, "/root/meta", "detector"), U(m.GetTestCase().Name));
        EXPECT_EQ(Attr(xml, "/root/meta", "dosing_device"), m.GetDosingDeviceName(c.dosing));
        // The attributes are compared only where the element is expected. An absent tap or flow
        // would read as empty strings, and its absence is already checked by the counts above.
        if (c.taps) {
            EXPECT_EQ(Attr(xml, "/root/tap", "pressure"), "755");
            EXPECT_EQ(Attr(xml, "/root/tap", "temp"), "25");
        }
        if (c.flows) {
            EXPECT_EQ(Attr(xml, "/root/flow", "consumption"), "30.0");
        }
    }
}

TEST_F(PoverkaReportTest, DocumentOrderTextsAndNumbers) {
    // The grid is passed in place of the model's own results, so the report rows can be traced to
    // the argument alone.
    const CPoverkaGrid grid = DistinctGrid();
    const wxString xml = Write(&grid);

    // The declaration and the bytes: code page 1251, no byte-order mark.
    std::ifstream in(xml.utf8_string(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // rfind with position 0 matches only at the very start of the file. A byte-order mark or a
    // blank before the declaration would make it fail.
    EXPECT_EQ(bytes.str().rfind("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<root", 0), 0u);
    // The word is searched for as code page 1251 bytes. A file that declares this encoding but is
    // written in UTF-8 would not contain them.
    EXPECT_NE(bytes.str().find(cp1251::Encode(U("гептан"))), std::string::npos);
    EXPECT_NE(bytes.str().find("\n\t<meta "), std::string::npos);

    // Element and attribute order.
    EXPECT_EQ(XPath(xml, "concat(name(/root/*[1]),' ',name(/root/*[2]),' ',name(/root/*[3]))"), "meta chromatograms report");
    std::string names;
    // XPath counts from 1, and xmllint gives the attributes in the order in which they stand in
    // the file. The loop would not notice a seventeenth attribute, so the count is checked
    // separately afterwards.
    for (int i = 1; i <= 16; ++i)
        names += XPath(xml, "name(/root/meta/@*[" + std::to_string(i) + "])").utf8_string() + " ";
    EXPECT_EQ(names,
              "standard detector detector_serial dosing_device column temp_params gas_params substance mixture "
              "substance_concentration volume division_coefficient u220 f220 atmosphere_pressure ambient_temperature ");
    EXPECT_EQ(XPath(xml, "count(/root/meta/@*)"), "16");
    EXPECT_EQ(XPath(xml, "concat(name(/root/@*[1]),' ',name(/root/@*[2]),' ',name(/root/@*[3]))"),
              "date_created device_serial channel");

    EXPECT_EQ(Attr(xml, "/root", "date_created"), "14.11.2023, 22:13:20");
    EXPECT_EQ(Attr(xml, "/root", "device_serial"), U("Прибор 17"));
    EXPECT_EQ(Attr(xml, "/root/meta", "standard"), U("Талверо ГХ-Кварлен (ТУ 4215-003-10000001-13 с изм. 1)"));
    EXPECT_EQ(Attr(xml, "/root/meta", "detector_serial"), U("Д-305"));
    EXPECT_EQ(Attr(xml, "/root/meta", "dosing_device"), U("Испаритель"));
    EXPECT_EQ(Attr(xml, "/root/meta", "temp_params"), U("Колонка 60 °C"));
    EXPECT_EQ(Attr(xml, "/root/meta", "substance"), U("гептан"));
    EXPECT_EQ(Attr(xml, "/root/meta", "mixture"), U("гептан в нонане"));
    EXPECT_EQ(Attr(xml, "/root/meta", "substance_concentration"), U("0.125 мг/мл"));
    EXPECT_EQ(Attr(xml, "/root/meta", "volume"), U("1 мкл"));
    // The four numbers with 17 significant digits.
    EXPECT_EQ(Attr(xml, "/root/meta", "u220"), "231");
    EXPECT_EQ(Attr(xml, "/root/meta", "f220"), "50");
    EXPECT_EQ(Attr(xml, "/root/meta", "atmosphere_pressure"), "103.45");
    // Printing 20.1 with 17 significant digits exposes its nearest binary value, while 103.45
    // comes out unchanged once trailing zeros are dropped. The XML keeps this long form and leaves
    // the rounding to the style sheets.
    EXPECT_EQ(Attr(xml, "/root/meta", "ambient_temperature"), "20.100000000000001");

    // The table: seven rows in order, each the grid's actual and norm texts.
    EXPECT_EQ(Attr(xml, "/root/report", "zero_chromatogram"), U("Поверка/ноль.stg"));
    // The two arrays run in parallel: rows[i] is the element name at position i + 1 under report,
    // and gridRows[i] is the grid row whose texts it must carry. A new row has to be added to
    // both.
    const char* rows[] = {"noise", "drift", "limit", "time", "area", "height", "concentration"};
    const int gridRows[] = {Model::RowNoise, Model::RowDrift, Model::RowLimit, Model::RowTime,
                            Model::RowArea,  Model::RowHeight, Model::RowConc};
    for (int i = 0; i < 7; ++i) {
        const std::string element = "/root/report/*[" + std::to_string(i + 1) + "]";
        EXPECT_EQ(XPath(xml, "name(" + element + ")"), rows[i]);
        EXPECT_EQ(XPath(xml, "concat(name(" + element + "/@*[1]),' ',name(" + element + "/@*[2]))"), "value standard");
        EXPECT_EQ(Attr(xml, element, "value"), grid[gridRows[i]].actual) << rows[i];
        EXPECT_EQ(Attr(xml, element, "standard"), grid[gridRows[i]].norm) << rows[i];
    }
}

TEST_F(PoverkaReportTest, SeriesItemsAndTheirMean) {
    struct Chrom {
        const char* path;
        const char* fileName;
        std::vector<cmpeek> peaks;
    };
    // Heptane peaks at 1, 2 and 3 times these values, one chromatogram without it.
    const auto heptane = [](double k) { return NamedPeak("ГЕПТАН", 5.0 * k, 100.0 * k, 10.0 * k, 0.5 * k); };
    // The peak is named "ГЕПТАН" while the substance is "гептан", so names must match without
    // regard to case. Chromatogram a also holds a second heptane peak nine times as large, which
    // must be ignored: the mean time stays 5, not 45 or 25.
    const Chrom a{"/p/Data/Поверка/a.stg", "Поверка/a.stg", {NamedPeak("нонан", 7, 1, 1, 1), heptane(1), heptane(9)}};
    const Chrom b{"/p/Data/Поверка/b.stg", "Поверка/b.stg", {NamedPeak("нонан", 7, 1, 1, 1)}};
    const Chrom c{"/p/Data/c.stg", "c.stg", {heptane(2)}};
    const Chrom d{"/other/d.stg", "/other/d.stg", {heptane(3)}};

    struct Case {
        const char* name;
        std::vector<const Chrom*> series;
        // The expected name is what follows the last slash: "Поверка/a.stg" gives "a.stg" and
        // "/other/d.stg" gives "d.stg". A plain "c.stg" has no folder, and its item carries no
        // filename attribute.
        std::vector<const char*> filenames;  // of the items in order; "" for none
        const char* mean;                    // time height area concentration
    };
    // The series runs in the paths' byte order: "/other/d.stg", "/p/Data/c.stg", "/p/Data/Поверка/...".
    const Case cases[] = {
        {"no item", {&b}, {}, "0.0000 0.0000 0.0000 0.0000"},
        {"one item, first substance peak", {&a, &b}, {"a.stg"}, "5.0000 10.0000 100.0000 0.5000"},
        {"three items", {&a, &b, &c, &d}, {"d.stg", "", "a.stg"}, "10.0000 20.0000 200.0000 1.0000"},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        // The model is shared by the cases, so the previous series has to go first.
        m.RemoveAll();
        for (const Chrom* ch : cs.series) m.SetChromatogram(U(ch->path), Info(ch->fileName, ch->peaks));
        const wxString xml = Write();
        ASSERT_EQ(XPath(xml, "count(/root/chromatograms/item)"), FormatC("%zu", cs.filenames.size()));
        for (size_t i = 0; i < cs.filenames.size(); ++i) {
            const std::string item = "/root/chromatograms/item[" + std::to_string(i + 1) + "]";
            EXPECT_EQ(Attr(xml, item, "number"), FormatC("%zu", i + 1));
            // Counting the attribute tells a missing filename from an empty one, which the
            // comparison below cannot do.
            EXPECT_EQ(XPath(xml, "count(" + item + "/@filename)"), *cs.filenames[i] ? "1" : "0");
            EXPECT_EQ(Attr(xml, item, "filename"), U(cs.filenames[i]));
            EXPECT_EQ(XPath(xml, "name(" + item + "/@*[last()])"), "concentration");
        }
        // The mean stands after the items and is present even when there are none. Its element
        // name is spelled "midle" in the format, and readers must use the same letters.
        EXPECT_EQ(XPath(xml, "name(/root/chromatograms/*[last()])"), "midle");
        EXPECT_EQ(XPath(xml, "concat(/root/chromatograms/midle/@time,' ',/root/chromatograms/midle/@height,' ',"
                             "/root/chromatograms/midle/@area,' ',/root/chromatograms/midle/@concentration)"),
                  cs.mean);
    }
    }

TEST_F(PoverkaReportTest, StyleSheetsShowTheProtocol) {
    struct Case {
        const char* name;
        int set, detector;
        const char* substance;
        const char* wording;  // of the gas parameters
        const char* otherWording;
    };
    const Case cases[] = {
        {"gas", 0, 3, "пропан", "Газовые параметры", "Элюент"},
        {"liquid", 4, 0, "фенол", "Элюент", "Газовые параметры"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Choose(m, c.set, c.detector);
        m.RemoveAll();
        // The values are chosen for easy means: times 3.00, 3.01, 3.02 give 3.0100, areas give
        // 11.0000, heights 2, 3, 4 give 3.0000 and concentrations 0.25, 0.5, 0.75 give 0.5000.
        // These texts are looked for in the page below.
        const double areas[] = {10, 11, 12};
        for (int i = 0; i < 3; ++i)
            m.SetChromatogram(FormatC("/d/%d.stg", i),
                              Info(("Поверка/" + std::to_string(i) + ".stg").c_str(),
                                   {NamedPeak(c.substance, 3.0 + 0.01 * i, areas[i], 2.0 + i, 0.25 * (i + 1))}));
        // Noise and drift do not come from the chromatograms. They are set before UpdateResults so
        // that their rows are computed along with the others.
        m.m_dNoise = 0.002;
        m.m_dDrift = 0.01;
        m.UpdateResults();
        const wxString xml = Write();

        // The sheet is taken from the source tree under the name the program itself picks for this
        // model, so choice and content are tested together.
        const std::string sheet = std::string(TALVERO_SOURCE_DIR) + "/res/templates/" + GetPoverkaStyleSheet(m);
        std::string out;
        ASSERT_EQ(RunProcess({"xsltproc", sheet, xml.utf8_string()}, &out), 0);
        const wxString html = wxString::FromUTF8(out);
        std::vector<wxString> shown = {U(c.substance), U(c.wording), U("Поверка/ноль.stg"), "30.0", "3.0100",
                                       "11.0000", "3.0000", "0.5000", "2.stg", "103.45", "20.1", U("Кран")};
        for (int row = 0; row < Model::kResultRows; ++row) {
            // An empty text is found in any string, so a missing norm has to stop the test here
            // instead of passing the search.
            ASSERT_FALSE(m.GetResult(row).norm.empty()) << row;
            shown.push_back(m.GetResult(row).actual);
            shown.push_back(m.GetResult(row).norm);
        }
        for (const wxString& text : shown) EXPECT_NE(html.Find(text), wxNOT_FOUND) << text;
        EXPECT_EQ(html.Find(U(c.otherWording)), wxNOT_FOUND);
        // "20.1" is also the beginning of the long form, so finding it does not prove rounding.
        // Only the absence of the full digits does.
        EXPECT_EQ(html.Find("20.100000000000001"), wxNOT_FOUND);  // shown rounded
    }
}

TEST_F(PoverkaReportTest, RichTextFormKeepsTheSectionsOfTheKindAndFillsEveryField) {
    // The template is read once as raw bytes, and every case parses its own document from them,
    // because filling changes the document.
    std::ifstream in(std::string(TALVERO_SOURCE_DIR) + "/res/templates/" + kPoverkaRtfTemplate, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    ASSERT_FALSE(bytes.str().empty());

    struct Case {
        const char* name;
        int set, detector;
        bool valve, flow;
        std::vector<const char*> shown, hidden;
    };
    // The same model fields appear under different labels: the gas parameters stand as "Газовые
    // параметры" for gas and as "Элюент" for the liquid chromatograph, where the temperature
    // parameters become "Реагент". The hidden texts belong to sections that must be gone from the
    // filled form.
    const Case cases[] = {
        {"gas on a concentration detector", 1, 3, true, true,
         {"Хроматограф: Талверо ГХ-Кварлен, заводской номер Прибор 17", "Газовые параметры: He 25 мл/мин",
          "Температурные параметры: Колонка 60 °C", "Детектор: ДТП по пропану, номер Д-305, канал 2",
          "Концентрация вещества в смеси: 0.125 об%", "Объём пробы: 1 см3", "Дозирующее устройство: Кран",
          "Коэффициент деления пробы: не используется", "мм рт. ст.: 755", "°C: 25", "см3/мин: 30.0",
          "Напряжение сети, В: 231; частота сети, Гц: 50", "Дата отчёта: 14.11.2023, 22:13:20",
          "для вычисления шума использована хроматограмма:", "Поверка/ноль.stg", "Нормативы: Талверо ГХ-Кварлен (ТУ"},
         {"Элюент"}},
        {"liquid chromatograph", 4, 0, false, true,
         {"Хроматограф: Талверо ЖХ-Дорвин", "Элюент: He 25 мл/мин", "Реагент: Колонка 60 °C",
          "Контрольное вещество: фенол", "Объём пробы: 1 мкл", "см3/мин: 30.0"},
         {"Газовые параметры", "мм рт. ст."}},
        {"liquid on a mass-flow detector", 0, 0, false, false,
         {"Контрольное вещество: гептан", "Коэффициент деления пробы: не используется"},
         {"мм рт. ст.", "см3/мин"}},
    };
    const CPoverkaGrid grid = DistinctGrid();
    std::vector<std::string> filled;
    for (const Case& c : cases) {
        Choose(m, c.set, c.detector);
        CRtfDocument doc;
        doc.Read(bytes.str());
        // The editor works on doc itself, so the filled form is obtained from doc.Write() after
        // FillPoverkaRtf returns.
        CRtfEditor editor(doc);
        FillPoverkaRtf(editor, m, grid, kNow);
        filled.push_back(doc.Write());
    }
    const std::vector<wxString> texts = TextsByUnrtf(filled);
    // Texts and cases are paired by index below, so their numbers must agree before the loop
    // starts.
    ASSERT_EQ(texts.size(), std::size(cases));
    for (size_t i = 0; i < texts.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // Runs of blanks as one: the fields stand in the template's text with their own blanks.
        wxString text;
        // A blank is added only if the text is still empty or does not already end in one, and any
        // blank becomes a plain space. A line break between two words thus reads as one space, and
        // the expected phrases match wherever unrtf breaks its lines.
        for (wxUniChar ch : texts[i])
            if (!wxIsspace(ch) || text.empty() || text.Last() != ' ') text += wxIsspace(ch) ? wxUniChar(' ') : ch;
        EXPECT_EQ(text.Find("__"), wxNOT_FOUND) << text;
        for (const char* shown : c.shown) EXPECT_NE(text.Find(U(shown)), wxNOT_FOUND) << shown;
        for (const char* hidden : c.hidden) EXPECT_EQ(text.Find(U(hidden)), wxNOT_FOUND) << hidden;
        // The table: each row's actual and norm texts after its name.
        for (int row = 0; row < Model::kResultRows; ++row) {
            // The search for the row's texts starts at its label, so a match earlier in the form
            // does not count.
            const int name = text.Find(Model::GetResultLabel(row));
            ASSERT_NE(name, wxNOT_FOUND) << row;
            const wxString rest = text.Mid(name);
            EXPECT_NE(rest.Find(grid[row].actual), wxNOT_FOUND) << row;
            // A missing norm gives -1, which is less than any position found, so this comparison
            // fails for an absent norm as well as for a wrong order.
            EXPECT_LT(rest.Find(grid[row].actual), rest.Find(grid[row].norm)) << row;
        }
    }
}

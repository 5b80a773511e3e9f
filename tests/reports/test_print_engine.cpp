// The report engine headless: templates, the formula grammar and the three
// journal reports over a journal seeded with the sqlite3 tool.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <optional>
#include <vector>

#include <wx/filefn.h>

#include "base/StringTable.h"
#include "db/DaoDatabase.h"
#include "db/Journal.h"
#include "db/RecordSets.h"
#include "helpers/ReportJournal.h"
#include "helpers/RunProcess.h"
#include "helpers/TempDir.h"
#include "helpers/UnrtfText.h"
#include "reports/printengine/JournalReports.h"
#include "reports/printengine/RPEngine.h"

namespace {

// Months are passed as 1 to 12, while wxDateTime::Month counts from 0, hence the subtraction:
// Day(2024, 3, 5) is 5 March.
wxDateTime Day(int y, int m, int d) { return wxDateTime(static_cast<wxDateTime::wxDateTime_t>(d), wxDateTime::Month(m - 1), y); }

// Each detail line: the headings of its groups, then its cells.
std::vector<std::string> Lines(const CRptResult& r) {
    // A row with two group headings and three cells becomes "g1 / g2 / a|b|c". The headings are
    // repeated on each detail line, so a row that lands in the wrong group shows up in a plain
    // comparison of strings.
    std::vector<std::string> lines;
    for (const CRptRow& row : r.rows) {
        wxString line;
        for (const wxString& g : row.groupTexts) line += g + " / ";
        for (size_t i = 0; i < row.cells.size(); ++i) line += (i ? "|" : "") + row.cells[i];
        lines.push_back(line.utf8_string());
    }
    return lines;
}

// Stands in for a real report job with three tables. It records each location it is given in call
// order, so the test needs neither a template nor a database.
class CFakeJob : public CRPEJob {
public:
    int GetTableCount() override { return 3; }
    bool SetTableLocation(int table, const CRPETableLocation& location) override {
        tables.push_back(table);
        locations.push_back(location.Location);
        return true;
    }
    std::vector<int> tables;
    std::vector<wxString> locations;
};

TEST(ReportEngine, EveryTableOfAJobPointsAtTheDatabase) {
    CFakeJob job;
    SetReportTablesLocation(job, "/var/lib/talvero/Talvero.db");
    // Tables are numbered from 0, and each must be set exactly once and in order.
    EXPECT_EQ(job.tables, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(job.locations[2], "/var/lib/talvero/Talvero.db");
}

TEST(ReportEngine, OpensAndRefusesATemplateItCannotRead) {
    TempDir dir;
    CRPEngine engine;
    // The state is static, so it belongs to the class and not to one engine object. This check
    // needs no engine to be open at this point.
    EXPECT_EQ(CRPEngine::GetEngineState(), CRPEngine::EngineClosed);
    // The template exists and is readable, so the null result here comes from the closed engine
    // alone.
    EXPECT_EQ(engine.OpenJob(TALVERO_SOURCE_DIR "/res/templates/date.rpt"), nullptr);  // closed
    ASSERT_TRUE(engine.Open());
    EXPECT_EQ(CRPEngine::GetEngineState(), CRPEngine::EngineOpen);

    EXPECT_EQ(engine.OpenJob(dir.File("missing.rpt")), nullptr);
    EXPECT_TRUE(engine.GetErrorText().Contains(U("Не удалось прочитать шаблон"))) << engine.GetErrorText();
    // Three ways to be unreadable: a wrong root element, a column on a field that is not among the
    // known ones, and a number format with conversions that do not suit a single number. Each is
    // caught at OpenJob, before a report is run.
    const std::pair<const char*, const char*> broken[] = {
        {"not.rpt", "<html/>"},
        {"field.rpt", "<report><column field=\"Analyses.Password\"/></report>"},
        {"format.rpt", "<report><column field=\"Results.Value\" format=\"%s%s%n\"/></report>"},
    };
    for (const auto& [name, xml] : broken) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file. OpenJob on the next line therefore reads it complete.
        std::ofstream(dir.Path() / name) << xml;
        EXPECT_EQ(engine.OpenJob(dir.File(name)), nullptr) << name;
        EXPECT_FALSE(engine.GetErrorText().empty()) << name;
    }
    for (const char* name : {"date.rpt", "place.rpt", "parametr.rpt"})
        EXPECT_NE(engine.OpenJob(wxString(TALVERO_SOURCE_DIR "/res/templates/") + name), nullptr) << name;
}

TEST(ReportFormula, CompilesToBoundParametersAndListedColumnsOnly) {
    // The lookup returns the text of a formula, not its value, so "Who" yields a quoted literal
    // with a doubled quote inside. "Loop" names itself, and any other name is unknown.
    const RptFormulaLookup lookup = [](const wxString& name) -> std::optional<wxString> {
        if (name == "Who") return wxString("\"x\"\" or 1=1 --\"");
        if (name == "Loop") return wxString("{@Loop} = 1");
        return std::nullopt;
    };
    CRptSql sql;
    wxString error;
    // The input mixes not, and, or without outer brackets to pin the precedence: not binds
    // tightest, then and, then or. The keywords appear in both upper and lower case.
    ASSERT_TRUE(CompileRptFormula("not ({Analyses.Station} = {@Who}) AND {Analyses.Date} >= Date(2024,2,29) or "
                                  "{Results.Value} < -1.5",
                                  lookup, sql, error))
        << error;
    // Literals become question marks and never enter the SQL text. A null station counts as an
    // empty string and is compared without regard to case. Dates are compared by their first ten
    // characters, so "2024-03-05 10:30:00" counts as 2024-03-05 whatever the time.
    EXPECT_EQ(sql.sql.sql, "(((NOT ((IFNULL(Analyses.Station,'') = ? COLLATE RUNOCASE))) AND "
                           "(substr(Analyses.\"Date\",1,10) >= ?)) OR (Results.Value < ?))");
    // The parameters stand in the order of the question marks. The count is asserted first because
    // the lines below index the vector.
    ASSERT_EQ(sql.sql.params.size(), 3u);
    // The doubled quote in the literal is read back as one, and the rest stays plain text inside
    // the value.
    EXPECT_EQ(std::get<wxString>(sql.sql.params[0]), "x\" or 1=1 --");
    EXPECT_EQ(std::get<wxString>(sql.sql.params[1]), "2024-02-29");
    EXPECT_EQ(std::get<double>(sql.sql.params[2]), -1.5);

    // Each refused with a Russian text naming what is wrong.
    const std::pair<const char*, const char*> bad[] = {
        {"({Analyses.Station} = \"a\"", "скобки"},
        {"{Analyses.Station} = \"a\")", "лишний текст"},
        {"{Analyses.Password} = \"a\"", "неизвестное поле"},
        {"{Analyses.Station} = \"a", "незакрытая строка"},
        {"{Analyses.Station} = 1", "разных типов"},
        {"{Analyses.Date} = Date(2023,2,29)", "неверная дата"},
        {"{@Nobody} = 1", "неизвестная формула"},
        {"{@Loop}", "саму себя"},
        {"{Analyses.Station} = \"a\"; DROP TABLE Results", "непонятный знак"},
        {"{Analyses.Station} = \"a\" and", "оборвана"},
        {"{Analyses.Station", "}"},
        {"{Analyses.Date} = Date(2147483648,1,1)", "неверная дата"},
        {"{Analyses.Date} = Date(2024,1,99999999999999999999)", "неверная дата"},
        {"{Analyses.Date} = Date(-4294967297,1,1)", "неверная дата"},
    };
    for (const auto& [text, reason] : bad) {
        // Clearing the text keeps a message from the previous case from satisfying the check.
        error.clear();
        EXPECT_FALSE(CompileRptFormula(wxString::FromUTF8(text), lookup, sql, error)) << text;
        EXPECT_TRUE(error.Contains(U(reason))) << text << " -> " << error;
    }
}

// Nesting far past any template is refused with a text, never by running
// out of stack; a depth a template may use still compiles.
TEST(ReportFormula, RefusesNestingTooDeepToRead) {
    const auto repeat = [](const char* part, int n) {
        wxString s;
        for (int i = 0; i < n; ++i) s += part;
        return s;
    };
    const wxString cond = "{Analyses.Station} = \"a\"";
    // Deep already holds sixty brackets, and Deeper adds its own around it. Neither is too deep
    // alone, which lets the cases test that depth is added up across formulas that refer to each
    // other.
    const std::map<wxString, wxString> formulas = {{"Deep", repeat("(", 60) + cond + repeat(")", 60)},
                                                   {"Deeper", "(((((((((({@Deep}))))))))))"}};
    const RptFormulaLookup lookup = [&formulas](const wxString& name) -> std::optional<wxString> {
        const auto it = formulas.find(name);
        return it == formulas.end() ? std::nullopt : std::optional<wxString>(it->second);
    };
    // Fifty levels pass, for brackets and for not alike. The last case wraps sixty brackets around
    // Deeper: each text is moderate, but together they go past the limit, so counting per text
    // would miss it.
    const struct {
        wxString text;
        bool ok;
    } cases[] = {
        {repeat("(", 50) + cond + repeat(")", 50), true},
        {repeat("not ", 50) + cond, true},
        {"{@Deeper}", true},
        {repeat("(", 100000) + cond + repeat(")", 100000), false},
        {repeat("not ", 100000) + cond, false},
        {repeat("(not ", 50000) + cond + repeat(")", 50000), false},
        {repeat("(", 60) + "{@Deeper}" + repeat(")", 60), false},
    };
    for (const auto& c : cases) {
        CRptSql sql;
        wxString error;
        // Only the first 40 characters of the text are printed on failure, since some cases hold
        // hundreds of thousands.
        EXPECT_EQ(CompileRptFormula(c.text, lookup, sql, error), c.ok) << c.text.Left(40) << " -> " << error;
        if (!c.ok) {
            EXPECT_TRUE(error.Contains(U("слишком глубокая вложенность"))) << error.Right(80);
        }
    }
}

// Builds a working folder with a seeded journal and the three real templates, then opens reports
// on it. Run is the usual way in: it opens a job through Open, starts it and turns the result into
// lines.
class JournalReportTest : public testing::Test {
protected:
    void SetUp() override {
        m_path = m_dir.File("Talvero.db");
        SeedReportJournal(m_path);
        std::filesystem::create_directories(m_dir.Path() / "Templates");
        for (const char* name : {"date.rpt", "place.rpt", "parametr.rpt"})
            std::filesystem::copy_file(std::filesystem::path(TALVERO_SOURCE_DIR "/res/templates") / name,
                                       m_dir.Path() / "Templates" / name);
        ASSERT_TRUE(m_engine.Open());
    }

    std::unique_ptr<CRPEJob> Open(const CJournalReportRequest& request, wxString& error) {
        // The callback reads m_path when it is called, not when the fixture is set up. A test may
        // therefore point m_path at another journal before it opens a report.
        return OpenJournalReport(m_engine, m_dir.Str(), request,
                                 [this](CRPEJob& job) { SetReportTablesLocation(job, m_path); }, error);
    }
    std::vector<std::string> Run(const CJournalReportRequest& request) {
        wxString error;
        std::unique_ptr<CRPEJob> job = Open(request, error);
        // A failure comes back as a line starting with "open:" or "start:" and never as an empty
        // list. Cases that expect no rows would otherwise also pass for a report that did not run.
        if (!job) return {"open: " + error.utf8_string()};
        if (!job->Start()) return {"start: " + job->GetErrorText().utf8_string()};
        return Lines(job->GetResult());
    }

    TempDir m_dir;
    wxString m_path;
    // Members are destroyed in reverse order, so the engine goes before the folder that holds its
    // journal and templates.
    CRPEngine m_engine;
};

TEST_F(JournalReportTest, EachReportReturnsTheRowsOfItsChoices) {
    const wxDateTime d4 = Day(2024, 3, 4), d5 = Day(2024, 3, 5), d6 = Day(2024, 3, 6);
    // The headings are built up from parts because they repeat on every line of a group. an1 and
    // an6 share the point name "Т1" at different stations, so a choice of place has to compare
    // both names.
    const std::string st1t1 = "Пункт отбора: Ст1, Точка отбора: Т1 / ";
    const std::string an1 = st1t1 + "Время: 10:30, Проба: S1, Метод: M1 / ";
    const std::string an2 = "Пункт отбора: Ст1, Точка отбора: Т2 / Время: 14:00, Проба: S2, Метод: M2 / ";
    const std::string an6 = "Пункт отбора: Ст2, Точка отбора: Т1 / Время: 09:00, Проба: S6, Метод: M1 / ";
    // The component and place lists name what was left unselected, so {"NO2"} removes the NO2
    // rows. An empty method means any method, while an empty station or point matches nothing.
    // Names match without regard to case, as "m2", "co" and "ст1" show. Both end days count in
    // full: 04.03 at 23:59 is inside a period of that one day, and 06.03 at 00:00 inside one that
    // ends on the 6th.
    const struct {
        const char* what;
        CJournalReportRequest request;
        std::vector<std::string> lines;
    } cases[] = {
        {"one day, any method",
         DateReportRequest(d5, "", {}, {}),
         {an1 + "A\"B|7|%", an1 + "CO|1.2346|мг/м3", an1 + "NO2|0.5|мг/м3", an2 + "CO|2|мг/м3", an6 + "CO|6e+06|мг/м3"}},
        {"one day, one method named in other case", DateReportRequest(d5, "m2", {}, {}), {an2 + "CO|2|мг/м3"}},
        {"one component and one place left unselected",
         DateReportRequest(d5, "", {"NO2"}, {{U("Ст2"), U("Т1")}}),
         {an1 + "A\"B|7|%", an1 + "CO|1.2346|мг/м3", an2 + "CO|2|мг/м3"}},
        {"a component with a quote left unselected", DateReportRequest(d5, "M1", {"A\"B", "CO"}, {}),
         {an1 + "NO2|0.5|мг/м3"}},
        {"a point over a period including both end days",
         PlaceReportRequest(d5, d6, U("ст1"), U("Т1"), "", {"NO2"}),
         {"Дата отбора: 05.03.2024 10:30 / A\"B|7|%", "Дата отбора: 05.03.2024 10:30 / CO|1.2346|мг/м3",
          "Дата отбора: 06.03.2024 00:00 / CO|4|мг/м3"}},
        {"a point with the day before", PlaceReportRequest(d4, d4, U("Ст1"), U("Т1"), "M1", {}),
         {"Дата отбора: 04.03.2024 23:59 / CO|3|мг/м3"}},
        {"no station", PlaceReportRequest(d4, d6, "", U("Т1"), "", {}), {}},
        {"no point", PlaceReportRequest(d4, d6, U("Ст1"), "", "", {}), {}},
        {"a component over a period",
         ComponentReportRequest(d5, d6, "", "co", {}),
         {"Ст1|Т1|05.03.2024 10:30|1.2346|мг/м3", "Ст1|Т1|06.03.2024 00:00|4|мг/м3", "Ст1|Т2|05.03.2024 14:00|2|мг/м3",
          "Ст2|Т1|05.03.2024 09:00|6e+06|мг/м3"}},
        {"a component with one place left unselected",
         ComponentReportRequest(d5, d5, "", "CO", {{U("Ст1"), U("Т1")}, {U("Ст2"), U("Т1")}}),
         {"Ст1|Т2|05.03.2024 14:00|2|мг/м3"}},
        {"a component whose name holds a quote", ComponentReportRequest(d4, d6, "", "A\"B", {}),
         {"Ст1|Т1|05.03.2024 10:30|7|%"}},
        {"a name that would rewrite the selection", ComponentReportRequest(d4, d6, "", "x\" or \"1\"=\"1", {}), {}},
    };
    // The lines are compared as whole vectors, so the order of the rows is tested along with their
    // content.
    for (const auto& c : cases) EXPECT_EQ(Run(c.request), c.lines) << c.what;
}

TEST_F(JournalReportTest, TheDialogsFormulaTextsReadBackExactly) {
    const CJournalReportRequest date = DateReportRequest(Day(2024, 3, 5), "", {"A\"B"}, {{"S\"t", "P"}});
    // The date is written with two-digit month and day, and an empty method becomes an empty
    // quoted string rather than being left out.
    EXPECT_EQ(date.formulas, (std::vector<std::pair<wxString, wxString>>{{"Date", "Date(2024,03,05)"}, {"Method", "\"\""}}));
    // A quote inside a name is doubled. A place is excluded with "or": a row stays if its station
    // or its point differs, so only the exact pair drops out. With "and", every row sharing either
    // the station or the point would be lost.
    EXPECT_EQ(date.selectionTail,
              " and {Results.Parametr}<>\"A\"\"B\" and ({Analyses.Station}<>\"S\"\"t\" or {Analyses.Place}<>\"P\")");
    const CJournalReportRequest place = PlaceReportRequest(wxDateTime(time_t(0)), Day(2024, 3, 6), "", "", "M", {});
    EXPECT_EQ(place.formulas[0].second, "Date(1970,01,01)");
    // An empty station or point is replaced by the text "-нет-", which no seeded analysis carries.
    // That is how the cases without a station or a point in the test above end up with no rows.
    EXPECT_EQ(place.formulas[2].second, U("\"-нет-\""));
    EXPECT_EQ(place.formulas[3].second, U("\"-нет-\""));
    EXPECT_EQ(place.title, U("Отчёт для точки отбора"));

    // The template's title shows the chosen values; a broken formula runs nothing.
    wxString error;
    std::unique_ptr<CRPEJob> job = Open(ComponentReportRequest(Day(2024, 3, 5), Day(2024, 3, 6), "", "CO", {}), error);
    ASSERT_TRUE(job) << error;
    ASSERT_TRUE(job->Start()) << job->GetErrorText();
    EXPECT_EQ(job->GetResult().title, U("Компонент CO с 05.03.2024 по 06.03.2024"));
    // A formula is checked as soon as it is set, and a name the report does not have is refused as
    // well.
    EXPECT_FALSE(job->SetFormula("Parametr", "\"CO"));
    EXPECT_TRUE(job->GetErrorText().Contains(U("незакрытая строка")));
    EXPECT_FALSE(job->SetFormula("Nobody", "1"));
    // SetSelectionFormula returns nothing, so the open bracket is reported only by the Start that
    // follows.
    job->SetSelectionFormula(job->GetSelectionFormula() + " and ({Results.Parametr} = \"CO\"");
    EXPECT_FALSE(job->Start());
    EXPECT_TRUE(job->GetErrorText().Contains(U("скобки"))) << job->GetErrorText();
    // The failed Start must not clear or replace the result: the four rows are those of the
    // successful run above.
    EXPECT_TRUE(job->GetResult().rows.size() == 4u);  // the last good run stays
}

// Names with numbers come in the order a reader expects, in the rows of a
// report (stations, points, the components of an analysis) and in the lists
// that the report dialogs offer: "Ст9" before "Ст10", "C2" before "C10".
TEST_F(JournalReportTest, NamesWithNumbersComeInTheirNaturalOrder) {
    std::string out;
    // With -bail, sqlite3 stops at the first error, and the exit code then fails the assertion.
    // The rows are inserted out of the expected order, Ст10 before Ст9 and C10 before C2, so
    // insertion order cannot pass for sorting. Results gives no unit here; the "%" shown in the
    // reports comes from Parametres.
    ASSERT_EQ(RunProcess({"sqlite3", "-bail", m_path.utf8_string(), R"(
INSERT INTO Analyses (KeyAnalys, Station, Place, "Date", Sample, Method) VALUES
  (11, 'Ст10', 'Т1', '2024-03-08 10:00:00', 'S11', 'M10'),
  (12, 'Ст9', 'Т1', '2024-03-08 11:00:00', 'S12', 'M9'),
  (13, 'Ст9', 'Т10', '2024-03-08 12:00:00', 'S13', 'M9'),
  (14, 'Ст9', 'Т2', '2024-03-08 13:00:00', 'S14', 'M9');
INSERT INTO Results (Analys, Parametr, Value) VALUES
  (11, 'C1', 1), (12, 'C10', 10), (12, 'C2', 2), (12, 'C1', 1), (13, 'C1', 1), (14, 'C1', 1);
INSERT INTO Parametres (Parametr, Quant, DefValue) VALUES ('C10', '%', 0), ('C2', '%', 0), ('C1', '%', 0);
INSERT INTO Stations (Station) VALUES ('Ст10'), ('Ст9');
)"}, &out), 0) << out;

    const std::string an12 = "Пункт отбора: Ст9, Точка отбора: Т1 / Время: 11:00, Проба: S12, Метод: M9 / ";
    // Stations sort first, then points, then time. The 13:00 analysis at Т2 therefore stands
    // before the 12:00 one at Т10. Plain text order would put Ст10 before Ст9 and C10 before C2.
    EXPECT_EQ(Run(DateReportRequest(Day(2024, 3, 8), "", {}, {})),
              (std::vector<std::string>{
                  an12 + "C1|1|%", an12 + "C2|2|%", an12 + "C10|10|%",
                  "Пункт отбора: Ст9, Точка отбора: Т2 / Время: 13:00, Проба: S14, Метод: M9 / C1|1|%",
                  "Пункт отбора: Ст9, Точка отбора: Т10 / Время: 12:00, Проба: S13, Метод: M9 / C1|1|%",
                  "Пункт отбора: Ст10, Точка отбора: Т1 / Время: 10:00, Проба: S11, Метод: M10 / C1|1|%"}));
    EXPECT_EQ(Run(ComponentReportRequest(Day(2024, 3, 8), Day(2024, 3, 8), "", "C1", {})),
              (std::vector<std::string>{"Ст9|Т1|08.03.2024 11:00|1|%", "Ст9|Т2|08.03.2024 13:00|1|%",
                                        "Ст9|Т10|08.03.2024 12:00|1|%", "Ст10|Т1|08.03.2024 10:00|1|%"}));

    CDaoDatabase db;
    OpenJournal(db, m_path);
    // The rows of a set, each as the texts its read picks.
    auto rows = [](CDaoRecordset& set, const std::function<wxString()>& read) {
        std::vector<wxString> texts;
        set.Open(CDaoRecordset::dbOpenSnapshot);
        for (; !set.IsEOF(); set.MoveNext()) texts.push_back(read());
        return texts;
    };
    CResultParametrSet components(&db);
    components.m_timeDate = Day(2024, 3, 8);
    // C1 occurs in all four analyses of that day but is listed once.
    EXPECT_EQ(rows(components, [&] { return components.m_Parametr; }), (std::vector<wxString>{"C1", "C2", "C10"}));
    CResultPlaceSet places(&db);
    places.m_strParametr = "C1";
    places.m_timeDate = Day(2024, 3, 8);
    EXPECT_EQ(rows(places, [&] { return places.m_Station + "/" + places.m_Place; }),
              (std::vector<wxString>{U("Ст9/Т1"), U("Ст9/Т2"), U("Ст9/Т10"), U("Ст10/Т1")}));
    CMethodSet methods(&db);
    // M9 and M10 were added only as methods of analyses, M9 three times, and each is offered once.
    EXPECT_EQ(rows(methods, [&] { return methods.m_Method; }), (std::vector<wxString>{"M1", "M2", "M9", "M10"}));
    CStationSet stations(&db);
    // Ст1 and Ст2 have analyses but are missing here: this list offers what the Stations table
    // holds, not the stations found in the analyses.
    EXPECT_EQ(rows(stations, [&] { return stations.m_Station; }), (std::vector<wxString>{U("Ст9"), U("Ст10")}));
    CParametrSet dictionary(&db);
    EXPECT_EQ(rows(dictionary, [&] { return dictionary.m_Parametr; }),
              (std::vector<wxString>{"A\"B", "C1", "C2", "C10", "CO", "NO2"}));
}

// A journal whose path runs far past 254 bytes in Cyrillic folder names.
TEST_F(JournalReportTest, AReportReadsAJournalOnAVeryLongCyrillicPath) {
    std::filesystem::path folder = m_dir.Path();
    // Each name has 26 Cyrillic letters of two bytes in UTF-8, three underscores and a digit, 56
    // bytes in all. Six of them with their slashes make 342 bytes, while each single name stays
    // well below the usual limit of 255.
    for (int i = 0; i < 6; ++i) folder /= std::u8string(u8"Лаборатория_газового_анализа_") + char8_t(u8'0' + i);
    std::filesystem::create_directories(folder);
    // u8string() yields char8_t, which FromUTF8 does not take, hence the cast. The temporary
    // string lives until the end of the statement, long enough for the copy.
    m_path = wxString::FromUTF8(reinterpret_cast<const char*>((folder / "Журнал.db").u8string().c_str()));
    ASSERT_GT(m_path.utf8_string().size(), 300u);
    // A second journal is seeded on the long path, while the templates are still taken from m_dir.
    SeedReportJournal(m_path);
    EXPECT_EQ(Run(DateReportRequest(Day(2024, 3, 5), "M2", {}, {})),
              (std::vector<std::string>{"Пункт отбора: Ст1, Точка отбора: Т2 / Время: 14:00, Проба: S2, Метод: M2 / CO|2|мг/м3"}));
}

TEST_F(JournalReportTest, ExportWritesTheReportAsAnRtfTable) {
    wxString error;
    std::unique_ptr<CRPEJob> job = Open(DateReportRequest(Day(2024, 3, 5), "M2", {}, {}), error);
    ASSERT_TRUE(job) << error;
    CRPEExportOptions options;
    options.fileName = m_dir.File("report.rtf");
    // The export target is set before Start, and the file is read only after Start has succeeded.
    ASSERT_TRUE(job->ExportTo(options));
    ASSERT_TRUE(job->Start()) << job->GetErrorText();
    const std::string html = UnrtfText(options.fileName.utf8_string());
    for (const char* text : {"Отчёт за 05.03.2024", "Пункт отбора: Ст1, Точка отбора: Т2", "CO", "мг/м3", "Значение"})
        EXPECT_NE(html.find(text), std::string::npos) << text << "\n" << html;

    // The journal is read only: a job on a missing file fails and makes none.
    const CRPETableLocation missing{m_dir.File("none.db")};
    // All tables are moved to the absent file, so none is left pointing at the good journal.
    for (int t = 0; t < job->GetTableCount(); ++t) job->SetTableLocation(t, missing);
    EXPECT_FALSE(job->Start());
    EXPECT_FALSE(job->GetErrorText().empty());
    // SQLite creates a missing database file when it is opened in its default mode. The absence of
    // the file shows that the report did not open it that way.
    EXPECT_FALSE(wxFileExists(m_dir.File("none.db")));
}

}  // namespace

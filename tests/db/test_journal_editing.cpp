// What the journal windows decide, on real journal files: the search and the
// deletion of analyses, the dictionaries of points and components, and the
// results of one analysis with their colours.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include <wx/filefn.h>

#include "base/StringTable.h"
#include "db/AnalysEditor.h"
#include "db/AnalysJournal.h"
#include "db/DbStrings.h"
#include "db/JournalFixture.h"
#include "db/ParamsEditor.h"
#include "db/PlacesEditor.h"

namespace {

// Months are passed counted from 1 and shifted here because wxDateTime::Month counts from 0:
// At(2024, 3, 5) uses Month(2), which is March. Time parts left out give midnight.
wxDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return wxDateTime(static_cast<wxDateTime::wxDateTime_t>(d), wxDateTime::Month(mo - 1), y,
                      static_cast<wxDateTime::wxDateTime_t>(h), static_cast<wxDateTime::wxDateTime_t>(mi),
                      static_cast<wxDateTime::wxDateTime_t>(s));
}

class JournalEditingTest : public JournalTest {
protected:
    // A null date is bound as an empty CDbValue, which gives a row without a date; the other texts
    // are bound even when empty. The point is fixed at "Т1". The returned row id serves the tests
    // as KeyAnalys.
    int64_t AddAnalysis(const char* date, const wxString& station = wxString(), const wxString& file = wxString()) {
        Sql("INSERT INTO Analyses (\"Date\", Station, Place, FileName) VALUES (?, ?, ?, ?)",
            {date ? CDbValue{wxString(date)} : CDbValue{}, CDbValue{station}, CDbValue{wxString(L"Т1")},
             CDbValue{file}});
        return m_db.GetLastInsertId();
    }
    int64_t AddComponent(const wxString& name, const wxString& unit, double defValue) {
        Sql("INSERT INTO Parametres (Parametr, Quant, DefValue) VALUES (?, ?, ?)",
            {CDbValue{name}, CDbValue{unit}, CDbValue{defValue}});
        return m_db.GetLastInsertId();
    }
    int64_t AddPlace(int64_t station, const wxString& name) {
        Sql("INSERT INTO Places (Place, Station) VALUES (?, ?)", {CDbValue{name}, CDbValue{station}});
        return m_db.GetLastInsertId();
    }
    // Keeps the order in which the questions were asked, so one comparison checks their number,
    // order and wording together.
    std::vector<wxString> PromptTexts() const {
        std::vector<wxString> texts;
        for (const auto& p : m_prompts.Prompts()) texts.push_back(p.text);
        return texts;
    }
};

}  // namespace

TEST(JournalDates, ReadAndShown) {
    struct Case {
        const char* text;
        bool ok;
        wxDateTime expected;
    };
    // Day and month may have one digit and blanks around the text are ignored, but the year needs
    // four digits. 29.02 passes for 2024 and fails for 2023, which is no leap year. Hour 24 and a
    // trailing character make the whole text invalid. An empty text is accepted and means no date,
    // so ok is true with an invalid expected value.
    const Case cases[] = {
        {"05.03.2024 14:07:09", true, At(2024, 3, 5, 14, 7, 9)},
        {" 5.3.2024 ", true, At(2024, 3, 5)},
        {"29.02.2024 23:59", true, At(2024, 2, 29, 23, 59)},
        {"", true, wxDateTime()},
        {"29.02.2023", false, {}},
        {"05.03.24", false, {}},
        {"05.03.2024 24:00", false, {}},
        {"05.03.2024 14:07:09x", false, {}},
        {"2024-03-05", false, {}},
        {"вчера", false, {}},
    };
    for (const Case& c : cases) {
        // Starts from a valid date so that the empty text has to reset it. If the parser merely
        // left t alone, the validity check below would fail.
        wxDateTime t = At(2000, 1, 1);
        EXPECT_EQ(ParseJournalDate(wxString::FromUTF8(c.text), t), c.ok) << c.text;
        // After a refusal the content of t is not part of what is checked.
        if (!c.ok) continue;
        EXPECT_EQ(t.IsValid(), c.expected.IsValid()) << c.text;
        if (t.IsValid()) {
            EXPECT_EQ(t, c.expected) << c.text;
        }
    }
    EXPECT_EQ(FormatJournalDate(At(2024, 3, 5, 4, 7, 9)), "05.03.2024 04:07:09");
    EXPECT_EQ(FormatJournalDate(wxDateTime()), "");
}

// A result equal to the critical value already counts as reaching it. A critical value of 0, or as
// close to it as 1e-51, means there is no limit, so even 100 gets no colour. A negative one is
// still a limit: -1 is above -2 and is coloured as reached.
TEST(ResultColours, ByTheCriticalValue) {
    EXPECT_EQ(ResultColour(2.5, 2.5), kAtCritValueColour);
    EXPECT_EQ(ResultColour(3, 2.5), kAtCritValueColour);
    EXPECT_EQ(ResultColour(2.4, 2.5), kBelowCritValueColour);
    EXPECT_EQ(ResultColour(100, 0), std::nullopt);
    EXPECT_EQ(ResultColour(100, 1e-51), std::nullopt);
    EXPECT_EQ(ResultColour(-1, -2), kAtCritValueColour);
}

// The rows sit one second outside and exactly on both edges of the period from 5 to 7 March, and
// one has no date at all.
TEST_F(JournalEditingTest, SearchTakesWholeDaysAndNeverAnAnalysisWithoutDate) {
    AddAnalysis("2024-03-04 23:59:59");
    const int64_t first = AddAnalysis("2024-03-05 00:00:00");
    const int64_t last = AddAnalysis("2024-03-07 23:59:59");
    AddAnalysis("2024-03-08 00:00:00");
    AddAnalysis(nullptr);
    CAnalysJournal journal(&m_db);
    // The times of day must be ignored. Taken literally, 18:00 would exclude the row at 00:00:00
    // on the 5th, and 06:00 would exclude the row at 23:59:59 on the 7th; both are expected in the
    // result.
    journal.m_criteria.from = At(2024, 3, 5, 18);
    journal.m_criteria.to = At(2024, 3, 7, 6);
    journal.Search();
    ASSERT_EQ(journal.Set().GetRecordCount(), 2);
    EXPECT_EQ(journal.Set().m_KeyAnalys, first);
    journal.Set().MoveNext();
    EXPECT_EQ(journal.Set().m_KeyAnalys, last);
    EXPECT_FALSE(journal.AtLimit());

    // The default period starts in 1970 and ends today: still no undated analysis.
    journal.m_criteria = DefaultAnalysSearch();
    // Five rows were added and one has no date, so the widest period finds four.
    journal.Search();
    EXPECT_EQ(journal.Set().GetRecordCount(), 4);
    // The limit equals the number of matching rows. AtLimit is true as soon as the limit is
    // filled, even though no row was cut off here.
    journal.m_criteria.top = 4;
    journal.Search();
    EXPECT_TRUE(journal.AtLimit());
}

// The criteria double as initial values: station and operator go into the new row, while the
// criteria left empty leave their columns empty and the date NULL. The quotes and the apostrophe
// in the station name must arrive unchanged.
TEST_F(JournalEditingTest, NewAnalysisTakesTheCriteriaThatAreSet) {
    CAnalysJournal journal(&m_db);
    journal.m_criteria.station = L"Цех «O'Brien»";
    journal.m_criteria.oper = L"Иванов";
    journal.Search();
    const int32_t key = journal.AddNew();
    EXPECT_EQ(journal.Set().m_KeyAnalys, key);
    // coalesce lets an unset column be either NULL or an empty text; the date has to be NULL.
    EXPECT_EQ(Count("SELECT count(*) FROM Analyses WHERE KeyAnalys = ? AND Station = ? AND Operator = ? AND "
                    "coalesce(Place, '') = '' AND coalesce(Method, '') = '' AND \"Date\" IS NULL",
                    {CDbValue{int64_t{key}}, CDbValue{wxString(L"Цех «O'Brien»")}, CDbValue{wxString(L"Иванов")}}),
              1);
}

// Three analyses are deleted, two with files and one without. Each question is asked once for the
// whole selection, not once per analysis.
TEST_F(JournalEditingTest, DeletingAsksOnceForTheAnalysesAndOnceForTheirFiles) {
    const wxString fileA = m_dir.File("a.stg"), fileB = m_dir.File("b.stg");
    for (const wxString& f : {fileA, fileB}) std::ofstream(f.utf8_string()) << "x";
    const int64_t a = AddAnalysis("2024-01-01 10:00:00", L"С", fileA);
    const int64_t plain = AddAnalysis("2024-01-02 10:00:00");
    const int64_t b = AddAnalysis("2024-01-03 10:00:00", L"С", fileB);
    // Gives one analysis a result, to show later that results go together with their analysis.
    Sql(L"INSERT INTO Results (Analys, Parametr, Value) VALUES (?, 'Азот', 1)", {CDbValue{a}});
    CAnalysJournal journal(&m_db);
    journal.Search();

    // No to the analyses: nothing happens.
    m_prompts.Queue(IDNO);
    EXPECT_TRUE(journal.DeleteAnalyses({int32_t(b), int32_t(plain), int32_t(a)}).empty());
    EXPECT_EQ(Count("SELECT count(*) FROM Analyses"), 3);

    // Drops the question of the declined attempt, so that index 1 below is the second question of
    // this attempt. The queued answers are yes to the analyses and no to the files.
    m_prompts.Clear();
    m_prompts.Queue(IDYES);
    m_prompts.Queue(IDNO);
    const auto deleted = journal.DeleteAnalyses({int32_t(b), int32_t(plain), int32_t(a)});
    // The keys come back in the order they were passed, not in the order of the journal.
    EXPECT_EQ(deleted, (std::vector<int32_t>{int32_t(b), int32_t(plain), int32_t(a)}));
    EXPECT_EQ(PromptTexts(), (std::vector<wxString>{LoadStr(IDS_ASK_DELETE_ANALYSES), LoadStr(IDS_ASK_DELETE_CHROMATOGRAMS)}));
    // MB_DEFBUTTON2 makes No the default, so pressing Enter keeps the chromatogram files.
    EXPECT_EQ(m_prompts.Prompts()[1].style, unsigned(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
    EXPECT_EQ(Count("SELECT count(*) FROM Analyses"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM Results"), 0);
    // The rows are already gone, but the second answer was no, so both files must still be on
    // disk.
    EXPECT_TRUE(wxFileExists(fileA));
    EXPECT_TRUE(wxFileExists(fileB));
}

TEST_F(JournalEditingTest, AFileThatCannotBeDeletedIsReportedAndTheNextAnalysisGoesOn) {
    const wxString present = m_dir.File("present.stg");
    std::ofstream(present.utf8_string()) << "x";
    // This file is named in the row but is not created, so deleting it has to fail. It comes first
    // in the selection, which shows that the failure does not stop the analysis after it.
    const int64_t gone = AddAnalysis("2024-01-01 10:00:00", L"С", m_dir.File("gone.stg"));
    const int64_t kept = AddAnalysis("2024-01-02 10:00:00", L"С", present);
    CAnalysJournal journal(&m_db);
    journal.Search();
    m_prompts.Queue(IDYES);
    m_prompts.Queue(IDYES);
    EXPECT_EQ(journal.DeleteAnalyses({int32_t(gone), int32_t(kept)}).size(), 2u);
    ASSERT_EQ(m_prompts.Prompts().size(), 3u);  // 197, 199, the file error
    EXPECT_NE(m_prompts.Prompts()[2].text.Find("gone.stg"), wxNOT_FOUND);
    EXPECT_FALSE(wxFileExists(present));
    EXPECT_EQ(Count("SELECT count(*) FROM Analyses"), 0);
}

// SQLite compiles an empty text, blanks or a lone comment to no statement and reports no error.
// Execute has to notice this itself and throw, or a caller would take it for a successful run.
TEST_F(JournalEditingTest, ATextWithoutStatementIsRefusedNotRun) {
    for (const char* sql : {"", "  ", "-- nothing"}) EXPECT_THROW(m_db.Execute(wxString(sql)), CDaoException) << sql;
}

// An empty name is refused, and so is one that differs from an existing name only in case. The
// Cyrillic pairs matter here, because the built-in NOCASE of SQLite folds ASCII letters only.
TEST_F(JournalEditingTest, StationsAndPointsAreAddedOnceByName) {
    CPlacesEditor places(&m_db);
    places.Open();
    EXPECT_FALSE(places.AddStation(wxString()));
    EXPECT_TRUE(places.AddStation(L"Цех «O'Brien»"));
    EXPECT_FALSE(places.AddStation(L"цех «o'brien»"));  // the dictionary has it in another case
    // FindFirst makes the new station the current record, so the next line reads its key and not
    // that of another row.
    ASSERT_TRUE(places.m_stations.FindFirst("Station", L"Цех «O'Brien»"));
    const int32_t station = places.m_stations.m_KeyStation;
    EXPECT_TRUE(places.AddPlace(station, L"Вход"));
    EXPECT_FALSE(places.AddPlace(station, L"ВХОД"));
    EXPECT_EQ(Count("SELECT count(*) FROM Stations"), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM Places WHERE Station = ?", {CDbValue{int64_t{station}}}), 1);

    // Deleting a station must take its points along; the one point added above is gone afterwards.
    EXPECT_TRUE(places.DeleteStation(station));
    EXPECT_EQ(Count("SELECT count(*) FROM Places"), 0);
}

// Follows a point through its life: components put under control, critical values edited, control
// ended, and the point deleted.
TEST_F(JournalEditingTest, ComponentsUnderControlGetTheirDefaultValueAndTypedValuesReadWhole) {
    const int64_t nitrogen = AddComponent(L"Азот", L"мг/л", 2.5);
    const int64_t ethane = AddComponent(L"Этан", L"%", 0.75);
    AddComponent(L"Бутан", L"%", 1);
    Sql(L"INSERT INTO Stations (Station) VALUES ('С')");
    const int64_t station = m_db.GetLastInsertId();
    const int64_t place = AddPlace(station, L"Т");
    CPlacesEditor places(&m_db);
    places.Open();
    places.ShowStation(int32_t(station));
    EXPECT_EQ(places.ReadLeftComponents(int32_t(place)).size(), 3u);

    // The result lists the keys that were added, in the order given. Each new row starts with the
    // default value of its component: 0.75 for ethane and 2.5 for nitrogen.
    EXPECT_EQ(places.PutUnderControl(int32_t(place), {int32_t(ethane), int32_t(nitrogen)}),
              (std::vector<int32_t>{int32_t(ethane), int32_t(nitrogen)}));
    const std::vector<CCritRow> rows = places.ReadCritValues(int32_t(place));
    ASSERT_EQ(rows.size(), 2u);
    // The expected value is chosen by key, so the check does not depend on the order of the rows.
    for (const CCritRow& r : rows) EXPECT_EQ(r.value, r.key == ethane ? 0.75 : 2.5) << r.name;
    // What is left is the dictionary without the components under control: three minus two.
    const auto left = places.ReadLeftComponents(int32_t(place));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].name, L"Бутан");

    struct Typed {
        const char* text;
        CellEdit outcome;
        double stored;
    };
    // The cases build on each other, as all of them edit the same row. Point and comma both work
    // as decimal separator, and " 3e2 " stores 300. The refused texts after it must leave that 300
    // in place; "1,5мг" is not cut down to 1.5.
    const Typed typed[] = {{"2.5", CellEdit::Stored, 2.5},     {"1,5", CellEdit::Stored, 1.5},
                           {" 3e2 ", CellEdit::Stored, 300},   {"1,5мг", CellEdit::NotANumber, 300},
                           {"x", CellEdit::NotANumber, 300},   {"", CellEdit::NotANumber, 300}};
    for (const Typed& t : typed) {
        double stored = -1;
        EXPECT_EQ(places.SetCritValue(int32_t(ethane), wxString::FromUTF8(t.text), &stored), t.outcome) << t.text;
        EXPECT_EQ(Count("SELECT count(*) FROM CritValues WHERE KeyParametr = ? AND CritValue = ?",
                        {CDbValue{ethane}, CDbValue{t.stored}}),
                  1)
            << t.text;
    }

    // Ethane returns to the components still available, which makes two with butane. The critical
    // value of nitrogen remains and goes with the point below.
    EXPECT_TRUE(places.EndControl(int32_t(ethane)));
    EXPECT_EQ(places.ReadLeftComponents(int32_t(place)).size(), 2u);
    EXPECT_TRUE(places.DeletePlace(int32_t(place)));
    EXPECT_EQ(Count("SELECT count(*) FROM CritValues"), 0);
}

// StoreCurrent returns true only when it wrote something: it is false without a current component
// and also when unit and value equal the stored ones.
TEST_F(JournalEditingTest, TheCurrentComponentKeepsItsUnitAndValue) {
    const int64_t nitrogen = AddComponent(L"Азот", L"мг/л", 2.5);
    CParamsEditor params(&m_db);
    params.Open();
    EXPECT_FALSE(params.StoreCurrent(L"%", 1));  // none current
    ASSERT_TRUE(params.Select(int32_t(nitrogen)));
    EXPECT_FALSE(params.StoreCurrent(L"мг/л", 2.5));  // nothing changed
    EXPECT_TRUE(params.StoreCurrent(L"ppm", 4));
    EXPECT_EQ(Count("SELECT count(*) FROM Parametres WHERE Quant = 'ppm' AND DefValue = 4"), 1);
    ASSERT_TRUE(params.m_units.FindFirst("Quant", L"ppm"));  // the units in use were read again

    // Refused as the same name in another case, so the count below is two: nitrogen and the
    // component added next.
    EXPECT_FALSE(params.Add(L"АЗОТ", L"%", 1));
    EXPECT_TRUE(params.Add(L"O'Нил", L"%", 1));
    EXPECT_EQ(Count("SELECT count(*) FROM Parametres"), 2);
    // Nitrogen is the current component, so its deletion also clears the selection: the current
    // key becomes -1 and the old key can no longer be selected.
    EXPECT_TRUE(params.Delete(int32_t(nitrogen)));
    EXPECT_EQ(params.CurrentKey(), -1);
    EXPECT_FALSE(params.Select(int32_t(nitrogen)));
}

TEST_F(JournalEditingTest, ResultsOfAnAnalysisAreColouredByThePointChosen) {
    AddComponent(L"Азот", L"мг/л", 0);
    const int64_t ethane = AddComponent(L"Этан", L"%", 0);
    Sql(L"INSERT INTO Stations (Station) VALUES ('С')");
    const int64_t station = m_db.GetLastInsertId();
    const int64_t p1 = AddPlace(station, L"Т1");
    const int64_t p2 = AddPlace(station, L"Т2");
    // Gives every component in the dictionary the critical value 2 at the first point. The second
    // point gets only ethane, with 0, so it covers both ways of having no limit: a zero value and
    // no row.
    Sql("INSERT INTO CritValues (Place, KeyParametr, CritValue) SELECT ?, KeyParametr, 2 FROM Parametres", {CDbValue{p1}});
    Sql("INSERT INTO CritValues (Place, KeyParametr, CritValue) VALUES (?, ?, 0)", {CDbValue{p2}, CDbValue{ethane}});
    const int64_t key = AddAnalysis("2024-01-01 10:00:00", L"С");
    // Results refer to components by name, so one can exist for a component that the dictionary
    // lacks.
    Sql(L"INSERT INTO Results (Analys, Parametr, Value) VALUES (?, 'Азот', 2), (?, 'Этан', 1.5), (?, 'Гелий', 9)",
        {CDbValue{key}, CDbValue{key}, CDbValue{key}});

    CAnalysSet set(&m_db);
    const CSqlQuery byKey = CAnalysSet::ByKey(int32_t(key));
    set.Open(CDaoRecordset::dbOpenDynaset, &byKey);
    CAnalysEditor editor(set, &m_db);
    editor.Open();
    // name -> unit and colour, whatever the order of the rows
    using Shown = std::map<wxString, std::pair<wxString, std::optional<COLORREF>>>;
    // Reads the rows anew on each call, so the colours follow the point set by the last ShowPlace.
    auto shown = [&] {
        Shown m;
        for (const CResultRow& r : editor.ReadResults()) m[r.name] = {r.unit, r.colour};
        return m;
    };
    // At this point nitrogen with 2 meets the limit of 2 and ethane with 1.5 stays below it.
    editor.ShowPlace(int32_t(p1));
    EXPECT_EQ(shown(), (Shown{{L"Азот", {L"мг/л", kAtCritValueColour}},
                              {L"Этан", {L"%", kBelowCritValueColour}},
                              {L"Гелий", {L"", std::nullopt}}}));  // not in the dictionary
    editor.ShowPlace(int32_t(p2));
    EXPECT_EQ(shown(), (Shown{{L"Азот", {L"мг/л", std::nullopt}}, {L"Этан", {L"%", std::nullopt}},
                              {L"Гелий", {L"", std::nullopt}}}));
    // With -1 no point is chosen, so nitrogen loses the colour it had at the first point.
    editor.ShowPlace(-1);
    EXPECT_EQ(shown()[L"Азот"].second, std::nullopt);

    // Lists dictionary components that have no result yet. Both have one here, so the list is
    // empty until the result of ethane is removed.
    EXPECT_EQ(editor.ReadLeftComponents(), (std::vector<wxString>{}));
    EXPECT_TRUE(editor.RemoveResult(L"Этан"));
    EXPECT_EQ(editor.ReadLeftComponents(), (std::vector<wxString>{L"Этан"}));
    // Nitrogen already has a result and is skipped; only the names really added are returned.
    EXPECT_EQ(editor.AddResults({L"Этан", L"Азот"}), (std::vector<wxString>{L"Этан"}));
    EXPECT_EQ(editor.SetResultValue(L"Этан", "4,25"), CellEdit::Stored);
    // A refused text leaves the 4.25 stored just before, which the count at the end confirms.
    // RowGone tells a missing row apart from a bad number.
    EXPECT_EQ(editor.SetResultValue(L"Этан", "4,25 л"), CellEdit::NotANumber);
    EXPECT_EQ(editor.SetResultValue(L"Неон", "1"), CellEdit::RowGone);
    EXPECT_EQ(Count(L"SELECT count(*) FROM Results WHERE Analys = ? AND Parametr = 'Этан' AND Value = 4.25", {CDbValue{key}}), 1);
}

TEST_F(JournalEditingTest, FieldsAreSavedWithNoneForAMissingPlaceAndABlankAnalysisIsKnown) {
    CAnalysSet set(&m_db);
    // Opened for appending only, without a query. The new analysis is added with the global
    // function, which needs the leading :: because the fixture has a method of the same name.
    set.Open(CDaoRecordset::dbOpenDynaset, nullptr, CDaoRecordset::dbAppendOnly);
    ::AddAnalysis(set);
    CAnalysEditor editor(set, &m_db);
    editor.Open();
    CAnalysFields fields = editor.ReadFields();
    EXPECT_EQ(fields.date, "");
    // An empty station and point are saved as the name for "none". These fillers do not count as
    // content, so the analysis is still blank afterwards.
    EXPECT_TRUE(editor.SaveFields(fields));
    EXPECT_EQ(set.m_Station, LoadStr(IDS_NONE_NAME));
    EXPECT_EQ(set.m_Place, LoadStr(IDS_NONE_NAME));
    EXPECT_TRUE(editor.IsBlank());

    fields.date = "32.01.2024";
    // An impossible date makes the save fail; the same fields are saved once the date is
    // corrected.
    EXPECT_FALSE(editor.SaveFields(fields));
    fields.date = "01.02.2024 10:30";
    fields.method = L"Метод «O'Brien»";
    EXPECT_TRUE(editor.SaveFields(fields));
    EXPECT_FALSE(editor.IsBlank());
    EXPECT_EQ(Count(L"SELECT count(*) FROM Analyses WHERE \"Date\" = '2024-02-01 10:30:00' AND Method = ? AND "
                    "Station = '-нет-' AND Place = '-нет-'",
                    {CDbValue{wxString(L"Метод «O'Brien»")}}),
              1);

    // The date is still set at this point, yet the analysis counts as blank again: a date alone is
    // no content. A single result is, as the last check shows.
    fields.method.clear();
    EXPECT_TRUE(editor.SaveFields(fields));
    EXPECT_TRUE(editor.IsBlank());
    EXPECT_EQ(editor.AddResults({L"Азот"}).size(), 1u);
    EXPECT_FALSE(editor.IsBlank());
}

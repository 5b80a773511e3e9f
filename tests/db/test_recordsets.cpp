// The record sets of the journal on real journal files.
#include <gtest/gtest.h>

#include "base/StringTable.h"
#include "db/DbStrings.h"
#include "db/JournalFixture.h"
#include "db/RecordSets.h"

namespace {

// wxDateTime numbers its months from 0, so mo - 1 lets a test write March as 3. The time defaults
// to noon, well away from both ends of the day.
wxDateTime At(int y, int mo, int d, int h = 12, int mi = 0, int s = 0) {
    return wxDateTime(static_cast<wxDateTime::wxDateTime_t>(d), wxDateTime::Month(mo - 1), y,
                      static_cast<wxDateTime::wxDateTime_t>(h), static_cast<wxDateTime::wxDateTime_t>(mi),
                      static_cast<wxDateTime::wxDateTime_t>(s));
}

// Adds a row the way the results writer does: append-only, then the last
// modified row gives the key.
int32_t AddAnalysis(CDaoDatabase& db, const wxString& station, const wxString& place, const wxDateTime& date,
                    const wxString& method = L"М1") {
    CAnalysSet set(&db);
    set.Open(CDaoRecordset::dbOpenDynaset, nullptr, CDaoRecordset::dbAppendOnly);
    set.AddNew();
    set.m_Station = station;
    set.m_Place = place;
    set.m_Date = date;
    set.m_Method = method;
    set.Update();
    // After Update the set has to be moved to the new row before its fields can be read. The key
    // is numbered by the database during the insert, so m_KeyAnalys is taken from the row itself.
    set.SetBookmark(set.GetLastModifiedBookmark());
    return set.m_KeyAnalys;
}

// The analysis key is given twice: m_QueryAnalys is the parameter that chooses the rows the set
// opens with, m_Analys is the column stored in the new row. Setting the first does not fill the
// second.
void AddResult(CDaoDatabase& db, int32_t analys, const wxString& name, double value) {
    CResultSet set(&db);
    set.m_QueryAnalys = analys;
    set.Open();
    set.AddNew();
    set.m_Analys = analys;
    set.m_Parametr = name;
    set.m_Value = value;
    set.Update();
}

// Adds one row to a dictionary set and returns its key. The caller's fill runs between AddNew and
// Update, since the fields it assigns are what Update stores. The key member is passed as a
// pointer to member, so one body serves sets whose key fields have different names.
template <class Set, class Fill>
int32_t AddRow(CDaoDatabase& db, Fill fill, int32_t Set::*key) {
    Set set(&db);
    set.Open();
    set.AddNew();
    fill(set);
    set.Update();
    set.SetBookmark(set.GetLastModifiedBookmark());
    return set.*key;
}

int32_t AddStation(CDaoDatabase& db, const wxString& name) {
    return AddRow<CStationSet>(db, [&](CStationSet& s) { s.m_Station = name; }, &CStationSet::m_KeyStation);
}
// AddRow opens the set with its default parameter, which selects no station, so the set starts
// empty. The added row is still reached through its bookmark, and its key can be read.
int32_t AddPlace(CDaoDatabase& db, int32_t station, const wxString& name) {
    return AddRow<CPlaceSet>(
        db, [&](CPlaceSet& s) { s.m_Place = name, s.m_Station = station; }, &CPlaceSet::m_KeyPlace);
}
int32_t AddParametr(CDaoDatabase& db, const wxString& name, const wxString& quant, double def) {
    return AddRow<CParametrSet>(
        db, [&](CParametrSet& s) { s.m_Parametr = name, s.m_Quant = quant, s.m_DefValue = def; },
        &CParametrSet::m_KeyParametr);
}

// The values of one text column over the whole set.
template <class Set>
std::vector<wxString> Column(Set& set, wxString Set::*member) {
    std::vector<wxString> out;
    // Starts from the first row wherever the set stands, and leaves it past the last one. A caller
    // that goes on to read or change a row must move to it first. Deleted rows keep their place in
    // an open set, so they are skipped.
    for (set.MoveFirst(); !set.IsEOF(); set.MoveNext())
        if (!set.IsDeleted()) out.push_back(set.*member);
    return out;
}

using Strings = std::vector<wxString>;

}  // namespace

using RecordSets = JournalTest;

TEST_F(RecordSets, AnalysisIsAddedFoundEditedAndDeleted) {
    const wxDateTime date = At(2024, 3, 5, 9, 30, 15);
    const int32_t k1 = AddAnalysis(m_db, L"Пункт 1", L"Точка 1", date);
    const int32_t k2 = AddAnalysis(m_db, L"Пункт 2", L"Точка 2", At(2024, 3, 6));
    EXPECT_EQ(k1, 1);
    EXPECT_EQ(k2, 2);

    CAnalysSet set(&m_db);
    set.Open();
    EXPECT_EQ(set.GetRecordCount(), 2);
    ASSERT_TRUE(set.FindFirst("KeyAnalys", k1));
    EXPECT_EQ(set.m_Station, L"Пункт 1");
    // The date comes back equal to the second, so 09:30:15 loses nothing on its way through the
    // text column.
    EXPECT_EQ(set.m_Date, date);
    EXPECT_FALSE(set.m_AnDate.IsValid());  // never set: no date

    set.Edit();
    set.m_Operator = L"Иванов";
    set.m_FileName = "/data/x.stg";
    set.Update();
    EXPECT_EQ(Count(L"SELECT count(*) FROM Analyses WHERE Operator = 'Иванов' AND FileName = '/data/x.stg'"), 1);
    // The date is stored as text with the year first and fixed widths, so comparing the text puts
    // dates in time order.
    EXPECT_EQ(Count("SELECT count(*) FROM Analyses WHERE Date = '2024-03-05 09:30:15'"), 1);

    ASSERT_TRUE(set.FindFirst("KeyAnalys", k2));
    set.Delete();
    // The set stays on the row it has just deleted. The row is marked as deleted, drops out of the
    // count and is no longer found by its key.
    EXPECT_TRUE(set.IsDeleted());
    EXPECT_EQ(set.GetRecordCount(), 1);
    EXPECT_FALSE(set.FindFirst("KeyAnalys", k2));

    // The deleted last key is not handed out again, not even after compaction.
    OnCompactDatabase(m_db);
    // Key 1 is the highest one left, so numbering from the rows present would give 2 again. The
    // expected 3 shows that the used key is remembered. This row also has an invalid date, which
    // the set must accept.
    EXPECT_EQ(AddAnalysis(m_db, "", "", wxDateTime()), 3);

    CAnalysSet one(&m_db);
    const CSqlQuery byKey = CAnalysSet::ByKey(k1);
    one.Open(CDaoRecordset::dbOpenDynaset, &byKey);
    EXPECT_EQ(one.GetRecordCount(), 1);
    EXPECT_EQ(one.m_Operator, L"Иванов");
    const CSqlQuery none = CAnalysSet::ByKey(-1);
    // The same set is opened again with another query, without a Close in between. No row has the
    // key -1, and an empty set is at its beginning and its end at once.
    one.Open(CDaoRecordset::dbOpenSnapshot, &none);
    EXPECT_TRUE(one.IsBOF() && one.IsEOF());
}

TEST_F(RecordSets, ResultsFollowTheirAnalysisOnRequery) {
    const int32_t a1 = AddAnalysis(m_db, L"П", L"Т", At(2024, 1, 1));
    const int32_t a2 = AddAnalysis(m_db, L"П", L"Т", At(2024, 1, 2));
    AddResult(m_db, a1, L"Бензол", 1.5);
    AddResult(m_db, a1, L"Толуол", 2.5);
    AddResult(m_db, a2, L"Ксилол", 3.5);

    CResultSet set(&m_db);
    EXPECT_EQ(set.m_Analys, -1);
    // The parameter has to be set before Open. A later change takes effect at Requery, as with a2
    // below.
    set.m_QueryAnalys = a1;
    set.Open();
    EXPECT_EQ(Column(set, &CResultSet::m_Parametr), (Strings{L"Бензол", L"Толуол"}));

    // The results writer: find the name (any case), edit, else add.
    ASSERT_TRUE(set.FindFirst("Parametr", L"ТОЛУОЛ"));
    set.Edit();
    set.m_Value = 7.25;
    set.Update();
    EXPECT_EQ(Count("SELECT count(*) FROM Results WHERE Analys = ? AND Value = 7.25", {CDbValue{int64_t{a1}}}), 1);

    set.m_QueryAnalys = a2;
    set.Requery();
    EXPECT_EQ(Column(set, &CResultSet::m_Parametr), (Strings{L"Ксилол"}));
    // Column left the set past its last row, so it must be put back on a row before Delete.
    set.MoveFirst();
    set.Delete();
    // Requery reads the rows again, which drops the deleted one. It was the single result of a2,
    // so the set is now empty.
    set.Requery();
    EXPECT_TRUE(set.IsEOF());

    // Deleting an analysis takes its results with it.
    CAnalysSet an(&m_db);
    an.Open();
    ASSERT_TRUE(an.FindFirst("KeyAnalys", a1));
    an.Delete();
    // Both results of a1 were still stored before its deletion, and the one of a2 was already
    // gone. A count of 0 therefore shows that the two went with their analysis.
    EXPECT_EQ(Count("SELECT count(*) FROM Results"), 0);
}

TEST_F(RecordSets, DictionaryAndLeftComponents) {
    AddParametr(m_db, L"толуол", L"мг/л", 2);
    const int32_t benz = AddParametr(m_db, L"Бензол", L"МГ/Л", 1);
    AddParametr(m_db, L"азот", "%", 0.5);

    CParametrSet dict(&m_db);
    dict.Open();
    // The order ignores case. By character codes the capital letter would put Бензол before азот.
    EXPECT_EQ(Column(dict, &CParametrSet::m_Parametr), (Strings{L"азот", L"Бензол", L"толуол"}));
    ASSERT_TRUE(dict.FindFirst("Parametr", L"БЕНЗОЛ"));
    EXPECT_EQ(dict.m_KeyParametr, benz);
    dict.Edit();
    dict.m_DefValue = 4;
    dict.Update();
    // Reads the rows again, so that the value checked below comes from the database and not from
    // the field assigned above.
    dict.Requery();
    ASSERT_TRUE(dict.FindFirst("KeyParametr", benz));
    EXPECT_EQ(dict.m_DefValue, 4);

    CQuantSet units(&m_db);
    units.Open();
    EXPECT_EQ(units.GetRecordCount(), 2);  // L"мг/л" and L"МГ/Л" are one unit

    const int32_t a = AddAnalysis(m_db, L"П", L"Т", At(2024, 1, 1));
    // The result is written in lower case while the dictionary has Бензол. The component must
    // still count as present and be missing from the list below.
    AddResult(m_db, a, L"бензол", 1);
    CLeftResultsSet left(&m_db);
    left.m_QueryAnalys = a;
    left.Open();
    Strings names = Column(left, &CLeftResultsSet::m_Parametr);
    // The test relies on no order of this set, so it sorts the names itself before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Strings{L"азот", L"толуол"}));

    ASSERT_TRUE(dict.FindFirst("Parametr", L"азот"));
    dict.Delete();
    left.Requery();
    // Of the three components азот has left the dictionary and Бензол has a result, so one
    // remains.
    EXPECT_EQ(Column(left, &CLeftResultsSet::m_Parametr), (Strings{L"толуол"}));
}

TEST_F(RecordSets, StationsPointsAndCriticalValues) {
    const int32_t st = AddStation(m_db, L"Пункт А");
    AddStation(m_db, L"пункт б");
    const int32_t p1 = AddPlace(m_db, st, L"Точка 1");
    AddPlace(m_db, st, L"Точка 2");
    const int32_t benz = AddParametr(m_db, L"Бензол", L"мг/л", 1.5);
    const int32_t tol = AddParametr(m_db, L"Толуол", L"мг/л", 2.5);

    CStationSet stations(&m_db);
    stations.Open();
    EXPECT_EQ(Column(stations, &CStationSet::m_Station), (Strings{L"Пункт А", L"пункт б"}));

    CPlaceSet places(&m_db);
    places.Open();  // QueryStation -1: no station, no points
    EXPECT_TRUE(places.IsEOF());
    // Assigning the parameter leaves the open set as it was. The points of the station appear
    // after Requery.
    places.m_QueryStation = st;
    places.Requery();
    EXPECT_EQ(Column(places, &CPlaceSet::m_Place), (Strings{L"Точка 1", L"Точка 2"}));
    ASSERT_TRUE(places.FindFirst("Place", L"точка 2"));
    places.Edit();
    places.m_Place = L"Точка 3";
    places.Update();
    // Update leaves the set on the renamed row, so Delete removes that same point without another
    // search.
    places.Delete();
    places.Requery();
    EXPECT_EQ(Column(places, &CPlaceSet::m_Place), (Strings{L"Точка 1"}));
    ASSERT_TRUE(stations.FindFirst("Station", L"ПУНКТ Б"));
    stations.Edit();
    stations.m_Station = L"Пункт В";
    stations.Update();
    EXPECT_EQ(Count(L"SELECT count(*) FROM Stations WHERE Station = 'Пункт В'"), 1);

    // A component put under control at a point gets its default value.
    CLeftCritValuesSet left(&m_db);
    left.m_QueryPlace = p1;
    left.Open();
    // A component is offered here while the point has no critical value for it. Both are offered
    // now, and after the insert below Толуол alone remains.
    ASSERT_TRUE(left.FindFirst("KeyParametr", benz));
    CCritValuesSet crit(&m_db);
    crit.m_QueryPlace = p1;
    crit.Open();
    crit.AddNew();
    crit.m_Place = p1;
    crit.m_KeyParametr = left.m_KeyParametr;
    crit.m_CritValue = left.m_DefValue;
    crit.Update();
    // Moving to the new row reads it through the stored query. That fills the name and the unit,
    // which were not assigned before Update.
    crit.SetBookmark(crit.GetLastModifiedBookmark());
    EXPECT_EQ(crit.m_Parametr, L"Бензол");  // name and unit come from the dictionary
    EXPECT_EQ(crit.m_Quant, L"мг/л");
    EXPECT_EQ(crit.m_CritValue, 1.5);
    left.Requery();
    EXPECT_EQ(Column(left, &CLeftCritValuesSet::m_Parametr), (Strings{L"Толуол"}));

    crit.Requery();
    ASSERT_TRUE(crit.FindFirst("KeyParametr", benz));
    crit.Edit();
    crit.m_CritValue = 2.5;
    crit.Update();

    // This set takes the key of the point, while CCritValues1Set below takes the names of the
    // point and the station. Both must show the edited 2.5 and not the default 1.5.
    CCritValues0Set byKey(&m_db);
    byKey.m_QueryPlace = p1;
    byKey.Open();
    ASSERT_EQ(byKey.GetRecordCount(), 1);
    EXPECT_EQ(byKey.m_CritValue, 2.5);
    EXPECT_THROW(byKey.AddNew(), CDaoException);  // a snapshot is read-only

    // By names, without regard to case.
    CCritValues1Set byName(&m_db);
    byName.m_QueryPlace = L"ТОЧКА 1";
    byName.m_QueryStation = L"пункт а";
    byName.Open();
    ASSERT_TRUE(byName.FindFirst("Parametr", L"бензол"));
    EXPECT_EQ(byName.m_CritValue, 2.5);
    byName.m_QueryStation = L"пункт б";  // same point name, other station
    byName.Requery();
    EXPECT_TRUE(byName.IsEOF());

    crit.Requery();
    ASSERT_TRUE(crit.FindFirst("KeyParametr", benz));
    crit.Delete();
    // The set shows dictionary columns too, but Delete has to remove the row of CritValues.
    EXPECT_EQ(Count("SELECT count(*) FROM CritValues"), 0);

    // Deleting a station takes its points along.
    ASSERT_TRUE(places.FindFirst("KeyPlace", p1));
    ASSERT_TRUE(stations.FindFirst("KeyStation", st));
    stations.Delete();
    places.Requery();
    EXPECT_TRUE(places.IsEOF());
    (void)tol;
}

TEST_F(RecordSets, NamesWithQuotesAreStoredAndMatchOnlyThemselves) {
    // The first name holds both kinds of quotes. The next two would turn a condition into one that
    // is true for every row, if they were pasted between quotes. The last is an ordinary name.
    const wxString names[] = {L"Пункт \"Север\" O'Brien", "x' OR '1'='1", "a\" OR \"1\"=\"1", L"Южный"};
    // Each turn of the loop overwrites both keys, so after it they belong to the last name, Южный.
    int32_t place = 0, comp = 0;
    for (const wxString& n : names) {
        const int32_t st = AddStation(m_db, n);
        place = AddPlace(m_db, st, n);
        const int32_t a = AddAnalysis(m_db, n, n, At(2024, 5, 1), n);
        AddResult(m_db, a, n, 1);
        comp = AddParametr(m_db, n, "%", 0);
    }
    // Only L"Южный" has a critical value; a name pasted into SQL would reach it.
    Sql("INSERT INTO CritValues (Place, KeyParametr, CritValue) VALUES (?, ?, 5)",
        {CDbValue{int64_t{place}}, CDbValue{int64_t{comp}}});

    CStationSet stations(&m_db);
    stations.Open();
    for (const wxString& n : names) {
        ASSERT_TRUE(stations.FindFirst("Station", n)) << n;
        EXPECT_EQ(stations.m_Station, n);
    }
    // One stored name begins with x, but a search compares whole names and not their beginnings.
    EXPECT_FALSE(stations.FindFirst("Station", "x"));

    // The journal search, the report sets and a query by name find only the
    // row of that very name.
    for (const wxString& n : names) {
        CAnalysSet found(&m_db);
        CAnalysSearch c;
        c.from = At(2024, 5, 1);
        c.to = At(2024, 5, 1);
        c.station = n;
        c.method = n;
        const CSqlQuery q = CAnalysSet::Search(c);
        found.Open(CDaoRecordset::dbOpenSnapshot, &q);
        // The four analyses share one day, so the station and the method alone must narrow the
        // search to a single row.
        EXPECT_EQ(Column(found, &CAnalysSet::m_Station), (Strings{n})) << n;

        CResultPlaceSet places(&m_db);
        places.m_strParametr = n;
        places.Open();
        EXPECT_EQ(Column(places, &CResultPlaceSet::m_Place), (Strings{n})) << n;

        CCritValues1Set crit(&m_db);
        crit.m_QueryPlace = n;
        crit.m_QueryStation = n;
        crit.Open();
        // The other three names have a point and a component but no critical value, so their count
        // is 0. A count of 1 would mean that the name had changed the condition.
        EXPECT_EQ(crit.GetRecordCount(), n == L"Южный" ? 1 : 0) << n;
    }
    EXPECT_EQ(Count("SELECT count(*) FROM Stations"), 4);  // nothing was changed by a name
}

TEST_F(RecordSets, JournalSearchByDaysStationAndLimit) {
    // One second before the first day searched, so this row must stay out although its station
    // matches.
    AddAnalysis(m_db, L"Пункт", L"Т", At(2024, 2, 9, 23, 59, 59));
    const int32_t first = AddAnalysis(m_db, L"ПУНКТ", L"Т", At(2024, 2, 10, 0, 0, 0));
    AddAnalysis(m_db, L"Другой", L"Т", At(2024, 2, 11));
    const int32_t last = AddAnalysis(m_db, L"пункт", L"Т", At(2024, 2, 12, 23, 59, 59));
    AddAnalysis(m_db, L"Пункт", L"Т", wxDateTime());  // no sampling date: never found

    CAnalysSearch c;
    // The first row found lies 18 hours before this moment, and the last one almost 23 hours after
    // the end given below. Both count because their days do.
    c.from = At(2024, 2, 10, 18);  // only the calendar dates count
    c.to = At(2024, 2, 12, 1);
    c.station = L"Пункт";
    CAnalysSet set(&m_db);
    CSqlQuery q = CAnalysSet::Search(c);
    set.Open(CDaoRecordset::dbOpenDynaset, &q);
    ASSERT_EQ(set.GetRecordCount(), 2);
    EXPECT_EQ(set.m_KeyAnalys, first);
    set.MoveNext();
    EXPECT_EQ(set.m_KeyAnalys, last);
    // The engine reads the days of the station from its index, in order, and
    // the rows themselves from it too.
    auto plan = [this](const CSqlQuery& query) {
        // Runs EXPLAIN QUERY PLAN on the query with its own parameters and joins the steps, one
        // per line. Column 3 of SQLite's answer is the text that describes a step.
        CDbStatement st(m_db.Handle(), CSqlQuery{"EXPLAIN QUERY PLAN " + query.sql, query.params});
        wxString text;
        while (st.Step()) text += std::get<wxString>(st.Column(3)) + "\n";
        return text;
    };
    // The whole plan is compared, not a part of it. A separate sort would add a line of its own,
    // so this also shows that the order comes from the index.
    EXPECT_EQ(plan(q), "SEARCH Analyses USING COVERING INDEX AnalysesByStation (StationKey=? AND Date>? AND Date<?)\n");

    c.station.clear();
    // Without a station three analyses fall within the days: the 10th, the 11th and the 12th. The
    // limit cuts them to two.
    c.top = 2;
    q = CAnalysSet::Search(c);
    set.Open(CDaoRecordset::dbOpenDynaset, &q);
    EXPECT_EQ(set.GetRecordCount(), 2);
    EXPECT_EQ(plan(q), "SEARCH Analyses USING INDEX AnalysesByDate (Date>? AND Date<?)\n");
}

TEST_F(RecordSets, ReportSetsFilterByMethodNamesAndWholeDay) {
    // The first two analyses lie on the first and the last second of April 1, and the third on the
    // first second of April 2. A day's filter must take both of the former and not the latter.
    const int32_t a = AddAnalysis(m_db, L"П1", L"Т1", At(2024, 4, 1, 0, 0, 0), L"Метод");
    const int32_t b = AddAnalysis(m_db, L"П1", L"Т2", At(2024, 4, 1, 23, 59, 59), L"МЕТОД");
    const int32_t c = AddAnalysis(m_db, L"П2", L"Т1", At(2024, 4, 2, 0, 0, 0), L"Другой");
    AddResult(m_db, a, L"Бензол", 1);
    AddResult(m_db, b, L"Толуол", 1);
    AddResult(m_db, c, L"Азот", 1);
    AddAnalysis(m_db, L"П3", L"Т3", At(2024, 4, 1), L"Метод");  // no results: in no report set

    CResultParametrSet comps(&m_db);
    EXPECT_TRUE(comps.BuildFilter().IsEmpty());  // no criteria: all rows
    comps.Open();
    EXPECT_EQ(Column(comps, &CResultParametrSet::m_Parametr), (Strings{L"Азот", L"Бензол", L"Толуол"}));

    comps.m_timeDate = At(2024, 4, 1, 15);
    comps.Requery();
    EXPECT_EQ(Column(comps, &CResultParametrSet::m_Parametr), (Strings{L"Бензол", L"Толуол"}));
    // The criteria add up, and the day set above still holds. The method fits analyses a and b,
    // the point fits b and c, so b alone is left with Толуол.
    comps.m_strMethod = L"метод";
    comps.m_strPlace = L"т2";
    comps.Requery();
    EXPECT_EQ(Column(comps, &CResultParametrSet::m_Parametr), (Strings{L"Толуол"}));
    // The one analysis of this station with results is from April 2 and has another method, so no
    // row meets all the criteria together.
    comps.m_strStation = L"П2";
    comps.Requery();
    EXPECT_TRUE(comps.IsEOF());

    CResultPlaceSet places(&m_db);
    places.Open();
    // Т1 appears twice because a row stands for a point of a station: П1 with Т1, П1 with Т2, П2
    // with Т1. П3 is absent, having no results.
    EXPECT_EQ(Column(places, &CResultPlaceSet::m_Place), (Strings{L"Т1", L"Т2", L"Т1"}));  // by station, then point
    places.m_strParametr = L"азот";
    places.Requery();
    EXPECT_EQ(Column(places, &CResultPlaceSet::m_Station), (Strings{L"П2"}));

    CMethodSet methods(&m_db);
    methods.Open();
    EXPECT_EQ(methods.GetRecordCount(), 2);  // L"Метод" and L"МЕТОД" are one method
}

TEST_F(RecordSets, MissingStoredQueryLeavesTheSetClosed) {
    Sql("DROP VIEW PlacesQuery");
    CPlaceSet set(&m_db);
    set.m_QueryStation = 1;
    try {
        set.Open();
        FAIL() << "opened without its stored query";
    } catch (const CDaoException& e) {
        // The engine's own message has to reach the caller, since it names the stored query that
        // could not be read.
        EXPECT_NE(e.m_strEngine.Find("PlacesQuery"), wxNOT_FOUND);
    }
    EXPECT_FALSE(set.IsOpen());
}

TEST_F(RecordSets, UpdateOfARowDeletedMeanwhileIsReported) {
    const int32_t st = AddStation(m_db, L"Пункт");
    CStationSet a(&m_db), b(&m_db);
    // Both sets are opened before the deletion, so a has already taken in the row that b then
    // removes.
    a.Open();
    b.Open();
    ASSERT_TRUE(b.FindFirst("KeyStation", st));
    b.Delete();
    // The set still finds the row by its key, as it has not been queried again. The loss comes to
    // light when Update finds no row to change.
    ASSERT_TRUE(a.FindFirst("KeyStation", st));
    a.Edit();
    a.m_Station = L"Новое имя";
    try {
        a.Update();
        FAIL() << "update of a deleted row reported success";
    } catch (const CDaoException& e) {
        EXPECT_EQ(e.m_strError, LoadStr(IDS_DB_ROW_GONE));
    }
    // The failed update must not bring the station back under its new name.
    EXPECT_EQ(Count("SELECT count(*) FROM Stations"), 0);
}

TEST_F(RecordSets, ReadOnlyDatabaseRefusesChangesWithAClearError) {
    // The station is added while the database can still be written, so that the read-only set has
    // a row to edit.
    AddStation(m_db, L"Пункт");
    m_db.Close();
    m_db.Open(m_path, true);
    CStationSet set(&m_db);
    set.Open();
    // Edit and the assignment stand outside the try block, so they must pass without an exception.
    // The refusal comes from Update, where the row would be written.
    set.Edit();
    set.m_Station = L"Другой";
    try {
        set.Update();
        FAIL();
    } catch (const CDaoException& e) {
        EXPECT_EQ(e.m_strError, LoadStr(IDS_DB_READ_ONLY));
    }
}

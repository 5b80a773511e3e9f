#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "BenchMedian.h"
#include "base/Cp1251.h"
#include "db/Journal.h"
#include "db/RecordSets.h"
#include "helpers/TempDir.h"

namespace {

constexpr int kAnalyses = 100000;
constexpr int kResultsPerAnalysis = 10;
constexpr int kStations = 20;
constexpr int kPlaces = 7;

wxString StationName(int i) { return wxString::FromUTF8("Пункт ") + wxString::Format("%d", i); }

// The texts of the journal rows, made once: station and point names,
// component names.
struct CNames {
    std::vector<wxString> stations, places, components;
    CNames() {
        for (int i = 0; i < kStations; ++i) stations.push_back(StationName(i));
        for (int i = 0; i < kPlaces; ++i) places.push_back(wxString::Format("T%d", i));
        for (int i = 0; i < kResultsPerAnalysis; ++i) components.push_back(wxString::FromUTF8("Компонент ") + wxString::Format("%d", i));
    }
};

// 1 January 2023, 00:00 local time; analysis i is sampled 10 minutes after i - 1.
time_t SampledAt(int i) {
    static const time_t start = [] {
        std::tm tm{};
        tm.tm_year = 123;
        tm.tm_mday = 1;
        tm.tm_isdst = -1;
        return std::mktime(&tm);
    }();
    return start + 600L * i;
}

// The program and the bare engine API write each station's folded key with
// the row.
const char* const kInsertKeyedAnalysis =
    "INSERT INTO Analyses (Station, Place, \"Date\", AnDate, Method, Operator, StationKey) VALUES (?, ?, ?, ?, ?, ?, ?)";
const char* const kInsertResult = "INSERT INTO Results (Analys, Parametr, Value) VALUES (?, ?, ?)";

// The analyses and their results through the program's statements and
// values; each row with its station's key, folded from the name as the
// analysis record set folds it.
void InsertThroughProgram(CDaoDatabase& db, int analyses = kAnalyses, int resultsPerAnalysis = kResultsPerAnalysis) {
    const CNames names;
    const wxString method("Method"), oper("Operator");
    CDbTransaction transaction(db);
    CDbStatement analysis(db.Handle(), CSqlQuery{kInsertKeyedAnalysis, std::vector<CDbValue>(7)});
    CDbStatement result(db.Handle(), CSqlQuery{kInsertResult, std::vector<CDbValue>(3)});
    for (int i = 0; i < analyses; ++i) {
        const wxDateTime date(SampledAt(i));
        analysis.Bind({CDbValue{names.stations[i % kStations]}, CDbValue{names.places[i % kPlaces]}, DbDateValue(date),
                       DbDateValue(date + wxTimeSpan::Minutes(5)), CDbValue{method}, CDbValue{oper},
                       CDbValue{cp1251::FoldCase(names.stations[i % kStations])}});
        analysis.Step();
        const int64_t key = db.GetLastInsertId();
        for (int r = 0; r < resultsPerAnalysis; ++r) {
            result.Bind({CDbValue{key}, CDbValue{names.components[static_cast<size_t>(r)]}, CDbValue{0.5 * r}});
            result.Step();
        }
    }
    transaction.Commit();
}

// The same rows through the bare engine API: texts made once as UTF-8, each
// date formatted from its local time.
void InsertThroughBareApi(const wxString& path) {
    std::vector<std::string> stations, keys, places, components;
    const CNames names;
    for (const wxString& s : names.stations) stations.push_back(s.utf8_string());
    for (const wxString& s : names.stations) keys.push_back(cp1251::FoldCase(s).utf8_string());
    for (const wxString& s : names.places) places.push_back(s.utf8_string());
    for (const wxString& s : names.components) components.push_back(s.utf8_string());
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.utf8_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    RegisterNoCaseCollation(db);  // the views of the journal use it
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt *analysis = nullptr, *result = nullptr;
    sqlite3_prepare_v2(db, kInsertKeyedAnalysis, -1, &analysis, nullptr);
    sqlite3_prepare_v2(db, kInsertResult, -1, &result, nullptr);
    auto bindDate = [](sqlite3_stmt* st, int index, time_t t) {
        std::tm tm{};
        localtime_r(&t, &tm);
        char text[32];
        const int n = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                                    tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
        sqlite3_bind_text(st, index, text, n, SQLITE_TRANSIENT);
    };
    for (int i = 0; i < kAnalyses; ++i) {
        sqlite3_reset(analysis);
        const std::string& station = stations[static_cast<size_t>(i % kStations)];
        const std::string& place = places[static_cast<size_t>(i % kPlaces)];
        sqlite3_bind_text(analysis, 1, station.data(), static_cast<int>(station.size()), SQLITE_STATIC);
        sqlite3_bind_text(analysis, 2, place.data(), static_cast<int>(place.size()), SQLITE_STATIC);
        bindDate(analysis, 3, SampledAt(i));
        bindDate(analysis, 4, SampledAt(i) + 300);
        sqlite3_bind_text(analysis, 5, "Method", 6, SQLITE_STATIC);
        sqlite3_bind_text(analysis, 6, "Operator", 8, SQLITE_STATIC);
        const std::string& stationKey = keys[static_cast<size_t>(i % kStations)];
        sqlite3_bind_text(analysis, 7, stationKey.data(), static_cast<int>(stationKey.size()), SQLITE_STATIC);
        sqlite3_step(analysis);
        const sqlite3_int64 key = sqlite3_last_insert_rowid(db);
        for (int r = 0; r < kResultsPerAnalysis; ++r) {
            sqlite3_reset(result);
            const std::string& component = components[static_cast<size_t>(r)];
            sqlite3_bind_int64(result, 1, key);
            sqlite3_bind_text(result, 2, component.data(), static_cast<int>(component.size()), SQLITE_STATIC);
            sqlite3_bind_double(result, 3, 0.5 * r);
            sqlite3_step(result);
        }
    }
    sqlite3_finalize(analysis);
    sqlite3_finalize(result);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
}

// A journal of analyses sampled every 10 minutes from 2023-01-01 on at 20
// stations, with their results; built once, removed at exit.
class CBigJournal {
public:
    CBigJournal(int analyses, int resultsPerAnalysis) {
        OpenJournal(m_db, m_dir.File("Talvero.db"));
        InsertThroughProgram(m_db, analyses, resultsPerAnalysis);
    }
    ~CBigJournal() { m_db.Close(); }
    CDaoDatabase& Db() { return m_db; }

private:
    TempDir m_dir;  // made before the journal, removed after it
    CDaoDatabase m_db;
};

// 100,000 analyses with 10 results each.
CBigJournal& BigJournal() {
    static CBigJournal journal(kAnalyses, kResultsPerAnalysis);
    return journal;
}

// 1,000,000 analyses (19 years) with one result each: the search reads the
// analyses alone, and ten results each would only make the file ten times
// longer to write.
CBigJournal& MillionJournal() {
    static CBigJournal journal(1000000, 1);
    return journal;
}

// Processor time of this thread for f, ms: on a busy machine steadier than
// the time on the clock.
double Milliseconds(const std::function<void()>& f) {
    auto now = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
    };
    const double start = now();
    f();
    return now() - start;
}

// The rows of a search through an analysis set, each one visited; the set
// is opened again for each search, as the journal grid does.
long SearchRows(CAnalysSet& set, const CSqlQuery& query) {
    set.Open(CDaoRecordset::dbOpenDynaset, &query);
    long rows = 0;
    for (; !set.IsEOF(); set.MoveNext()) {
        benchmark::DoNotOptimize(set.m_Date);
        ++rows;
    }
    return rows;
}

}  // namespace

// 100,000 analyses with 10 results each stored in a new journal through the
// program's statements ("ms") and through the bare engine API ("bare_ms"),
// both on the journal's own schema; "bare_x" is the ratio of the two.
static void BM_JournalInsert(benchmark::State& state) {
    double best = std::numeric_limits<double>::max(), bestBare = best;
    for (auto _ : state) {
        TempDir dir;
        CDaoDatabase db;
        OpenJournal(db, dir.File("Talvero.db"));
        best = std::min(best, Milliseconds([&] { InsertThroughProgram(db); }));
        db.Close();
        CreateJournal(dir.File("Bare.db"));
        bestBare = std::min(bestBare, Milliseconds([&] { InsertThroughBareApi(dir.File("Bare.db")); }));
    }
    state.counters["ms"] = best;
    state.counters["bare_ms"] = bestBare;
    state.counters["bare_x"] = best / bestBare;
}
BENCHMARK(BM_JournalInsert)->Unit(benchmark::kMillisecond)->Iterations(3);

// The journal search: one month of one station (named in another case),
// with the engine free to use the indexes ("ms") and the same query made to
// read the whole table ("scan_ms"); "scan_x" is how many times faster the
// search is. Both visit every row found.
static void BM_JournalSearchByDateAndStation(benchmark::State& state) {
    CDaoDatabase& db = BigJournal().Db();
    CAnalysSearch c;
    c.from = wxDateTime(1, wxDateTime::Mar, 2023);
    c.to = wxDateTime(31, wxDateTime::Mar, 2023);
    c.station = StationName(7).Upper();
    const CSqlQuery query = CAnalysSet::Search(c);
    CSqlQuery scan = query;
    scan.sql.Replace("FROM Analyses", "FROM Analyses NOT INDEXED");
    double best = std::numeric_limits<double>::max(), bestScan = best;
    long rows = 0, scanRows = 0;
    CAnalysSet set(&db);
    for (auto _ : state) {
        // Three of each in a row: the first of them may find the pages of
        // the other query in the engine's cache.
        for (int i = 0; i < 3; ++i) best = std::min(best, Milliseconds([&] { rows = SearchRows(set, query); }));
        for (int i = 0; i < 3; ++i) bestScan = std::min(bestScan, Milliseconds([&] { scanRows = SearchRows(set, scan); }));
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["scan_rows"] = static_cast<double>(scanRows);
    state.counters["ms"] = best;
    state.counters["scan_ms"] = bestScan;
    state.counters["scan_x"] = bestScan / best;
}
BENCHMARK(BM_JournalSearchByDateAndStation)->Unit(benchmark::kMillisecond);

// The search of the journal grid (one month of one station) and the same
// query made to read the whole table, on a journal.
struct CSearchAndScan {
    CSqlQuery search, scan;
    explicit CSearchAndScan(int month) {
        CAnalysSearch c;
        c.from = wxDateTime(1, static_cast<wxDateTime::Month>(month), 2023);
        c.to = wxDateTime(1, static_cast<wxDateTime::Month>(month), 2023) + wxDateSpan::Month() - wxDateSpan::Day();
        c.station = StationName(7).Upper();
        search = CAnalysSet::Search(c);
        scan = search;
        scan.sql.Replace("FROM Analyses", "FROM Analyses NOT INDEXED");
    }
    // A full scan, then the search, whose pages the scan has pushed out of
    // the engine's cache: the times of both, ms.
    void Measure(CDaoDatabase& db, std::vector<double>& searches, std::vector<double>& scans, long& rows) const {
        CAnalysSet set(&db);
        scans.push_back(Milliseconds([&] { SearchRows(set, scan); }));
        searches.push_back(Milliseconds([&] { rows = SearchRows(set, search); }));
    }
};

constexpr int kSearchSamples = 7;

// The search right after a full scan of 100,000 analyses ("ms", median of
// seven) beside the scan itself ("scan_ms"); "scan_x" is how many times
// faster the search is.
static void BM_JournalSearchAfterScan(benchmark::State& state) {
    CDaoDatabase& db = BigJournal().Db();
    const CSearchAndScan queries(wxDateTime::Mar);
    std::vector<double> searches, scans;
    long rows = 0;
    for (auto _ : state)
        for (int i = 0; i < kSearchSamples; ++i) queries.Measure(db, searches, scans, rows);
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["ms"] = Median(searches);
    state.counters["scan_ms"] = Median(scans);
    state.counters["scan_x"] = Median(scans) / Median(searches);
}
BENCHMARK(BM_JournalSearchAfterScan)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same on 1,000,000 analyses ("ms", "scan_ms", "scan_x"), beside the
// search after a scan on 100,000 ("ms_100k"); "x_100k" is how many times
// longer the search takes on the larger journal. The journal is written
// first, through the program's statements ("insert_ms").
static void BM_JournalMillionSearchAfterScan(benchmark::State& state) {
    double insert = 0.0;
    CDaoDatabase& db = *[&] {
        CDaoDatabase* made = nullptr;
        insert = Milliseconds([&] { made = &MillionJournal().Db(); });
        return made;
    }();
    CDaoDatabase& small = BigJournal().Db();
    const CSearchAndScan queries(wxDateTime::Mar);
    std::vector<double> searches, scans, smallSearches, smallScans;
    long rows = 0, smallRows = 0;
    for (auto _ : state)
        for (int i = 0; i < kSearchSamples; ++i) {
            queries.Measure(db, searches, scans, rows);
            queries.Measure(small, smallSearches, smallScans, smallRows);
        }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["insert_ms"] = insert;
    state.counters["ms"] = Median(searches);
    state.counters["scan_ms"] = Median(scans);
    state.counters["scan_x"] = Median(scans) / Median(searches);
    state.counters["ms_100k"] = Median(smallSearches);
    state.counters["x_100k"] = Median(searches) / Median(smallSearches);
}
BENCHMARK(BM_JournalMillionSearchAfterScan)->Unit(benchmark::kMillisecond)->Iterations(1);

// The components measured at one station on one day (report by date).
static void BM_ResultComponentsOfStationAndDay(benchmark::State& state) {
    CDaoDatabase& db = BigJournal().Db();
    long rows = 0;
    for (auto _ : state) {
        CResultParametrSet set(&db);
        set.m_strStation = StationName(3);
        set.m_timeDate = wxDateTime(15, wxDateTime::Jun, 2023, 12);
        set.Open();
        rows = set.GetRecordCount();
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ResultComponentsOfStationAndDay)->Unit(benchmark::kMillisecond);

// The results of one analysis (analysis dialog, results writer).
static void BM_ResultsOfOneAnalysis(benchmark::State& state) {
    CDaoDatabase& db = BigJournal().Db();
    for (auto _ : state) {
        CResultSet set(&db);
        set.m_QueryAnalys = kAnalyses / 2;
        set.Open();
        benchmark::DoNotOptimize(set.GetRecordCount());
    }
}
BENCHMARK(BM_ResultsOfOneAnalysis)->Unit(benchmark::kMicrosecond);

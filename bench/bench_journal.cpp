#include <benchmark/benchmark.h>

#include <memory>

#include "db/Journal.h"
#include "db/RecordSets.h"
#include "helpers/TempDir.h"

namespace {

constexpr int kAnalyses = 100000;
constexpr int kResultsPerAnalysis = 10;
constexpr int kStations = 20;

wxString StationName(int i) { return wxString::FromUTF8("Пункт ") + wxString::Format("%d", i); }

// A journal of 100,000 analyses with 10 results each, sampled every 10
// minutes from 2023-01-01 on at 20 stations; built once, removed at exit.
class CBigJournal {
public:
    CBigJournal() {
        OpenJournal(m_db, m_dir.File("Talvero.db"));
        m_db.Execute("BEGIN");
        CDbStatement analysis(m_db.Handle(), CSqlQuery{"INSERT INTO Analyses (Station, Place, \"Date\", Method, Operator) "
                                                      "VALUES (?, ?, ?, ?, ?)",
                                                      std::vector<CDbValue>(5)});
        CDbStatement result(m_db.Handle(), CSqlQuery{"INSERT INTO Results (Analys, Parametr, Value) VALUES (?, ?, ?)",
                                                    std::vector<CDbValue>(3)});
        const wxDateTime start(1, wxDateTime::Jan, 2023);
        for (int i = 0; i < kAnalyses; ++i) {
            const wxDateTime date = start + wxTimeSpan::Minutes(10L * i);
            analysis.Bind({CDbValue{StationName(i % kStations)}, CDbValue{wxString::Format("T%d", i % 7)},
                           DbDateValue(date), CDbValue{wxString("Method")}, CDbValue{wxString("Operator")}});
            analysis.Step();
            const int64_t key = m_db.GetLastInsertId();
            for (int r = 0; r < kResultsPerAnalysis; ++r) {
                result.Bind({CDbValue{key}, CDbValue{wxString::Format("C%d", r)}, CDbValue{0.5 * r}});
                result.Step();
            }
        }
        m_db.Execute("COMMIT");
    }
    ~CBigJournal() { m_db.Close(); }
    CDaoDatabase& Db() { return m_db; }

private:
    TempDir m_dir;  // made before the journal, removed after it
    CDaoDatabase m_db;
};

CBigJournal& BigJournal() {
    static CBigJournal journal;
    return journal;
}

}  // namespace

// The journal search: one month of one station (named in another case).
static void BM_JournalSearchByDateAndStation(benchmark::State& state) {
    CDaoDatabase& db = BigJournal().Db();
    CAnalysSearch c;
    c.from = wxDateTime(1, wxDateTime::Mar, 2023);
    c.to = wxDateTime(31, wxDateTime::Mar, 2023);
    c.station = StationName(7).Upper();
    const CSqlQuery query = CAnalysSet::Search(c);
    long rows = 0;
    for (auto _ : state) {
        CAnalysSet set(&db);
        set.Open(CDaoRecordset::dbOpenDynaset, &query);
        rows = set.GetRecordCount();
        for (; !set.IsEOF(); set.MoveNext()) benchmark::DoNotOptimize(set.m_KeyAnalys);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_JournalSearchByDateAndStation)->Unit(benchmark::kMillisecond);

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

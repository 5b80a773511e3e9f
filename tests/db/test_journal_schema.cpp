// A new journal, checked through the program's connection and with the
// sqlite3 command-line tool.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "db/JournalFixture.h"
#include "db/AnalysJournal.h"
#include "db/RecordSets.h"

namespace {

// Runs sqlite3 on the file with one SQL text; its standard output.
std::string Sqlite3(const wxString& file, const std::string& sql, int* exitCode = nullptr) {
    int out[2];
    if (pipe(out) != 0) return {};
    const std::string path = file.ToStdString();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        execlp("sqlite3", "sqlite3", "-batch", "-bail", path.c_str(), sql.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return text;
}

// The columns "name type" of a table or view, one per line.
std::string ColumnsOf(const wxString& file, const std::string& object) {
    return Sqlite3(file, "SELECT name || ' ' || type FROM pragma_table_info('" + object + "');");
}

}  // namespace

using JournalSchema = JournalTest;

TEST_F(JournalSchema, NewJournalHasTheSixTablesAndSevenQueries) {
    m_db.Close();
    const std::string objects = Sqlite3(
        m_path, "SELECT type || ' ' || name FROM sqlite_master WHERE type IN ('table','view') "
                "AND name NOT LIKE 'sqlite_%' ORDER BY type, name;");
    EXPECT_EQ(objects,
              "table Analyses\ntable CritValues\ntable Parametres\ntable Places\ntable Results\ntable Stations\n"
              "view CritValuesQuery\nview CritValuesQuery0\nview CritValuesQuery1\nview LeftCritValuesQuery\n"
              "view LeftResusultsQuery\nview PlacesQuery\nview ResultsQuery\n");

    // Each object with its columns (views: their columns, then one per parameter).
    const std::map<std::string, std::string> columns = {
        {"Analyses",
         "KeyAnalys INTEGER\nStation TEXT\nPlace TEXT\nDate TEXT\nOperator TEXT\nAnDate TEXT\nFileName TEXT\n"
         "Comment TEXT\nSample TEXT\nMethod TEXT\nStationKey TEXT\n"},
        {"Results", "Analys INTEGER\nParametr TEXT\nValue REAL\n"},
        {"Parametres", "KeyParametr INTEGER\nParametr TEXT\nQuant TEXT\nDefValue REAL\n"},
        {"Stations", "KeyStation INTEGER\nStation TEXT\n"},
        {"Places", "KeyPlace INTEGER\nPlace TEXT\nStation INTEGER\n"},
        {"CritValues", "Place INTEGER\nKeyParametr INTEGER\nCritValue REAL\n"},
        {"ResultsQuery", "Parametr TEXT\nValue REAL\nAnalys INTEGER\nQueryAnalys INTEGER\n"},
        {"LeftResusultsQuery", "Parametr TEXT\nQueryAnalys INTEGER\n"},
        {"PlacesQuery", "Place TEXT\nStation INTEGER\nKeyPlace INTEGER\nQueryStation INTEGER\n"},
        {"CritValuesQuery",
         "Parametr TEXT\nCritValue REAL\nPlace INTEGER\nQuant TEXT\nKeyParametr INTEGER\nQueryPlace INTEGER\n"},
        {"CritValuesQuery0", "Parametr TEXT\nQuant TEXT\nCritValue REAL\nQueryPlace INTEGER\n"},
        {"CritValuesQuery1", "Parametr TEXT\nQuant TEXT\nCritValue REAL\nQueryPlace TEXT\nQueryStation TEXT\n"},
        {"LeftCritValuesQuery", "Parametr TEXT\nKeyParametr INTEGER\nDefValue REAL\nQueryPlace INTEGER\n"},
    };
    for (const auto& [object, expected] : columns) EXPECT_EQ(ColumnsOf(m_path, object), expected) << object;

    // Keys are numbered by the database and never reused; indexes serve the searches.
    const std::string autoinc = Sqlite3(m_path, "SELECT name FROM sqlite_master WHERE sql LIKE '%AUTOINCREMENT%' ORDER BY name;");
    EXPECT_EQ(autoinc, "Analyses\nParametres\nPlaces\nStations\n");
    EXPECT_NE(Sqlite3(m_path, "EXPLAIN QUERY PLAN SELECT * FROM Analyses WHERE Date BETWEEN '2024' AND '2025';")
                  .find("AnalysesByDate"),
              std::string::npos);
    EXPECT_NE(Sqlite3(m_path, "SELECT sql FROM sqlite_master WHERE name = 'AnalysesByStation';")
                  .find("(StationKey, \"Date\", KeyAnalys,"),
              std::string::npos);
    EXPECT_NE(Sqlite3(m_path, "EXPLAIN QUERY PLAN SELECT * FROM ResultsQuery WHERE QueryAnalys = 5;")
                  .find("ResultsByAnalys"),
              std::string::npos);

    // Other tools check, read and write the journal without the program's
    // collation, and find a station without regard to case by its key.
    m_db.Open(m_path);
    CAnalysSet set(&m_db);
    set.Open(CDaoRecordset::dbOpenDynaset, nullptr, CDaoRecordset::dbAppendOnly);
    set.AddNew();
    set.m_Station = L"ЁЛКИ-Пункт";
    set.Update();
    set.Close();
    m_db.Close();
    EXPECT_EQ(Sqlite3(m_path, "PRAGMA integrity_check;"), "ok\n");
    int rc = -1;
    Sqlite3(m_path, "INSERT INTO Results VALUES (1, 'X', 2.5);", &rc);
    EXPECT_EQ(rc, 0);
    Sqlite3(m_path, "INSERT INTO Analyses (Station) VALUES ('Другой');", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Sqlite3(m_path, "SELECT Parametr, Value FROM ResultsQuery WHERE QueryAnalys = 1;"), "X|2.5\n");
    EXPECT_EQ(Sqlite3(m_path, "SELECT KeyAnalys, Station FROM Analyses WHERE StationKey = 'ёлки-пункт';"),
              "1|ЁЛКИ-Пункт\n");
    EXPECT_EQ(Sqlite3(m_path, "PRAGMA user_version;"), "2\n");
}

// A journal of an earlier version, as it was written: the station index in
// the program's collation, no key column.
TEST_F(JournalSchema, AnEarlierJournalIsUpgradedInPlaceAndKeepsWorkingForEarlierVersions) {
    Sql("DROP INDEX AnalysesByStation");
    Sql("DROP TRIGGER AnalysesStationChanged");
    Sql("ALTER TABLE Analyses DROP COLUMN StationKey");
    Sql("CREATE INDEX AnalysesByStation ON Analyses (Station COLLATE RUNOCASE, \"Date\")");
    Sql("PRAGMA user_version = 1");
    for (const wchar_t* station : {L"ПУНКТ", L"пункт", L"Другой"})
        Sql("INSERT INTO Analyses (Station, \"Date\") VALUES (?, '2024-02-10 12:00:00')", {CDbValue{wxString(station)}});
    m_db.Close();
    int rc = -1;
    EXPECT_NE(Sqlite3(m_path, "PRAGMA integrity_check;", &rc), "ok\n");

    OpenJournal(m_db, m_path);
    EXPECT_TRUE(HasStationKeys(m_db));
    EXPECT_EQ(Count("SELECT count(*) FROM Analyses WHERE StationKey = ?", {CDbValue{wxString(L"пункт")}}), 2);
    m_db.Close();
    EXPECT_EQ(Sqlite3(m_path, "PRAGMA integrity_check;"), "ok\n");
    EXPECT_EQ(Sqlite3(m_path, "PRAGMA user_version;"), "2\n");

    // An earlier version adds and renames analyses without keys; the next
    // search finds them.
    Sqlite3(m_path, "INSERT INTO Analyses (Station, \"Date\") VALUES ('Пункт', '2024-02-10 13:00:00');", &rc);
    ASSERT_EQ(rc, 0);
    Sqlite3(m_path, "UPDATE Analyses SET Station = 'пУНКТ' WHERE Station = 'Другой';", &rc);
    ASSERT_EQ(rc, 0);
    m_db.Open(m_path);
    {
        CAnalysJournal journal(&m_db);
        journal.m_criteria.from = journal.m_criteria.to = wxDateTime(10, wxDateTime::Feb, 2024);
        journal.m_criteria.station = L"Пункт";
        journal.Search();
        EXPECT_EQ(journal.Set().GetRecordCount(), 4);
    }
    EXPECT_EQ(Count("SELECT count(*) FROM Analyses WHERE StationKey IS NULL"), 0);
    m_db.Close();
    EXPECT_EQ(Sqlite3(m_path, "PRAGMA integrity_check;"), "ok\n");
}

// Rows written without keys get their stations' folded names, however many
// stations there are; a station that is no text or none gets the empty key.
TEST_F(JournalSchema, KeysOfManyStationsAndOfStationsThatAreNoText) {
    {
        CDbTransaction transaction(m_db);
        for (int i = 0; i < 450; ++i)
            Sql("INSERT INTO Analyses (Station) VALUES (?)", {CDbValue{wxString::Format(L"СТАНЦИЯ %d", i)}});
        Sql("INSERT INTO Analyses (Station) VALUES (NULL)");
        Sql("INSERT INTO Analyses (Station) VALUES (x'D0A1')");
        transaction.Commit();
    }
    FillStationKeys(m_db);
    EXPECT_EQ(Count("SELECT count(*) FROM Analyses WHERE StationKey IS NULL"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM Analyses WHERE StationKey = ''"), 2);
    for (int i : {0, 199, 200, 449})
        EXPECT_EQ(Count("SELECT count(*) FROM Analyses WHERE Station = ? AND StationKey = ?",
                        {CDbValue{wxString::Format(L"СТАНЦИЯ %d", i)}, CDbValue{wxString::Format(L"станция %d", i)}}),
                  1)
            << i;
}

TEST_F(JournalSchema, CreatedFromTheBuiltInSchemaInAnyWorkingFolder) {
    TempDir elsewhere;
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(elsewhere.Path());
    CDaoDatabase db;
    const wxString path = m_dir.File("sub/folder/Talvero.db");
    EXPECT_NO_THROW(OpenJournal(db, path));
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(db.IsOpen());
    EXPECT_TRUE(FindMissingJournalObject(db).empty());
    // Nothing but the journal itself is left in its folder.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(m_dir.Path() / "sub/folder")) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(JournalSchema, JournalPathTakesAFolderOrTheFile) {
    EXPECT_EQ(JournalPath("/data/DataBase"), "/data/DataBase/Talvero.db");
    EXPECT_EQ(JournalPath("/data/DataBase/other.db"), "/data/DataBase/other.db");
}

// An analysis added by the program carries its station key in the row it
// inserts (no second write of it); a journal without the key column takes
// the row as it is.
TEST_F(JournalSchema, AnAddedAnalysisIsInsertedWithItsKey) {
    Sql("CREATE TEMP TABLE Inserted (Key)");
    Sql("CREATE TEMP TRIGGER SeeInsert AFTER INSERT ON main.Analyses BEGIN "
        "INSERT INTO Inserted VALUES (NEW.StationKey); END");
    auto add = [&](const wchar_t* station) {
        CAnalysSet set(&m_db);
        set.Open(CDaoRecordset::dbOpenDynaset, nullptr, CDaoRecordset::dbAppendOnly);
        set.AddNew();
        set.m_Station = station;
        set.Update();
    };
    add(L"ЁЛКИ-Пункт");
    EXPECT_EQ(Count("SELECT count(*) FROM Inserted WHERE Key = ?", {CDbValue{wxString(L"ёлки-пункт")}}), 1);

    Sql("DROP INDEX AnalysesByStation");
    Sql("DROP TRIGGER AnalysesStationChanged");
    Sql("DROP TRIGGER temp.SeeInsert");
    Sql("ALTER TABLE Analyses DROP COLUMN StationKey");
    m_db.Close();
    m_db.Open(m_path);  // the columns of the table are read again
    add(L"Другой");
    EXPECT_EQ(Count("SELECT count(*) FROM Analyses WHERE Station = ?", {CDbValue{wxString(L"Другой")}}), 1);
}

// A journal whose station index holds only the key and the date (as the
// program wrote it before) gets the index of every column at its next open,
// and its searches read the rows from it.
TEST_F(JournalSchema, TheNarrowStationIndexOfAnEarlierJournalIsMadeAgain) {
    Sql("DROP INDEX AnalysesByStation");
    Sql("CREATE INDEX AnalysesByStation ON Analyses (StationKey, \"Date\")");
    Sql(L"INSERT INTO Analyses (Station, StationKey, \"Date\") VALUES ('Пункт', 'пункт', '2024-02-10 12:00:00')");
    m_db.Close();
    OpenJournal(m_db, m_path);
    EXPECT_EQ(Count("SELECT count(*) FROM pragma_index_info('AnalysesByStation')"), 11);
    CAnalysSearch c;
    c.from = c.to = wxDateTime(10, wxDateTime::Feb, 2024);
    c.station = L"ПУНКТ";
    const CSqlQuery q = CAnalysSet::Search(c);
    CDbStatement plan(m_db.Handle(), CSqlQuery{"EXPLAIN QUERY PLAN " + q.sql, q.params});
    ASSERT_TRUE(plan.Step());
    EXPECT_TRUE(std::get<wxString>(plan.Column(3)).Contains("COVERING INDEX AnalysesByStation"));
    CAnalysSet set(&m_db);
    set.Open(CDaoRecordset::dbOpenDynaset, &q);
    EXPECT_EQ(set.GetRecordCount(), 1);
    m_db.Close();
    EXPECT_EQ(Sqlite3(m_path, "PRAGMA integrity_check;"), "ok\n");
}

// The dictionary's components without a result in an analysis: any SQLite
// client reads the stored query, and finds the rows the program finds, a name
// matching whatever the case of its letters (Latin and the Cyrillic letters of
// code page 1251). A journal of an earlier version, whose query compared in
// the program's collation (which the stock tool lacks), gets the new query
// when it is opened, with the same rows in the program.
TEST_F(JournalSchema, TheComponentsWithoutAResultReadTheSameInAnyClient) {
    const wchar_t* const dictionary[] = {L"Метан", L"ЭТАН", L"Ёж", L"Ґрунт", L"Lead", L"ЉЊЋ", L"Пропан", L"Бутан",
                                         L"Ї-Ў-Ѕ"};
    for (const wchar_t* name : dictionary) Sql("INSERT INTO Parametres (Parametr) VALUES (?)", {CDbValue{wxString(name)}});
    Sql("INSERT INTO Parametres (Parametr) VALUES (NULL)");
    Sql("INSERT INTO Analyses (KeyAnalys) VALUES (1), (2)");
    // Analysis 1 has all but two in other cases; analysis 2 one name as it
    // is and one with a blank after it, which is another name.
    const wchar_t* const first[] = {L"метан", L"Этан", L"ЁЖ", L"ґРУНТ", L"LEAD", L"љњћ", L"ї-ў-ѕ"};
    for (const wchar_t* name : first) Sql("INSERT INTO Results VALUES (1, ?, 1)", {CDbValue{wxString(name)}});
    Sql("INSERT INTO Results VALUES (2, ?, 1), (2, ?, 1)", {CDbValue{wxString(L"Бутан")}, CDbValue{wxString(L"Метан ")}});

    // What the program's record set finds, analysis by analysis, sorted.
    const auto program = [&] {
        std::string rows;
        for (int32_t analysis : {1, 2}) {
            CLeftResultsSet set(&m_db);
            set.m_QueryAnalys = analysis;
            set.Open();
            std::vector<std::string> names;
            for (; !set.IsEOF(); set.MoveNext()) names.push_back(set.m_Parametr.utf8_string());
            std::sort(names.begin(), names.end());
            for (const std::string& n : names) rows += n + "|" + std::to_string(analysis) + "\n";
        }
        return rows;
    };
    const std::string expected = "|1\nБутан|1\nПропан|1\n"
                                 "|2\nLead|2\nЁж|2\nЇ-Ў-Ѕ|2\nЉЊЋ|2\nМетан|2\nПропан|2\nЭТАН|2\nҐрунт|2\n";
    const std::string stock = "SELECT Parametr, QueryAnalys FROM LeftResusultsQuery ORDER BY QueryAnalys, Parametr;";
    EXPECT_EQ(program(), expected);
    m_db.Close();
    int rc = -1;
    EXPECT_EQ(Sqlite3(m_path, stock, &rc), expected);
    EXPECT_EQ(rc, 0);
    Sqlite3(m_path, "SELECT * FROM LeftResusultsQuery;", &rc);
    EXPECT_EQ(rc, 0);

    // The query of an earlier version.
    m_db.Open(m_path);
    Sql("DROP VIEW LeftResusultsQuery");
    Sql("CREATE VIEW LeftResusultsQuery AS SELECT p.Parametr, a.KeyAnalys AS QueryAnalys FROM Analyses a, Parametres p "
        "WHERE NOT EXISTS (SELECT 1 FROM Results r WHERE r.Analys = a.KeyAnalys AND r.Parametr = p.Parametr COLLATE RUNOCASE)");
    EXPECT_EQ(program(), expected);
    m_db.Close();
    Sqlite3(m_path, "SELECT * FROM LeftResusultsQuery;", &rc);
    EXPECT_NE(rc, 0);
    m_log.clear();
    OpenJournal(m_db, m_path);
    EXPECT_EQ(program(), expected);
    ASSERT_EQ(m_log.size(), 1u);
    EXPECT_TRUE(m_log[0].Contains(L"запрос LeftResusultsQuery читает любая программа")) << m_log[0];
    m_db.Close();
    EXPECT_EQ(Sqlite3(m_path, stock, &rc), expected);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Sqlite3(m_path, "PRAGMA integrity_check;"), "ok\n");
}

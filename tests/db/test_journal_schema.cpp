// A new journal, checked through the program's connection and with the
// sqlite3 command-line tool.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "db/JournalFixture.h"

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
         "Comment TEXT\nSample TEXT\nMethod TEXT\n"},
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
                  .find("(Station COLLATE RUNOCASE, \"Date\")"),
              std::string::npos);
    EXPECT_NE(Sqlite3(m_path, "EXPLAIN QUERY PLAN SELECT * FROM ResultsQuery WHERE QueryAnalys = 5;")
                  .find("ResultsByAnalys"),
              std::string::npos);

    // Other tools read the journal and write its results without the
    // program's collation; analyses (indexed by station in its order) are
    // written and checked by the program.
    m_db.Open(m_path);
    {
        CDbStatement check(m_db.Handle(), CSqlQuery{"PRAGMA integrity_check", {}});
        ASSERT_TRUE(check.Step());
        EXPECT_EQ(std::get<wxString>(check.Column(0)), "ok");
    }
    m_db.Execute("INSERT INTO Analyses (Station) VALUES ('A')");
    m_db.Close();
    int rc = -1;
    Sqlite3(m_path, "INSERT INTO Results VALUES (1, 'X', 2.5);", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Sqlite3(m_path, "SELECT Parametr, Value FROM ResultsQuery WHERE QueryAnalys = 1;"), "X|2.5\n");
    EXPECT_EQ(Sqlite3(m_path, "SELECT KeyAnalys, Station FROM Analyses WHERE Station = 'A' ORDER BY Station;"), "1|A\n");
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

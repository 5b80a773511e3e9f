#include "db/Journal.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <new>
#include <set>

#include <wx/filename.h>

#include "JournalSchema.h"
#include "base/Cp1251.h"
#include "base/ErrnoText.h"
#include "base/FileUtil.h"
#include "base/NumberFormat.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "db/DbLog.h"
#include "db/DbStrings.h"

namespace {

const char* const kTables[] = {"Analyses", "Results", "Parametres", "Stations", "Places", "CritValues"};
// What the tables hold, as the repair report names them.
const char* const kTableLabels[] = {"анализы", "результаты", "компоненты", "пункты отбора", "точки отбора",
                                    "критические значения"};
constexpr const char* kLeftResultsQuery = "LeftResusultsQuery";
const char* const kQueries[] = {"ResultsQuery",     kLeftResultsQuery,  "PlacesQuery",        "CritValuesQuery",
                                "CritValuesQuery0", "CritValuesQuery1", "LeftCritValuesQuery"};

// The files the engine keeps beside a database file.
const char* const kSideFiles[] = {"-journal", "-wal", "-shm"};

void RemoveDatabaseFiles(const wxString& path) {
    ::unlink(path.fn_str());
    for (const char* side : kSideFiles) ::unlink((path + side).fn_str());
}

CDaoException CreateFailed(const wxString& path, const wxString& why) {
    return CDaoException(SQLITE_CANTOPEN, FormatMessageStr(IDS_DB_CREATE_FAILED, path), why);
}

// Writes the schema into a new empty database file.
void WriteSchema(const wxString& file) {
    CDaoDatabase t;
    t.Open(file);
    t.ExecuteScript((std::string("BEGIN;\n") + kJournalSchemaSql + "\nCOMMIT;").c_str());
    t.Close();
}

wxString AsideName(const wxString& path) {
    const wxFileName fn(path);
    const wxString stamp = wxDateTime::Now().Format("%Y%m%d-%H%M%S");
    for (int n = 0;; ++n) {
        wxFileName aside(fn);
        aside.SetName(fn.GetName() + ".damaged-" + stamp + (n ? FormatC("-%d", n) : wxString()));
        if (!aside.FileExists()) return aside.GetFullPath();
    }
}

bool MoveFile(const wxString& from, const wxString& to) { return ::rename(from.fn_str(), to.fn_str()) == 0; }

// The damaged file (with the engine's files beside it) goes aside, the new
// one takes its place; on failure everything is put back.
void SwapIn(const wxString& rebuilt, const wxString& path, const wxString& aside) {
    wxString err;
    if (!MoveFile(path, aside))
        throw CDaoException(SQLITE_IOERR, LoadStr(IDS_DB_IO), ErrnoText(errno));
    for (const char* side : kSideFiles)
        if (wxFileName::FileExists(path + side)) MoveFile(path + side, aside + side);
    if (!ReplaceFile(rebuilt, path, &err)) {
        MoveFile(aside, path);
        for (const char* side : kSideFiles)
            if (wxFileName::FileExists(aside + side)) MoveFile(aside + side, path + side);
        throw CDaoException(SQLITE_IOERR, LoadStr(IDS_DB_IO), err);
    }
}

bool IsReadOnly(int code) { return (code & 0xFF) == SQLITE_READONLY; }

// The columns of a table on a connection; empty when it cannot be read.
std::vector<wxString> TableColumns(CDaoDatabase& db, const wxString& table) {
    std::vector<wxString> cols;
    try {
        CDbStatement st(db.Handle(), CSqlQuery{"SELECT name FROM pragma_table_info(?)", {CDbValue{table}}});
        while (st.Step()) cols.push_back(std::get<wxString>(st.Column(0)));
    } catch (const CDaoException&) {
        cols.clear();
    }
    return cols;
}

// Copies the readable rows of one table: in the order of the row ids until a
// read fails, then from the end backwards down to the place of the failure.
// True when every row could be read.
bool SalvageTable(CDaoDatabase& src, CDaoDatabase& dst, const wxString& table, long& copied) {
    const std::vector<wxString> dstCols = TableColumns(dst, table);
    const std::vector<wxString> srcCols = TableColumns(src, table);
    if (srcCols.empty()) return false;
    wxString cols, marks;
    size_t n = 0;
    for (const wxString& c : dstCols) {
        bool present = false;
        for (const wxString& s : srcCols) present = present || s.CmpNoCase(c) == 0;
        if (!present) continue;
        cols += (cols.empty() ? "" : ", ") + QuoteIdent(c);
        marks += marks.empty() ? "?" : ", ?";
        ++n;
    }
    if (n == 0) return false;
    CDbStatement insert(dst.Handle(), CSqlQuery{"INSERT OR IGNORE INTO " + QuoteIdent(table) + " (" + cols +
                                                    ") VALUES (" + marks + ")",
                                                std::vector<CDbValue>(n)});
    int64_t last = INT64_MIN;
    bool complete = true;
    for (const bool down : {false, true}) {
        if (down && complete) break;
        try {
            CDbStatement read(src.Handle(), CSqlQuery{"SELECT rowid, " + cols + " FROM " + QuoteIdent(table) +
                                                          " WHERE rowid > ? ORDER BY rowid " + (down ? "DESC" : "ASC"),
                                                      {CDbValue{last}}});
            while (read.Step()) {
                std::vector<CDbValue> row;
                for (size_t i = 0; i < n; ++i) row.push_back(read.Column(static_cast<int>(i) + 1));
                insert.Bind(row);
                insert.Step();
                ++copied;
                if (!down) last = std::get<int64_t>(read.Column(0));
            }
        } catch (const CDaoException& e) {
            if (IsBusyError(e.m_nSqliteCode)) throw;
            complete = false;
        }
    }
    return complete;
}

// The number of rows the damaged file holds in a table, counted through
// whichever of its trees can still be read (the table's own or one of its
// indexes); -1 when none can.
long CountRows(CDaoDatabase& src, const wxString& table) {
    std::vector<wxString> ways = {wxString(), " NOT INDEXED"};
    try {
        CDbStatement st(src.Handle(), CSqlQuery{"SELECT name FROM pragma_index_list(?)", {CDbValue{table}}});
        while (st.Step()) {
            const CDbValue name = st.Column(0);
            if (const auto* text = std::get_if<wxString>(&name)) ways.push_back(" INDEXED BY " + QuoteIdent(*text));
        }
    } catch (const CDaoException& e) {
        if (IsBusyError(e.m_nSqliteCode)) throw;
    }
    for (const wxString& way : ways) {
        try {
            CDbStatement st(src.Handle(), CSqlQuery{"SELECT count(*) FROM " + QuoteIdent(table) + way, {}});
            if (st.Step()) return static_cast<long>(std::get<int64_t>(st.Column(0)));
        } catch (const CDaoException& e) {
            if (IsBusyError(e.m_nSqliteCode)) throw;
        }
    }
    return -1;
}

// Results whose analysis row is not in the journal.
long CountOrphanResults(CDaoDatabase& db) {
    CDbStatement st(db.Handle(),
                    CSqlQuery{"SELECT count(*) FROM Results WHERE Analys NOT IN (SELECT KeyAnalys FROM Analyses)", {}});
    return st.Step() ? static_cast<long>(std::get<int64_t>(st.Column(0))) : 0;
}

// Numbers handed out by the damaged file are not handed out again.
void CarryOverSequences(CDaoDatabase& src, CDaoDatabase& dst) {
    try {
        CDbStatement read(src.Handle(), CSqlQuery{"SELECT name, seq FROM sqlite_sequence", {}});
        while (read.Step()) {
            const CDbValue name = read.Column(0), seq = read.Column(1);
            dst.Execute(CSqlQuery{"UPDATE sqlite_sequence SET seq = max(seq, ?) WHERE name = ?", {seq, name}});
            if (dst.GetChanges() == 0)
                dst.Execute(CSqlQuery{"INSERT INTO sqlite_sequence (name, seq) SELECT ?, ? WHERE EXISTS "
                                      "(SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?)",
                                      {name, seq, name}});
        }
    } catch (const CDaoException& e) {
        if (IsBusyError(e.m_nSqliteCode)) throw;
    }
}

// The first lines of one of the engine's checks, "ok" for a sound file.
wxString RunCheck(CDaoDatabase& db, const char* pragma) {
    wxString result;
    try {
        CDbStatement st(db.Handle(), CSqlQuery{pragma, {}});
        while (st.Step()) {
            const CDbValue v = st.Column(0);
            if (const auto* s = std::get_if<wxString>(&v)) result += (result.empty() ? "" : "; ") + *s;
        }
    } catch (const CDaoException& e) {
        if (IsBusyError(e.m_nSqliteCode)) throw;
        result = e.m_strEngine;
    }
    return result;
}

wxString IntegrityCheck(CDaoDatabase& db) { return RunCheck(db, "PRAGMA integrity_check(10)"); }
wxString QuickCheck(CDaoDatabase& db) { return RunCheck(db, "PRAGMA quick_check(10)"); }

// "анализы — 3, результаты — неизвестно, ...": the rows of each table that
// the repair could not carry over; only the tables that lost rows unless all.
wxString LostRowsText(const CRepairReport& report, bool all) {
    wxString text;
    for (size_t i = 0; i < report.tables.size(); ++i) {
        const CRepairReport::Table& t = report.tables[i];
        if (!all && t.lost == 0) continue;
        const wxString label = i < std::size(kTableLabels) ? U(kTableLabels[i]) : t.name;
        text += (text.empty() ? "" : ", ") + label + U(" — ") +
                (t.lost < 0 ? LoadStr(IDS_DB_COUNT_UNKNOWN) : FormatC("%ld", t.lost));
    }
    return text;
}

// Rebuilds the journal at path; the database db is closed. Throws CDaoException.
void Rebuild(const wxString& path, CRepairReport& report) {
    CDaoDatabase src;
    bool readable = true;
    try {
        src.Open(path);
    } catch (const CDaoException& e) {
        // A file in use or one that may not be written is left alone.
        if (IsBusyError(e.m_nSqliteCode) || IsReadOnly(e.m_nSqliteCode)) throw;
        readable = false;
    }
    if (readable) {
        // The read transaction keeps other writers out while the rows are copied.
        src.Execute("BEGIN");
        const wxString check = IntegrityCheck(src);
        wxString missing;
        try {
            missing = FindMissingJournalObject(src);
        } catch (const CDaoException& e) {
            if (IsBusyError(e.m_nSqliteCode)) throw;
            missing = e.m_strEngine;
        }
        DbLog(wxString::FromUTF8(". Проверка базы данных ") + path + ": " + check);
        if (check == "ok" && missing.empty()) {
            src.Execute("COMMIT");
            src.Execute("VACUUM");
            src.Close();
            return;
        }
    }

    const wxString rebuilt = MakeTempFileBeside(path);
    if (rebuilt.empty()) throw CreateFailed(path, ErrnoText(errno));
    try {
        WriteSchema(rebuilt);
        CDaoDatabase dst;
        dst.Open(rebuilt);
        dst.Execute("BEGIN");
        bool complete = readable;
        for (size_t i = 0; i < std::size(kTables); ++i) {
            CRepairReport::Table t{kTables[i], 0, -1};
            if (readable) {
                complete = SalvageTable(src, dst, t.name, t.copied) && complete;
                const long held = CountRows(src, t.name);
                if (held >= 0) t.lost = held > t.copied ? held - t.copied : 0;
            }
            report.rowsCopied += t.copied;
            complete = complete && t.lost == 0;
            report.tables.push_back(t);
        }
        if (readable) CarryOverSequences(src, dst);
        report.orphanResults = CountOrphanResults(dst);
        dst.Execute("COMMIT");
        dst.Close();
        report.rowsLost = !complete;
        report.keptAside = AsideName(path);
        SwapIn(rebuilt, path, report.keptAside);
    } catch (...) {
        RemoveDatabaseFiles(rebuilt);
        throw;
    }
    src.Close();
    DbLog(U("* Реставрация базы данных ") + path + U(": перенесено записей ") + FormatC("%ld", report.rowsCopied) +
          U("; не перенесено: ") + LostRowsText(report, true) + U("; результатов без анализа: ") +
          FormatC("%ld", report.orphanResults) + U("; повреждённый файл сохранён как ") + report.keptAside);
}

wxString RepairDoneText(const CRepairReport& report) {
    wxString text = LoadStr(IDS_DB_REPAIR_DONE);
    if (!report.keptAside.empty()) text += "\n" + FormatMessageStr(IDS_DB_DAMAGED_KEPT, report.keptAside);
    if (report.rowsLost) {
        const wxString lost = LostRowsText(report, false);
        text += "\n" + (lost.empty() ? LoadStr(IDS_DB_ROWS_LOST) : FormatMessageStr(IDS_DB_ROWS_NOT_CARRIED, lost));
    }
    if (report.orphanResults > 0)
        text += "\n" + FormatMessageStr(IDS_DB_ORPHAN_RESULTS, FormatC("%ld", report.orphanResults));
    return text;
}

void Report(const CDaoException& e) {
    DbLog("! " + e.GetErrorMessage());
    e.ReportError();
}

void ReportNoMemory() {
    const CDaoException e(SQLITE_NOMEM, LoadStr(IDS_DB_ERROR), wxString::FromUTF8(sqlite3_errstr(SQLITE_NOMEM)));
    Report(e);
}

}  // namespace

wxString JournalPath(const wxString& folderOrFile) {
    if (folderOrFile.Lower().EndsWith(".db")) return folderOrFile;
    return wxFileName(folderOrFile, kJournalFileName).GetFullPath();
}

void CreateJournal(const wxString& path) {
    const wxString dir = wxFileName(path).GetPath();
    if (!dir.empty() && !MakeFolders(dir))
        throw CreateFailed(path, dir);
    if (!IsWritablePath(dir.empty() ? wxString(".") : dir))
        throw CreateFailed(path, FormatMessageStr(IDS_DB_FOLDER_READ_ONLY, dir));
    const wxString temp = MakeTempFileBeside(path);
    if (temp.empty()) throw CreateFailed(path, ErrnoText(errno));
    try {
        WriteSchema(temp);
    } catch (const CDaoException& e) {
        RemoveDatabaseFiles(temp);
        throw CreateFailed(path, e.GetErrorMessage());
    }
    // link() publishes the complete file and never replaces one that
    // appeared meanwhile; where the file system has no links, a rename.
    wxString err;
    bool published = ::link(temp.fn_str(), path.fn_str()) == 0 || errno == EEXIST;
    if (!published) published = !wxFileName::FileExists(path) && ReplaceFile(temp, path, &err);
    RemoveDatabaseFiles(temp);
    if (!published) throw CreateFailed(path, err);
}

wxString FindMissingJournalObject(CDaoDatabase& db) {
    std::set<wxString> present;
    CDbStatement st(db.Handle(), CSqlQuery{"SELECT lower(name) FROM sqlite_master WHERE type IN ('table', 'view')", {}});
    while (st.Step()) present.insert(std::get<wxString>(st.Column(0)));
    for (const char* name : kTables)
        if (!present.count(wxString(name).Lower())) return name;
    for (const char* name : kQueries)
        if (!present.count(wxString(name).Lower())) return name;
    return wxString();
}

bool HasStationKeys(CDaoDatabase& db) {
    CDbStatement st(db.Handle(), CSqlQuery{"SELECT 1 FROM pragma_table_info('Analyses') WHERE name = 'StationKey'", {}});
    return st.Step();
}

void FillStationKeys(CDaoDatabase& db) {
    // The stations of the rows without a key, each folded once: a journal
    // has few stations and many rows.
    std::vector<CDbValue> stations;
    {
        CDbStatement st(db.Handle(), CSqlQuery{"SELECT DISTINCT Station FROM Analyses "
                                               "WHERE StationKey IS NULL AND typeof(Station) = 'text'",
                                               {}});
        while (st.Step()) stations.push_back(st.Column(0));
    }
    if (stations.empty()) {
        CDbStatement st(db.Handle(), CSqlQuery{"SELECT 1 FROM Analyses WHERE StationKey IS NULL LIMIT 1", {}});
        if (!st.Step()) return;
    }
    // A savepoint nests inside a transaction of the caller's.
    db.Execute("SAVEPOINT StationKeys");
    try {
        // One statement for a few hundred stations at a time, each row
        // written once.
        constexpr size_t kStationsAtOnce = 200;
        for (size_t first = 0; first < stations.size(); first += kStationsAtOnce) {
            const size_t last = std::min(stations.size(), first + kStationsAtOnce);
            CSqlQuery update{"UPDATE Analyses SET StationKey = CASE Station", {}};
            wxString in;
            for (size_t i = first; i < last; ++i) {
                update.sql += " WHEN ? THEN ?";
                update.params.push_back(stations[i]);
                update.params.push_back(CDbValue{cp1251::FoldCase(std::get<wxString>(stations[i]))});
                in += i == first ? "?" : ", ?";
            }
            update.sql += " END WHERE StationKey IS NULL AND Station IN (" + in + ")";
            update.params.insert(update.params.end(), stations.begin() + static_cast<std::ptrdiff_t>(first),
                                 stations.begin() + static_cast<std::ptrdiff_t>(last));
            CDbStatement(db.Handle(), update).Step();
        }
        // A station that is no text (or none) has the empty key.
        db.Execute("UPDATE Analyses SET StationKey = '' WHERE StationKey IS NULL");
        db.Execute("RELEASE StationKeys");
    } catch (...) {
        db.Execute("ROLLBACK TO StationKeys");
        db.Execute("RELEASE StationKeys");
        throw;
    }
}

void FillStationKeysIfAny(CDaoDatabase& db) {
    try {
        if (HasStationKeys(db)) FillStationKeys(db);
    } catch (const CDaoException& e) {
        DbLog("! " + e.GetErrorMessage());
    }
}

namespace {

const char* const kAddStationKeys =
    "ALTER TABLE Analyses ADD COLUMN StationKey TEXT;\n"
    "DROP INDEX IF EXISTS AnalysesByStation;\n"
    "PRAGMA user_version = 2;\n";
// What a journal with keys has beside them: the index of the search holding
// every column of the analysis (as in the schema of a new journal).
const char* const kStationKeyObjects =
    "CREATE INDEX IF NOT EXISTS AnalysesByStation ON Analyses\n"
    "    (StationKey, \"Date\", KeyAnalys, Station, Place, Operator, AnDate, FileName, Comment, Sample, Method);\n"
    "CREATE TRIGGER IF NOT EXISTS AnalysesStationChanged AFTER UPDATE OF Station ON Analyses\n"
    "BEGIN UPDATE Analyses SET StationKey = NULL WHERE KeyAnalys = NEW.KeyAnalys; END;\n";

// The statement of the schema that begins with head, up to its ";".
std::string SchemaStatement(const char* head) {
    const std::string schema = kJournalSchemaSql;
    const size_t start = schema.find(head);
    if (start == std::string::npos) return std::string();
    const size_t end = schema.find(';', start);
    return schema.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
}

// Whether the stored query compares in the program's collation, which no
// other SQLite client has (journals of earlier versions).
bool UsesProgramCollation(CDaoDatabase& db, const char* view) {
    CDbStatement st(db.Handle(), CSqlQuery{"SELECT sql FROM sqlite_master WHERE type = 'view' AND name = ? COLLATE NOCASE",
                                           {CDbValue{wxString(view)}}});
    if (!st.Step()) return false;
    const CDbValue sql = st.Column(0);
    const auto* text = std::get_if<wxString>(&sql);
    return text && text->Upper().Contains(kNoCaseCollation);
}

int IndexColumnCount(CDaoDatabase& db, const char* index) {
    CDbStatement st(db.Handle(), CSqlQuery{"SELECT count(*) FROM pragma_index_info(?)", {CDbValue{wxString(index)}}});
    return st.Step() ? static_cast<int>(std::get<int64_t>(st.Column(0))) : 0;
}

}  // namespace

// Journals of earlier versions index the analyses by station in the
// program's own collation, which no other SQLite client has: not even its
// integrity check runs there. They get the folded key column instead, all
// in one transaction. Earlier versions go on working with the upgraded
// journal (their searches compare the names themselves; the rows they add
// or rename get their keys at the next open here). A journal that may not be
// written stays as it is and is searched the old way.
void UpgradeJournal(CDaoDatabase& db) {
    try {
        const bool upgrade = !HasStationKeys(db);
        CDbTransaction t(db);
        if (upgrade) db.ExecuteScript(kAddStationKeys);
        // The station index of journals written before it held every column
        // of the analysis is made again.
        if (IndexColumnCount(db, "AnalysesByStation") == 2) db.Execute("DROP INDEX AnalysesByStation");
        db.ExecuteScript(kStationKeyObjects);
        FillStationKeys(db);
        // The components without a result, readable by every client.
        const bool leftResults = UsesProgramCollation(db, kLeftResultsQuery);
        if (leftResults) {
            db.Execute(wxString("DROP VIEW ") + kLeftResultsQuery);
            db.ExecuteScript(SchemaStatement("CREATE VIEW LeftResusultsQuery").c_str());
        }
        t.Commit();
        if (upgrade)
            DbLog(wxString::FromUTF8(". База данных ") + db.GetName() +
                  wxString::FromUTF8(" обновлена: пункты отбора ищутся по ключу, который читает любая программа"));
        if (leftResults)
            DbLog(wxString::FromUTF8(". База данных ") + db.GetName() +
                  wxString::FromUTF8(" обновлена: запрос LeftResusultsQuery читает любая программа"));
    } catch (const CDaoException& e) {
        DbLog("! " + e.GetErrorMessage());
    }
}

void OpenJournal(CDaoDatabase& db, const wxString& path) {
    db.Close();
    if (!wxFileName::FileExists(path)) {
        CreateJournal(path);
        DbLog(wxString::FromUTF8(". Создана новая база данных ") + path);
    }
    db.Open(path);
    wxString missing, check;
    try {
        missing = FindMissingJournalObject(db);
        // The engine's own check of every page: a damaged table would
        // otherwise go on taking new rows while reads of it fail.
        if (missing.empty()) check = QuickCheck(db);
    } catch (...) {
        db.Close();
        throw;
    }
    if (!missing.empty()) {
        db.Close();
        throw CDaoException(SQLITE_CORRUPT, FormatMessageStr(IDS_DB_MISSING_OBJECT, path, missing));
    }
    if (check != "ok") {
        db.Close();
        throw CDaoException(SQLITE_CORRUPT, FormatMessageStr(IDS_DB_CHECK_FAILED, path), check);
    }
    UpgradeJournal(db);
}

bool OpenDatabase(CDaoDatabase& db, const wxString& folderOrFile) {
    const wxString path = JournalPath(folderOrFile);
    for (;;) {
        try {
            OpenJournal(db, path);
            return true;
        } catch (const CDaoException& e) {
            db.Close();
            // A journal that another program holds is not damaged: it is
            // tried again when the user asks, never repaired.
            if (IsBusyError(e.m_nSqliteCode)) {
                DbLog("! " + e.GetErrorMessage());
                if (TalveroMessageBox(FormatMessageStr(IDS_DB_IN_USE, path), MB_YESNO | MB_ICONWARNING) == IDYES)
                    continue;
                return false;
            }
            Report(e);
            // A file that may not be written cannot be repaired either, and
            // one that could not be created leaves nothing to repair.
            if (IsReadOnly(e.m_nSqliteCode) || !wxFileName::FileExists(path)) return false;
            break;
        } catch (const std::bad_alloc&) {
            ReportNoMemory();
            db.Close();
            return false;
        }
    }
    if (TalveroMessageBox(IDS_DB_ASK_REPAIR, MB_YESNO | MB_ICONQUESTION) != IDYES) return false;
    CRepairReport report;
    if (!RepairDatabase(db, &report)) return false;
    TalveroMessageBox(RepairDoneText(report), MB_OK | MB_ICONINFORMATION);
    return db.IsOpen();
}

bool RepairDatabase(CDaoDatabase& db, CRepairReport* report) {
    const wxString path = db.GetName();
    CRepairReport local;
    CRepairReport& r = report ? *report : local;
    r = CRepairReport{};
    db.Close();
    DbLog(wxString::FromUTF8(". Реставрация базы данных ") + path);
    try {
        if (wxFileName::FileExists(path)) Rebuild(path, r);
        OpenJournal(db, path);
        DbLog(wxString::FromUTF8(". Реставрация базы данных завершена") +
              (r.keptAside.empty() ? wxString() : wxString::FromUTF8(", повреждённый файл сохранён как ") + r.keptAside));
        return true;
    } catch (const CDaoException& e) {
        Report(e);
    } catch (const std::bad_alloc&) {
        ReportNoMemory();
    }
    DbLog(wxString::FromUTF8("! Реставрация базы данных не удалась"));
    db.Close();
    return false;
}

void OnRepairDatabase(CDaoDatabase& db) {
    CRepairReport report;
    if (RepairDatabase(db, &report)) TalveroMessageBox(RepairDoneText(report), MB_OK | MB_ICONINFORMATION);
}

void OnCompactDatabase(CDaoDatabase& db) {
    const wxString path = db.GetName();
    try {
        if (!db.IsOpen()) OpenJournal(db, path);
        // VACUUM rewrites the file through the engine's journal: the old
        // contents stay until the new ones are complete, and the connection
        // stays open.
        db.Execute("VACUUM");
        DbLog(wxString::FromUTF8(". Сжатие базы данных ") + path);
        TalveroMessageBox(IDS_DB_COMPACT_DONE, MB_OK | MB_ICONINFORMATION);
    } catch (const CDaoException& e) {
        Report(e);
    } catch (const std::bad_alloc&) {
        ReportNoMemory();
    }
}

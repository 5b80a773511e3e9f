// The journal database: one SQLite connection that every record set shares,
// its errors, and the values that pass between the program and the engine.
// Every value reaches SQL as a bound parameter; SQL texts are built by the
// program from fixed pieces only.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include <wx/datetime.h>
#include <wx/string.h>

struct sqlite3;
struct sqlite3_stmt;

// A column value or a bound parameter: NULL, integer, real or text.
using CDbValue = std::variant<std::monostate, int64_t, double, wxString>;

inline bool IsNull(const CDbValue& v) { return std::holds_alternative<std::monostate>(v); }

// The local date-times of the days met while reading rows. A date-time of a
// day met before costs no conversion through the C library: it is the time
// of the day's midnight plus the time of day, where the day keeps one offset
// from UTC throughout (else it is converted as wxDateTime converts it).
class CDbDayTimes {
public:
    // month 1 .. 12; the time wxDateTime(day, month - 1, year, hour, ...) gives.
    wxDateTime At(int year, int month, int day, int hour, int minute, int second);

private:
    struct Day {
        wxLongLong midnight;  // ms
        bool even;            // one offset from UTC the whole day
    };
    static wxDateTime At(const Day& d, int year, int month, int day, int hour, int minute, int second);

    std::unordered_map<int, Day> m_days;  // by YYYYMMDD
    int m_lastKey = 0;                    // the day met last
    Day m_last{};
};

// Date-times are stored as text "YYYY-MM-DD HH:MM:SS" in local time, which
// sorts and compares like the time itself; an invalid wxDateTime is NULL.
wxString DbDateText(const wxDateTime& t);
// Invalid when text is not such a date; days, when given, keeps the days met.
wxDateTime DbParseDate(const wxString& text, CDbDayTimes* days = nullptr);
CDbValue DbDateValue(const wxDateTime& t);

// An SQL text with "?" placeholders and the values bound to them, in order.
struct CSqlQuery {
    wxString sql;
    std::vector<CDbValue> params;

    bool IsEmpty() const { return sql.empty(); }
    // Appends a condition joined by " AND " and its values.
    void And(const wxString& condition, std::vector<CDbValue> values = {});
};

// The name of the collation that compares names without regard to case, the
// Russian letters of code page 1251 included.
inline constexpr const char* kNoCaseCollation = "RUNOCASE";
// The collation that sorts names as a reader expects: as RUNOCASE, with the
// numbers in them compared as numbers ("C2" before "C10"). For ORDER BY only.
inline constexpr const char* kNaturalCollation = "RUNATURAL";

// A database error: the text the user sees (Russian) and the engine's own.
class CDaoException : public std::runtime_error {
public:
    CDaoException(int sqliteCode, const wxString& text, const wxString& engineText = wxString());

    // The message box text: the description and, when there is one, the
    // engine's message in parentheses.
    wxString GetErrorMessage() const;
    // Shows the message in the program's message box.
    void ReportError() const;

    int m_nSqliteCode;      // extended result code of the engine, 0 for the program's own errors
    wxString m_strError;    // description for the user
    wxString m_strEngine;   // the engine's message
};

class CDaoDatabase {
public:
    CDaoDatabase();
    ~CDaoDatabase();
    CDaoDatabase(const CDaoDatabase&) = delete;
    CDaoDatabase& operator=(const CDaoDatabase&) = delete;

    // Opens an existing journal file, shared and writable unless readOnly.
    // A file or folder that cannot be written is refused with a clear error
    // when readOnly is false. Throws CDaoException; the database stays closed.
    void Open(const wxString& path, bool readOnly = false);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }
    // The path of the open file (also kept after Close for a reopening).
    const wxString& GetName() const { return m_strName; }

    // Runs a statement that returns no rows.
    void Execute(const CSqlQuery& query);
    void Execute(const wxString& sql) { Execute(CSqlQuery{sql, {}}); }
    // Runs several statements without parameters (a schema script).
    void ExecuteScript(const char* sql);
    int64_t GetLastInsertId() const;
    int GetChanges() const;

    sqlite3* Handle() const;  // throws when closed

    // How long a statement waits for a journal that another connection has
    // locked before it fails as busy; 5 s unless set, kept across reopenings.
    void SetBusyTimeout(int milliseconds);
    int GetBusyTimeout() const { return m_nBusyTimeout; }
    // The time spent waiting for locks of other connections since the
    // object was made, in ms (the sum of the pauses between the tries).
    int64_t GetLockWaitMs() const { return m_nLockWaitMs; }
    // Whether a statement gave up waiting for a lock of another connection
    // less than a second ago, after waiting for it.
    bool GaveUpLately() const;

private:
    // The engine's busy handler: pauses before the next try while the
    // timeout allows.
    static int OnBusy(void* self, int tries);

    sqlite3* m_db = nullptr;
    wxString m_strName;
    int m_nBusyTimeout = 5000;
    int m_nWaitedNow = 0;        // ms waited for the lock met now
    int64_t m_nLockWaitMs = 0;   // ms waited in all
    bool m_bGaveUp = false;      // a wait ran out
    int64_t m_nGaveUpAt = 0;     // ms of the steady clock when it last did
};

// A short patience for the journal while the scope lasts: the window thread
// that asks the journal something it can do without (a check it can make
// later) does not wait seconds for a journal that another program holds, and
// once it found the journal held it does not wait at all for a second, so
// that many such questions in a row (a folder of chromatograms) cost nothing.
class CDbQuickScope {
public:
    static constexpr int kQuickMs = 50;
    explicit CDbQuickScope(CDaoDatabase& db) : m_db(db), m_nSaved(db.GetBusyTimeout()) {
        const int milliseconds = db.GaveUpLately() ? 0 : kQuickMs;
        if (milliseconds < m_nSaved) m_db.SetBusyTimeout(milliseconds);
    }
    ~CDbQuickScope() { m_db.SetBusyTimeout(m_nSaved); }
    CDbQuickScope(const CDbQuickScope&) = delete;
    CDbQuickScope& operator=(const CDbQuickScope&) = delete;

private:
    CDaoDatabase& m_db;
    int m_nSaved;
};

// Whether a database error is a lock of another connection (busy or locked).
bool IsBusyError(int sqliteCode);

// A transaction on a connection: what is written between its start and
// Commit is stored together or not at all; destroyed without a successful
// Commit it rolls everything back. Transactions do not nest. The constructor
// and Commit throw CDaoException.
class CDbTransaction {
public:
    explicit CDbTransaction(CDaoDatabase& db);
    ~CDbTransaction();
    CDbTransaction(const CDbTransaction&) = delete;
    CDbTransaction& operator=(const CDbTransaction&) = delete;

    void Commit();

private:
    CDaoDatabase& m_db;
    bool m_bActive = false;
};

// The database connection of the program, open from start-up to exit.
CDaoDatabase& GetSharedDatabase();

// Throws the CDaoException of an engine result code on a connection.
[[noreturn]] void ThrowDbError(sqlite3* db, int rc, const wxString& file = wxString());

// Registers the name collations (RUNOCASE, RUNATURAL) on a connection.
void RegisterNoCaseCollation(sqlite3* db);

// Quotes an identifier for SQL ("Date" -> "\"Date\"").
wxString QuoteIdent(const wxString& name);

// One prepared statement (RAII).
class CDbStatement {
public:
    CDbStatement(sqlite3* db, const CSqlQuery& query);
    ~CDbStatement();
    CDbStatement(const CDbStatement&) = delete;
    CDbStatement& operator=(const CDbStatement&) = delete;

    // Binds new values for another run of the statement.
    void Bind(const std::vector<CDbValue>& params);
    // Steps once: true when a row is there, false when done; throws on errors.
    bool Step();
    int ColumnCount() const;
    wxString ColumnName(int i) const;
    CDbValue Column(int i) const;

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
    wxString m_sql;
    std::vector<std::string> m_texts;  // the UTF-8 texts bound to the parameters
};

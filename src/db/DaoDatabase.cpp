#include "db/DaoDatabase.h"

#include <sqlite3.h>

#include <wx/filename.h>

#include "base/Cp1251.h"
#include "base/FileUtil.h"
#include "base/NumberFormat.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "db/DbStrings.h"

// ---------------------------------------------------------------- values

wxString DbDateText(const wxDateTime& t) {
    if (!t.IsValid()) return wxString();
    const wxDateTime::Tm tm = t.GetTm();
    return FormatC("%04d-%02d-%02d %02d:%02d:%02d", tm.year, tm.mon + 1, tm.mday, tm.hour, tm.min, tm.sec);
}

wxDateTime DbParseDate(const wxString& text) {
    // "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS" (a "T" between is accepted too).
    const std::string s = text.ToStdString();
    auto num = [&](size_t pos, size_t len, int& out) {
        if (pos + len > s.size()) return false;
        out = 0;
        for (size_t i = pos; i < pos + len; ++i) {
            if (s[i] < '0' || s[i] > '9') return false;
            out = out * 10 + (s[i] - '0');
        }
        return true;
    };
    int y, mo, d, h = 0, mi = 0, sec = 0;
    if (!num(0, 4, y) || s.size() < 10 || s[4] != '-' || !num(5, 2, mo) || s[7] != '-' || !num(8, 2, d))
        return wxDateTime();
    if (s.size() > 10) {
        if (s.size() < 19 || (s[10] != ' ' && s[10] != 'T') || !num(11, 2, h) || s[13] != ':' || !num(14, 2, mi) ||
            s[16] != ':' || !num(17, 2, sec))
            return wxDateTime();
    }
    if (mo < 1 || mo > 12 || d < 1 || d > wxDateTime::GetNumberOfDays(wxDateTime::Month(mo - 1), y) || h > 23 ||
        mi > 59 || sec > 59)
        return wxDateTime();
    return wxDateTime(static_cast<wxDateTime::wxDateTime_t>(d), wxDateTime::Month(mo - 1), y,
                      static_cast<wxDateTime::wxDateTime_t>(h), static_cast<wxDateTime::wxDateTime_t>(mi),
                      static_cast<wxDateTime::wxDateTime_t>(sec));
}

CDbValue DbDateValue(const wxDateTime& t) {
    if (!t.IsValid()) return CDbValue{};
    return CDbValue{DbDateText(t)};
}

void CSqlQuery::And(const wxString& condition, std::vector<CDbValue> values) {
    if (!sql.empty()) sql += " AND ";
    sql += condition;
    for (auto& v : values) params.push_back(std::move(v));
}

wxString QuoteIdent(const wxString& name) {
    wxString q = name;
    q.Replace("\"", "\"\"");
    return "\"" + q + "\"";
}

// ---------------------------------------------------------------- errors

CDaoException::CDaoException(int sqliteCode, const wxString& text, const wxString& engineText)
    : std::runtime_error((engineText.empty() ? text : text + " (" + engineText + ")").utf8_string()),
      m_nSqliteCode(sqliteCode),
      m_strError(text),
      m_strEngine(engineText) {}

wxString CDaoException::GetErrorMessage() const {
    if (m_strEngine.empty() || m_strEngine == m_strError) return m_strError;
    return m_strError + "\n(" + m_strEngine + ")";
}

void CDaoException::ReportError() const { TalveroMessageBox(GetErrorMessage(), MB_OK); }

namespace {

wxString DescribeCode(int rc, const wxString& file) {
    switch (rc & 0xFF) {
        case SQLITE_NOTADB:
            return FormatMessageStr(IDS_DB_NOT_A_DATABASE, file);
        case SQLITE_CORRUPT:
            return LoadStr(IDS_DB_CORRUPT);
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return LoadStr(IDS_DB_BUSY);
        case SQLITE_FULL:
            return LoadStr(IDS_DB_FULL);
        case SQLITE_IOERR:
        case SQLITE_CANTOPEN:
            return LoadStr(IDS_DB_IO);
        case SQLITE_CONSTRAINT:
            return LoadStr(IDS_DB_CONSTRAINT);
        case SQLITE_READONLY:
            return LoadStr(IDS_DB_READ_ONLY);
        default:
            return LoadStr(IDS_DB_ERROR);
    }
}

CDaoException MakeDbError(sqlite3* db, int rc, const wxString& file) {
    wxString name = file;
    if (name.empty() && db) {
        const char* f = sqlite3_db_filename(db, "main");
        if (f) name = wxString::FromUTF8(f);
    }
    const wxString engine = wxString::FromUTF8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    return CDaoException(rc, DescribeCode(rc, name), engine);
}

// Order of two UTF-8 texts by cp1251::CompareNoCase; pure ASCII is compared
// in place, which gives the same order.
int CompareNoCaseUtf8(void*, int na, const void* a, int nb, const void* b) {
    const auto* pa = static_cast<const unsigned char*>(a);
    const auto* pb = static_cast<const unsigned char*>(b);
    const int n = na < nb ? na : nb;
    for (int i = 0; i < n; ++i) {
        const unsigned char ca = pa[i], cb = pb[i];
        if (ca >= 0x80 || cb >= 0x80) {
            const wxString sa = wxString::FromUTF8(static_cast<const char*>(a), na);
            const wxString sb = wxString::FromUTF8(static_cast<const char*>(b), nb);
            return cp1251::CompareNoCase(sa, sb);
        }
        const int la = (ca >= 'A' && ca <= 'Z') ? ca + 32 : ca;
        const int lb = (cb >= 'A' && cb <= 'Z') ? cb + 32 : cb;
        if (la != lb) return la < lb ? -1 : 1;
    }
    return na == nb ? 0 : (na < nb ? -1 : 1);
}

}  // namespace

[[noreturn]] void ThrowDbError(sqlite3* db, int rc, const wxString& file) { throw MakeDbError(db, rc, file); }

void RegisterNoCaseCollation(sqlite3* db) {
    sqlite3_create_collation_v2(db, kNoCaseCollation, SQLITE_UTF8, nullptr, &CompareNoCaseUtf8, nullptr);
}

// ---------------------------------------------------------------- database

CDaoDatabase::CDaoDatabase() = default;

CDaoDatabase::~CDaoDatabase() { Close(); }

void CDaoDatabase::Open(const wxString& path, bool readOnly) {
    Close();
    m_strName = path;
    if (!wxFileName::FileExists(path)) throw CDaoException(SQLITE_CANTOPEN, FormatMessageStr(IDS_DB_FILE_MISSING, path));
    if (!readOnly) {
        if (!IsWritablePath(path))
            throw CDaoException(SQLITE_READONLY, FormatMessageStr(IDS_DB_FILE_READ_ONLY, path));
        wxString dir = wxFileName(path).GetPath();
        if (dir.empty()) dir = ".";
        // The engine writes its rollback journal beside the file.
        if (!IsWritablePath(dir))
            throw CDaoException(SQLITE_READONLY, FormatMessageStr(IDS_DB_FOLDER_READ_ONLY, dir));
    }
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.fn_str(), &db, readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, m_nBusyTimeout);
        RegisterNoCaseCollation(db);
        // The engine reads the file only now: a file that is no database fails here.
        rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
        CDaoException e = MakeDbError(db, rc, path);
        sqlite3_close_v2(db);
        throw e;
    }
    if (!readOnly && sqlite3_db_readonly(db, "main") == 1) {
        sqlite3_close_v2(db);
        throw CDaoException(SQLITE_READONLY, FormatMessageStr(IDS_DB_FILE_READ_ONLY, path));
    }
    m_db = db;
}

void CDaoDatabase::SetBusyTimeout(int milliseconds) {
    m_nBusyTimeout = milliseconds;
    if (m_db) sqlite3_busy_timeout(m_db, milliseconds);
}

void CDaoDatabase::Close() {
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

sqlite3* CDaoDatabase::Handle() const {
    if (!m_db) throw CDaoException(0, LoadStr(IDS_DB_NOT_OPEN));
    return m_db;
}

void CDaoDatabase::Execute(const CSqlQuery& query) {
    CDbStatement st(Handle(), query);
    while (st.Step()) {
    }
}

void CDaoDatabase::ExecuteScript(const char* sql) {
    const int rc = sqlite3_exec(Handle(), sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) ThrowDbError(m_db, rc);
}

int64_t CDaoDatabase::GetLastInsertId() const { return sqlite3_last_insert_rowid(Handle()); }

int CDaoDatabase::GetChanges() const { return sqlite3_changes(Handle()); }

// ---------------------------------------------------------------- transaction

CDbTransaction::CDbTransaction(CDaoDatabase& db) : m_db(db) {
    // An immediate transaction takes the write lock now (waiting for other
    // writers as the connection's busy timeout allows), so that it cannot
    // fail half-way for want of it.
    m_db.Execute("BEGIN IMMEDIATE");
    m_bActive = true;
}

CDbTransaction::~CDbTransaction() {
    // The engine may have rolled back by itself after an error.
    if (!m_bActive || !m_db.IsOpen() || sqlite3_get_autocommit(m_db.Handle()) != 0) return;
    try {
        m_db.Execute("ROLLBACK");
    } catch (const CDaoException&) {
        // Nothing more can be done; the engine drops an unfinished
        // transaction when the connection closes.
    }
}

void CDbTransaction::Commit() {
    m_db.Execute("COMMIT");
    m_bActive = false;
}

CDaoDatabase& GetSharedDatabase() {
    static CDaoDatabase db;
    return db;
}

// ---------------------------------------------------------------- statement

CDbStatement::CDbStatement(sqlite3* db, const CSqlQuery& query) : m_db(db), m_sql(query.sql) {
    const wxScopedCharBuffer sql = query.sql.utf8_str();
    const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.length()), &m_stmt, nullptr);
    if (rc != SQLITE_OK) {
        CDaoException e = MakeDbError(db, rc, wxString());
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw e;
    }
    // A text without a statement (empty, blanks or a comment) prepares to nothing.
    if (!m_stmt) throw CDaoException(SQLITE_MISUSE, LoadStr(IDS_DB_ERROR), "no statement: " + m_sql);
    try {
        Bind(query.params);
    } catch (...) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw;
    }
}

void CDbStatement::Bind(const std::vector<CDbValue>& params) {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    if (sqlite3_bind_parameter_count(m_stmt) != static_cast<int>(params.size()))
        throw CDaoException(SQLITE_RANGE, LoadStr(IDS_DB_ERROR), "parameter count does not match: " + m_sql);
    for (size_t i = 0; i < params.size(); ++i) {
        const int idx = static_cast<int>(i) + 1;
        const CDbValue& v = params[i];
        int rc;
        if (const auto* n = std::get_if<int64_t>(&v))
            rc = sqlite3_bind_int64(m_stmt, idx, *n);
        else if (const auto* d = std::get_if<double>(&v))
            rc = sqlite3_bind_double(m_stmt, idx, *d);
        else if (const auto* s = std::get_if<wxString>(&v)) {
            const wxScopedCharBuffer u = s->utf8_str();
            rc = sqlite3_bind_text(m_stmt, idx, u.data(), static_cast<int>(u.length()), SQLITE_TRANSIENT);
        } else
            rc = sqlite3_bind_null(m_stmt, idx);
        if (rc != SQLITE_OK) ThrowDbError(m_db, rc);
    }
}

CDbStatement::~CDbStatement() { sqlite3_finalize(m_stmt); }

bool CDbStatement::Step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    ThrowDbError(m_db, rc);
}

int CDbStatement::ColumnCount() const { return sqlite3_column_count(m_stmt); }

wxString CDbStatement::ColumnName(int i) const { return wxString::FromUTF8(sqlite3_column_name(m_stmt, i)); }

CDbValue CDbStatement::Column(int i) const {
    switch (sqlite3_column_type(m_stmt, i)) {
        case SQLITE_INTEGER:
            return CDbValue{static_cast<int64_t>(sqlite3_column_int64(m_stmt, i))};
        case SQLITE_FLOAT:
            return CDbValue{sqlite3_column_double(m_stmt, i)};
        case SQLITE_TEXT: {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i));
            return CDbValue{wxString::FromUTF8(t, static_cast<size_t>(sqlite3_column_bytes(m_stmt, i)))};
        }
        case SQLITE_BLOB:
            return CDbValue{wxString()};
        default:
            return CDbValue{};
    }
}

#include "db/DaoDatabase.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <ctime>
#include <limits>
#include <iterator>
#include <string>
#include <thread>
#include <type_traits>

#include <wx/filename.h>

#include "base/Cp1251.h"
#include "base/FileUtil.h"
#include "base/NumberFormat.h"
#include "base/Prompt.h"
#include "base/SortStringArray.h"
#include "base/StringTable.h"
#include "db/DbStrings.h"

// ---------------------------------------------------------------- UTF-8

namespace {

// The code point of the well-formed UTF-8 sequence of three or four bytes at
// text[i], i moved past it.
bool NextLongCodePoint(const unsigned char* text, int length, int& i, unsigned long& ch) {
    const unsigned char lead = text[i];
    int more;
    unsigned long least;
    if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2, least = 0x800, ch = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3, least = 0x10000, ch = lead & 0x07u;
    } else {
        return false;
    }
    if (length - i <= more) return false;
    for (int k = 1; k <= more; ++k) {
        const unsigned char c = text[i + k];
        if ((c & 0xC0) != 0x80) return false;
        ch = ch << 6 | (c & 0x3Fu);
    }
    if (ch < least || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return false;
    i += more + 1;
    return true;
}

// The code point of the well-formed UTF-8 sequence at text[i] (shortest form,
// no surrogate, at most U+10FFFF), i moved past it; false for anything else.
inline bool NextCodePoint(const unsigned char* text, int length, int& i, unsigned long& ch) {
    const unsigned char lead = text[i];
    if (lead < 0x80) {
        ch = lead;
        ++i;
        return true;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {  // two bytes: Latin-1, Cyrillic
        if (length - i < 2 || (text[i + 1] & 0xC0) != 0x80) return false;
        ch = (lead & 0x1Fu) << 6 | (text[i + 1] & 0x3Fu);
        i += 2;
        return true;
    }
    return NextLongCodePoint(text, length, i, ch);
}

// The UTF-8 bytes of a text, as wxString::utf8_str() gives them, into out
// (whose storage is used again).
void ToUtf8(const wxString& text, std::string& out) {
    out.clear();
    const wchar_t* w = text.wc_str();
    for (size_t i = 0, n = text.length(); i < n; ++i) {
        const auto ch = static_cast<unsigned long>(static_cast<std::make_unsigned_t<wchar_t>>(w[i]));
        if (ch < 0x80) {
            out.push_back(static_cast<char>(ch));
        } else if (ch < 0x800) {
            out.push_back(static_cast<char>(0xC0 | ch >> 6));
            out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
        } else if (ch < 0x10000 && !(ch >= 0xD800 && ch <= 0xDFFF)) {
            out.push_back(static_cast<char>(0xE0 | ch >> 12));
            out.push_back(static_cast<char>(0x80 | (ch >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
        } else if (ch >= 0x10000 && ch <= 0x10FFFF) {
            out.push_back(static_cast<char>(0xF0 | ch >> 18));
            out.push_back(static_cast<char>(0x80 | (ch >> 12 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (ch >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
        } else {
            // A character no UTF-8 has: the library's own conversion decides.
            const wxScopedCharBuffer u = text.utf8_str();
            out.assign(u.data(), u.length());
            return;
        }
    }
}

// A text from UTF-8, as wxString::FromUTF8 reads it; one that is not
// well-formed is left to wxString::FromUTF8.
wxString FromUtf8(const char* text, size_t length) {
    if (length > static_cast<size_t>(INT_MAX)) return wxString::FromUTF8(text, length);
    const auto* u = reinterpret_cast<const unsigned char*>(text);
    const int n = static_cast<int>(length);
    // A text has at most as many characters as bytes.
    wchar_t shortText[64];
    std::wstring longText;
    wchar_t* wide = shortText;
    if (length > std::size(shortText)) {
        longText.resize(length);
        wide = longText.data();
    }
    int count = 0, i = 0;
    for (; i < n && u[i] < 0x80; ++i) wide[i] = u[i];  // the ASCII head, as it is
    count = i;
    while (i < n) {
        unsigned long ch;
        if (!NextCodePoint(u, n, i, ch)) return wxString::FromUTF8(text, length);
        wide[count++] = static_cast<wchar_t>(ch);
    }
    return wxString(wide, static_cast<size_t>(count));
}

}  // namespace

// ---------------------------------------------------------------- values

wxString DbDateText(const wxDateTime& t) {
    if (!t.IsValid()) return wxString();
    const wxDateTime::Tm tm = t.GetTm();
    if (tm.year < 0 || tm.year > 9999)
        return FormatC("%04d-%02d-%02d %02d:%02d:%02d", tm.year, tm.mon + 1, tm.mday, tm.hour, tm.min, tm.sec);
    // "YYYY-MM-DD HH:MM:SS", digit by digit.
    wchar_t text[19];
    auto put = [&text](int at, int value, int digits) {
        for (int i = at + digits - 1; i >= at; --i, value /= 10) text[i] = static_cast<wchar_t>(L'0' + value % 10);
    };
    put(0, tm.year, 4);
    put(5, tm.mon + 1, 2);
    put(8, tm.mday, 2);
    put(11, tm.hour, 2);
    put(14, tm.min, 2);
    put(17, tm.sec, 2);
    text[4] = text[7] = L'-';
    text[10] = L' ';
    text[13] = text[16] = L':';
    return wxString(text, 19);
}

namespace {

// The fields of "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS" (a "T" between is
// accepted too) from the first characters of a text of size characters;
// false when it is no such date.
bool ParseDateFields(const char* s, size_t size, int& y, int& mo, int& d, int& h, int& mi, int& sec) {
    auto num = [&](size_t pos, size_t len, int& out) {
        if (pos + len > size) return false;
        out = 0;
        for (size_t i = pos; i < pos + len; ++i) {
            if (s[i] < '0' || s[i] > '9') return false;
            out = out * 10 + (s[i] - '0');
        }
        return true;
    };
    h = mi = sec = 0;
    if (!num(0, 4, y) || size < 10 || s[4] != '-' || !num(5, 2, mo) || s[7] != '-' || !num(8, 2, d)) return false;
    if (size > 10) {
        if (size < 19 || (s[10] != ' ' && s[10] != 'T') || !num(11, 2, h) || s[13] != ':' || !num(14, 2, mi) ||
            s[16] != ':' || !num(17, 2, sec))
            return false;
    }
    return !(mo < 1 || mo > 12 || d < 1 || d > wxDateTime::GetNumberOfDays(wxDateTime::Month(mo - 1), y) || h > 23 ||
             mi > 59 || sec > 59);
}

wxDateTime LocalDateTime(int y, int mo, int d, int h, int mi, int sec) {
    return wxDateTime(static_cast<wxDateTime::wxDateTime_t>(d), wxDateTime::Month(mo - 1), y,
                      static_cast<wxDateTime::wxDateTime_t>(h), static_cast<wxDateTime::wxDateTime_t>(mi),
                      static_cast<wxDateTime::wxDateTime_t>(sec));
}

}  // namespace

wxDateTime CDbDayTimes::At(int year, int month, int day, int hour, int minute, int second) {
    // Years well inside the range of the C library's time.
    if (year < 1971 || year > 2036) return LocalDateTime(year, month, day, hour, minute, second);
    const int key = (year * 100 + month) * 100 + day;
    if (key == m_lastKey) return At(m_last, year, month, day, hour, minute, second);
    auto it = m_days.find(key);
    if (it == m_days.end()) {
        // One offset from UTC the whole day, and the clock shows each of its
        // times once: midnight, midday, the last second and the next midnight
        // lie as far apart as on the clock.
        const bool lastOfMonth = day == wxDateTime::GetNumberOfDays(wxDateTime::Month(month - 1), year);
        const int nextDay = lastOfMonth ? 1 : day + 1, nextMonth = lastOfMonth ? month % 12 + 1 : month;
        const int nextYear = lastOfMonth && month == 12 ? year + 1 : year;
        auto isEven = [&](time_t start) {
            auto shows = [start](long later, int y, int mo, int d, int h, int mi, int s) {
                const time_t t = start + later;
                std::tm tm{};
                return localtime_r(&t, &tm) && tm.tm_year + 1900 == y && tm.tm_mon + 1 == mo && tm.tm_mday == d &&
                       tm.tm_hour == h && tm.tm_min == mi && tm.tm_sec == s;
            };
            return shows(0, year, month, day, 0, 0, 0) && shows(43200, year, month, day, 12, 0, 0) &&
                   shows(86399, year, month, day, 23, 59, 59) && shows(86400, nextYear, nextMonth, nextDay, 0, 0, 0);
        };
        // The midnight of a day whose offset is that of the day before and
        // of the next day is the UTC midnight moved by the offset: found
        // without the C library's mktime, which reads the zone file again on
        // every call. On such a day the clock shows midnight once, at the
        // time mktime gives.
        std::tm utcDay{};
        utcDay.tm_year = year - 1900;
        utcDay.tm_mon = month - 1;
        utcDay.tm_mday = day;
        const time_t utcMidnight = timegm(&utcDay);
        auto offsetAt = [](time_t t) {
            std::tm tm{};
            return localtime_r(&t, &tm) ? tm.tm_gmtoff : std::numeric_limits<long>::min();
        };
        const long offset = offsetAt(utcMidnight);
        const time_t guess = utcMidnight - offset;
        wxLongLong midnight;
        bool even = offset != std::numeric_limits<long>::min() && offsetAt(guess - 86400) == offset &&
                    offsetAt(guess) == offset && offsetAt(guess + 86400) == offset && isEven(guess);
        if (even) {
            midnight = wxLongLong(static_cast<wxLongLong_t>(guess)) * 1000;
        } else {
            midnight = LocalDateTime(year, month, day, 0, 0, 0).GetValue();
            even = midnight % 1000 == 0 && isEven(static_cast<time_t>((midnight / 1000).GetValue()));
        }
        it = m_days.emplace(key, Day{midnight, even}).first;
    }
    m_lastKey = key;
    m_last = it->second;
    return At(m_last, year, month, day, hour, minute, second);
}

wxDateTime CDbDayTimes::At(const Day& d, int year, int month, int day, int hour, int minute, int second) {
    if (!d.even) return LocalDateTime(year, month, day, hour, minute, second);
    return wxDateTime(d.midnight + ((hour * 60 + minute) * 60 + second) * 1000);
}

wxDateTime DbParseDate(const wxString& text, CDbDayTimes* days) {
    int y, mo, d, h, mi, sec;
    // A text of plain ASCII is read in place; any other goes through the
    // conversion of the C library, as it always has.
    char head[19];
    const size_t size = text.length();
    const wchar_t* w = text.wc_str();
    bool ascii = true;
    for (size_t i = 0; i < size && ascii; ++i) {
        ascii = w[i] >= 0 && w[i] < 0x80;
        if (i < sizeof head) head[i] = static_cast<char>(w[i]);
    }
    if (ascii) {
        if (!ParseDateFields(head, size, y, mo, d, h, mi, sec)) return wxDateTime();
    } else {
        const std::string s = text.ToStdString();
        if (!ParseDateFields(s.data(), s.size(), y, mo, d, h, mi, sec)) return wxDateTime();
    }
    return days ? days->At(y, mo, d, h, mi, sec) : LocalDateTime(y, mo, d, h, mi, sec);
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

// The order of two texts by cp1251::CompareNoCase, read from UTF-8 as
// wxString::FromUTF8 reads them; -2 when a text is not well-formed UTF-8 (the
// caller then takes the texts through wxString).
int CompareUtf8Texts(const unsigned char* a, int na, const unsigned char* b, int nb) {
    int ia = 0, ib = 0, order = 0;
    unsigned long ca, cb;
    while (ia < na && ib < nb) {
        if (a[ia] == b[ib] && a[ia] < 0x80) {  // the same ASCII character
            ++ia, ++ib;
            continue;
        }
        if (!NextCodePoint(a, na, ia, ca) || !NextCodePoint(b, nb, ib, cb)) return -2;
        if (ca == cb) continue;
        const unsigned long ka = cp1251::OrderKey(ca), kb = cp1251::OrderKey(cb);
        if (ka != kb) {
            order = ka < kb ? -1 : 1;
            break;
        }
    }
    if (order == 0 && (ia < na || ib < nb)) order = ia < na ? 1 : -1;
    // The rest of both must be well-formed too: a text that is not reads as
    // an empty one.
    while (ia < na)
        if (a[ia] < 0x80) ++ia;
        else if (!NextCodePoint(a, na, ia, ca)) return -2;
    while (ib < nb)
        if (b[ib] < 0x80) ++ib;
        else if (!NextCodePoint(b, nb, ib, cb)) return -2;
    return order;
}

// Order of two UTF-8 texts by cp1251::CompareNoCase; pure ASCII is compared
// in place, which gives the same order. Texts with other characters are
// compared as they are decoded, without making strings of them.
int CompareNoCaseUtf8(void*, int na, const void* a, int nb, const void* b) {
    const auto* pa = static_cast<const unsigned char*>(a);
    const auto* pb = static_cast<const unsigned char*>(b);
    const int n = na < nb ? na : nb;
    for (int i = 0; i < n; ++i) {
        const unsigned char ca = pa[i], cb = pb[i];
        if (ca >= 0x80 || cb >= 0x80) {
            const int order = CompareUtf8Texts(pa, na, pb, nb);
            if (order != -2) return order;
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

// Order of two UTF-8 texts by CompareNatural.
int CompareNaturalUtf8(void*, int na, const void* a, int nb, const void* b) {
    return CompareNatural(wxString::FromUTF8(static_cast<const char*>(a), na),
                          wxString::FromUTF8(static_cast<const char*>(b), nb));
}

}  // namespace

[[noreturn]] void ThrowDbError(sqlite3* db, int rc, const wxString& file) { throw MakeDbError(db, rc, file); }

void RegisterNoCaseCollation(sqlite3* db) {
    sqlite3_create_collation_v2(db, kNoCaseCollation, SQLITE_UTF8, nullptr, &CompareNoCaseUtf8, nullptr);
    sqlite3_create_collation_v2(db, kNaturalCollation, SQLITE_UTF8, nullptr, &CompareNaturalUtf8, nullptr);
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
        sqlite3_busy_handler(db, &CDaoDatabase::OnBusy, this);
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

void CDaoDatabase::SetBusyTimeout(int milliseconds) { m_nBusyTimeout = milliseconds; }

namespace {

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

bool CDaoDatabase::GaveUpLately() const { return m_bGaveUp && SteadyMs() - m_nGaveUpAt < 1000; }

int CDaoDatabase::OnBusy(void* self, int tries) {
    // The pauses of the engine's own busy timeout: short at first, then
    // longer, at most a tenth of a second.
    static constexpr int kPauses[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    auto* db = static_cast<CDaoDatabase*>(self);
    if (tries == 0) db->m_nWaitedNow = 0;
    const int left = db->m_nBusyTimeout - db->m_nWaitedNow;
    if (left <= 0) {
        if (db->m_nWaitedNow > 0) {
            db->m_bGaveUp = true;
            db->m_nGaveUpAt = SteadyMs();
        }
        return 0;
    }
    const int pause = std::min(left, kPauses[std::min<size_t>(static_cast<size_t>(tries), std::size(kPauses) - 1)]);
    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    db->m_nWaitedNow += pause;
    db->m_nLockWaitMs += pause;
    return 1;
}

bool IsBusyError(int sqliteCode) { return (sqliteCode & 0xFF) == SQLITE_BUSY || (sqliteCode & 0xFF) == SQLITE_LOCKED; }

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
    // Every parameter gets its new value, so none keeps an old one.
    sqlite3_reset(m_stmt);
    if (sqlite3_bind_parameter_count(m_stmt) != static_cast<int>(params.size()))
        throw CDaoException(SQLITE_RANGE, LoadStr(IDS_DB_ERROR), "parameter count does not match: " + m_sql);
    m_texts.resize(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
        const int idx = static_cast<int>(i) + 1;
        const CDbValue& v = params[i];
        int rc;
        if (const auto* n = std::get_if<int64_t>(&v)) {
            rc = sqlite3_bind_int64(m_stmt, idx, *n);
        } else if (const auto* d = std::get_if<double>(&v)) {
            rc = sqlite3_bind_double(m_stmt, idx, *d);
        } else if (const auto* s = std::get_if<wxString>(&v)) {
            // The text stays in m_texts[i] until the parameter is bound again.
            std::string& u = m_texts[i];
            ToUtf8(*s, u);
            rc = sqlite3_bind_text(m_stmt, idx, u.data(), static_cast<int>(u.size()), SQLITE_STATIC);
        } else {
            rc = sqlite3_bind_null(m_stmt, idx);
        }
        if (rc != SQLITE_OK) {
            sqlite3_clear_bindings(m_stmt);
            ThrowDbError(m_db, rc);
        }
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
    // The value is read on the thread that steps the statement, so that its
    // accessors need not lock the connection again for each part of it.
    sqlite3_value* value = sqlite3_column_value(m_stmt, i);
    switch (sqlite3_value_type(value)) {
        case SQLITE_INTEGER:
            return CDbValue{static_cast<int64_t>(sqlite3_value_int64(value))};
        case SQLITE_FLOAT:
            return CDbValue{sqlite3_value_double(value)};
        case SQLITE_TEXT: {
            const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(value));
            return CDbValue{FromUtf8(t, static_cast<size_t>(sqlite3_value_bytes(value)))};
        }
        case SQLITE_BLOB:
            return CDbValue{wxString()};
        default:
            return CDbValue{};
    }
}

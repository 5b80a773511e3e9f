/*
 * Keeps a query's rows in memory and copies one at a time between that store and the members a
 * derived class binds. DoFieldExchange supplies the bindings, and their order is shared by each
 * row's values, m_editStart and m_writable, so one index from ColumnIndex serves them all. Open
 * comes first: it fixes source and options, reads the update table's columns when the set is
 * updatable, and has LoadRows run the SELECT from BuildSelect. Moves and searches then work on the
 * stored rows alone. AddNew or Edit followed by Update, and Delete, write to the database at once
 * and adjust the stored rows to match.
 */
#include "db/DaoRecordset.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>

#include <wx/arrstr.h>

#include "base/Cp1251.h"
#include "base/NumberFormat.h"
#include "base/StringTable.h"
#include "db/DbStrings.h"

namespace {

// Takes off one outer pair of brackets, so "[QueryAnalys]" becomes "QueryAnalys"; other text comes
// back unchanged.
wxString StripBrackets(const wxString& name) {
    if (name.length() >= 2 && name[0] == '[' && name.Last() == ']') return name.Mid(1, name.length() - 2);
    return name;
}

// Tells a table or view name from SQL text: a SELECT contains spaces and fails the test. A name
// with a space or a letter outside ASCII also counts as SQL text.
bool IsIdentifier(const wxString& text) {
    if (text.empty()) return false;
    for (wxUniChar c : text)
        if (!(c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

// The cast from void* relies on kind matching the member's real type, which the DFX_ functions
// ensure. A 32-bit member is widened to int64_t, the integer type the other functions here look
// for in a CDbValue.
CDbValue MemberValue(const CFieldExchange::Binding& b) {
    switch (b.kind) {
        case CFieldExchange::kText:
            return CDbValue{*static_cast<const wxString*>(b.member)};
        case CFieldExchange::kLong:
            return CDbValue{int64_t{*static_cast<const int32_t*>(b.member)}};
        case CFieldExchange::kDouble:
            return CDbValue{*static_cast<const double*>(b.member)};
        case CFieldExchange::kDate:
            return DbDateValue(*static_cast<const wxDateTime*>(b.member));
    }
    return CDbValue{};
}

// NULL becomes the empty text, 0 or the invalid date.
void SetMember(const CFieldExchange::Binding& b, const CDbValue& v, CDbDayTimes* days = nullptr) {
    // At most one of these pointers is set. All three are null for NULL, which leads each case
    // below to its empty value.
    const auto* n = std::get_if<int64_t>(&v);
    const auto* d = std::get_if<double>(&v);
    const auto* s = std::get_if<wxString>(&v);
    switch (b.kind) {
        case CFieldExchange::kText: {
            // A text is copied into the member's own storage, which keeps its
            // room from one row to the next.
            auto& m = *static_cast<wxString*>(b.member);
            // A number read into a text member is formatted; 15 significant digits hide binary
            // rounding, so 0.1 + 0.2 gives "0.3".
            if (s) m = *s;
            else if (n) m = FormatC("%lld", static_cast<long long>(*n));
            else if (d) m = FormatC("%.15g", *d);
            else m.clear();
            break;
        }
        case CFieldExchange::kLong: {
            auto& m = *static_cast<int32_t*>(b.member);
            // A fractional value is rounded to the nearest integer with halves away from zero, so
            // 2.5 becomes 3 and -2.5 becomes -3.
            m = n ? static_cast<int32_t>(*n) : d ? static_cast<int32_t>(std::lround(*d)) : s ? static_cast<int32_t>(AtolC(*s)) : 0;
            break;
        }
        case CFieldExchange::kDouble: {
            auto& m = *static_cast<double*>(b.member);
            m = d ? *d : n ? static_cast<double>(*n) : s ? AtofC(*s) : 0.0;
            break;
        }
        // Only text is parsed as a date; a numeric cell gives the invalid date, just as NULL does.
        case CFieldExchange::kDate:
            *static_cast<wxDateTime*>(b.member) = s ? DbParseDate(*s, days) : wxDateTime();
            break;
    }
}

// NULL matches nothing, not even NULL, and a text never matches a number: "5" does not find 5. Two
// numbers compare as doubles, so the integer 5 does find 5.0.
bool MatchesNoCase(const CDbValue& cell, const CDbValue& wanted) {
    if (IsNull(cell) || IsNull(wanted)) return false;
    const auto* cs = std::get_if<wxString>(&cell);
    const auto* ws = std::get_if<wxString>(&wanted);
    if (cs && ws) return cp1251::EqualsNoCase(*cs, *ws);
    if (cs || ws) return false;
    const double x = std::holds_alternative<int64_t>(cell) ? static_cast<double>(std::get<int64_t>(cell)) : std::get<double>(cell);
    const double y = std::holds_alternative<int64_t>(wanted) ? static_cast<double>(std::get<int64_t>(wanted)) : std::get<double>(wanted);
    return x == y;
}

CDaoException ProgramError(const wxString& detail) { return CDaoException(SQLITE_ERROR, LoadStr(IDS_DB_ERROR), detail); }

}  // namespace

// ---------------------------------------------------------------- field exchange

void CFieldExchange::Add(const char* name, ValueKind kind, void* member) {
    // Brackets go here, so that later lookups compare bare names and QuoteIdent adds the only
    // quoting. The field type in force at this moment decides which list receives the binding.
    Binding b{StripBrackets(wxString::FromUTF8(name)), kind, member};
    (m_type == param ? m_params : m_columns).push_back(b);
}

// These functions store the member's address, not its value, so the member must stay in place for
// as long as the bindings are used.
void DFX_Text(CFieldExchange* pFX, const char* name, wxString& value) { pFX->Add(name, CFieldExchange::kText, &value); }
void DFX_Long(CFieldExchange* pFX, const char* name, int32_t& value) { pFX->Add(name, CFieldExchange::kLong, &value); }
void DFX_Double(CFieldExchange* pFX, const char* name, double& value) { pFX->Add(name, CFieldExchange::kDouble, &value); }
void DFX_DateTime(CFieldExchange* pFX, const char* name, wxDateTime& value) {
    pFX->Add(name, CFieldExchange::kDate, &value);
}

// ---------------------------------------------------------------- record set

CDaoRecordset::CDaoRecordset(CDaoDatabase* pDatabase) : m_pDatabase(pDatabase ? pDatabase : &GetSharedDatabase()) {}

CDaoRecordset::~CDaoRecordset() = default;

// Runs DoFieldExchange on first use, because a virtual of the derived class cannot be reached from
// the base constructor. It must run only once: Add appends, so a second run would bind each column
// twice.
const CFieldExchange& CDaoRecordset::Bindings() {
    if (!m_bBindingsRead) {
        DoFieldExchange(&m_fields);
        m_bBindingsRead = true;
    }
    return m_fields;
}

// Only stores the names; ReadUpdateTable checks them during Open. Call this before the first
// updatable Open, since a later change is not read while the connection and file stay the same. An
// empty table name leaves the set read-only.
void CDaoRecordset::SetUpdateTarget(const wxString& table, std::vector<wxString> keyColumns) {
    m_updateTable = table;
    m_keyColumns = std::move(keyColumns);
}

// Ignores case and brackets, and returns -1 for an unbound name. It searches m_fields directly, so
// Bindings must have run before.
int CDaoRecordset::ColumnIndex(const wxString& name) const {
    const wxString wanted = StripBrackets(name);
    for (size_t i = 0; i < m_fields.m_columns.size(); ++i)
        if (m_fields.m_columns[i].name.CmpNoCase(wanted) == 0) return static_cast<int>(i);
    return -1;
}

// A plain name becomes a SELECT of just the bound columns; other text is used as it stands. The
// WHERE and ORDER BY parts are appended at the end, so a SELECT text combined with parameters, a
// filter or a sort must not already carry those clauses.
CSqlQuery CDaoRecordset::BuildSelect() {
    const CFieldExchange& f = Bindings();
    const wxString source = m_source.IsEmpty() ? GetDefaultSQL() : m_source.sql;
    const wxString name = StripBrackets(source);
    const bool isName = IsIdentifier(name);
    CSqlQuery q;
    if (isName) {
        wxString cols;
        for (const auto& c : f.m_columns) cols += (cols.empty() ? "" : ", ") + QuoteIdent(c.name);
        q.sql = "SELECT " + cols + " FROM " + QuoteIdent(name);
    } else {
        q = m_source.IsEmpty() ? CSqlQuery{source, {}} : m_source;
    }
    CSqlQuery where;
    // Parameter values are taken from the members now, which is how a requery picks up changed
    // ones.
    for (const auto& p : f.m_params) {
        const wxString collate = p.kind == CFieldExchange::kText ? wxString(" COLLATE ") + kNoCaseCollation : wxString();
        where.And(QuoteIdent(p.name) + " = ?" + collate, {MemberValue(p)});
    }
    // The parentheses keep an OR inside the filter from escaping the parameter conditions: p = ?
    // AND (a = 1 OR b = 2).
    if (!m_filter.IsEmpty()) where.And("(" + m_filter.sql + ")", m_filter.params);
    if (!where.IsEmpty()) {
        q.sql += " WHERE " + where.sql;
        // Values are bound by position, so the source's own come first, then the parameters, then
        // the filter's, in the order of their marks in the text.
        q.params.insert(q.params.end(), where.params.begin(), where.params.end());
    }
    if (!m_strSort.empty()) {
        wxString order;
        // Each sort entry must be the name of a bound column, and the name as bound goes into the
        // SQL. Anything more, such as "Name DESC", is not found and throws.
        for (const wxString& token : wxSplit(m_strSort, ',')) {
            const int i = ColumnIndex(token.Strip(wxString::both));
            if (i < 0) throw ProgramError("sort column not bound: " + token);
            const auto& c = f.m_columns[static_cast<size_t>(i)];
            order += (order.empty() ? "" : ", ") + QuoteIdent(c.name);
            if (c.kind == CFieldExchange::kText) order += wxString(" COLLATE ") + kNaturalCollation;
        }
        q.sql += " ORDER BY " + order;
    }
    return q;
}

// Works out which bound columns may be written, which one the database numbers and where the key
// columns are. Bound columns that the table lacks, such as those a view joins in, stay unwritable
// and are left out of INSERT and UPDATE.
void CDaoRecordset::ReadUpdateTable() {
    const CFieldExchange& f = Bindings();
    m_writable.assign(f.m_columns.size(), false);
    m_keyIndex.clear();
    m_autoKey = -1;
    m_tableColumns.clear();
    CDbStatement st(m_pDatabase->Handle(),
                    CSqlQuery{"SELECT name, type, pk FROM pragma_table_info(?)", {CDbValue{m_updateTable}}});
    int pkCount = 0;
    int pkColumn = -1;
    bool pkInteger = false;
    bool any = false;
    while (st.Step()) {
        any = true;
        const wxString col = std::get<wxString>(st.Column(0));
        m_tableColumns.push_back(col);
        const CDbValue type = st.Column(1);
        const CDbValue pk = st.Column(2);
        const int i = ColumnIndex(col);
        if (i >= 0) m_writable[static_cast<size_t>(i)] = true;
        // pk is 0 for a column outside the primary key, otherwise its place within the key counted
        // from 1.
        if (std::holds_alternative<int64_t>(pk) && std::get<int64_t>(pk) > 0) {
            ++pkCount;
            pkColumn = i;
            pkInteger = std::holds_alternative<wxString>(type) && std::get<wxString>(type).CmpNoCase("INTEGER") == 0;
        }
    }
    if (!any) throw CDaoException(SQLITE_ERROR, LoadStr(IDS_DB_ERROR), "no such table: " + m_updateTable);
    // SQLite numbers rows itself only for a single key column declared exactly INTEGER. A key of
    // two columns, or one declared INT, leaves m_autoKey at -1 and its values are written like the
    // others.
    if (pkCount == 1 && pkInteger && pkColumn >= 0) m_autoKey = pkColumn;
    // A key column has to be both bound and in the table, because KeyCondition takes its value
    // from a stored row to address the table's row.
    for (const wxString& k : m_keyColumns) {
        const int i = ColumnIndex(k);
        if (i < 0 || !m_writable[static_cast<size_t>(i)]) throw ProgramError("key column not bound: " + k);
        m_keyIndex.push_back(i);
    }
}

// Replaces the stored rows and goes to the first one, which ends a pending edit and makes earlier
// bookmarks meaningless. An append-only set stops before the SELECT and leaves the members
// untouched.
void CDaoRecordset::LoadRows() {
    m_rows.clear();
    m_days = CDbDayTimes();
    m_lastModified = -1;
    m_editMode = dbEditNone;
    if (m_bAppendOnly) {
        m_cur = 0;
        return;
    }
    const CFieldExchange& f = Bindings();
    CDbStatement st(m_pDatabase->Handle(), BuildSelect());
    // Maps each bound column to a result column by name, since a SELECT text may return more
    // columns or another order. With A and B bound and a result of B, X, A the map is {2, 0}. If a
    // name occurs twice, the first one is taken.
    std::vector<int> map(f.m_columns.size(), -1);
    for (int c = 0; c < st.ColumnCount(); ++c) {
        const wxString n = st.ColumnName(c);
        for (size_t i = 0; i < map.size(); ++i)
            if (map[i] < 0 && f.m_columns[i].name.CmpNoCase(n) == 0) map[i] = c;
    }
    for (size_t i = 0; i < map.size(); ++i)
        if (map[i] < 0) throw CDaoException(SQLITE_ERROR, LoadStr(IDS_DB_ERROR), "no such column: " + f.m_columns[i].name);
    while (st.Step()) {
        Row r;
        r.values.reserve(map.size());
        for (int c : map) r.values.push_back(st.Column(c));
        m_rows.push_back(std::move(r));
    }
    m_cur = 0;
    LoadMembers();
}

// Before the first row, after the last or in an empty set this does nothing, so the members keep
// their previous values. A deleted row is still loaded.
void CDaoRecordset::LoadMembers() {
    if (m_cur < 0 || m_cur >= static_cast<int>(m_rows.size())) return;
    const Row& r = m_rows[static_cast<size_t>(m_cur)];
    for (size_t i = 0; i < m_fields.m_columns.size(); ++i) SetMember(m_fields.m_columns[i], r.values[i], &m_days);
}

std::vector<CDbValue> CDaoRecordset::MemberValues() const {
    std::vector<CDbValue> v;
    v.reserve(m_fields.m_columns.size());
    for (const auto& b : m_fields.m_columns) v.push_back(MemberValue(b));
    return v;
}

// IS is used rather than = because it also matches a NULL key value, which = never does.
CSqlQuery CDaoRecordset::KeyCondition(const std::vector<CDbValue>& values) const {
    CSqlQuery where;
    for (int i : m_keyIndex) {
        const auto c = static_cast<size_t>(i);
        where.And(QuoteIdent(m_fields.m_columns[c].name) + " IS ?", {values[c]});
    }
    return where;
}

void CDaoRecordset::Open(int nOpenType, const CSqlQuery* pSQL, int nOptions) {
    Close();
    Bindings();
    const int type = nOpenType == AFX_DAO_USE_DEFAULT_TYPE ? m_nDefaultType : nOpenType;
    m_source = pSQL ? *pSQL : CSqlQuery{};
    m_bAppendOnly = (nOptions & dbAppendOnly) != 0;
    // A snapshot is never updatable, nor is a dynaset whose class named no update table.
    m_bUpdatable = type == dbOpenDynaset && !m_updateTable.empty();
    try {
        if (m_bUpdatable) {
            // The columns of the update table are read once for a connection.
            if (m_updateTableOf != m_pDatabase->Handle() || m_updateFile != m_pDatabase->GetName()) {
                // Cleared before the read, so that if ReadUpdateTable throws, the next Open reads
                // the table again instead of trusting half-filled lists.
                m_updateTableOf = nullptr;
                ReadUpdateTable();
                m_updateTableOf = m_pDatabase->Handle();
                m_updateFile = m_pDatabase->GetName();
            }
        } else if (m_bAppendOnly) {
            throw CDaoException(SQLITE_READONLY, LoadStr(IDS_DB_NOT_UPDATABLE));
        }
        LoadRows();
    } catch (...) {
        m_rows.clear();
        m_bUpdatable = false;
        throw;
    }
    // Set last, so a failure anywhere above leaves the set closed.
    m_bOpen = true;
}

// Uses the source and options of the last Open. If loading fails the set is closed, so no partly
// read rows remain in an open set.
void CDaoRecordset::Requery() {
    if (!m_bOpen) throw ProgramError("requery of a closed record set");
    try {
        LoadRows();
    } catch (...) {
        Close();
        throw;
    }
}

// The source, bindings and update table columns survive for the next Open, and the members keep
// their values. m_bUpdatable may stay true, which is why CanUpdate also tests m_bOpen.
void CDaoRecordset::Close() {
    m_bOpen = false;
    m_rows.clear();
    m_cur = 0;
    m_lastModified = -1;
    m_editMode = dbEditNone;
}

// An empty set is at both ends at once. Deleted rows still count as positions, so a set whose rows
// are all deleted is not empty here.
bool CDaoRecordset::IsBOF() const { return m_rows.empty() || m_cur < 0; }
bool CDaoRecordset::IsEOF() const { return m_rows.empty() || m_cur >= static_cast<int>(m_rows.size()); }

bool CDaoRecordset::IsDeleted() const {
    return m_cur >= 0 && m_cur < static_cast<int>(m_rows.size()) && m_rows[static_cast<size_t>(m_cur)].deleted;
}

// Like the other moves, this drops a pending AddNew or Edit without writing it.
void CDaoRecordset::MoveFirst() {
    m_editMode = dbEditNone;
    m_cur = 0;
    LoadMembers();
}

void CDaoRecordset::MoveLast() {
    m_editMode = dbEditNone;
    m_cur = m_rows.empty() ? 0 : static_cast<int>(m_rows.size()) - 1;
    LoadMembers();
}

// Stops one past the last row: with 3 rows m_cur goes 0, 1, 2, 3 and stays at 3. Deleted rows are
// not skipped, so a loop has to test IsDeleted.
void CDaoRecordset::MoveNext() {
    m_editMode = dbEditNone;
    if (m_cur < static_cast<int>(m_rows.size())) ++m_cur;
    LoadMembers();
}

// Stops at -1; from the position after the last row it returns to the last row.
void CDaoRecordset::MovePrev() {
    m_editMode = dbEditNone;
    if (m_cur >= 0) --m_cur;
    LoadMembers();
}

long CDaoRecordset::GetRecordCount() const {
    long n = 0;
    for (const Row& r : m_rows) n += r.deleted ? 0 : 1;
    return n;
}

// Searches from the first row whatever the current position, and skips deleted rows. A pending
// edit ends only when a row is found.
bool CDaoRecordset::FindFirst(const wxString& column, const CDbValue& value) {
    const int c = ColumnIndex(column);
    if (c < 0) throw ProgramError("no such column: " + column);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].deleted || !MatchesNoCase(m_rows[i].values[static_cast<size_t>(c)], value)) continue;
        m_editMode = dbEditNone;
        m_cur = static_cast<int>(i);
        LoadMembers();
        return true;
    }
    return false;
}

int CDaoRecordset::GetBookmark() const {
    return m_cur >= 0 && m_cur < static_cast<int>(m_rows.size()) ? m_cur : -1;
}

// Bookmarks hold until the rows are loaded again, because additions go to the end and deletions
// only set a flag. A deleted row is accepted here.
void CDaoRecordset::SetBookmark(int bookmark) {
    if (bookmark < 0 || bookmark >= static_cast<int>(m_rows.size())) throw CDaoException(0, LoadStr(IDS_DB_NO_CURRENT));
    m_editMode = dbEditNone;
    m_cur = bookmark;
    LoadMembers();
}

bool CDaoRecordset::CanUpdate() const { return m_bOpen && m_bUpdatable; }
bool CDaoRecordset::CanAppend() const { return m_bOpen && m_bUpdatable; }

void CDaoRecordset::RequireUpdatable() const {
    if (!CanUpdate()) throw CDaoException(SQLITE_READONLY, LoadStr(IDS_DB_NOT_UPDATABLE));
}

void CDaoRecordset::RequireCurrent() const {
    if (IsBOF() || IsEOF() || IsDeleted()) throw CDaoException(0, LoadStr(IDS_DB_NO_CURRENT));
}

// m_cur does not move, so CancelUpdate can bring the current row's values back into the members.
void CDaoRecordset::AddNew() {
    RequireUpdatable();
    for (const auto& b : m_fields.m_columns) SetMember(b, CDbValue{});
    m_editStart = MemberValues();
    m_editMode = dbEditAdd;
}

void CDaoRecordset::Edit() {
    RequireUpdatable();
    RequireCurrent();
    // Reloading discards anything assigned to the members before Edit, so changes must be made
    // after this call.
    LoadMembers();
    // The baseline is read back from the members rather than from the stored row. A NULL text, for
    // example, loads as empty text, and comparing that with NULL would make Update write a column
    // nobody changed.
    m_editStart = MemberValues();
    m_editMode = dbEditInProgress;
}

void CDaoRecordset::CancelUpdate() {
    m_editMode = dbEditNone;
    LoadMembers();
}

bool CDaoRecordset::FetchRow(const std::vector<CDbValue>& row, std::vector<CDbValue>& values) {
    // Through the set's own view when it has one (its joined columns come
    // along), else from the update table.
    const wxString source = m_source.IsEmpty() ? StripBrackets(GetDefaultSQL()) : wxString();
    const wxString from = IsIdentifier(source) ? source : m_updateTable;
    wxString cols;
    for (size_t i = 0; i < m_fields.m_columns.size(); ++i) {
        // The update table cannot supply a column that it lacks, so the read is given up and the
        // caller keeps the member values.
        if (from == m_updateTable && !m_writable[i]) return false;
        cols += (cols.empty() ? "" : ", ") + QuoteIdent(m_fields.m_columns[i].name);
    }
    // The select list has no parameter marks, so the key values stay in the right positions when
    // the text is wrapped around the condition.
    CSqlQuery q = KeyCondition(row);
    q.sql = "SELECT " + cols + " FROM " + QuoteIdent(from) + " WHERE " + q.sql + " LIMIT 1";
    CDbStatement st(m_pDatabase->Handle(), q);
    if (!st.Step()) return false;
    values.clear();
    // The select list was built in binding order, so the values need no mapping by name as in
    // LoadRows.
    for (int c = 0; c < st.ColumnCount(); ++c) values.push_back(st.Column(c));
    return true;
}

void CDaoRecordset::Update() {
    if (m_editMode == dbEditNone) throw ProgramError("Update without AddNew or Edit");
    RequireUpdatable();
    const std::vector<CDbValue> now = MemberValues();
    const auto& cols = m_fields.m_columns;

    if (m_editMode == dbEditAdd) {
        CSqlQuery q;
        wxString names, marks;
        auto add = [&](const wxString& column, CDbValue value) {
            names += (names.empty() ? "" : ", ") + QuoteIdent(column);
            marks += marks.empty() ? "?" : ", ?";
            q.params.push_back(std::move(value));
        };
        // The self-numbered key is left out so that SQLite assigns it; a value placed in that
        // member is ignored.
        for (size_t i = 0; i < cols.size(); ++i)
            if (m_writable[i] && static_cast<int>(i) != m_autoKey) add(cols[i].name, now[i]);
        for (auto& derived : DerivedValues()) {
            const wxString& column = derived.first;
            CDbValue& value = derived.second;
            const bool inTable = std::any_of(m_tableColumns.begin(), m_tableColumns.end(),
                                             [&](const wxString& c) { return c.CmpNoCase(column) == 0; });
            // A bound column takes precedence over a derived value of the same name, which also
            // keeps a column from being listed twice in the INSERT.
            if (inTable && ColumnIndex(column) < 0) add(column, std::move(value));
        }
        // With no columns to write, as when only the self-numbered key is bound, SQLite needs
        // DEFAULT VALUES because it does not accept empty lists.
        q.sql = "INSERT INTO " + QuoteIdent(m_updateTable) +
                (names.empty() ? wxString(" DEFAULT VALUES") : " (" + names + ") VALUES (" + marks + ")");
        m_pDatabase->Execute(q);
        Row r;
        r.values = now;
        // The new key is read before any other statement runs, and FetchRow needs it to find the
        // row. The fetch then brings in database defaults and joined columns.
        if (m_autoKey >= 0) r.values[static_cast<size_t>(m_autoKey)] = CDbValue{m_pDatabase->GetLastInsertId()};
        std::vector<CDbValue> fetched;
        if (FetchRow(r.values, fetched)) r.values = std::move(fetched);
        m_rows.push_back(std::move(r));
        m_lastModified = static_cast<int>(m_rows.size()) - 1;
        m_editMode = dbEditNone;
        // A set of 3 rows standing at 3 would otherwise land on the new row, whose index is 3, so
        // it moves to 4. A set standing on a row stays there, and LoadMembers puts that row back
        // into the members; the new row is reached through its bookmark.
        if (m_cur >= m_lastModified) m_cur = static_cast<int>(m_rows.size());  // still after the last row
        LoadMembers();
        AfterWrite();
        return;
    }

    RequireCurrent();
    Row& row = m_rows[static_cast<size_t>(m_cur)];
    CSqlQuery q;
    wxString sets;
    for (size_t i = 0; i < cols.size(); ++i) {
        // Only columns changed since Edit are written, so changes made elsewhere to the other
        // columns are not overwritten.
        if (!m_writable[i] || now[i] == m_editStart[i]) continue;
        sets += (sets.empty() ? "" : ", ") + QuoteIdent(cols[i].name) + " = ?";
        q.params.push_back(now[i]);
    }
    // The edit ends before the statement runs, so after a failure Edit must be called again.
    m_editMode = dbEditNone;
    m_lastModified = m_cur;
    // An edit that changed nothing runs no statement and does not call AfterWrite.
    if (sets.empty()) return;
    // The condition uses the stored values, not the members, so the row is still found when a key
    // column itself was edited. The re-read below uses the new key instead.
    const CSqlQuery where = KeyCondition(row.values);
    q.sql = "UPDATE " + QuoteIdent(m_updateTable) + " SET " + sets + " WHERE " + where.sql;
    q.params.insert(q.params.end(), where.params.begin(), where.params.end());
    m_pDatabase->Execute(q);
    // No changed row means that the key no longer exists in the table. The members go back to the
    // stored values before the error is thrown.
    if (m_pDatabase->GetChanges() == 0) {
        LoadMembers();
        throw CDaoException(0, LoadStr(IDS_DB_ROW_GONE));
    }
    std::vector<CDbValue> updated = now;
    std::vector<CDbValue> fetched;
    if (FetchRow(updated, fetched)) updated = std::move(fetched);
    row.values = std::move(updated);
    LoadMembers();
    AfterWrite();
}

void CDaoRecordset::Delete() {
    RequireUpdatable();
    RequireCurrent();
    m_editMode = dbEditNone;
    Row& row = m_rows[static_cast<size_t>(m_cur)];
    CSqlQuery q = KeyCondition(row.values);
    q.sql = "DELETE FROM " + QuoteIdent(m_updateTable) + " WHERE " + q.sql;
    m_pDatabase->Execute(q);
    // The row is only flagged, so the other indexes stay right. The set remains on it, with its
    // values in the members, until the next move.
    row.deleted = true;
}

// The open type is ignored when the set is already open.
void OpenOrRequery(CDaoRecordset& set, int nOpenType) {
    if (set.IsOpen())
        set.Requery();
    else
        set.Open(nOpenType);
}

// ---------------------------------------------------------------- stored query

CQueryRecordset::CQueryRecordset(const wxString& queryName, CDaoDatabase* pDatabase)
    : CDaoRecordset(pDatabase), m_strQueryName(queryName) {}

// Passing nullptr leaves m_source empty, so BuildSelect falls back on the query name and adds the
// parameters as conditions on the view. FetchRow then re-reads written rows through the same view.
void CQueryRecordset::Open(int nOpenType, const CSqlQuery*, int nOptions) {
    CDaoRecordset::Open(nOpenType, nullptr, nOptions);
}

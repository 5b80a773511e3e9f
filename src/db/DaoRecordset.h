// Record sets over the journal database: the rows of a table, a stored query
// (a view) or a SELECT of the program, with their columns bound to members.
//
// A set reads its rows when it is opened or requeried. A snapshot is a
// read-only copy; a dynaset also adds, edits and deletes rows, each change
// going at once to the set's update table, addressed by the row's key
// columns. Parameters and filter values are bound, never put into SQL text.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include <wx/datetime.h>
#include <wx/string.h>

#include "db/DaoDatabase.h"

// Collects the columns and parameters a record set binds to its members.
class CFieldExchange {
public:
    enum FieldType { outputColumn, param };
    enum ValueKind { kText, kLong, kDouble, kDate };
    struct Binding {
        wxString name;
        ValueKind kind;
        void* member;
    };

    void SetFieldType(FieldType type) { m_type = type; }
    void Add(const char* name, ValueKind kind, void* member);

    std::vector<Binding> m_columns;
    std::vector<Binding> m_params;

private:
    FieldType m_type = outputColumn;
};

// Bind a column (or, after SetFieldType(param), a parameter) to a member.
// Names may be written in brackets ("[QueryAnalys]").
void DFX_Text(CFieldExchange* pFX, const char* name, wxString& value);
void DFX_Long(CFieldExchange* pFX, const char* name, int32_t& value);
void DFX_Double(CFieldExchange* pFX, const char* name, double& value);
void DFX_DateTime(CFieldExchange* pFX, const char* name, wxDateTime& value);

class CDaoRecordset {
public:
    enum OpenType { AFX_DAO_USE_DEFAULT_TYPE = -1, dbOpenDynaset = 2, dbOpenSnapshot = 4 };
    enum OpenOptions { dbAppendOnly = 8 };
    enum EditMode { dbEditNone = 0, dbEditInProgress = 1, dbEditAdd = 2 };

    // pDatabase nullptr: the program's shared database.
    explicit CDaoRecordset(CDaoDatabase* pDatabase = nullptr);
    virtual ~CDaoRecordset();
    CDaoRecordset(const CDaoRecordset&) = delete;
    CDaoRecordset& operator=(const CDaoRecordset&) = delete;

    // Opens the set: nOpenType -1 takes the default of the class; pSQL replaces
    // the default source; dbAppendOnly reads no rows (for adding only).
    // Throws CDaoException; the set is then closed.
    virtual void Open(int nOpenType = AFX_DAO_USE_DEFAULT_TYPE, const CSqlQuery* pSQL = nullptr, int nOptions = 0);
    // Reads the rows again with the current parameters and filter.
    virtual void Requery();
    virtual void Close();
    bool IsOpen() const { return m_bOpen; }

    bool IsBOF() const;
    bool IsEOF() const;
    bool IsDeleted() const;
    void MoveFirst();
    void MoveNext();
    void MovePrev();
    void MoveLast();
    // Number of rows of the set that are not deleted.
    long GetRecordCount() const;

    // Makes the first row whose column equals the value current (texts
    // compared without regard to case); false, and nothing moved, when none.
    bool FindFirst(const wxString& column, const CDbValue& value);
    bool FindFirst(const wxString& column, const wxString& value) { return FindFirst(column, CDbValue{value}); }
    bool FindFirst(const wxString& column, const char* value) { return FindFirst(column, CDbValue{wxString(value)}); }
    bool FindFirst(const wxString& column, const wchar_t* value) { return FindFirst(column, CDbValue{wxString(value)}); }
    bool FindFirst(const wxString& column, int32_t value) { return FindFirst(column, CDbValue{int64_t{value}}); }

    bool CanUpdate() const;
    bool CanAppend() const;
    void AddNew();
    void Edit();
    // Stores the row being added or edited; an added row gets its key from
    // the database and becomes the last-modified row.
    void Update();
    void CancelUpdate();
    void Delete();
    int GetEditMode() const { return m_editMode; }

    // A bookmark is the row's place in the set; -1 none.
    int GetBookmark() const;
    void SetBookmark(int bookmark);
    int GetLastModifiedBookmark() const { return m_lastModified; }

    CDaoDatabase* m_pDatabase;
    // Extra condition of the rows (program-built, with bound values) and the
    // sort: column names separated by commas; texts sort as names do, without
    // regard to case and with the numbers in them by value (CompareNatural).
    CSqlQuery m_filter;
    wxString m_strSort;

protected:
    // A table or view name, or a SELECT.
    virtual wxString GetDefaultSQL() = 0;
    virtual void DoFieldExchange(CFieldExchange* pFX) = 0;
    // After Update wrote an added or changed row (Delete leaves nothing to follow up).
    virtual void AfterWrite() {}
    // Values of columns of the update table that no member is bound to but
    // that follow from the members, written with each added row (a column
    // the table lacks is left out).
    virtual std::vector<std::pair<wxString, CDbValue>> DerivedValues() const { return {}; }

    // For updatable sets: the table that takes additions, edits and deletions
    // and the columns that identify a row in it.
    void SetUpdateTarget(const wxString& table, std::vector<wxString> keyColumns);

    int m_nDefaultType = dbOpenDynaset;

private:
    struct Row {
        std::vector<CDbValue> values;  // as in the database, one per bound column
        bool deleted = false;
    };

    const CFieldExchange& Bindings();
    CSqlQuery BuildSelect();
    void LoadRows();
    void LoadMembers();
    std::vector<CDbValue> MemberValues() const;
    void ReadUpdateTable();
    // Reads the row with the key of row (one value per bound column) again.
    bool FetchRow(const std::vector<CDbValue>& row, std::vector<CDbValue>& values);
    // "key IS ? AND ..." with the key values of a row.
    CSqlQuery KeyCondition(const std::vector<CDbValue>& values) const;
    int ColumnIndex(const wxString& name) const;
    void RequireCurrent() const;
    void RequireUpdatable() const;

    bool m_bOpen = false;
    bool m_bUpdatable = false;
    bool m_bAppendOnly = false;
    bool m_bBindingsRead = false;
    CFieldExchange m_fields;
    CSqlQuery m_source;           // the source text given to Open, or empty for the default
    std::vector<Row> m_rows;
    int m_cur = 0;                // m_rows index; -1 before the first, size() after the last
    int m_lastModified = -1;
    int m_editMode = dbEditNone;
    std::vector<CDbValue> m_editStart;  // member values when the edit began
    CDbDayTimes m_days;                 // the days of the dates read since the rows were loaded

    wxString m_updateTable;
    const sqlite3* m_updateTableOf = nullptr;  // the connection the columns below were read on
    wxString m_updateFile;                     // and its file
    std::vector<wxString> m_keyColumns;
    std::vector<int> m_keyIndex;        // bound column index of each key column
    std::vector<bool> m_writable;       // per bound column: a column of the update table
    std::vector<wxString> m_tableColumns;  // every column of the update table
    int m_autoKey = -1;                 // bound column that the database numbers, or -1
};

// Reads the set again when it is open (with its current parameters), else
// opens it with the open type.
void OpenOrRequery(CDaoRecordset& set, int nOpenType = CDaoRecordset::AFX_DAO_USE_DEFAULT_TYPE);

// A record set over a stored query of the database (a view) with its
// parameters: each parameter selects the rows whose view column of that name
// equals the parameter's current value, on every open and requery.
class CQueryRecordset : public CDaoRecordset {
public:
    explicit CQueryRecordset(const wxString& queryName, CDaoDatabase* pDatabase = nullptr);

    // The SQL text is ignored: the set always runs its stored query.
    void Open(int nOpenType = AFX_DAO_USE_DEFAULT_TYPE, const CSqlQuery* pSQL = nullptr, int nOptions = 0) override;
    const wxString& GetQueryName() const { return m_strQueryName; }

protected:
    wxString GetDefaultSQL() override { return m_strQueryName; }

private:
    wxString m_strQueryName;
};

/*
 * Binds the journal's tables and queries to C++ members and builds the SQL for searches and lists.
 * Each constructor sets the default open type and, for sets that are written, the table and key
 * columns a write goes to; DoFieldExchange then ties columns and query parameters to members.
 * Parameter members must be filled before a set is opened or requeried. Conditions are built as
 * CSqlQuery, which carries its values beside the text, so each question mark must meet its value
 * in the same order.
 */
#include "db/RecordSets.h"

#include "base/Cp1251.h"
#include "base/NumberFormat.h"
#include "db/DbLog.h"
#include "db/Journal.h"

namespace {

// Both begin with a space, because they are appended directly to a column name or a question mark.
const wxString kNoCase = wxString(" COLLATE ") + kNoCaseCollation;
const wxString kNatural = wxString(" COLLATE ") + kNaturalCollation;

// "Column = ? COLLATE RUNOCASE" with the value, when the value is not empty.
void AndNameEquals(CSqlQuery& q, const wxString& column, const wxString& value) {
    // For the column Place and the value "River" this adds one condition and one bound value; for
    // an empty value it adds nothing, which means any.
    if (!value.empty()) q.And(column + " = ?" + kNoCase, {CDbValue{value}});
}

// GetMonth counts from 0, so March comes as 2 and is written as 03. The zero padding makes the
// order of the texts the order of the times.
wxString DayText(const wxDateTime& day, const char* timeOfDay) {
    return FormatC("%04d-%02d-%02d %s", day.GetYear(), day.GetMonth() + 1, day.GetDay(), timeOfDay);
}

}  // namespace

// Validity is tested first, because GetValue may not be asked of an invalid date.
bool IsAnyDay(const wxDateTime& day) { return !day.IsValid() || day.GetValue() == 0; }

CSqlQuery DayRangeCondition(const wxString& column, const wxDateTime& from, const wxDateTime& to) {
    CSqlQuery q;
    // The same day given twice covers that whole day, both ends included; a from later than to
    // matches nothing. The parentheses keep the AND of BETWEEN apart from conditions joined on
    // later. Both days must be valid.
    q.And("(" + column + " BETWEEN ? AND ?)", {CDbValue{DayText(from, "00:00:00")}, CDbValue{DayText(to, "23:59:59")}});
    return q;
}

namespace {

// The sampling date of the analyses on that day, unless the day is 0.
void AndOnDay(CSqlQuery& f, const wxDateTime& day) {
    if (IsAnyDay(day)) return;
    // The column carries its table name because the condition goes into statements that join
    // Analyses with Results.
    const CSqlQuery c = DayRangeCondition("Analyses.\"Date\"", day, day);
    f.And(c.sql, c.params);
}

}  // namespace

// ---------------------------------------------------------------- analyses

CAnalysSet::CAnalysSet(CDaoDatabase* pDatabase) : CDaoRecordset(pDatabase) {
    m_nDefaultType = dbOpenDynaset;
    // Changes go to the row with this KeyAnalys.
    SetUpdateTarget("Analyses", {"KeyAnalys"});
}

void CAnalysSet::DoFieldExchange(CFieldExchange* pFX) {
    DFX_Long(pFX, "[KeyAnalys]", m_KeyAnalys);
    DFX_Text(pFX, "[Station]", m_Station);
    DFX_Text(pFX, "[Place]", m_Place);
    DFX_DateTime(pFX, "[Date]", m_Date);
    DFX_Text(pFX, "[Operator]", m_Operator);
    DFX_DateTime(pFX, "[AnDate]", m_AnDate);
    DFX_Text(pFX, "[FileName]", m_FileName);
    DFX_Text(pFX, "[Comment]", m_Comment);
    DFX_Text(pFX, "[Sample]", m_Sample);
    DFX_Text(pFX, "[Method]", m_Method);
}

CSqlQuery CAnalysSet::ByKey(int32_t key) {
    return CSqlQuery{"SELECT * FROM Analyses WHERE KeyAnalys = ? LIMIT 1", {CDbValue{int64_t{key}}}};
}

std::vector<std::pair<wxString, CDbValue>> CAnalysSet::DerivedValues() const {
    // Search folds the wanted station with the same function, so the two must change together or
    // stations stop being found.
    return {{"StationKey", CDbValue{cp1251::FoldCase(m_Station)}}};
}

void CAnalysSet::AfterWrite() { FillStationKeysIfAny(*m_pDatabase); }

// The values follow the question marks: from, to, then the criteria that are not empty, then the
// row limit. With only a station given there are four: from, to, station, top.
CSqlQuery CAnalysSet::Search(const CAnalysSearch& c, bool stationKeys) {
    CSqlQuery where = DayRangeCondition("\"Date\"", c.from, c.to);
    // Without the key column the names are compared under the collation; with it the folded key is
    // compared by plain equality.
    if (!stationKeys) {
        AndNameEquals(where, "Station", c.station);
    } else if (!c.station.empty()) {
        where.And("StationKey = ?", {CDbValue{cp1251::FoldCase(c.station)}});
    }
    AndNameEquals(where, "Place", c.place);
    AndNameEquals(where, "Method", c.method);
    AndNameEquals(where, "Operator", c.oper);
    // KeyAnalys settles the order of analyses with equal dates, so the limit cuts at a definite
    // row. The rows kept are the earliest.
    CSqlQuery q{"SELECT * FROM Analyses WHERE " + where.sql + " ORDER BY \"Date\", KeyAnalys LIMIT ?", where.params};
    q.params.push_back(CDbValue{int64_t{c.top}});
    return q;
}

// ---------------------------------------------------------------- results

CResultSet::CResultSet(CDaoDatabase* pDatabase) : CQueryRecordset("ResultsQuery", pDatabase) {
    m_nDefaultType = dbOpenDynaset;
    // The rows come from a query, so the table is named here; one result is told by its analysis
    // and its component's name together.
    SetUpdateTarget("Results", {"Analys", "Parametr"});
}

void CResultSet::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    DFX_Text(pFX, "[Parametr]", m_Parametr);
    DFX_Double(pFX, "[Value]", m_Value);
    DFX_Long(pFX, "[Analys]", m_Analys);
    // From here on the fields are inputs of the query: m_QueryAnalys chooses the analysis, while
    // m_Analys above is the column read from each row.
    pFX->SetFieldType(CFieldExchange::param);
    DFX_Long(pFX, "[QueryAnalys]", m_QueryAnalys);
}

// The query is asked for by exactly this name, so its spelling cannot be changed here alone. No
// update target is set, as the rows are only read.
CLeftResultsSet::CLeftResultsSet(CDaoDatabase* pDatabase) : CQueryRecordset("LeftResusultsQuery", pDatabase) {
    m_nDefaultType = dbOpenSnapshot;
}

void CLeftResultsSet::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    DFX_Text(pFX, "[Parametr]", m_Parametr);
    pFX->SetFieldType(CFieldExchange::param);
    DFX_Long(pFX, "[QueryAnalys]", m_QueryAnalys);
}

// ---------------------------------------------------------------- dictionary

CParametrSet::CParametrSet(CDaoDatabase* pDatabase) : CDaoRecordset(pDatabase) {
    m_nDefaultType = dbOpenDynaset;
    // The default SQL is just the table, so the order by name comes from here.
    m_strSort = "Parametr";
    SetUpdateTarget("Parametres", {"KeyParametr"});
}

void CParametrSet::DoFieldExchange(CFieldExchange* pFX) {
    DFX_Long(pFX, "[KeyParametr]", m_KeyParametr);
    DFX_Text(pFX, "[Parametr]", m_Parametr);
    DFX_Text(pFX, "[Quant]", m_Quant);
    DFX_Double(pFX, "[DefValue]", m_DefValue);
}

CQuantSet::CQuantSet(CDaoDatabase* pDatabase) : CDaoRecordset(pDatabase) { m_nDefaultType = dbOpenSnapshot; }

wxString CQuantSet::GetDefaultSQL() {
    // The collation stands inside DISTINCT, so units that differ only in case give one row. The
    // alias keeps the column name that DoFieldExchange asks for.
    return "SELECT DISTINCT Quant" + kNoCase + " AS Quant FROM Parametres ORDER BY 1";
}

void CQuantSet::DoFieldExchange(CFieldExchange* pFX) { DFX_Text(pFX, "[Quant]", m_Quant); }

// ---------------------------------------------------------------- stations and points

CStationSet::CStationSet(CDaoDatabase* pDatabase) : CDaoRecordset(pDatabase) {
    m_nDefaultType = dbOpenDynaset;
    SetUpdateTarget("Stations", {"KeyStation"});
}

// The order is part of the statement because it needs its own collation.
wxString CStationSet::GetDefaultSQL() { return "SELECT KeyStation, Station FROM Stations ORDER BY Station" + kNatural; }

void CStationSet::DoFieldExchange(CFieldExchange* pFX) {
    DFX_Long(pFX, "[KeyStation]", m_KeyStation);
    DFX_Text(pFX, "[Station]", m_Station);
}

CPlaceSet::CPlaceSet(CDaoDatabase* pDatabase) : CQueryRecordset("PlacesQuery", pDatabase) {
    m_nDefaultType = dbOpenDynaset;
    SetUpdateTarget("Places", {"KeyPlace"});
}

void CPlaceSet::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    DFX_Text(pFX, "[Place]", m_Place);
    // Here m_Station is the key of the station; in CStationSet the member of that name is its
    // text.
    DFX_Long(pFX, "[Station]", m_Station);
    DFX_Long(pFX, "[KeyPlace]", m_KeyPlace);
    pFX->SetFieldType(CFieldExchange::param);
    DFX_Long(pFX, "[QueryStation]", m_QueryStation);
}

// ---------------------------------------------------------------- critical values

CCritValuesSet::CCritValuesSet(CDaoDatabase* pDatabase) : CQueryRecordset("CritValuesQuery", pDatabase) {
    m_nDefaultType = dbOpenDynaset;
    // A critical value is told by point and component together, so a new row needs both m_Place
    // and m_KeyParametr, as CPlacesEditor::PutUnderControl fills them.
    SetUpdateTarget("CritValues", {"Place", "KeyParametr"});
}

void CCritValuesSet::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    DFX_Text(pFX, "[Parametr]", m_Parametr);
    DFX_Double(pFX, "[CritValue]", m_CritValue);
    DFX_Long(pFX, "[Place]", m_Place);
    DFX_Text(pFX, "[Quant]", m_Quant);
    DFX_Long(pFX, "[KeyParametr]", m_KeyParametr);
    pFX->SetFieldType(CFieldExchange::param);
    DFX_Long(pFX, "QueryPlace", m_QueryPlace);
}

// Unlike CCritValuesSet this set has no update target and reads no keys.
CCritValues0Set::CCritValues0Set(CDaoDatabase* pDatabase) : CQueryRecordset("CritValuesQuery0", pDatabase) {
    m_nDefaultType = dbOpenSnapshot;
}

void CCritValues0Set::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    DFX_Text(pFX, "[Parametr]", m_Parametr);
    DFX_Text(pFX, "[Quant]", m_Quant);
    DFX_Double(pFX, "[CritValue]", m_CritValue);
    pFX->SetFieldType(CFieldExchange::param);
    DFX_Long(pFX, "QueryPlace", m_QueryPlace);
}

CCritValues1Set::CCritValues1Set(CDaoDatabase* pDatabase) : CQueryRecordset("CritValuesQuery1", pDatabase) {
    m_nDefaultType = dbOpenSnapshot;
}

void CCritValues1Set::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    DFX_Text(pFX, "[Parametr]", m_Parametr);
    DFX_Text(pFX, "[Quant]", m_Quant);
    DFX_Double(pFX, "[CritValue]", m_CritValue);
    pFX->SetFieldType(CFieldExchange::param);
    // Both parameters are names, not keys as in the other sets of critical values; CJournalLookup
    // passes the texts it was given straight on.
    DFX_Text(pFX, "QueryPlace", m_QueryPlace);
    DFX_Text(pFX, "QueryStation", m_QueryStation);
}

CLeftCritValuesSet::CLeftCritValuesSet(CDaoDatabase* pDatabase) : CQueryRecordset("LeftCritValuesQuery", pDatabase) {
    m_nDefaultType = dbOpenSnapshot;
}

void CLeftCritValuesSet::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    DFX_Text(pFX, "[Parametr]", m_Parametr);
    DFX_Long(pFX, "[KeyParametr]", m_KeyParametr);
    // The default value is read along so that PutUnderControl can copy it into the new critical
    // value without another search.
    DFX_Double(pFX, "[DefValue]", m_DefValue);
    pFX->SetFieldType(CFieldExchange::param);
    DFX_Long(pFX, "QueryPlace", m_QueryPlace);
}

// ---------------------------------------------------------------- journal summaries

CMethodSet::CMethodSet(CDaoDatabase* pDatabase) : CDaoRecordset(pDatabase) { m_nDefaultType = dbOpenSnapshot; }

wxString CMethodSet::GetDefaultSQL() {
    // Two collations work here: the first merges spellings that differ in case, the second only
    // orders the merged names.
    return "SELECT DISTINCT Method" + kNoCase + " AS Method FROM Analyses ORDER BY Method" + kNatural;
}

void CMethodSet::DoFieldExchange(CFieldExchange* pFX) { DFX_Text(pFX, "[Method]", m_Method); }

CResultParametrSet::CResultParametrSet(CDaoDatabase* pDatabase) : CDaoRecordset(pDatabase) {
    m_nDefaultType = dbOpenSnapshot;
    m_strSort = "Parametr";
}

wxString CResultParametrSet::GetDefaultSQL() {
    // The inner join leaves out analyses without results, and a component found in many analyses
    // comes once.
    return "SELECT DISTINCT Results.Parametr" + kNoCase +
           " AS Parametr FROM Analyses INNER JOIN Results ON Analyses.KeyAnalys = Results.Analys";
}

void CResultParametrSet::DoFieldExchange(CFieldExchange* pFX) { DFX_Text(pFX, "[Parametr]", m_Parametr); }

// Criteria left empty add no condition: with only a method set the filter has one condition and
// one value, and with nothing set it selects all rows.
CSqlQuery CResultParametrSet::BuildFilter() const {
    CSqlQuery f;
    AndNameEquals(f, "Analyses.Method", m_strMethod);
    AndNameEquals(f, "Analyses.Place", m_strPlace);
    AndNameEquals(f, "Analyses.Station", m_strStation);
    AndOnDay(f, m_timeDate);
    return f;
}

void CResultParametrSet::Open(int nOpenType, const CSqlQuery* pSQL, int nOptions) {
    // The filter is made anew from the criteria members, here and in Requery, so a changed
    // criterion takes effect only at the next of these calls, and a filter put into m_filter by
    // hand is overwritten.
    m_filter = BuildFilter();
    CDaoRecordset::Open(nOpenType, pSQL, nOptions);
}

void CResultParametrSet::Requery() {
    m_filter = BuildFilter();
    CDaoRecordset::Requery();
}

CResultPlaceSet::CResultPlaceSet(CDaoDatabase* pDatabase) : CDaoRecordset(pDatabase) {
    m_nDefaultType = dbOpenSnapshot;
    m_strSort = "Station,Place";
}

wxString CResultPlaceSet::GetDefaultSQL() {
    // DISTINCT works on the pair, so a point name used at two stations gives two rows.
    return "SELECT DISTINCT Analyses.Station" + kNoCase + " AS Station, Analyses.Place" + kNoCase +
           " AS Place FROM Analyses INNER JOIN Results ON Analyses.KeyAnalys = Results.Analys";
}

void CResultPlaceSet::DoFieldExchange(CFieldExchange* pFX) {
    DFX_Text(pFX, "[Place]", m_Place);
    DFX_Text(pFX, "[Station]", m_Station);
}

CSqlQuery CResultPlaceSet::BuildFilter() const {
    CSqlQuery f;
    AndNameEquals(f, "Analyses.Method", m_strMethod);
    // This column belongs to Results, which the default statement joins in; a filter on it keeps
    // the places where the component has a result.
    AndNameEquals(f, "Results.Parametr", m_strParametr);
    AndOnDay(f, m_timeDate);
    return f;
}

void CResultPlaceSet::Open(int nOpenType, const CSqlQuery* pSQL, int nOptions) {
    m_filter = BuildFilter();
    CDaoRecordset::Open(nOpenType, pSQL, nOptions);
}

void CResultPlaceSet::Requery() {
    // Without this the set would be read again with the criteria of its last opening.
    m_filter = BuildFilter();
    CDaoRecordset::Requery();
}

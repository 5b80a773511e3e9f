/*
 * Reads and edits one analysis, the current row of a set the caller owns, together with its result
 * rows in a set of its own. Open comes first, because it aims the result queries at the key of the
 * analysis. ShowStation and then ShowPlace choose the sampling point, and ReadResults colours the
 * rows by the critical values loaded at that moment. The reading methods query afresh, while those
 * that change a result look it up by component name in the set as it stands.
 */
#include "db/AnalysEditor.h"

#include <cmath>

#include "base/NumberText.h"
#include "base/StringTable.h"
#include "db/AnalysJournal.h"

std::optional<COLORREF> ResultColour(double value, double critValue) {
    // Written as a negated comparison so that a NaN critical value gives no colour either. With a
    // critical value of 5, a result of 5 gets the "at" colour and 4.9 the "below" one; with 0
    // there is none.
    if (!(std::fabs(critValue) > 1e-50)) return std::nullopt;
    return value >= critValue ? kAtCritValueColour : kBelowCritValueColour;
}

// The analysis set is held by reference and must outlive the editor. The other sets only receive
// the database here and are opened later.
CAnalysEditor::CAnalysEditor(CAnalysSet& set, CDaoDatabase* pDatabase)
    : m_places(pDatabase),
      m_methods(pDatabase),
      m_stations(pDatabase),
      m_set(set),
      m_params(pDatabase),
      m_crit(pDatabase),
      m_results(pDatabase),
      m_left(pDatabase) {}

void CAnalysEditor::Open() {
    // The open tests allow repeated calls. The key is copied into the queries below, not followed,
    // so Open is needed again after the caller's set moves to another row.
    if (!m_params.IsOpen()) m_params.Open(CDaoRecordset::dbOpenSnapshot);
    if (!m_crit.IsOpen()) m_crit.Open();
    m_results.m_QueryAnalys = Key();
    m_left.m_QueryAnalys = Key();
}

// Closes m_methods and m_stations too, although this class never opens them, and leaves the
// caller's analysis set open.
void CAnalysEditor::Close() {
    for (CDaoRecordset* set : std::initializer_list<CDaoRecordset*>{&m_places, &m_methods, &m_stations, &m_params,
                                                                    &m_crit, &m_results, &m_left})
        set->Close();
}

CAnalysFields CAnalysEditor::ReadFields() const {
    return {FormatJournalDate(m_set.m_Date), m_set.m_Place,  m_set.m_Station,
            m_set.m_Method,                  m_set.m_Sample, m_set.m_Operator};
}

bool CAnalysEditor::SaveFields(const CAnalysFields& fields) {
    wxDateTime date;
    // Parsed before Edit, so an unreadable date leaves the row untouched and not in edit mode.
    if (!ParseJournalDate(fields.date, date)) return false;
    const wxString none = LoadStr(IDS_NONE_NAME);
    m_set.Edit();
    // Two missing dates count as equal. The validity is tested first because wxDateTime does not
    // allow comparing an invalid date.
    const bool sameDate = date.IsValid() == m_set.m_Date.IsValid() && (!date.IsValid() || date == m_set.m_Date);
    // Only place and station get the "none" name; an empty method, sample or operator is stored
    // empty. IsBlank tests for exactly this form.
    const wxString place = fields.place.empty() ? none : fields.place;
    const wxString station = fields.station.empty() ? none : fields.station;
    if (sameDate && place == m_set.m_Place && station == m_set.m_Station && fields.method == m_set.m_Method &&
        fields.sample == m_set.m_Sample && fields.oper == m_set.m_Operator) {
        m_set.CancelUpdate();
        return true;
    }
    m_set.m_Date = date;
    m_set.m_Place = place;
    m_set.m_Station = station;
    m_set.m_Method = fields.method;
    m_set.m_Sample = fields.sample;
    m_set.m_Operator = fields.oper;
    m_set.Update();
    return true;
}

void CAnalysEditor::ShowStation(int32_t stationKey) {
    m_places.m_QueryStation = stationKey;
    OpenOrRequery(m_places, CDaoRecordset::dbOpenSnapshot);
    // No point of the new station is chosen yet. Only the query parameter changes here, so
    // ShowPlace has to follow to load critical values.
    m_crit.m_QueryPlace = -1;
}

void CAnalysEditor::ShowPlace(int32_t placeKey) {
    m_crit.m_QueryPlace = placeKey;
    OpenOrRequery(m_crit);
}

std::vector<CResultRow> CAnalysEditor::ReadResults() {
    OpenOrRequery(m_results);
    std::vector<CResultRow> rows;
    for (; !m_results.IsEOF(); m_results.MoveNext()) {
        if (m_results.IsDeleted()) continue;
        CResultRow row{m_results.m_Parametr, wxString(), m_results.m_Value, std::nullopt};
        if (m_params.IsOpen() && m_params.FindFirst("Parametr", row.name)) row.unit = m_params.m_Quant;
        // A component without a critical value counts as 0, which ResultColour turns into no
        // colour.
        const double crit = m_crit.IsOpen() && m_crit.FindFirst("Parametr", row.name) ? m_crit.m_CritValue : 0.0;
        row.colour = ResultColour(row.value, crit);
        rows.push_back(row);
    }
    return rows;
}

std::vector<wxString> CAnalysEditor::ReadLeftComponents() {
    OpenOrRequery(m_left);
    std::vector<wxString> names;
    for (; !m_left.IsEOF(); m_left.MoveNext())
        if (!m_left.IsDeleted()) names.push_back(m_left.m_Parametr);
    return names;
}

std::vector<wxString> CAnalysEditor::AddResults(const std::vector<wxString>& names) {
    if (!m_results.IsOpen()) m_results.Open();
    std::vector<wxString> added;
    for (const wxString& name : names) {
        // Empty names are passed over as well, and neither kind appears in the returned list.
        if (name.empty() || m_results.FindFirst("Parametr", name)) continue;
        m_results.AddNew();
        // The new row does not take the key from the query parameter, so it is set by hand;
        // otherwise the result would not belong to this analysis.
        m_results.m_Analys = Key();
        m_results.m_Parametr = name;
        m_results.m_Value = 0;
        m_results.Update();
        added.push_back(name);
    }
    return added;
}

bool CAnalysEditor::RemoveResult(const wxString& name) {
    if (!m_results.IsOpen() || !m_results.FindFirst("Parametr", name)) return false;
    m_results.Delete();
    return true;
}

CellEdit CAnalysEditor::SetResultValue(const wxString& name, const wxString& text) {
    // The row is looked up before the text is parsed, so a vanished row is reported even when the
    // number is bad too. A bad number returns before Edit and leaves the stored value as it was.
    if (!m_results.IsOpen() || !m_results.FindFirst("Parametr", name)) return CellEdit::RowGone;
    double value = 0;
    if (!ParseTypedNumber(text, value)) return CellEdit::NotANumber;
    m_results.Edit();
    m_results.m_Value = value;
    m_results.Update();
    return CellEdit::Stored;
}

bool CAnalysEditor::IsBlank() {
    const wxString none = LoadStr(IDS_NONE_NAME);
    // Date and sample are not looked at: an analysis with only those filled in still counts as
    // blank. The results are queried only when the columns have not settled the answer.
    if (m_set.m_Station != none || m_set.m_Place != none || !m_set.m_Operator.empty() || !m_set.m_Method.empty())
        return false;
    OpenOrRequery(m_results);
    return m_results.GetRecordCount() == 0;
}

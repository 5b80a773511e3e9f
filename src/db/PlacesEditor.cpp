/*
 * Edits stations, their points and the critical values at a point through four sets that keep
 * their rows between calls. The points belong to the station in m_places.m_QueryStation, and
 * m_crit and m_left each belong to the point in their own m_QueryPlace. EndControl and
 * SetCritValue take no point, so ReadCritValues must have loaded the right one before them.
 */
#include "db/PlacesEditor.h"

#include "base/NumberText.h"

CPlacesEditor::CPlacesEditor(CDaoDatabase* pDatabase)
    : m_stations(pDatabase), m_places(pDatabase), m_crit(pDatabase), m_left(pDatabase) {}

void CPlacesEditor::Open() {
    if (!m_stations.IsOpen()) m_stations.Open(CDaoRecordset::dbOpenDynaset);
    if (!m_places.IsOpen()) m_places.Open(CDaoRecordset::dbOpenDynaset);
}

void CPlacesEditor::Close() {
    m_left.Close();
    m_crit.Close();
    m_places.Close();
    m_stations.Close();
    // The set keeps its old m_QueryPlace after closing; this flag makes ShownPlace give -1 again.
    m_bCritRead = false;
}

void CPlacesEditor::ShowStation(int32_t stationKey) {
    m_places.m_QueryStation = stationKey;
    OpenOrRequery(m_places, CDaoRecordset::dbOpenDynaset);
}

bool CPlacesEditor::AddStation(const wxString& name) {
    if (name.empty()) return false;
    if (!m_stations.IsOpen()) m_stations.Open(CDaoRecordset::dbOpenDynaset);
    if (m_stations.FindFirst("Station", name)) return false;
    m_stations.AddNew();
    m_stations.m_Station = name;
    m_stations.Update();
    m_stations.Requery();
    return true;
}

bool CPlacesEditor::AddPlace(int32_t stationKey, const wxString& name) {
    if (name.empty()) return false;
    // The check for a duplicate sees only the loaded points, so the set is switched to this
    // station first. The same name may therefore stand at two different stations.
    if (!m_places.IsOpen() || m_places.m_QueryStation != stationKey) ShowStation(stationKey);
    if (m_places.FindFirst("Place", name)) return false;
    m_places.AddNew();
    m_places.m_Place = name;
    // The parameter m_QueryStation only selects rows; the new row needs its station key written
    // into the column.
    m_places.m_Station = stationKey;
    m_places.Update();
    m_places.Requery();
    return true;
}

bool CPlacesEditor::DeleteStation(int32_t stationKey) {
    if (!m_stations.IsOpen() || !m_stations.FindFirst("KeyStation", stationKey)) return false;
    m_stations.Delete();
    return true;
}

bool CPlacesEditor::DeletePlace(int32_t placeKey) {
    if (!m_places.IsOpen() || !m_places.FindFirst("KeyPlace", placeKey)) return false;
    m_places.Delete();
    return true;
}

std::vector<CCritRow> CPlacesEditor::ReadCritValues(int32_t placeKey) {
    m_crit.m_QueryPlace = placeKey;
    m_bCritRead = true;
    OpenOrRequery(m_crit, CDaoRecordset::dbOpenDynaset);
    std::vector<CCritRow> rows;
    // The loop leaves the set past its last row, which is why the later operations find their row
    // by key.
    for (; !m_crit.IsEOF(); m_crit.MoveNext())
        if (!m_crit.IsDeleted()) rows.push_back({m_crit.m_Parametr, m_crit.m_Quant, m_crit.m_CritValue, m_crit.m_KeyParametr});
    return rows;
}

std::vector<CComponentItem> CPlacesEditor::ReadLeftComponents(int32_t placeKey) {
    m_left.m_QueryPlace = placeKey;
    OpenOrRequery(m_left, CDaoRecordset::dbOpenSnapshot);
    std::vector<CComponentItem> items;
    for (; !m_left.IsEOF(); m_left.MoveNext())
        if (!m_left.IsDeleted()) items.push_back({m_left.m_Parametr, m_left.m_KeyParametr});
    return items;
}

std::vector<int32_t> CPlacesEditor::PutUnderControl(int32_t placeKey, const std::vector<int32_t>& componentKeys) {
    // Either set may be closed or still hold another point, and is then loaded for this one.
    if (!m_left.IsOpen() || m_left.m_QueryPlace != placeKey) ReadLeftComponents(placeKey);
    if (!m_crit.IsOpen() || m_crit.m_QueryPlace != placeKey) ReadCritValues(placeKey);
    std::vector<int32_t> added;
    for (int32_t key : componentKeys) {
        if (!m_left.FindFirst("KeyParametr", key)) continue;
        m_crit.AddNew();
        m_crit.m_Place = placeKey;
        m_crit.m_KeyParametr = key;
        // FindFirst has just put m_left on this component, so its default value is the one copied.
        m_crit.m_CritValue = m_left.m_DefValue;
        m_crit.Update();
        added.push_back(key);
    }
    return added;
}

bool CPlacesEditor::EndControl(int32_t componentKey) {
    if (!m_crit.IsOpen() || !m_crit.FindFirst("KeyParametr", componentKey)) return false;
    m_crit.Delete();
    return true;
}

CellEdit CPlacesEditor::SetCritValue(int32_t componentKey, const wxString& text, double* stored) {
    // The row is looked for before the text is parsed: a missing component gives RowGone even when
    // the text is no number.
    if (!m_crit.IsOpen() || !m_crit.FindFirst("KeyParametr", componentKey)) return CellEdit::RowGone;
    double value = 0;
    // Parsing comes before Edit, so a rejected text leaves no edit begun on the row.
    if (!ParseTypedNumber(text, value)) return CellEdit::NotANumber;
    m_crit.Edit();
    m_crit.m_CritValue = value;
    m_crit.Update();
    if (stored) *stored = m_crit.m_CritValue;
    return CellEdit::Stored;
}

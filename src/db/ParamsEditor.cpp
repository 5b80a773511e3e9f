/*
 * Edits the components dictionary through one dynaset and remembers the current component by its
 * key, not by its row. Reading and storing go through SeekCurrent first, since a search, an added
 * row or a bound window may have moved the set. A key of -1 means that no component is current.
 */
#include "db/ParamsEditor.h"

CParamsEditor::CParamsEditor(CDaoDatabase* pDatabase) : m_params(pDatabase), m_units(pDatabase) {}

void CParamsEditor::Open() {
    if (!m_params.IsOpen()) m_params.Open(CDaoRecordset::dbOpenDynaset);
    if (!m_units.IsOpen()) m_units.Open(CDaoRecordset::dbOpenSnapshot);
}

void CParamsEditor::Close() {
    m_units.Close();
    m_params.Close();
    m_nKey = -1;
}

bool CParamsEditor::SeekCurrent() {
    if (m_nKey <= 0 || !m_params.IsOpen()) return false;
    // The search is skipped when the set already stands on a live row with this key.
    if (!m_params.IsEOF() && !m_params.IsBOF() && !m_params.IsDeleted() && m_params.m_KeyParametr == m_nKey)
        return true;
    return m_params.FindFirst("KeyParametr", m_nKey);
}

bool CParamsEditor::Select(int32_t key) {
    m_nKey = key;
    if (!SeekCurrent()) m_nKey = -1;
    return m_nKey > 0;
}

bool CParamsEditor::ReadCurrent(wxString& name, wxString& unit, double& value) {
    if (!SeekCurrent()) return false;
    name = m_params.m_Parametr;
    unit = m_params.m_Quant;
    value = m_params.m_DefValue;
    return true;
}

bool CParamsEditor::StoreCurrent(const wxString& unit, double value) {
    if (!SeekCurrent()) return false;
    m_params.Edit();
    // An unchanged pair cancels the edit, so nothing is written and the units are not read again.
    if (m_params.m_Quant == unit && m_params.m_DefValue == value) {
        m_params.CancelUpdate();
        return false;
    }
    m_params.m_Quant = unit;
    m_params.m_DefValue = value;
    m_params.Update();
    // The new unit may be the first of its kind, or the old one may have lost its last user.
    if (m_units.IsOpen())
        m_units.Requery();
    else
        m_units.Open(CDaoRecordset::dbOpenSnapshot);
    return true;
}

bool CParamsEditor::Add(const wxString& name, const wxString& unit, double value) {
    if (name.empty()) return false;
    if (!m_params.IsOpen()) m_params.Open(CDaoRecordset::dbOpenDynaset);
    if (m_params.FindFirst("Parametr", name)) return false;
    m_params.AddNew();
    m_params.m_Parametr = name;
    m_params.m_Quant = unit;
    m_params.m_DefValue = value;
    m_params.Update();
    // The key m_nKey stays as it was: the added component does not become current.
    m_params.Requery();
    return true;
}

bool CParamsEditor::Delete(int32_t key) {
    if (!m_params.IsOpen() || !m_params.FindFirst("KeyParametr", key)) return false;
    m_params.Delete();
    if (key == m_nKey) m_nKey = -1;
    return true;
}

/*
 * Fills a combo box from a record set through pointers to its bound columns, and completes what
 * the user types. SetRecordset and SetTextField must come before Fill, which copies the bound text
 * at each record. Fill, AutoComplete and OnKillFocus hold m_bSetting while they change the text,
 * so OnText can tell the program's changes from typing. m_strLast carries the previous text from
 * one event to the next.
 */
#include "db/ui/SmartList.h"

#include <wx/utils.h>

#include "base/Cp1251.h"
#include "db/DaoRecordset.h"
#include "ui/SettingScope.h"

CSmartList::CSmartList(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos, const wxSize& size,
                       long style) {
    Create(parent, id, value, pos, size, style);
}

bool CSmartList::Create(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                        const wxSize& size, long style) {
    if (!wxComboBox::Create(parent, id, value, pos, size, 0, nullptr, style)) return false;
    BindEvents();
    return true;
}

void CSmartList::BindEvents() {
    Bind(wxEVT_SET_FOCUS, &CSmartList::OnSetFocus, this);
    Bind(wxEVT_KILL_FOCUS, &CSmartList::OnKillFocus, this);
    Bind(wxEVT_TEXT, &CSmartList::OnText, this);
}

CSmartList& CSmartList::SetRecordset(CDaoRecordset* pSet) {
    m_pSet = pSet;
    return *this;
}

CSmartList& CSmartList::SetTextField(wxString* pField) {
    m_pText = pField;
    return *this;
}

CSmartList& CSmartList::SetKeyField(int32_t* pField) {
    m_pKey = pField;
    return *this;
}

int32_t CSmartList::GetItemKey(unsigned int n) const {
    // The key sits in the client data pointer itself, so nothing is allocated or freed for it.
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(GetClientData(n)));
}

void CSmartList::Fill() {
    wxCHECK_RET(m_pSet && m_pText, "CSmartList::Fill without a record set and text column");
    CSettingScope setting(m_bSetting);
    // Read before Clear, which empties the edit text along with the list.
    const wxString text = GetValue();
    Clear();
    Freeze();
    bool opened = false;
    try {
        if (!m_pSet->IsOpen()) {
            m_pSet->Open(CDaoRecordset::dbOpenSnapshot);
            // Remembers that the set was opened here: a set the caller had open stays open, left
            // at its end.
            opened = true;
        } else if (!(m_pSet->IsBOF() && m_pSet->IsEOF())) {
            m_pSet->MoveFirst();
        }
        wxBusyCursor wait;
        for (; !m_pSet->IsEOF(); m_pSet->MoveNext()) {
            if (m_pSet->IsDeleted()) continue;
            // With wxCB_SORT the item may land anywhere, so the key goes to the index Append
            // returns.
            const int n = Append(*m_pText);
            if (m_pKey) SetClientData(static_cast<unsigned int>(n), reinterpret_cast<void*>(static_cast<intptr_t>(*m_pKey)));
        }
        if (opened) m_pSet->Close();
    } catch (const CDaoException& e) {
        e.ReportError();
        if (opened && m_pSet->IsOpen()) m_pSet->Close();
    }
    Thaw();

    if (!IsDropDownList()) ChangeValue(text);
    for (unsigned int i = 0; i < GetCount(); ++i) {
        if (cp1251::EqualsNoCase(GetString(i), text)) {
            SetSelection(static_cast<int>(i));
            break;
        }
    }
}

void CSmartList::AutoComplete() {
    CSettingScope setting(m_bSetting);
    const wxString typed = GetValue();
    const wxString folded = cp1251::FoldCase(typed);
    for (unsigned int i = 0; i < GetCount(); ++i) {
        if (!cp1251::FoldCase(GetString(i)).StartsWith(folded)) continue;
        // Puts the whole item into the edit; the long overload below then selects the tail. Typing
        // "Во" with an item "Волга" shows "Волга" with "лга" selected.
        SetSelection(static_cast<int>(i));
        SetSelection(static_cast<long>(typed.length()), -1);
        return;
    }
}

void CSmartList::OnSetFocus(wxFocusEvent& event) {
    m_strLast = GetValue();
    event.Skip();
}

void CSmartList::OnText(wxCommandEvent& event) {
    if (m_bSetting) return;  // not the user's typing: no completion and no notice to the parent
    if (!IsDropDownList()) {
        const wxString text = GetValue();
        // Characters deleted at the end (or nothing changed): no completion.
        if (!m_strLast.StartsWith(text)) AutoComplete();
        // Keeps the completed text. After "Волга", deleting the tail leaves "Во", a prefix of it,
        // so the tail does not come straight back.
        m_strLast = GetValue();
    }
    event.Skip();
}

void CSmartList::OnKillFocus(wxFocusEvent& event) {
    if (!IsDropDownList() && GetSelection() == wxNOT_FOUND) {
        const wxString text = GetValue();
        const wxString trimmed = wxString(text).Trim(true).Trim(false);
        if (trimmed != text) {
            CSettingScope setting(m_bSetting);
            ChangeValue(trimmed);
        }
    }
    event.Skip();
}

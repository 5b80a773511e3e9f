// A combo box over one text column of a record set: it fills its list from
// the set, completes what the user types with the first matching item, and
// trims the text when it loses the focus.
#pragma once
#include <cstdint>

#include <wx/combobox.h>

class CDaoRecordset;

class CSmartList : public wxComboBox {
public:
    CSmartList() = default;
    // style: wxCB_DROPDOWN (choose or type), wxCB_READONLY (a drop-down list:
    // choose only), optionally wxCB_SORT.
    CSmartList(wxWindow* parent, wxWindowID id, const wxString& value = wxEmptyString,
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = wxCB_DROPDOWN);
    bool Create(wxWindow* parent, wxWindowID id, const wxString& value = wxEmptyString,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = wxCB_DROPDOWN);

    // The set and its columns (not owned; they must outlive every Fill).
    CSmartList& SetRecordset(CDaoRecordset* pSet);
    CSmartList& SetTextField(wxString* pField);
    CSmartList& SetKeyField(int32_t* pField);  // each item's data; optional

    // Refills the list from the set; an open set is not requeried, a closed
    // one is opened as a snapshot for the fill and closed again. The edit
    // text stays and selects the item equal to it (without regard to case).
    void Fill();
    // Completes the edit text with the first item that begins with it and
    // selects the completed tail.
    void AutoComplete();
    // The key of an item (its data), 0 when none was bound.
    int32_t GetItemKey(unsigned int n) const;

    // The edit text at the last focus gain or edit change.
    wxString m_strLast;

private:
    bool IsDropDownList() const { return HasFlag(wxCB_READONLY); }
    void BindEvents();
    void OnSetFocus(wxFocusEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnText(wxCommandEvent& event);

    CDaoRecordset* m_pSet = nullptr;
    wxString* m_pText = nullptr;
    int32_t* m_pKey = nullptr;
    bool m_bSetting = false;  // the program, not the user, is changing the text
};

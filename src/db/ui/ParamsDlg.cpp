/*
 * Runs two modal dialogs over the components table: one edits the dictionary through m_editor, the
 * other picks a single name. In the first, the editor's current component is the shared state:
 * NameStep saves the shown unit and value into it and only then switches to the component chosen
 * in the list. TransferDataFromWindow does that save and also guards adding, deleting and closing:
 * when it returns false, the step stops. The second dialog only reads the table, and its OnOK
 * turns the text into a name, a key and a value for the caller.
 */
#include "db/ui/ParamsDlg.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/Cp1251.h"
#include "base/NumberFormat.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "db/DbStrings.h"
#include "db/ui/JournalUi.h"
#include "db/ui/SmartList.h"
#include "ui/GroupBox.h"

// ---------------------------------------------------------------- dictionary

CParamsDlg::CParamsDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, U("Компоненты")) {
    SetIcon(wxArtProvider::GetIcon(wxART_LIST_VIEW, wxART_FRAME_ICON));

    auto* box = NewGroupBox(this, U("Поиск / добавление"));
    wxWindow* area = box->GetStaticBox();
    m_pName = new CSmartList(area, ID_NAME, wxString(), wxDefaultPosition, wxSize(260, -1));
    m_pName->SetMaxLength(kComponentNameChars);
    m_pValue = new wxTextCtrl(area, ID_VALUE);
    m_pUnit = new CSmartList(area, ID_UNIT);
    m_pUnit->SetMaxLength(kUnitChars);
    box->Add(m_pName, 0, wxEXPAND | wxALL, 6);
    auto* values = new wxBoxSizer(wxHORIZONTAL);
    values->Add(Labelled(area, U("Критическое значение"), m_pValue), 1, wxRIGHT, 10);
    values->Add(Labelled(area, U("Единицы измерения"), m_pUnit), 1);
    box->Add(values, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(MakeImageButton(this, ID_ADD, U("Добавить"), wxART_PLUS), 0, wxRIGHT, 6);
    buttons->Add(MakeImageButton(this, ID_DELETE, U("Удалить"), wxART_MINUS), 0);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_CANCEL, U("&Закрыть")), 0);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(box, 1, wxEXPAND | wxALL, 10);
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);

    Bind(wxEVT_INIT_DIALOG, &CParamsDlg::OnInitDialog, this);
    m_pName->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) {
        if (m_pName->GetSelection() != wxNOT_FOUND) NameStep();
    });
    m_pName->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
        e.Skip();
        // NameStep may show a message and set the focus, which must not happen while the focus is
        // still moving, so the call waits until this event is done.
        CallAfter([this] { NameStep(); });
    });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); }, ID_ADD);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); }, ID_DELETE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClose(); }, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnClose(); });
}

CParamsDlg::~CParamsDlg() { m_editor.Close(); }

void CParamsDlg::OnInitDialog(wxInitDialogEvent&) {
    TransferDataToWindow();
    RunDbCommand([this] {
        m_editor.Open();
        m_pName->SetRecordset(&m_editor.m_params)
            .SetTextField(&m_editor.m_params.m_Parametr)
            .SetKeyField(&m_editor.m_params.m_KeyParametr);
        m_pName->Fill();
        m_pUnit->SetRecordset(&m_editor.m_units).SetTextField(&m_editor.m_units.m_Quant);
        m_pUnit->Fill();
    });
}

// Unit and value start as the members, so they are defined even when ReadCurrent sets nothing. The
// name shown is m_strName: a caller that switches components must set it first, as NameStep does.
bool CParamsDlg::TransferDataToWindow() {
    wxString unit = m_strQuant;
    double value = m_dValue;
    wxString name;
    RunDbCommand([&] { m_editor.ReadCurrent(name, unit, value); });
    m_pName->ChangeValue(m_strName);
    // The text is parsed and stored again at the next save, hence fifteen digits: 0.1 shows as
    // 0.1, where seventeen would give 0.10000000000000001.
    m_pValue->ChangeValue(FormatC("%.15g", value));
    m_pUnit->ChangeValue(unit);
    return true;
}

// All three controls are checked before a member changes, so refused input leaves the members as
// they were. The first failing check, in the order name, value, unit, supplies the message and the
// focus.
bool CParamsDlg::TransferDataFromWindow() {
    const wxString name = m_pName->GetValue();
    const wxString valueText = m_pValue->GetValue();
    const wxString unit = m_pUnit->GetValue();
    double value = 0;
    wxString error;
    wxWindow* at = nullptr;
    if (static_cast<int>(name.length()) > kComponentNameChars) {
        error = FormatMessageStr(IDS_DB_MAX_CHARS, FormatC("%d", kComponentNameChars));
        at = m_pName;
    } else if (!ParseDoubleC(valueText, value)) {
        error = LoadStr(IDS_DB_NOT_A_NUMBER);
        at = m_pValue;
    } else if (static_cast<int>(unit.length()) > kUnitChars) {
        error = FormatMessageStr(IDS_DB_MAX_CHARS, FormatC("%d", kUnitChars));
        at = m_pUnit;
    }
    if (!error.empty()) {
        // The values shown are those of the current component: its name comes back.
        const int chosen = m_pName->GetSelection();
        const int32_t key = m_editor.CurrentKey();
        // The list may already show another name than the component whose values are on screen. As
        // the error refuses the switch, the old name returns; otherwise the bad value would stand
        // beside the wrong component. With no current component the text stays.
        if (key > 0 && (chosen == wxNOT_FOUND || m_pName->GetItemKey(static_cast<unsigned>(chosen)) != key)) {
            wxString currentName, currentUnit;
            double currentValue = 0;
            RunDbCommand([&] {
                if (m_editor.ReadCurrent(currentName, currentUnit, currentValue)) {
                    m_pName->ChangeValue(currentName);
                    m_pName->AutoComplete();
                }
            });
        }
        TalveroMessageBox(error, MB_OK);
        at->SetFocus();
        return false;
    }
    m_strName = name;
    m_dValue = value;
    m_strQuant = unit;
    bool stored = true;
    RunDbCommand([&] {
        // RunDbCommand catches the exception, so this flag carries the failure out: it is false on
        // entry and true only once the store and the refill are through.
        stored = false;
        if (m_editor.StoreCurrent(unit, value)) m_pUnit->Fill();
        stored = true;
    });
    return stored;
}

void CParamsDlg::NameStep() {
    // The save must come before Select: once another component is current, the old unit and value
    // would be written into its record.
    if (!TransferDataFromWindow()) return;
    const int chosen = m_pName->GetSelection();
    if (chosen == wxNOT_FOUND) {
        // A name outside the list has no record. Dropping the current component keeps the next
        // save away from the old one, while the typed unit and value stay in the controls for
        // OnAdd.
        m_editor.ClearCurrent();
        return;
    }
    const int32_t key = m_pName->GetItemKey(static_cast<unsigned>(chosen));
    if (key == m_editor.CurrentKey()) return;
    RunDbCommand([&] {
        wxString unit;
        double value = 0;
        if (m_editor.Select(key) && m_editor.ReadCurrent(m_strName, unit, value)) TransferDataToWindow();
    });
}

void CParamsDlg::OnAdd() {
    if (m_pName->GetSelection() != wxNOT_FOUND) {
        MessageBeep();
        return;
    }
    if (!TransferDataFromWindow()) return;
    bool added = false;
    RunDbCommand([&] {
        added = m_editor.Add(m_strName, m_strQuant, m_dValue);
        if (added) m_pName->Fill();
    });
    if (!added) {
        MessageBeep();
        return;
    }
    // The list was refilled, so its selection is looked up anew and becomes the current component.
    NameStep();
}

void CParamsDlg::OnDelete() {
    const int chosen = m_pName->GetSelection();
    if (chosen == wxNOT_FOUND) {
        MessageBeep();
        return;
    }
    if (!TransferDataFromWindow()) return;
    if (TalveroMessageBox(FormatMessageStr(IDS_ASK_DELETE_COMPONENT, m_strName), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    RunDbCommand([&] {
        // The record goes first: if that throws, the item is still listed and selected, and
        // NameStep below makes it current again.
        m_editor.Delete(m_pName->GetItemKey(static_cast<unsigned>(chosen)));
        m_pName->Delete(static_cast<unsigned>(chosen));
        m_pName->ChangeValue(wxString());
    });
    // The deleted component must not be current any more when NameStep saves the controls.
    m_editor.ClearCurrent();
    NameStep();
}

void CParamsDlg::OnClose() {
    if (TransferDataFromWindow()) EndModal(wxID_OK);
}

// ---------------------------------------------------------------- chooser

CParamInput::CParamInput(bool bListOnly, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, U("Компонент")), m_bListOnly(bListOnly) {
    m_pName = new CSmartList(this, ID_NAME, wxString(), wxDefaultPosition, wxSize(260, -1),
                             bListOnly ? wxCB_READONLY : wxCB_DROPDOWN);
    if (!bListOnly) m_pName->SetMaxLength(kComponentNameChars);

    wxSizer* buttons = OkCancelButtons(this);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(Labelled(this, U("Компонент"), m_pName), 0, wxEXPAND | wxALL, 10);
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);

    Bind(wxEVT_INIT_DIALOG, &CParamInput::OnInitDialog, this);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
}

CParamInput::~CParamInput() { m_set.Close(); }

void CParamInput::OnInitDialog(wxInitDialogEvent&) {
    if (!m_bListOnly) m_pName->ChangeValue(m_strName);
    RunDbCommand([this] {
        m_set.Open(CDaoRecordset::dbOpenSnapshot);
        m_pName->SetRecordset(&m_set).SetTextField(&m_set.m_Parametr).SetKeyField(&m_set.m_KeyParametr);
        m_pName->Fill();
    });
    // A read-only combo box takes a selection and no free text, so the name can be shown only
    // after the list is filled. A name not in the list leaves the selection as it was.
    if (m_bListOnly) {
        for (unsigned i = 0; i < m_pName->GetCount(); ++i) {
            if (cp1251::EqualsNoCase(m_pName->GetString(i), m_strName)) {
                m_pName->SetSelection(static_cast<int>(i));
                break;
            }
        }
    }
    m_pName->SetFocus();
}

void CParamInput::OnOK() {
    wxString name = m_pName->GetValue();
    if (!CheckMaxChars(m_pName, name, kComponentNameChars)) return;
    if (!m_bListOnly) name.Trim(true).Trim(false);
    m_strName = name;
    // These values stand for a name the dictionary lacks; a match replaces them. Typed " benzene "
    // with "Benzene" in the list: trimming gives "benzene", which is equal without case, so
    // m_strName becomes "Benzene" and m_nKey its key.
    m_nKey = -1;
    m_dValue = 0;
    for (unsigned i = 0; i < m_pName->GetCount(); ++i) {
        if (!cp1251::EqualsNoCase(m_pName->GetString(i), name)) continue;
        m_pName->SetSelection(static_cast<int>(i));
        m_strName = m_pName->GetString(i);
        m_nKey = m_pName->GetItemKey(i);
        // If the record is not found or reading fails, the value stays 0 while the key is kept.
        RunDbCommand([this] {
            if (m_set.IsOpen() && m_set.FindFirst("KeyParametr", m_nKey)) m_dValue = m_set.m_DefValue;
        });
        break;
    }
    EndModal(wxID_OK);
}

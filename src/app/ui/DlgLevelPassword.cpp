/*
 * Checks the code word at every change of the text instead of when OK is pressed. The constructor
 * builds the controls, disables OK and binds the events; OnText asks the word list and, on a
 * match, enables OK. The dialog changes no access level itself, it only reports how it was closed.
 */
#include "app/ui/DlgLevelPassword.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/SettingsStore.h"
#include "base/StringTable.h"

// The words are read once, here, so a later change in the settings does not reach an open dialog.
DlgLevelPassword::DlgLevelPassword(int level, wxWindow* parent)
    : DlgLevelPassword(level, parent, CAccessWords::Read(CSettingsStore::Machine())) {}

DlgLevelPassword::DlgLevelPassword(int level, wxWindow* parent, CAccessWords words)
    : wxDialog(parent, IDD, U("Изменение уровня доступа")), m_nLevel(level), m_words(std::move(words)) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_STATIC, U("Введите пароль наладчика")), 0, wxLEFT | wxRIGHT | wxTOP, 10);
    m_pEdit = new wxTextCtrl(this, IDC_PASSWORD, wxString(), wxDefaultPosition, wxSize(220, -1), wxTE_PASSWORD);
    top->Add(m_pEdit, 0, wxEXPAND | wxALL, 10);

    auto* buttons = new wxStdDialogButtonSizer;
    m_pOk = new wxButton(this, wxID_OK, "OK");
    buttons->AddButton(m_pOk);
    buttons->AddButton(new wxButton(this, wxID_CANCEL, U("Отмена")));
    buttons->Realize();
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);
    CentreOnParent();

    m_pOk->Disable();
    m_pEdit->Bind(wxEVT_TEXT, &DlgLevelPassword::OnText, this);
    Bind(wxEVT_INIT_DIALOG, &DlgLevelPassword::OnInitDialog, this);
}

void DlgLevelPassword::OnInitDialog(wxInitDialogEvent& event) {
    event.Skip();
    m_pEdit->SetFocus();
}

void DlgLevelPassword::OnText(wxCommandEvent& event) {
    event.Skip();
    // Once enabled, OK stays so whatever is typed afterwards.
    if (m_pOk->IsEnabled() || !m_words.Accepts(m_nLevel, m_pEdit->GetValue())) return;
    m_pOk->Enable();
    // With OK as default and focused, Enter confirms straight after the word is accepted.
    m_pOk->SetDefault();
    m_pOk->SetFocus();
}

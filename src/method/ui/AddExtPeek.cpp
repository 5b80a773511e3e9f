/*
 * Runs a modal dialog that edits a component's name and concentration on behalf of its caller. The
 * caller's two values are loaded into the controls when the dialog opens and written back together
 * after the input has passed validation. The number goes through a private copy, since the
 * validator writes to its target before the outcome is settled.
 */
#include "method/ui/AddExtPeek.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/StringTable.h"
#include "db/ui/JournalUi.h"
#include "db/ui/SmartList.h"
#include "ui/NumberValidators.h"

CAddExtPeek::CAddExtPeek(wxWindow* parent) : wxDialog(parent, IDD, U("Добавить пик")) {
    m_pName = new CSmartList(this, IDC_NAME, wxString(), wxDefaultPosition, wxSize(240, -1), wxCB_DROPDOWN);
    m_pConc = new wxTextCtrl(this, IDC_CONC, wxString(), wxDefaultPosition, wxSize(120, -1));
    m_pConc->SetValidator(CTextFormatValidator<double>(&m_dEdited, "%.15g"));

    auto* grid = new wxFlexGridSizer(2, wxSize(8, 8));
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(this, wxID_ANY, U("Название")), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_pName, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, U("Концентрация")), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_pConc, 0);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 0, wxEXPAND | wxALL, 10);
    top->Add(OkCancelButtons(this), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);

    Bind(wxEVT_INIT_DIALOG, &CAddExtPeek::OnInitDialog, this);
    // The handler does not skip the event, so the stock OK handling of wxDialog stays out and OnOK
    // alone decides whether the dialog closes.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
}

CAddExtPeek::~CAddExtPeek() { m_set.Close(); }

void CAddExtPeek::OnInitDialog(wxInitDialogEvent&) {
    // Must precede the transfer, which shows m_dEdited in the edit. The transfer is called here
    // because this handler does not pass the event on to the default one.
    m_dEdited = m_dConc;
    TransferDataToWindow();
    m_pName->ChangeValue(m_strName);
    // The dictionary may be unreachable; a name can still be typed.
    RunDbCommand([this] {
        m_set.Open(CDaoRecordset::dbOpenSnapshot);
        m_pName->SetRecordset(&m_set).SetTextField(&m_set.m_Parametr).SetKeyField(&m_set.m_KeyParametr);
        m_pName->Fill();
    });
    m_pName->SetFocus();
}

void CAddExtPeek::OnOK() {
    // A concentration that does not read keeps the dialog open with the
    // validator's message; nothing of the caller's changes then.
    if (!Validate() || !TransferDataFromWindow()) return;
    m_strName = m_pName->GetValue();
    m_dConc = m_dEdited;
    EndModal(wxID_OK);
}

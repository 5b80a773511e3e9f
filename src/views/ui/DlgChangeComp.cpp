/*
 * Lets the operator pick one of the nearby components or a new one, edit its name and window, and
 * apply that to the method. The controls hold no logic: each choice goes to m_model, which returns
 * the texts for the two edit fields, and OK hands the edited texts back to its Apply. OK stays
 * disabled until ChooseRow or ChooseNew has run, so Apply follows a choice. The name box gets its
 * list from the m_dict recordset, which is opened when the dialog is initialised and closed in the
 * destructor.
 */
#include "views/ui/DlgChangeComp.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/StringTable.h"
#include "db/ui/JournalUi.h"
#include "db/ui/SmartList.h"

CDlgChangeComp::CDlgChangeComp(double peakTime, double peakIndex, CMethodSheet& method, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, U("Изменение компонента"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_model(peakTime, peakIndex, method) {
    auto* rows = new wxFlexGridSizer(5, wxSize(12, 6));
    rows->AddGrowableCol(4);
    // Only the method's components near the peak are offered; a row without
    // one is not shown, and without any a line says so.
    int offered = 0;
    // A negative GetNearest means that the row has no component to offer.
    for (int r = 0; r < CChangeCompModel::kRows; ++r)
        if (m_model.GetNearest(r) >= 0) ++offered;
    // The spacer and the four titles fill the first five cells of the sizer, which the index
    // arithmetic for hiding rows below counts on.
    rows->AddSpacer(0);
    for (const char* title : {"Время", "Индекс", "Окно", "Компонент"})
        rows->Add(new wxStaticText(this, wxID_ANY, U(title)))->Show(offered > 0);
    // A radio group on this desktop always has one button on: a hidden one
    // stands for "nothing chosen yet".
    auto* none = new wxRadioButton(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    // It opens the group with wxRB_GROUP; the row buttons and "Добавить новый" lack that flag and
    // so join it, which makes them exclude each other.
    none->Hide();
    none->SetValue(true);
    for (int r = 0; r < CChangeCompModel::kRows; ++r) {
        auto* radio = new wxRadioButton(this, ID_ROW_RADIO + r, wxString());
        radio->Bind(wxEVT_RADIOBUTTON, [this, r](wxCommandEvent&) { ChooseRow(r); });
        rows->Add(radio, 0, wxALIGN_CENTER_VERTICAL);
        rows->Add(new wxStaticText(this, ID_TIME + r, m_model.TimeText(r)), 0, wxALIGN_CENTER_VERTICAL);
        // Kept in m_index because the index texts change later with the reference box; the other
        // cells are set once.
        m_index[static_cast<size_t>(r)] = new wxStaticText(this, ID_INDEX + r, m_model.IndexText(r));
        rows->Add(m_index[static_cast<size_t>(r)], 0, wxALIGN_CENTER_VERTICAL);
        rows->Add(new wxStaticText(this, ID_WINDOW + r, m_model.WindowText(r)), 0, wxALIGN_CENTER_VERTICAL);
        rows->Add(new wxStaticText(this, ID_ROW_NAME + r, m_model.NameText(r)), 0, wxALIGN_CENTER_VERTICAL);
        // Cells are addressed by their position in the sizer: row 1 takes 5 + 1 * 5 = 10 to 14.
        // The controls are hidden, not left out, so the positions and the m_index pointers hold
        // for every row.
        if (m_model.GetNearest(r) < 0)
            for (int cell = 0; cell < 5; ++cell) rows->Show(static_cast<size_t>(5 + r * 5 + cell), false);
    }
    auto* add = new wxRadioButton(this, ID_NEW, U("Добавить новый"));
    add->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { ChooseNew(); });
    m_pReference = new wxCheckBox(this, ID_REFERENCE, U("Репер"));
    m_pReference->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { ToggleReference(e.IsChecked()); });

    m_pWindow = new wxTextCtrl(this, ID_WINDOW_EDIT);
    m_pName = new CSmartList(this, ID_NAME, wxString(), wxDefaultPosition, wxSize(240, -1),
                             wxCB_DROPDOWN | wxHSCROLL);
    auto* boxes = new wxBoxSizer(wxHORIZONTAL);
    boxes->Add(Labelled(this, U("Окно"), m_pWindow), 0, wxRIGHT, 12);
    boxes->Add(Labelled(this, U("Компонент"), m_pName), 1);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(rows, 0, wxEXPAND | wxALL, 10);
    if (offered == 0)
        top->Add(new wxStaticText(this, ID_NO_CANDIDATES,
                                  U("В методе нет компонентов рядом с этим пиком: добавьте новый.")),
                 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    auto* choices = new wxBoxSizer(wxHORIZONTAL);
    choices->Add(add, 0, wxRIGHT, 24);
    choices->Add(m_pReference);
    top->Add(choices, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    top->Add(boxes, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    top->Add(OkCancelButtons(this), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);

    // The button exists only once OkCancelButtons has run, so it is looked up here, at the end.
    m_pOk = wxDynamicCast(FindWindow(wxID_OK), wxButton);
    if (m_pOk) m_pOk->Disable();
    Bind(wxEVT_INIT_DIALOG, &CDlgChangeComp::OnInitDialog, this);
    // The handler does not skip the event, so the dialog's default closing on OK does not run and
    // OnOK decides.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
}

CDlgChangeComp::~CDlgChangeComp() { m_dict.Close(); }

// Without an open database the name box is left without the dictionary's entries, and the dialog
// still works with typed names.
void CDlgChangeComp::OnInitDialog(wxInitDialogEvent&) {
    if (m_dict.m_pDatabase && m_dict.m_pDatabase->IsOpen()) {
        RunDbCommand([this] {
            m_dict.Open(CDaoRecordset::dbOpenSnapshot);
            m_pName->SetRecordset(&m_dict).SetTextField(&m_dict.m_Parametr).SetKeyField(&m_dict.m_KeyParametr);
            m_pName->Fill();
        });
    }
    m_pName->SetFocus();
}

void CDlgChangeComp::ShowIndexTexts() {
    for (int r = 0; r < CChangeCompModel::kRows; ++r) m_index[static_cast<size_t>(r)]->SetLabel(m_model.IndexText(r));
    // The new texts may differ in width, so the columns are laid out again.
    Layout();
}

// Overwrites whatever was typed in both fields. ChangeValue, unlike SetValue, sends no text event,
// so filling the fields is not taken for typing.
void CDlgChangeComp::ChooseRow(int row) {
    wxString name, window;
    m_model.ChooseRow(row, name, window);
    m_pName->ChangeValue(name);
    m_pWindow->ChangeValue(window);
    if (m_pOk) m_pOk->Enable();
}

void CDlgChangeComp::ChooseNew() {
    wxString name, window;
    m_model.ChooseNew(name, window);
    m_pName->ChangeValue(name);
    m_pWindow->ChangeValue(window);
    if (m_pOk) m_pOk->Enable();
}

// The model words the index texts according to the reference state, so it is told first and the
// labels are read after.
void CDlgChangeComp::ToggleReference(bool on) {
    m_model.SetReference(on);
    ShowIndexTexts();
}

void CDlgChangeComp::OnOK() {
    // When Apply refuses the texts, the dialog stays open with the input as it was.
    if (m_model.Apply(m_pName->GetValue(), m_pWindow->GetValue())) EndModal(wxID_OK);
}

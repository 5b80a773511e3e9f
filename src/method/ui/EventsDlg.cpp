/*
 * Builds and runs the dialogs that enter timed events, and the list that edits them. Values travel
 * through validators between the controls and the dialogs' public members, so a caller sets its
 * starting values before ShowModal and takes the result after OK. Choosing another kind or entry
 * reads the controls back, retitles the value edit, enables or disables it, and then rewrites the
 * controls. The list dialog works directly on the caller's WEvents by row number, which holds only
 * while rows and events stand in the same order.
 */
#include "method/ui/EventsDlg.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>

#include "base/StringTable.h"
#include "ui/DialogButtons.h"
#include "ui/NumberValidators.h"

namespace {

// Kinds run from 0 to evNegativeOff and are added to the choice in that order, so a kind's row
// number is its value.
constexpr int kKindCount = evNegativeOff + 1;

// The validator is given the address of the double, not its value, so the double has to live as
// long as the edit. Both dialogs pass their own members.
wxTextCtrl* NumberEdit(wxWindow* parent, int id, double* value) {
    auto* edit = new wxTextCtrl(parent, id, wxString(), wxDefaultPosition, wxSize(90, -1));
    edit->SetValidator(CTextFormatValidator<double>(value, "%.15g"));
    return edit;
}

wxSizer* Labelled(wxWindow* parent, const char* label, wxWindow* control, const char* unit = nullptr) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(parent, wxID_STATIC, U(label)), wxSizerFlags().CentreVertical().Border(wxRIGHT, 5));
    row->Add(control, wxSizerFlags().CentreVertical());
    if (unit) row->Add(new wxStaticText(parent, wxID_STATIC, U(unit)), wxSizerFlags().CentreVertical().Border(wxLEFT, 5));
    return row;
}

// The caption and value edit of the event dialogs, with the OK and Cancel row below.
void LayOutValueAndButtons(wxDialog* dialog, wxSizer* top, double* value) {
    // The ids come from AddEvent, but AddEvent2 uses this row as well. Its IDC_CAPTION and
    // IDC_VALUE have the same numbers (2335 and 2213), which is what lets ShowCaption find the
    // controls in either dialog; keep them equal.
    top->Add(new wxStaticText(dialog, AddEvent::IDC_CAPTION, wxString()), wxSizerFlags().Border(wxLEFT | wxRIGHT | wxTOP, 10));
    top->Add(NumberEdit(dialog, AddEvent::IDC_VALUE, value), wxSizerFlags().Border(wxALL, 10));
    top->Add(OkCancelButtons(dialog), wxSizerFlags().Expand().Border(wxALL, 10));
    dialog->SetSizerAndFit(top);
}

// Takes the controls when they read (a value that does not read keeps the old one).
void TakeControls(wxDialog* dialog) {
    // Each child is checked and read on its own. A single TransferDataFromWindow for the dialog
    // would stop at the first failure, so an unreadable start time could keep a newly chosen kind
    // from being taken. Only direct children are visited, so the controls must be created with the
    // dialog itself as parent.
    for (wxWindow* child : dialog->GetChildren())
        if (wxValidator* v = child->GetValidator(); v && v->Validate(dialog)) v->TransferFromWindow();
}

void ShowCaption(wxDialog* dialog, const wxString& caption, bool enabled) {
    if (auto* label = wxDynamicCast(dialog->FindWindow(AddEvent::IDC_CAPTION), wxStaticText)) {
        label->SetLabel(caption);
        label->Enable(enabled);
    }
    if (wxWindow* edit = dialog->FindWindow(AddEvent::IDC_VALUE)) edit->Enable(enabled);
}

}  // namespace

// ---- AddEvent -------------------------------------------------------------

AddEvent::AddEvent(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, U("Добавить событие...")), m_strCaption(WEvents::GetValueCaption(-1)) {
    wxArrayString kinds;
    for (int kind = 0; kind < kKindCount; ++kind) kinds.Add(WEvents::GetListText(kind));
    auto* kind = new wxChoice(this, IDC_KIND, wxDefaultPosition, wxDefaultSize, kinds);
    // The generic validator exchanges the selected row with m_nKind, which works because row and
    // kind are the same number.
    kind->SetValidator(wxGenericValidator(&m_nKind));

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(kind, wxSizerFlags().Expand().Border(wxALL, 10));
    top->Add(Labelled(this, "Начать с", NumberEdit(this, IDC_START, &m_dStart), "мин"), wxSizerFlags().Border(wxLEFT | wxRIGHT, 10));
    LayOutValueAndButtons(this, top, &m_dValue);

    // The members must reach the controls first, because UpdateCaption begins by reading the
    // controls. In the other order the still unselected choice would overwrite the kind that
    // OnChange had set.
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) {
        TransferDataToWindow();
        UpdateCaption();
    });
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { UpdateCaption(); }, IDC_KIND);
}

// The closing transfer puts the last good number back into an edit whose text did not read, so
// what is shown and what the members hold agree again after a change of kind.
void AddEvent::UpdateCaption() {
    TakeControls(this);
    m_strCaption = WEvents::GetValueCaption(m_nKind);
    ShowCaption(this, m_strCaption, CompEvent::KindHasValue(m_nKind));
    TransferDataToWindow();
}

// ---- AddEvent2 ------------------------------------------------------------

AddEvent2::AddEvent2(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, U("Добавить событие")), m_strCaption(WEvents::GetRangeCaption(-1)) {
    wxArrayString entries;
    for (int entry = 0; entry < WEvents::kRangeEntryCount; ++entry) entries.Add(WEvents::GetRangeEntryText(entry));
    auto* entry = new wxChoice(this, IDC_ENTRY, wxDefaultPosition, wxDefaultSize, entries);
    entry->SetValidator(wxGenericValidator(&m_nEntry));

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(entry, wxSizerFlags().Expand().Border(wxALL, 10));
    top->Add(Labelled(this, "Начать с", NumberEdit(this, IDC_START, &m_dStart), "мин"), wxSizerFlags().Border(wxLEFT | wxRIGHT, 10));
    top->Add(Labelled(this, "Закончить в", NumberEdit(this, IDC_END, &m_dEnd), "мин"),
             wxSizerFlags().Border(wxLEFT | wxRIGHT | wxTOP, 10));
    LayOutValueAndButtons(this, top, &m_dValue);

    Bind(wxEVT_INIT_DIALOG, &AddEvent2::OnInit, this);
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { UpdateCaption(); }, IDC_ENTRY);
}

// Resets the entry and value on showing but leaves the start and end times, which the caller has
// set. Nothing is read from the controls here, as they are still empty. The value edit starts
// disabled, which agrees with entry 0 having no value.
void AddEvent2::OnInit(wxInitDialogEvent&) {
    m_nEntry = 0;
    m_dValue = 0;
    m_strCaption = WEvents::GetRangeCaption(-1);
    ShowCaption(this, m_strCaption, false);
    TransferDataToWindow();
}

void AddEvent2::UpdateCaption() {
    TakeControls(this);
    m_strCaption = WEvents::GetRangeCaption(m_nEntry);
    // Entries 2 to 8 take a value: choosing 1 or 9 greys the caption and edit, choosing 2 enables
    // them.
    ShowCaption(this, m_strCaption, m_nEntry >= 2 && m_nEntry <= 8);
    TransferDataToWindow();
}

// ---- the events list ----------------------------------------------------------

CEventsDlg::CEventsDlg(wxWindow* parent, WEvents& events) : wxDialog(parent, wxID_ANY, U("События")), m_events(events) {
    m_list = new wxListBox(this, IDC_LIST, wxDefaultPosition, wxSize(380, 200));
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    buttons->Add(new wxButton(this, IDC_ADD, U("Добавить")), wxSizerFlags().Expand().Border(wxBOTTOM, 5));
    buttons->Add(new wxButton(this, IDC_DELETE, U("Удалить")), wxSizerFlags().Expand().Border(wxBOTTOM, 5));
    buttons->Add(new wxButton(this, IDC_CHANGE, U("Изменить")), wxSizerFlags().Expand().Border(wxBOTTOM, 5));
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_OK, "OK"), wxSizerFlags().Expand());

    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(new wxStaticText(this, wxID_STATIC, U("Выберите событие:")), wxSizerFlags().Border(wxBOTTOM, 3));
    left->Add(m_list, wxSizerFlags(1).Expand());
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(left, wxSizerFlags(1).Expand().Border(wxALL, 10));
    top->Add(buttons, wxSizerFlags().Expand().Border(wxTOP | wxRIGHT | wxBOTTOM, 10));
    SetSizerAndFit(top);
    // Edits reach the events at once and there is no Cancel button, so Esc and the close box act
    // as OK.
    SetEscapeId(wxID_OK);

    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) { FillList(); });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); }, IDC_ADD);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); }, IDC_DELETE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnChange(); }, IDC_CHANGE);
    Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { OnChange(); }, IDC_LIST);
}

// Sorting before the lines are made keeps row i equal to event i, on which OnDelete and OnChange
// rely when they pass the selection as an index. Replacing the lines also drops the selection.
void CEventsDlg::FillList() {
    m_events.SortEvents();
    wxArrayString lines;
    for (const wxString& line : m_events.GetLines()) lines.Add(line);
    m_list->Set(lines);
}

void CEventsDlg::OnAdd() {
    AddEvent dialog(this);
    if (dialog.ShowModal() != wxID_OK) return;
    m_events.Add(dialog.GetEvent());
    FillList();
}

// Removing one event leaves the order of the rest as it was, so deleting the same row is enough
// and no refill is needed. RemoveAt names the row to select next; a negative answer selects none.
void CEventsDlg::OnDelete() {
    const int selection = m_list->GetSelection();
    if (selection == wxNOT_FOUND) return;
    const int next = m_events.RemoveAt(selection);
    m_list->Delete(static_cast<unsigned>(selection));
    if (next >= 0) m_list->SetSelection(next);
}

// Edits a copy in a fresh AddEvent, so Cancel leaves the event untouched. The pointer from Lookup
// is used only before the dialog is shown; the result is stored by index, and the refill follows
// because the sort may move the event to another row.
void CEventsDlg::OnChange() {
    const int selection = m_list->GetSelection();
    const CompEvent* event = selection == wxNOT_FOUND ? nullptr : m_events.Lookup(selection);
    if (!event) return;
    AddEvent dialog(this);
    // A kind outside the list, such as -1 or kKindCount, opens as kind 0, and confirming the
    // dialog then stores the event as kind 0.
    dialog.m_nKind = event->m_nKind >= 0 && event->m_nKind < kKindCount ? event->m_nKind : 0;
    dialog.m_dStart = event->m_dTime;
    dialog.m_dValue = event->m_dValue;
    if (dialog.ShowModal() != wxID_OK) return;
    m_events.SetAt(selection, dialog.GetEvent());
    FillList();
}

/*
 * Provides the base of the method editor's pages and the tabbed sheet that holds them. A page is
 * initialised when it is first shown: its InitPage runs, then its validators copy the bound
 * variables into the controls. From then on the sheet asks the page being left through
 * OnKillActive, which can refuse the change, and activates the page that comes next. The factory
 * functions tie a control to a variable by address, so those variables must outlive the page's
 * controls.
 */
#include "method/ui/MethodPage.h"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "base/HelpService.h"
#include "base/StringTable.h"
#include "ui/NumberValidators.h"
#include "ui/PropertySheetMy.h"
#include "ui/RadioValidator.h"
#include "ui/GroupBox.h"

namespace {

// An int flag (0 or 1) exchanged with a check box.
class CFlagValidator : public wxValidator {
public:
    explicit CFlagValidator(int* value) : m_value(value) {}
    // SetValidator stores a clone rather than the object passed in. The copy carries the same
    // pointer, so both refer to the caller's int, which the validator does not own.
    wxObject* Clone() const override { return new CFlagValidator(*this); }
    // A check box has no invalid state. The override is needed because wxValidator's own Validate
    // answers false, which would make validation of the whole window fail.
    bool Validate(wxWindow*) override { return true; }
    bool TransferToWindow() override {
        // Any nonzero value ticks the box, but reading back gives only 0 or 1: a stored 5 shows as
        // ticked and returns as 1.
        if (auto* check = wxDynamicCast(GetWindow(), wxCheckBox)) check->SetValue(*m_value != 0);
        return true;
    }
    bool TransferFromWindow() override {
        if (auto* check = wxDynamicCast(GetWindow(), wxCheckBox)) *m_value = check->GetValue() ? 1 : 0;
        return true;
    }

private:
    int* m_value;
};

// An index exchanged with a drop-down list.
class CChoiceValidator : public wxValidator {
public:
    explicit CChoiceValidator(int* value) : m_value(value) {}
    wxObject* Clone() const override { return new CChoiceValidator(*this); }
    bool Validate(wxWindow*) override { return true; }
    bool TransferToWindow() override {
        auto* choice = wxDynamicCast(GetWindow(), wxChoice);
        // An index the list does not have is shown as no selection. The sign is tested before the
        // cast, since a negative number would turn into a large unsigned one.
        if (choice)
            choice->SetSelection(*m_value >= 0 && static_cast<unsigned>(*m_value) < choice->GetCount() ? *m_value
                                                                                                     : wxNOT_FOUND);
        return true;
    }
    bool TransferFromWindow() override {
        auto* choice = wxDynamicCast(GetWindow(), wxChoice);
        // With nothing selected the variable is left alone, so an index that could not be shown
        // survives: 7 in a list of three shows blank and is still 7 after reading back, unless the
        // user picks a row.
        if (choice && choice->GetSelection() != wxNOT_FOUND) *m_value = choice->GetSelection();
        return true;
    }

private:
    int* m_value;
};

}  // namespace

// ---- the page --------------------------------------------------------------

CMethodPage::CMethodPage(wxWindow* parent, int dialogId, const wxString& title)
    : wxPanel(parent, wxID_ANY), m_nDialogId(dialogId), m_strTitle(title) {}

// The flag is set before InitPage, so a nested call cannot initialise the page twice. The transfer
// has to follow InitPage, so that controls made there are filled too. Later visits skip both and
// run only OnSetActive, leaving the controls as they were.
void CMethodPage::Activate() {
    if (!m_bInitialized) {
        m_bInitialized = true;
        InitPage();
        TransferDataToWindow();
    }
    OnSetActive();
}

// Puts off TakeValues until the current event has been handled, and merges several requests into
// one: three changes in one handler lead to a single call. Requests before initialisation are
// dropped, as the controls do not hold the page's values yet. The pending flag is cleared before
// TakeValues, so a change made during that call can queue another.
void CMethodPage::TakeValuesSoon() {
    if (m_bTakePending || !m_bInitialized) return;
    m_bTakePending = true;
    CallAfter([this] {
        m_bTakePending = false;
        TakeValues();
    });
}

// Seven significant digits suit a float: 1234.5678 appears as 1234.568. The range must be set
// before SetValidator, because the edit keeps a copy and later changes to the local validator
// would not reach it.
wxTextCtrl* CMethodPage::FloatEdit(wxWindow* parent, int id, float* value, float min, float max, int width) {
    auto* edit = new wxTextCtrl(parent, id, wxString(), wxDefaultPosition, wxSize(width, -1));
    CTextFormatValidator<float> validator(value, "%.7g");
    validator.SetRange(min, max);
    edit->SetValidator(validator);
    return edit;
}

// Fifteen significant digits keep binary rounding out of sight: 0.1 shows as 0.1, where seventeen
// would show 0.10000000000000001. No range is set here, unlike in FloatEdit.
wxTextCtrl* CMethodPage::DoubleEdit(wxWindow* parent, int id, double* value, int width) {
    auto* edit = new wxTextCtrl(parent, id, wxString(), wxDefaultPosition, wxSize(width, -1));
    edit->SetValidator(CTextFormatValidator<double>(value, "%.15g"));
    return edit;
}

wxTextCtrl* CMethodPage::IntEdit(wxWindow* parent, int id, int* value, int width) {
    auto* edit = new wxTextCtrl(parent, id, wxString(), wxDefaultPosition, wxSize(width, -1));
    edit->SetValidator(CIntTextValidator<int>(value));
    return edit;
}

wxTextCtrl* CMethodPage::TextEdit(wxWindow* parent, int id, wxString* value, long style, wxSize size) {
    auto* edit = new wxTextCtrl(parent, id, wxString(), wxDefaultPosition, size, style);
    edit->SetValidator(wxTextValidator(wxFILTER_NONE, value));
    return edit;
}

wxCheckBox* CMethodPage::Check(wxWindow* parent, int id, const char* text, int* value) {
    auto* check = new wxCheckBox(parent, id, U(text));
    check->SetValidator(CFlagValidator(value));
    return check;
}

// The variable holds the zero-based position in texts, so reordering the texts changes what a
// stored number selects.
wxChoice* CMethodPage::Choice(wxWindow* parent, int id, const std::vector<wxString>& texts, int* value) {
    wxArrayString items;
    for (const wxString& t : texts) items.Add(t);
    auto* choice = new wxChoice(parent, id, wxDefaultPosition, wxDefaultSize, items);
    choice->SetValidator(CChoiceValidator(value));
    return choice;
}

// Position 0 opens a new group and the following buttons join it, so create the buttons of one
// group in order, 0 first, with the same value pointer. Leaving out position 0 would attach them
// to the group before.
wxRadioButton* CMethodPage::Radio(wxWindow* parent, int id, const char* text, int* value, int position) {
    auto* radio = new wxRadioButton(parent, id, U(text), wxDefaultPosition, wxDefaultSize, position == 0 ? wxRB_GROUP : 0);
    radio->SetValidator(CRadioValidator(value, position));
    return radio;
}

// The label takes the spare width, which pushes control and unit to the right edge and lines up
// the rows of a group. A null label or unit is left out.
wxSizer* CMethodPage::Row(wxWindow* parent, const char* label, wxWindow* control, const char* unit) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    if (label) row->Add(new wxStaticText(parent, wxID_STATIC, U(label)), wxSizerFlags(1).CentreVertical().Border(wxRIGHT, 5));
    row->Add(control, wxSizerFlags().CentreVertical());
    if (unit) row->Add(new wxStaticText(parent, wxID_STATIC, U(unit)), wxSizerFlags().CentreVertical().Border(wxLEFT, 5));
    return row;
}

wxStaticBoxSizer* CMethodPage::Group(wxWindow* parent, const char* title, int orient) {
    return NewGroupBox(parent, U(title), orient);
}

wxSizerFlags CMethodPage::Item() { return wxSizerFlags().Expand().Border(wxALL, 3); }

// An id the page does not have is ignored.
void CMethodPage::EnableCtrl(int id, bool enable) const {
    if (wxWindow* w = FindWindow(id)) w->Enable(enable);
}

// A missing check box counts as not ticked.
bool CMethodPage::IsChecked(int id) const {
    const auto* check = Ctrl<wxCheckBox>(id);
    return check && check->GetValue();
}

// ---- the sheet --------------------------------------------------------------

CMethodPagesDlg::CMethodPagesDlg(wxWindow* parent, const wxString& caption)
    : wxPropertySheetDialog(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize,
                            wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    Bind(wxEVT_INIT_DIALOG, &CMethodPagesDlg::OnInit, this);
    Bind(wxEVT_CHAR_HOOK, &CMethodPagesDlg::OnCharHook, this);
    GetBookCtrl()->Bind(wxEVT_BOOKCTRL_PAGE_CHANGING, &CMethodPagesDlg::OnPageChanging, this);
    GetBookCtrl()->Bind(wxEVT_BOOKCTRL_PAGE_CHANGED, &CMethodPagesDlg::OnPageChanged, this);
}

size_t CMethodPagesDlg::GetPageCount() const { return GetBookCtrl()->GetPageCount(); }

// The cast is unchecked, so the book may hold only CMethodPage objects; add them through
// AddMethodPage. An index past the end gives null.
CMethodPage* CMethodPagesDlg::GetPage(size_t index) const {
    return index < GetPageCount() ? static_cast<CMethodPage*>(GetBookCtrl()->GetPage(index)) : nullptr;
}

// A selected page that has not been initialised counts as no active page, because its controls
// have nothing to hand over yet.
CMethodPage* CMethodPagesDlg::GetActivePage() const {
    const int selection = GetBookCtrl()->GetSelection();
    CMethodPage* page = selection == wxNOT_FOUND ? nullptr : GetPage(static_cast<size_t>(selection));
    return page && page->IsInitialized() ? page : nullptr;
}

void CMethodPagesDlg::AddMethodPage(CMethodPage* page) { GetBookCtrl()->AddPage(page, page->GetTitle()); }

// Passing wxID_NONE as extraId leaves out the third button. LayoutDialog comes last so that the
// size it computes includes the button row.
void CMethodPagesDlg::AddButtons(int extraId, const wxString& extraLabel) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->AddStretchSpacer();
    auto* ok = new wxButton(this, wxID_OK, "OK");
    // Enter is OK wherever the focus is (a check box would take it as a click).
    ok->SetDefault();
    row->Add(ok, wxSizerFlags().Border(wxLEFT));
    row->Add(new wxButton(this, wxID_CANCEL, U("Отмена")), wxSizerFlags().Border(wxLEFT));
    if (extraId != wxID_NONE) row->Add(new wxButton(this, extraId, extraLabel), wxSizerFlags().Border(wxLEFT));
    GetInnerSizer()->Add(row, wxSizerFlags().Expand().Border(wxTOP | wxBOTTOM));
    SetAffirmativeId(wxID_OK);
    SetEscapeId(wxID_CANCEL);
    LayoutDialog();
}

// Without an active page there is nothing to take, and that counts as success. Only the current
// page is asked; a page left earlier went through OnKillActive at that time.
bool CMethodPagesDlg::TakeActivePageValues() {
    CMethodPage* page = GetActivePage();
    return !page || page->TakeValues();
}

void CMethodPagesDlg::OnInit(wxInitDialogEvent&) {
    // Only the page shown first is filled now; the others when they are shown.
    wxBookCtrlBase* book = GetBookCtrl();
    // ChangeSelection sends no page events, so the page being passed over is not asked for leave,
    // and the chosen page has to be activated by hand below. A start page of 0 or beyond the last
    // one keeps the book's own selection.
    if (m_nStartPage > 0 && static_cast<size_t>(m_nStartPage) < book->GetPageCount())
        book->ChangeSelection(static_cast<size_t>(m_nStartPage));
    const int selection = book->GetSelection();
    if (CMethodPage* page = selection == wxNOT_FOUND ? nullptr : GetPage(static_cast<size_t>(selection)))
        page->Activate();
}

void CMethodPagesDlg::OnPageChanging(wxBookCtrlEvent& event) {
    // Book events travel up through parent windows, so a notebook inside a page would also arrive
    // here. Its page numbers mean nothing to this sheet, hence the check of the sender.
    if (event.GetEventObject() != GetBookCtrl()) {
        event.Skip();
        return;
    }
    const int old = event.GetOldSelection();
    CMethodPage* leaving = old == wxNOT_FOUND ? nullptr : GetPage(static_cast<size_t>(old));
    // A page that refuses, for instance over a value it cannot take, stays in front: the change is
    // vetoed and the event goes no further.
    if (leaving && !leaving->OnKillActive()) {
        VetoPageChange(event);
        return;
    }
    event.Skip();
}

void CMethodPagesDlg::OnPageChanged(wxBookCtrlEvent& event) {
    event.Skip();
    if (event.GetEventObject() != GetBookCtrl()) return;
    const int selection = event.GetSelection();
    // The first visit initialises the page here, later ones only run its OnSetActive.
    if (CMethodPage* page = selection == wxNOT_FOUND ? nullptr : GetPage(static_cast<size_t>(selection)))
        page->Activate();
}

void CMethodPagesDlg::OnCharHook(wxKeyEvent& event) {
    // Only plain F1 is handled; Shift+F1 and all other keys go on to the focused control.
    if (event.GetKeyCode() != WXK_F1 || event.HasAnyModifiers()) {
        event.Skip();
        return;
    }
    // The page that holds the window the key came from may have a topic of its own.
    auto* from = wxDynamicCast(event.GetEventObject(), wxWindow);
    if (!from) from = FindFocus();
    wxString topic = kMethodHelpTopic;
    // Climbs from the control towards the sheet and takes the first page with a topic. A page with
    // an empty topic does not end the search, so if none is found the general method topic is
    // shown.
    for (wxWindow* w = from; w && w != this; w = w->GetParent())
        if (auto* page = dynamic_cast<CMethodPage*>(w); page && !page->GetHelpTopic().empty()) {
            topic = page->GetHelpTopic();
            break;
        }
    GetHelpService().ShowTopic(topic);
}

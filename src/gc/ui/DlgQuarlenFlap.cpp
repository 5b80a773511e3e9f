/*
 * Lets the user choose a valve in the list and edit its start position, channel and switching
 * text. The values travel from the edited block through m_shown to the controls and, on each
 * change, back the same way; m_state holds the instrument's own text apart from them. m_row is a
 * row of the list and not a valve number, so ShownValve has to translate it. OnSelChange loads
 * before it asks the instrument, as RefreshState repaints out of m_shown.
 */
#include "gc/ui/DlgQuarlenFlap.h"

#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/ProgrammSetup.h"
#include "base/StringTable.h"
#include "gc/Quarlen.h"
#include "gc/QuarlenModulList.h"
#include "gc/QuarlenValves.h"
#include "gc/ui/QuarlenSettingsSheet.h"

namespace {

// The edit's lines end in "\n" alone; the block keeps "\r\n".
wxString ToEdit(wxString text) {
    text.Replace("\r\n", "\n");
    return text;
}
wxString FromEdit(wxString text) {
    // Existing pairs are reduced first; expanding at once would turn a "\r\n" already there into
    // "\r\r\n".
    text.Replace("\r\n", "\n");
    text.Replace("\n", "\r\n");
    return text;
}

}  // namespace

DlgQuarlenFlap::DlgQuarlenFlap(wxWindow* parent, CQuarlenSettingsSheet& sheet)
    : CQuarlenSheetPage(parent, sheet), m_timer(this) {
    m_pList = new wxListBox(this, IDC_LIST, wxDefaultPosition, FromDIP(wxSize(150, 300)));
    auto* position1 = new wxRadioButton(this, IDC_POSITION1, "1", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    auto* position2 = new wxRadioButton(this, IDC_POSITION2, "2");
    auto* channel = new wxTextCtrl(this, IDC_CHANNEL, wxString(), wxDefaultPosition, FromDIP(wxSize(60, -1)));
    auto* state = new wxTextCtrl(this, IDC_STATE, wxString(), wxDefaultPosition, FromDIP(wxSize(260, -1)),
                                 wxTE_READONLY);
    auto* text = new wxTextCtrl(this, IDC_TEXT, wxString(), wxDefaultPosition, FromDIP(wxSize(260, 200)),
                                wxTE_MULTILINE);

    auto* positions = new wxBoxSizer(wxHORIZONTAL);
    positions->Add(new wxStaticText(this, wxID_ANY, U("Стартовое положение")), wxSizerFlags().CentreVertical());
    positions->Add(position1, wxSizerFlags().CentreVertical().Border(wxLEFT));
    positions->Add(position2, wxSizerFlags().CentreVertical().Border(wxLEFT));
    auto* start = new wxBoxSizer(wxHORIZONTAL);
    start->Add(new wxStaticText(this, wxID_ANY, U("Старт с каналом")), wxSizerFlags().CentreVertical());
    start->Add(channel, wxSizerFlags().CentreVertical().Border(wxLEFT));
    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(positions);
    right->Add(start, wxSizerFlags().Border(wxTOP));
    right->Add(new wxStaticText(this, wxID_ANY, U("Текущее состояние:")), wxSizerFlags().Border(wxTOP));
    right->Add(state, wxSizerFlags().Expand());
    right->Add(new wxStaticText(this, wxID_ANY, U("Переключения")), wxSizerFlags().Border(wxTOP));
    right->Add(text, wxSizerFlags(1).Expand());
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(m_pList, wxSizerFlags().Expand().Border(wxALL));
    top->Add(right, wxSizerFlags(1).Expand().Border(wxALL));
    SetSizerAndFit(top);

    m_pList->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { OnSelChange(); });
    for (wxRadioButton* r : {position1, position2}) r->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnChange(); });
    for (wxTextCtrl* e : {channel, text}) e->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnChange(); });
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { RefreshState(); });
}

// The row is checked against the list as it is now, so a row left over from a longer list gives -1
// and not a read past its end.
int DlgQuarlenFlap::ShownValve() const {
    const std::vector<int>& valves = m_valves.Valves();
    return m_row >= 0 && m_row < static_cast<int>(valves.size()) ? valves[static_cast<size_t>(m_row)] : -1;
}

void DlgQuarlenFlap::OnSetActive() {
    CQuarlen* device = m_sheet.GetDevice();
    if (device) {
        // AnyAvailable answers from what is read here. With no valve available the timer stays
        // off, as there is no state to follow.
        m_valves.ReadAvailability(*device);
        if (m_valves.AnyAvailable()) m_timer.Start(GetProgrammSetup().GetProcessorTimeB());
    }
    FillList();
    // A row chosen earlier is kept; the first one is picked only when there is none.
    if (m_valves.AnyAvailable() && m_row < 0 && !m_valves.Valves().empty()) m_row = 0;
    LoadCurrentValve();
    RefreshState();
}

bool DlgQuarlenFlap::OnKillActive() {
    m_timer.Stop();
    return true;
}

void DlgQuarlenFlap::FillList() {
    m_valves.Fill(m_sheet.GetDevice() != nullptr);
    wxArrayString rows;
    for (int valve : m_valves.Valves()) rows.Add(CQuarlenValveList::RowText(valve));
    m_pList->Set(rows);
    // A list that has become shorter can leave the row outside it: row 20 in a list of 16 becomes
    // -1.
    if (m_row >= static_cast<int>(rows.size())) m_row = -1;
}

void DlgQuarlenFlap::LoadCurrentValve() {
    const int valve = ShownValve();
    if (valve < 0) {
        m_shown = {};
        m_state.clear();
    } else {
        m_shown = CQuarlenValveList::Load(m_sheet.Settings().GetFlap(), valve);
    }
    ShowValues();
}

void DlgQuarlenFlap::ShowValues() {
    // OnChange does nothing while this is set; otherwise an event in the middle of filling could
    // store a mixture of two valves.
    m_bFilling = true;
    if (m_pList->GetSelection() != m_row) {
        if (m_row < 0)
            m_pList->SetSelection(wxNOT_FOUND);
        else
            m_pList->SetSelection(m_row);
    }
    const bool shown = ShownValve() >= 0;
    wxStaticCast(FindWindow(IDC_POSITION1), wxRadioButton)->SetValue(shown && m_shown.position == 0);
    // A stored position other than 0 shows as "2", and the next edit stores it as 1.
    wxStaticCast(FindWindow(IDC_POSITION2), wxRadioButton)->SetValue(shown && m_shown.position != 0);
    auto setText = [this](int id, const wxString& text) {
        auto* e = wxStaticCast(FindWindow(id), wxTextCtrl);
        // Equal text is not written again, which keeps the caret in place when RefreshState
        // repaints while the user types.
        if (e->GetValue() != text) e->ChangeValue(text);
    };
    setText(IDC_CHANNEL, shown ? wxString::Format("%d", m_shown.channel) : wxString());
    setText(IDC_TEXT, ToEdit(m_shown.text));
    setText(IDC_STATE, ToEdit(m_state));
    for (int id : {IDC_POSITION1, IDC_POSITION2, IDC_CHANNEL, IDC_TEXT}) FindWindow(id)->Enable(shown);
    m_bFilling = false;
}

void DlgQuarlenFlap::StoreCurrentValve() {
    const int valve = ShownValve();
    if (valve < 0) return;
    CQuarlenValveList::Store(m_sheet.Settings().GetFlap(), valve, m_shown);
}

void DlgQuarlenFlap::OnSelChange() {
    const int row = m_pList->GetSelection();
    if (row == wxNOT_FOUND) return;
    m_row = row;
    // Otherwise the former valve's text would stay on screen when RefreshState returns early for
    // want of a module.
    m_state.clear();
    LoadCurrentValve();
    RefreshState();
}

void DlgQuarlenFlap::OnChange() {
    if (m_bFilling || ShownValve() < 0) return;
    // Whichever control changed, all are read, since StoreCurrentValve writes m_shown as a whole.
    m_shown.position = wxStaticCast(FindWindow(IDC_POSITION2), wxRadioButton)->GetValue() ? 1 : 0;
    // A channel that is no whole number keeps the one before.
    long channel = 0;
    if (wxStaticCast(FindWindow(IDC_CHANNEL), wxTextCtrl)->GetValue().Trim().Trim(false).ToLong(&channel))
        m_shown.channel = static_cast<int>(channel);
    m_shown.text = FromEdit(wxStaticCast(FindWindow(IDC_TEXT), wxTextCtrl)->GetValue());
    StoreCurrentValve();
    m_sheet.MarkModified();
}

void DlgQuarlenFlap::RefreshState() {
    CQuarlen* device = m_sheet.GetDevice();
    const int valve = ShownValve();
    if (!device || valve < 0) return;
    wxString text;
    // Valves 0 to 15 belong to the control board and those from 16 to the first valve board, which
    // counts from 0 again: valve 18 is its program 2.
    if (valve >= 16) {
        const auto module = device->GetModules().GetFirstFlap();
        if (!module) return;
        text = module->GetProgramText(valve % 16);
    } else {
        CQuarlenParts::DevFlap& board = device->GetBoardValveBlock();
        if (!board.IsPresent()) return;
        text = board.GetProgramText(valve);
    }
    // An unchanged text ends here, so a tick repaints the controls only when the instrument's text
    // differs.
    if (text == m_state) return;
    m_state = text;
    ShowValues();
}

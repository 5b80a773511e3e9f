/*
 * Edits the autosampler's settings held by the sheet. ShowValues copies the record into the
 * controls on activation, and a change in any control sends OnChange to read all of them back and
 * mark the sheet modified. One table describes the whole-number fields and drives the building,
 * checking, showing and reading, while the sample volume is handled apart because it is a float.
 * CheckValues keeps the page from being left while an edit holds no number. The stop button
 * bypasses the record and calls the device.
 */
#include "gc/ui/DlgQuarlenRovel.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/NumberFormat.h"
#include "base/NumberText.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "devices/PortNames.h"
#include "gc/Quarlen.h"
#include "gc/QuarlenRovel.h"
#include "gc/ui/QuarlenPageLayout.h"
#include "gc/ui/QuarlenSettingsSheet.h"

namespace {

// The whole-number fields: edit, label, unit, value.
struct IntField {
    int id;
    const char* label;
    const char* unit;
    // A pointer to the member, so one loop can read and write different fields of the record
    // through rovel.*f.value.
    int32_t QuarlenRovel::*value;
};
// The table order is also the order of the rows and of the checks, so a bad entry higher up is
// reported first.
constexpr IntField kIntFields[] = {
    {DlgQuarlenRovel::IDC_FIRST_VIAL, "Начальная виала", "", &QuarlenRovel::m_firstVial},
    {DlgQuarlenRovel::IDC_LAST_VIAL, "Конечная виала", "", &QuarlenRovel::m_lastVial},
    {DlgQuarlenRovel::IDC_INJECTIONS, "Число вводов", "", &QuarlenRovel::m_injections},
    {DlgQuarlenRovel::IDC_PUMP_STROKES, "Количество прокачек", "", &QuarlenRovel::m_pumpStrokes},
    {DlgQuarlenRovel::IDC_TOP_WASH, "Промывка сверху", "сек", &QuarlenRovel::m_topWash},
    {DlgQuarlenRovel::IDC_DRAW_SPEED, "Скорость набора", "мкл/сек", &QuarlenRovel::m_drawSpeed},
    {DlgQuarlenRovel::IDC_INJECT_SPEED, "Скорость ввода", "мкл/сек", &QuarlenRovel::m_injectSpeed},
    {DlgQuarlenRovel::IDC_INJECT_TIME, "Время ввода", "сек", &QuarlenRovel::m_injectTime},
};

// Accepts surrounding blanks but needs the rest to be one whole number: " 12 " gives 12, while
// "1.5", "12a" and an empty text fail. The value is left untouched on failure, which OnChange
// relies on. The text is copied because Trim changes the string it is called on.
bool ParseInt(const wxString& text, int32_t& value) {
    long v = 0;
    if (!wxString(text).Trim().Trim(false).ToLong(&v)) return false;
    value = static_cast<int32_t>(v);
    return true;
}

}  // namespace

DlgQuarlenRovel::DlgQuarlenRovel(wxWindow* parent, CQuarlenSettingsSheet& sheet) : CQuarlenSheetPage(parent, sheet) {
    // Three columns: label, control and unit. Each row has to fill all three, or the following
    // rows shift.
    auto* grid = new wxFlexGridSizer(3, FromDIP(wxSize(6, 4)));
    const wxSize editSize(FromDIP(70), -1);
    auto row = [&](int id, const char* label, const char* unit) {
        grid->Add(new wxStaticText(this, wxID_ANY, U(label)), wxSizerFlags().CentreVertical());
        auto* edit = new wxTextCtrl(this, id, wxString(), wxDefaultPosition, editSize);
        edit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnChange(); });
        grid->Add(edit, wxSizerFlags().CentreVertical());
        grid->Add(new wxStaticText(this, wxID_ANY, U(unit)), wxSizerFlags().CentreVertical());
    };
    for (const IntField& f : kIntFields) {
        row(f.id, f.label, f.unit);
        // Puts the volume row between the injection speed and the injection time, although it is
        // not in the table.
        if (f.id == IDC_INJECT_SPEED) row(IDC_VOLUME, "Объём пробы", "мкл");
    }
    wxArrayString ports;
    // The index in this list is the port number stored in the record, so the count of 12 must
    // agree with the range test in ShowValues.
    for (int port = 0; port < 12; ++port) ports.Add(CPortNames::PortName(port));
    auto* port = new wxChoice(this, IDC_PORT, wxDefaultPosition, wxDefaultSize, ports);
    auto* channel = new wxChoice(this, IDC_CHANNEL, wxDefaultPosition, wxDefaultSize,
                                 wxArrayString(2, std::array<wxString, 2>{U("канал 1"), U("канал 2")}.data()));
    for (wxChoice* c : {port, channel}) c->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnChange(); });
    grid->Add(new wxStaticText(this, wxID_ANY, U("Порт")), wxSizerFlags().CentreVertical());
    grid->Add(port, wxSizerFlags().CentreVertical());
    // An empty cell in place of the unit keeps the grid aligned.
    grid->AddSpacer(0);
    grid->Add(new wxStaticText(this, wxID_ANY, U("Привязать ")), wxSizerFlags().CentreVertical());
    grid->Add(channel, wxSizerFlags().CentreVertical());
    grid->AddSpacer(0);

    auto* stop = new wxButton(this, IDC_STOP, U("Остановить серию\nанализов"));
    stop->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // At once, whatever the sheet holds; nothing to apply.
        if (CQuarlen* device = m_sheet.GetDevice()) device->GetRovel().StopSeries();
    });
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(grid, wxSizerFlags().Border(wxALL));
    top->Add(stop, wxSizerFlags().Border(wxALL));
    SetSizerAndFit(top);
}

void DlgQuarlenRovel::OnSetActive() { ShowValues(); }

bool DlgQuarlenRovel::OnKillActive() { return CheckValues(); }

// Tests the form of the texts only and writes nothing, since OnChange has already stored each
// number as it was typed. The first bad edit is refused and ends the check.
bool DlgQuarlenRovel::CheckValues() {
    for (const IntField& f : kIntFields) {
        auto* edit = wxStaticCast(FindWindow(f.id), wxTextCtrl);
        int32_t v = 0;
        if (!ParseInt(edit->GetValue(), v)) return quarlen_ui::RefuseNoNumber(edit);
    }
    auto* volume = wxStaticCast(FindWindow(IDC_VOLUME), wxTextCtrl);
    return IsNumberText(volume->GetValue()) || quarlen_ui::RefuseNoNumber(volume);
}

// Fills the controls under m_bFilling, so that no event raised meanwhile makes OnChange store a
// half-filled page.
void DlgQuarlenRovel::ShowValues() {
    const QuarlenRovel& rovel = m_sheet.Settings().GetRovel();
    m_bFilling = true;
    for (const IntField& f : kIntFields)
        wxStaticCast(FindWindow(f.id), wxTextCtrl)->ChangeValue(wxString::Format("%d", rovel.*f.value));
    wxStaticCast(FindWindow(IDC_VOLUME), wxTextCtrl)->ChangeValue(FormatNoNegativeZero("%g", rovel.m_sampleVolume));
    auto* port = wxStaticCast(FindWindow(IDC_PORT), wxChoice);
    // A port outside 0 to 11 shows as no selection; OnChange skips an empty selection, so the
    // stored number survives edits elsewhere on the page.
    port->SetSelection(rovel.m_comPort >= 0 && rovel.m_comPort < 12 ? rovel.m_comPort : wxNOT_FOUND);
    auto* channel = wxStaticCast(FindWindow(IDC_CHANNEL), wxChoice);
    channel->SetSelection(rovel.m_channel == 0 || rovel.m_channel == 1 ? rovel.m_channel : wxNOT_FOUND);
    m_bFilling = false;
}

// Any change reads the whole page back, and the sheet is marked modified even if the text just
// typed is not a number.
void DlgQuarlenRovel::OnChange() {
    if (m_bFilling) return;
    QuarlenRovel& rovel = m_sheet.Settings().GetRovel();
    // A field that holds no number keeps the value before.
    for (const IntField& f : kIntFields) ParseInt(wxStaticCast(FindWindow(f.id), wxTextCtrl)->GetValue(), rovel.*f.value);
    double volume = 0;
    const wxString volumeText = wxStaticCast(FindWindow(IDC_VOLUME), wxTextCtrl)->GetValue();
    // The strict test comes first, so a text that is only partly a number does not reach the
    // lenient conversion and the old volume stays.
    if (IsNumberText(volumeText) && AtofLenient(volumeText, volume)) rovel.m_sampleVolume = static_cast<float>(volume);
    if (const int port = wxStaticCast(FindWindow(IDC_PORT), wxChoice)->GetSelection(); port != wxNOT_FOUND)
        rovel.m_comPort = port;
    if (const int channel = wxStaticCast(FindWindow(IDC_CHANNEL), wxChoice)->GetSelection(); channel != wxNOT_FOUND)
        rovel.m_channel = channel;
    m_sheet.MarkModified();
}

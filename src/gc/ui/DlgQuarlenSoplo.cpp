/*
 * Steps a nozzle check through its dialog. Each timer tick hands the channel's valve voltage to
 * m_machine, which keeps the state of the check and answers with a Step. Apply carries out the
 * parts of that Step that are present: a new set point for the channel, progress, a voltage to
 * show, the range verdict, or showing and hiding the results. The dialog itself decides no limits;
 * it asks the machine for the values and verdicts it displays.
 */
#include "gc/ui/DlgQuarlenSoplo.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "base/NumberFormat.h"
#include "base/StringTable.h"
#include "gc/QuarlenGas.h"

// The dialog lives on the stack, so its timer goes with it when ShowModal returns. It keeps the
// channel by reference, and the channel must therefore outlive the call.
int DlgQuarlenSoplo::Run(wxWindow* parent, CQuarlenParts::GasChannel& channel, int firmwareVersion,
                         bool hydrogenAirAir) {
    DlgQuarlenSoplo dialog(parent, channel, firmwareVersion, hydrogenAirAir);
    return dialog.ShowModal();
}

DlgQuarlenSoplo::DlgQuarlenSoplo(wxWindow* parent, CQuarlenParts::GasChannel& channel, int firmwareVersion,
                                 bool hydrogenAirAir)
    : wxDialog(parent, wxID_ANY, U("Регулировка сопла")), m_channel(channel), m_timer(this) {
    // Comes before the controls are made, because the range text and the two flow labels below are
    // read from the machine.
    m_machine.Reset(firmwareVersion, hydrogenAirAir);
    const wxSizerFlags centred = wxSizerFlags().CentreVertical();
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(3, FromDIP(wxSize(10, 4)));
    wxFont big = GetFont();
    big.SetWeight(wxFONTWEIGHT_NORMAL);
    big.SetPixelSize(wxSize(0, 30));
    // Makes a large reading whose room is measured for "-99.9" in the big font plus a small
    // margin. With wxST_NO_AUTORESIZE a change from "9.9" to "-10.5" does not resize the control.
    auto value = [&](int id) {
        auto* t = new wxStaticText(this, id, "99.9", wxDefaultPosition, wxDefaultSize,
                                   wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
        t->SetFont(big);
        wxClientDC dc(t);
        dc.SetFont(big);
        const wxSize extent = dc.GetTextExtent("-99.9");
        t->SetMinSize(wxSize(extent.x + FromDIP(8), extent.y + FromDIP(2)));
        return t;
    };
    grid->Add(new wxStaticText(this, IDC_FLOW1, wxString()), wxSizerFlags().Center());
    grid->Add(new wxStaticText(this, wxID_ANY, U("Разность")), wxSizerFlags().Center());
    grid->Add(new wxStaticText(this, IDC_FLOW2, wxString()), wxSizerFlags().Center());
    grid->Add(value(IDC_VOLTAGE1), centred);
    grid->Add(value(IDC_DELTA), centred);
    grid->Add(value(IDC_VOLTAGE2), centred);
    const wxBitmap ok = wxArtProvider::GetBitmap(wxART_TICK_MARK, wxART_MESSAGE_BOX);
    const wxBitmap warning = wxArtProvider::GetBitmap(wxART_WARNING, wxART_MESSAGE_BOX);
    auto* range = new wxBoxSizer(wxHORIZONTAL);
    // The tick, the warning and the text share one sizer. A sizer gives hidden windows no room, so
    // whichever verdict is shown is centred by itself under its column.
    range->Add(new wxStaticBitmap(this, IDC_RANGE_OK, ok), centred);
    range->Add(new wxStaticBitmap(this, IDC_RANGE_WARNING, warning), centred);
    range->Add(new wxStaticText(this, IDC_RANGE_TEXT, FormatC("%.1f - %.1f", m_machine.GetLower(), m_machine.GetUpper())),
               wxSizerFlags(centred).Border(wxLEFT, 4));
    auto* delta = new wxBoxSizer(wxHORIZONTAL);
    delta->Add(new wxStaticBitmap(this, IDC_DELTA_OK, ok), centred);
    delta->Add(new wxStaticBitmap(this, IDC_DELTA_WARNING, warning), centred);
    delta->Add(new wxStaticText(this, IDC_DELTA_TEXT, U("Разность вне допуска")), wxSizerFlags(centred).Border(wxLEFT, 4));
    grid->Add(range, wxSizerFlags().Center());
    grid->Add(delta, wxSizerFlags().Center());
    grid->AddSpacer(1);
    top->Add(grid, wxSizerFlags().Border(wxALL, 8));
    m_progress = new wxGauge(this, IDC_PROGRESS, 100);
    top->Add(m_progress, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT, 8));
    top->Add(new wxButton(this, wxID_CANCEL, U("Закрыть")), wxSizerFlags().Right().Border(wxALL, 8));
    SetSizerAndFit(top);

    // Runs after SetSizerAndFit on purpose: the dialog was fitted with the verdict controls still
    // visible, so it already has room for them when they appear later.
    HideResults();
    m_progress->SetRange(100);
    m_progress->SetValue(20);
    SetText(IDC_FLOW1, FormatC("Расход %.0f", m_machine.GetFirstFlow()));
    SetText(IDC_FLOW2, FormatC("Расход %.0f", m_machine.GetSecondFlow()));
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
    // Started last, when the controls that Tick writes to exist and its handler is bound.
    m_timer.Start(200);
    CentreOnParent();
}

// The id must belong to a control made in the constructor, since the result of FindWindow is used
// without a test.
void DlgQuarlenSoplo::SetText(int id, const wxString& text) { FindWindow(id)->SetLabel(text); }

void DlgQuarlenSoplo::Tick() { Apply(m_machine.Tick(m_channel.GetValveVoltage())); }

// The order matters when a step carries several parts. ShowResults writes the first voltage again
// and so overrides shownVoltage, and HideResults comes last, so it also hides a range verdict set
// by the same step.
void DlgQuarlenSoplo::Apply(const CSoploMachine::Step& step) {
    // The test is for presence, not for the value, so a set point of 0 is still sent.
    if (step.setpoint) m_channel.GetSetpointParam().SetFloat(*step.setpoint);
    if (step.progress) m_progress->SetValue(*step.progress);
    if (step.shownVoltage) SetText(IDC_VOLTAGE1, FormatC("%.1f", *step.shownVoltage));
    if (step.rangeCheck) {
        const bool ok = m_machine.IsRangeOk();
        FindWindow(IDC_RANGE_OK)->Show(ok);
        FindWindow(IDC_RANGE_WARNING)->Show(!ok);
        FindWindow(IDC_RANGE_TEXT)->Show(!ok);
    }
    if (step.showResults) ShowResults();
    if (step.hideResults) HideResults();
    // Places the controls again, as the ones just shown or hidden change the room their row needs.
    Layout();
}

// Replaces the running reading by the first measured voltage, then shows the difference and the
// second voltage. The range verdict is left as the last rangeCheck put it.
void DlgQuarlenSoplo::ShowResults() {
    SetText(IDC_VOLTAGE1, FormatC("%.1f", m_machine.GetFirstVoltage()));
    SetText(IDC_DELTA, FormatC("%.1f", m_machine.GetDelta()));
    SetText(IDC_VOLTAGE2, FormatC("%.1f", m_machine.GetSecondVoltage()));
    FindWindow(IDC_DELTA)->Show();
    FindWindow(IDC_VOLTAGE2)->Show();
    const bool ok = m_machine.IsDeltaOk();
    FindWindow(IDC_DELTA_OK)->Show(ok);
    FindWindow(IDC_DELTA_WARNING)->Show(!ok);
    FindWindow(IDC_DELTA_TEXT)->Show(!ok);
}

// Clears both verdicts and the second reading but leaves IDC_VOLTAGE1 visible, as it shows the
// voltage during the measurement.
void DlgQuarlenSoplo::HideResults() {
    for (int id : {IDC_DELTA, IDC_VOLTAGE2, IDC_RANGE_WARNING, IDC_DELTA_WARNING, IDC_RANGE_TEXT, IDC_DELTA_TEXT,
                   IDC_RANGE_OK, IDC_DELTA_OK})
        FindWindow(id)->Hide();
}

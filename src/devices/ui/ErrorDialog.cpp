#include "devices/ui/ErrorDialog.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "base/StringTable.h"
#include "devices/AcquisitionHost.h"

namespace {

constexpr int kIconId = 274;
const char* const kAlarmSound = "error.wav";

}  // namespace

CErrorDialog::CErrorDialog(wxWindow* parent, const CADCManager& devices, CDeviceAlarmTexts& texts,
                           CErrorAlarm::Clock clock, CLogger* log)
    : wxDialog(parent, wxID_ANY, U("Выявлены ошибки в работе с приборами"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE),
      m_devices(devices),
      m_alarm(texts, std::move(clock), log),
      m_timer(this) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* body = new wxBoxSizer(wxHORIZONTAL);
    body->Add(new wxStaticBitmap(this, kIconId, wxArtProvider::GetBitmap(wxART_ERROR, wxART_MESSAGE_BOX)), 0,
              wxALL, 10);
    m_pText = new wxStaticText(this, ID_FAULT_TEXT, U("Ошибка в приборе:"), wxDefaultPosition, wxSize(460, 160),
                               wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    body->Add(m_pText, 1, wxEXPAND | wxALL, 10);
    top->Add(body, 1, wxEXPAND);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* help = new wxButton(this, ID_HELP_BUTTON, U("Справка"));
    help->Hide();
    buttons->Add(help, 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, U("Закрыть")));
    top->Add(buttons, 0, wxALIGN_CENTRE_HORIZONTAL | wxALL, 10);
    SetSizerAndFit(top);
    Centre();

    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTimer(); });
    m_timer.Start(CErrorAlarm::kTimerMs);
}

CErrorDialog::~CErrorDialog() {
    m_timer.Stop();
    if (m_alarm.OnDestroy().stopSound) GetAcquisitionHost().StopLoopedSound();
}

void CErrorDialog::OnTimer() { Apply(m_alarm.OnTimer(IsShown(), m_devices)); }

void CErrorDialog::OnCancel() { Apply(m_alarm.OnDismiss(IsShown())); }

wxString CErrorDialog::GetDisplayText() const { return m_pText->GetLabelText(); }

void CErrorDialog::Apply(const CErrorAlarm::Action& action) {
    if (action.stopSound) GetAcquisitionHost().StopLoopedSound();
    if (action.hide) Hide();
    if (action.show) {
        Show();
        Raise();
    }
    if (action.startSound) GetAcquisitionHost().PlayLoopedSound(kAlarmSound);
    if (action.setText) {
        wxString text = action.text;
        text.Replace("\r\n", "\n");
        if (m_pText->GetLabelText() != text) m_pText->SetLabelText(text);
    }
}

/*
 * Carries out the decisions of CErrorAlarm on a window and a looped sound. Timer ticks and the
 * close button both ask the alarm for an Action, telling it whether the window is visible, and
 * pass the answer to Apply. The faults' text goes through ShowText, which also resizes the window.
 */
#include "devices/ui/ErrorDialog.h"

#include <algorithm>

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "base/StringTable.h"
#include "devices/AcquisitionHost.h"

namespace {

constexpr int kIconId = 274;
// The width the faults are wrapped to, and the least height of their field.
constexpr int kTextWidth = 460;
constexpr int kTextHeight = 160;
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
    m_pScroll = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL);
    m_pScroll->SetScrollRate(0, 10);
    auto* scrolled = new wxBoxSizer(wxVERTICAL);
    m_pText = new wxStaticText(m_pScroll, ID_FAULT_TEXT, wxString(), wxDefaultPosition, wxDefaultSize,
                               wxALIGN_CENTRE_HORIZONTAL);
    scrolled->Add(m_pText, 0, wxEXPAND);
    m_pScroll->SetSizer(scrolled);
    body->Add(m_pScroll, 1, wxEXPAND | wxALL, 10);
    top->Add(body, 1, wxEXPAND);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* help = new wxButton(this, ID_HELP_BUTTON, U("Справка"));
    help->Hide();
    buttons->Add(help, 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, U("Закрыть")));
    top->Add(buttons, 0, wxALIGN_CENTRE_HORIZONTAL | wxALL, 10);
    SetSizer(top);
    // Gives the window a size before it is centred; the first differing text from the alarm
    // replaces it.
    ShowText(U("Ошибка в приборе:"));
    Centre();

    // The event is not skipped, so wxDialog's own cancel handling does not run and hiding is left
    // to the alarm's action.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTimer(); });
    // Runs while the window is hidden too, since a tick is what brings it up.
    m_timer.Start(CErrorAlarm::kTimerMs);
}

CErrorDialog::~CErrorDialog() {
    m_timer.Stop();
    // The host plays the loop, not this window, so it has to be told to stop.
    if (m_alarm.OnDestroy().stopSound) GetAcquisitionHost().StopLoopedSound();
}

void CErrorDialog::OnTimer() { Apply(m_alarm.OnTimer(IsShown(), m_devices)); }

void CErrorDialog::OnCancel() { Apply(m_alarm.OnDismiss(IsShown())); }

wxString CErrorDialog::GetDisplayText() const { return m_text; }

// The order matters: the text is set before Show, so the window appears already sized, and a start
// requested together with a stop wins.
void CErrorDialog::Apply(const CErrorAlarm::Action& action) {
    if (action.stopSound) GetAcquisitionHost().StopLoopedSound();
    if (action.hide) Hide();
    if (action.setText) {
        wxString text = action.text;
        // m_text holds the converted form. Without this step, a text with "\r\n" would differ from
        // it at each comparison and be laid out again.
        text.Replace("\r\n", "\n");
        if (m_text != text) ShowText(text);
    }
    if (action.show) {
        Show();
        Raise();
    }
    if (action.startSound) GetAcquisitionHost().PlayLoopedSound(kAlarmSound);
}

void CErrorDialog::ShowText(const wxString& text) {
    m_text = text;
    // A fault that says what happened and what to check takes several lines:
    // the text is wrapped to the window's width, and the window grows to
    // hold it (up to the screen's height, where the text scrolls).
    m_pText->SetLabelText(text);
    m_pText->Wrap(kTextWidth);
    m_pScroll->FitInside();
    const wxSize needed = m_pText->GetBestSize();
    const int screen = wxDisplay(this).GetClientArea().height;
    // On a screen 1040 high, a window of 300 with a field of 160 leaves 1040 - 140 - 40 = 860: a
    // text of 500 gets 500, one of 1200 gets 860 and scrolls. The max keeps the upper bound from
    // falling below kTextHeight, which std::clamp requires.
    const int room = std::max(kTextHeight, screen - (GetSize().y - m_pScroll->GetSize().y) - 40);
    m_pScroll->SetMinSize(wxSize(std::max(needed.x, kTextWidth) + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this),
                                 std::clamp(needed.y, kTextHeight, room)));
    GetSizer()->SetSizeHints(this);
    Layout();
}

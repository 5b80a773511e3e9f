/*
 * Builds the modeless start window and keeps it in step with the device through a timer that
 * recomputes the state at each tick. UpdateState picks which of three buttons sharing a place is
 * shown. OK, Cancel and channel viewing all end in Finish, where m_bAnswered lets a single answer
 * through to the channel. Preparing the device and leaving the economy mode keep the window open,
 * and the destructor answers for a window destroyed without a choice.
 */
#include "devices/ui/StartingDlg.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "base/ProgrammSetup.h"
#include "base/StringTable.h"
#include "devices/ADCChannel.h"
#include "devices/SerialADC.h"
#include "devices/StartWindowState.h"

namespace {

wxBitmap IconBitmap(int icon) {
    return wxArtProvider::GetBitmap(icon == kReadyIcon ? wxART_TICK_MARK : wxART_WARNING, wxART_MESSAGE_BOX);
}

}  // namespace

CStartingDlg::CStartingDlg(CADCChannel& channel, wxWindow* parent, const wxPoint& position)
    : wxDialog(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX),
      m_pChannel(&channel),
      m_timer(this) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* body = new wxBoxSizer(wxHORIZONTAL);
    m_pIcon = new wxStaticBitmap(this, kReadinessIcon, IconBitmap(kNotReadyIcon));
    body->Add(m_pIcon, 0, wxALL, 8);
    auto* texts = new wxBoxSizer(wxVERTICAL);
    auto* line = new wxStaticText(this, kChannelText, wxString());
    line->SetLabelText(FormatStartWindowChannelLine(channel));
    texts->Add(line, 0, wxBOTTOM, 6);
    m_pState = new wxStaticText(this, kStateText, U("Ожидание запуска"), wxDefaultPosition, wxSize(380, 64),
                                wxST_NO_AUTORESIZE);
    texts->Add(m_pState, 1, wxEXPAND);
    body->Add(texts, 1, wxEXPAND | wxTOP | wxRIGHT, 8);
    top->Add(body, 1, wxEXPAND);

    // "Начать запись", "Начать подготовку к анализу" and "Снять режим
    // экономии" take the same place; one of them shows at a time.
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    wxButton* const sharing[] = {new wxButton(this, wxID_OK, U("Начать запись")),
                                 new wxButton(this, kPrepareButton, U("Начать подготовку к анализу")),
                                 new wxButton(this, kLeaveEconomyButton, U("Снять режим экономии"))};
    wxSize widest;
    // IncTo keeps the larger width and height: best widths of 100, 220 and 180 give all three
    // buttons 220, so the row does not shift when one replaces another.
    for (wxButton* button : sharing) widest.IncTo(button->GetBestSize());
    for (wxButton* button : sharing) {
        button->SetMinSize(widest);
        buttons->Add(button, 0, wxRIGHT, 6);
    }
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, kViewChannelButton, U("Просмотр канала")), 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, U("&Отмена")));
    top->Add(buttons, 0, wxEXPAND | wxALL, 8);
    SetSizer(top);

    // These handlers do not skip the event, so wxDialog's own handling of OK and Cancel does not
    // run and Finish alone closes the window.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnViewChannel(); }, kViewChannelButton);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnPrepare(); }, kPrepareButton);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnLeaveEconomy(); }, kLeaveEconomyButton);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { UpdateState(); });

    if (const CSerialADC* device = channel.GetDevice()) SetTitle(FormatStartWindowCaption(*device));
    // With a device present, this picks the button before Fit measures the window and before it is
    // shown, rather than at the first tick.
    UpdateState();
    Fit();
    m_timer.Start(GetProgrammSetup().GetProcessorTimeB());
    // Placed here rather than at creation: GTK keeps a dialog placed at its
    // creation in the middle of its parent.
    Move(position);
    Show();
}

CStartingDlg::~CStartingDlg() {
    *m_alive = false;
    m_timer.Stop();
    // Destroyed with its parent, unanswered: the run is cancelled, so that
    // the channel stops waiting for a window that is gone.
    if (!m_bAnswered && m_pChannel) {
        m_bAnswered = true;
        m_pChannel->OnStartWindowClosed(false, false);
    }
}

void CStartingDlg::PostOk() {
    // The posted call holds its own share of the flag, so it can still read it after the dialog is
    // gone.
    std::shared_ptr<bool> alive = m_alive;
    GetAcquisitionHost().PostToGui([this, alive] {
        if (*alive) OnOk();
    });
}

void CStartingDlg::UpdateState() {
    const CSerialADC* device = m_pChannel ? m_pChannel->GetDevice() : nullptr;
    if (!device || m_bAnswered) return;
    const CStartWindowState state = ComputeStartWindowState(*device, *m_pChannel);
    FindWindow(kViewChannelButton)->Enable(state.viewChannelEnabled);
    if (state.icon != m_nIcon) {
        m_nIcon = state.icon;
        m_pIcon->SetBitmap(IconBitmap(state.icon));
    }
    wxWindow* start = FindWindow(wxID_OK);
    start->Show(state.shownButton == kStartButton);
    start->Enable(state.shownButton == kStartButton);
    FindWindow(kPrepareButton)->Show(state.shownButton == kPrepareButton);
    FindWindow(kLeaveEconomyButton)->Show(state.shownButton == kLeaveEconomyButton);
    // kStartButton stands for the button with the id wxID_OK; the other values are window ids
    // themselves. The button shown becomes the default one, so Enter acts on it.
    const int shown = state.shownButton == kStartButton ? wxID_OK : state.shownButton;
    if (auto* button = wxDynamicCast(FindWindow(shown), wxButton)) button->SetDefault();
    if (m_pState->GetLabelText() != state.text) m_pState->SetLabelText(state.text);
    Layout();
}

void CStartingDlg::Finish(bool start, bool commandDevice, bool askDevice) {
    // A second answer, such as a posted OK after the user's Cancel, ends here.
    if (m_bAnswered) return;
    m_bAnswered = true;
    m_timer.Stop();
    // Copied to a local so that nothing after Destroy depends on how long the object lives.
    CADCChannel* channel = m_pChannel;
    Hide();
    Destroy();  // the object goes once the window is gone
    if (askDevice) {
        // "Начать запись": the device may take the start over itself.
        start = channel->GetDevice()->BeforeStart();
        // A start the device does not let through reaches the channel as false, false, the same
        // answer as Cancel; otherwise it is true, true, while channel viewing gives true, false.
        commandDevice = start;
    }
    channel->OnStartWindowClosed(start, commandDevice);
}

void CStartingDlg::OnOk() { Finish(true, true, true); }

void CStartingDlg::OnCancel() { Finish(false, false, false); }

void CStartingDlg::OnViewChannel() { Finish(true, false, false); }

// Finish is not called, so the channel still waits for its answer and the timer goes on showing
// the device's state.
void CStartingDlg::OnPrepare() {
    CSerialADC* device = m_pChannel->GetDevice();
    device->StartPreparation();
    device->ApplyMethod(m_pChannel);
}

void CStartingDlg::OnLeaveEconomy() { m_pChannel->GetDevice()->SetState(StateAfterGasEconomy); }

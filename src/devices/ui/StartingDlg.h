// The start window of a channel (dialog 169): a small modeless window over
// the main window that names the device, the channel, its detector and
// method, shows what the device is doing and still waits for, counts down the
// start delay, and begins the recording ("Начать запись", or "Просмотр
// канала" without commanding the device), prepares the device, takes it out
// of its gas economy mode, or cancels the run.
//
// The channel opens it (through the acquisition host) and is told once, on
// the GUI thread, how it ended (CADCChannel::OnStartWindowClosed); the window
// is closed before that and the channel never touches it afterwards. The
// object deletes itself once its window is gone. A window destroyed without
// an answer (with its parent) counts as cancelled.
#pragma once
#include <wx/dialog.h>
#include <wx/timer.h>

#include <memory>

#include "devices/AcquisitionHost.h"

class CADCChannel;
class wxButton;
class wxStaticBitmap;
class wxStaticText;

class CStartingDlg : public wxDialog, public IStartWindow {
public:
    // Creates and shows the window for the channel over the parent, with its
    // top left corner at the position (screen pixels).
    CStartingDlg(CADCChannel& channel, wxWindow* parent, const wxPoint& position);
    ~CStartingDlg() override;

    // Any thread: the device confirmed the start; the window closes as by OK.
    void PostOk() override;

    // Buttons, icon and texts from the device's and the channel's state.
    void UpdateState();
    // The readiness icon shown: 171 ready, 272 not ready.
    int GetIconId() const { return m_nIcon; }
    CADCChannel* GetChannel() const { return m_pChannel; }

private:
    void OnOk();
    void OnCancel();
    void OnViewChannel();
    void OnPrepare();
    void OnLeaveEconomy();
    // Closes the window, then tells the channel (once).
    void Finish(bool start, bool commandDevice, bool askDevice);

    CADCChannel* m_pChannel;
    wxTimer m_timer;
    // Cleared when the object goes: a posted OK that comes later finds it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_bAnswered = false;
    int m_nIcon = 0;
    wxStaticBitmap* m_pIcon = nullptr;
    wxStaticText* m_pState = nullptr;
};

// The alarm window (dialog 326, "Выявлены ошибки в работе с приборами"):
// one modeless window of the main window that lists the first fault of
// every device that has one, shown with the looping alarm sound
// ("error.wav") while faults remain. "Закрыть" (or Esc) hides and silences
// it for 20 seconds; it hides itself when the faults are cleared. What it
// does at each tick is CErrorAlarm's (devices/DeviceAlarm.h); the texts are
// those the fault lists set, wrapped to the window's width.
#pragma once
#include <wx/dialog.h>
#include <wx/timer.h>

#include "devices/DeviceAlarm.h"

class CADCManager;
class CLogger;
class wxScrolledWindow;
class wxStaticText;

class CErrorDialog : public wxDialog {
public:
    enum : int { ID_FAULT_TEXT = 2445, ID_HELP_BUTTON = 2897 };

    // Made hidden, its timer running. texts, clock and log: the program's
    // when not given (tests give their own).
    CErrorDialog(wxWindow* parent, const CADCManager& devices, CDeviceAlarmTexts& texts = GetDeviceAlarmTexts(),
                 CErrorAlarm::Clock clock = nullptr, CLogger* log = nullptr);
    // Stops the alarm sound when it plays.
    ~CErrorDialog() override;

    // A tick of the window's timer (every 3 seconds).
    void OnTimer();
    // The text the window shows.
    wxString GetDisplayText() const;
    bool IsPlaying() const { return m_alarm.IsPlaying(); }

private:
    void OnCancel();
    void Apply(const CErrorAlarm::Action& action);
    // Shows the faults' text whole: wrapped, the window as tall as it needs.
    void ShowText(const wxString& text);

    const CADCManager& m_devices;
    CErrorAlarm m_alarm;
    wxTimer m_timer;
    wxScrolledWindow* m_pScroll = nullptr;
    wxStaticText* m_pText = nullptr;
    wxString m_text;  // as the fault lists gave it, before wrapping
};

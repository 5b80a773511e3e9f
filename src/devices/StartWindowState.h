// What the start window of a channel shows (dialog 169), computed from the
// device and the channel alone, so that it can be checked without a window.
#pragma once
#include <wx/string.h>

class CADCChannel;
class CSerialADC;

// Controls and icons of the start window.
enum StartWindowIds : int {
    kStartButton = 1,        // "Начать запись"
    kCancelButton = 2,       // "&Отмена"
    kViewChannelButton = 6,  // "Просмотр канала"
    kPrepareButton = 7,      // "Начать подготовку к анализу"
    kChannelText = 2209,     // "Канал %d" ...
    kReadinessIcon = 2263,
    kStateText = 2264,
    kLeaveEconomyButton = 2839,  // "Снять режим экономии"
    kReadyIcon = 171,
    kNotReadyIcon = 272,
};

struct CStartWindowState {
    bool ready = false;
    // The one of the three buttons at the same place that is shown:
    // kStartButton, kPrepareButton or kLeaveEconomyButton.
    int shownButton = kPrepareButton;
    int icon = kNotReadyIcon;
    bool viewChannelEnabled = true;
    wxString text;
    bool operator==(const CStartWindowState&) const = default;
};

// Ready when the channel's start delay has elapsed and the device is in
// state 5, or in 6 while it allows a start during its analysis. The text is
// the device's state and readiness texts, or the remaining start delay.
CStartWindowState ComputeStartWindowState(const CSerialADC& device, const CADCChannel& channel);
// "Запуск, прибор %d (%s)": device number and the name of its kind.
wxString FormatStartWindowCaption(const CSerialADC& device);
// "Канал %d", then the detector and the method when they have names.
wxString FormatStartWindowChannelLine(const CADCChannel& channel);

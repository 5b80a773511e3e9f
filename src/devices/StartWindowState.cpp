/*
 * Turns a device and one of its channels into plain values and texts for the start window, keeping
 * nothing between calls, so a caller has to compute again to see a change.
 */
#include "devices/StartWindowState.h"

#include "base/NumberFormat.h"
#include "base/StringTable.h"
#include "devices/ADCManager.h"
#include "devices/SerialADC.h"

CStartWindowState ComputeStartWindowState(const CSerialADC& device, const CADCChannel& channel) {
    CStartWindowState state;
    state.viewChannelEnabled = device.CanViewChannel();
    const int s = device.GetState();
    const bool delayElapsed = channel.IsDelayElapsed();
    state.ready = delayElapsed && (s == StateReady || (s == StateAnalysis && device.IsReadyDuringAnalysis()));
    if (state.ready) {
        state.icon = kReadyIcon;
        state.shownButton = kStartButton;
    } else {
        state.icon = kNotReadyIcon;
        // Gas economy decides the button even while the start delay is still running; the delay
        // then changes only the text.
        state.shownButton = s == StateGasEconomy ? kLeaveEconomyButton : kPrepareButton;
    }
    if (delayElapsed)
        state.text = device.GetStateText() + "\r\n" + device.GetReadinessText();
    else
        state.text = U("Задержка перед запуском канала ") + FormatC("%.2f", channel.GetRemainingDelay()) + U(" мин");
    return state;
}

wxString FormatStartWindowCaption(const CSerialADC& device) {
    const std::string kind = CADCManager::GetKindName(device.GetKind()).utf8_string();
    return FormatC("Запуск, прибор %d (%s)", device.GetDeviceIndex() + 1, kind.c_str());
}

wxString FormatStartWindowChannelLine(const CADCChannel& channel) {
    // The channel index counts from 0 and the text from 1; a detector or method without a name
    // adds nothing to the line.
    wxString line = FormatStr(114, channel.GetIndex() + 1);
    const wxString name = channel.GetName();
    if (!name.empty()) line += U("   Детектор: ") + name;
    if (!channel.GetMethodPath().empty()) line += U("   Метод: ") + channel.GetMethodPath();
    return line;
}

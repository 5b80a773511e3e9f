// "Регулировка сопла": the nozzle check of one gas channel. On a 200 ms
// timer the regulating valve's voltage is measured at two test flows; the
// first voltage is checked against the limits of the module's firmware and
// the difference against the delta limit. The caller restores the channel's
// set point afterwards.
#pragma once
#include <wx/dialog.h>
#include <wx/timer.h>

#include "gc/QuarlenGasCalib.h"
#include "gc/QuarlenParts.h"

class wxGauge;

class DlgQuarlenSoplo : public wxDialog {
public:
    enum : int {
        IDD = 415,
        IDC_RANGE_WARNING = 2894,
        IDC_DELTA_WARNING = 2895,
        IDC_VOLTAGE1 = 2896,
        IDC_DELTA = 2897,
        IDC_VOLTAGE2 = 2898,
        IDC_PROGRESS = 2899,
        IDC_RANGE_TEXT = 2900,
        IDC_DELTA_TEXT = 2901,
        IDC_RANGE_OK = 2902,
        IDC_DELTA_OK = 2903,
        IDC_FLOW1 = 2909,
        IDC_FLOW2 = 2910,
    };

    // Runs the check modally on the channel; hydrogenAirAir: channel 1 of a
    // hydrogen-air regulator.
    static int Run(wxWindow* parent, CQuarlenParts::GasChannel& channel, int firmwareVersion, bool hydrogenAirAir);

    DlgQuarlenSoplo(wxWindow* parent, CQuarlenParts::GasChannel& channel, int firmwareVersion, bool hydrogenAirAir);

    const CSoploMachine& Machine() const { return m_machine; }
    // One timer tick.
    void Tick();

private:
    void Apply(const CSoploMachine::Step& step);
    void ShowResults();
    void HideResults();
    void SetText(int id, const wxString& text);

    CQuarlenParts::GasChannel& m_channel;
    CSoploMachine m_machine;
    wxTimer m_timer;
    wxGauge* m_progress = nullptr;
};

// "ДАЖ-Ровел": the settings of the liquid autosampler attached to the gas
// chromatograph on a serial port of its own (vials, volume, speeds, washing,
// injections, port, recording channel) and the stop of its series, which
// acts at once. The sheet shows the page while the autosampler is in use.
#pragma once
#include "gc/ui/QuarlenSheetPage.h"

class DlgQuarlenRovel : public CQuarlenSheetPage {
public:
    enum : int {
        IDD = 366,
        IDC_FIRST_VIAL = 2579,
        IDC_LAST_VIAL = 2580,
        IDC_INJECTIONS = 2587,
        IDC_PUMP_STROKES = 2586,
        IDC_TOP_WASH = 2584,
        IDC_DRAW_SPEED = 2582,
        IDC_INJECT_SPEED = 2583,
        IDC_VOLUME = 2581,
        IDC_INJECT_TIME = 2585,
        IDC_PORT = 2588,
        IDC_CHANNEL = 2560,
        IDC_STOP = 2589,  // "Остановить серию анализов"
    };

    DlgQuarlenRovel(wxWindow* parent, CQuarlenSettingsSheet& sheet);

    void OnSetActive() override;
    // "Введите число." and false while an edit holds no number.
    bool OnKillActive() override;
    bool CheckValues() override;

private:
    void ShowValues();
    void OnChange();

    bool m_bFilling = false;
};

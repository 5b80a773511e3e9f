// "Настройка ИМТ": one electrometer module's time constant and division
// coefficient (written by OK), its 300 V supply reading and calibration
// for the variants that measure it, and the run on the calibration stand,
// during which the module drives the first valve board's valves.
#pragma once
#include <memory>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "gc/QuarlenParts.h"

class CQuarlen;

class DlgQuarlenKoeffIMT : public wxDialog {
public:
    enum : int {
        IDD = 365,
        IDC_STAND = 2289,
        IDC_TIME_CONSTANT = 2578,
        IDC_DIVISION = 2579,
        IDC_SUPPLY_CALIBRATION = 2580,
        IDC_KIND = 2785,
        IDC_SUPPLY = 2786,
        IDC_SUPPLY_CALIBRATE = 2787,
        IDC_SUPPLY_LABEL = 2788,
        IDC_SUPPLY_CALIBRATION_LABEL = 2789,
    };

    // 0 at once without a device or module; else the dialog's result.
    static int RunForModule(wxWindow* parent, CQuarlen* device, const std::shared_ptr<CQuarlenParts::DevImt>& module);

    DlgQuarlenKoeffIMT(wxWindow* parent, CQuarlen& device, std::shared_ptr<CQuarlenParts::DevImt> module);

    // The calibration-stand run.
    void OnCalibrate();

private:
    float Number(int id) const;
    void OnSupplyCalibrate();
    void OnOk();

    CQuarlen& m_device;
    std::shared_ptr<CQuarlenParts::DevImt> m_module;
    wxTimer m_timer;
};

// "Настройка РГП": a service engineer calibrates one gas regulator module
// (two channels): flow at the nominal points against a reference flow
// meter, the inlet and outlet pressure sensors, the regulator's options,
// limits and pressure-loop coefficients, forced valve voltage and converter
// setting on the mouse wheel, and the nozzle check. Access level 4 makes it
// a monitor: the flow, gas and calibration controls are disabled and their
// actions do nothing; the options, limits and loop coefficients still write.
// The module's calibration enable (command 36) is 1 while the dialog runs.
#pragma once
#include <array>
#include <memory>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "gc/QuarlenGasCalib.h"
#include "gc/QuarlenParts.h"

class wxCheckBox;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

class DlgQuarlenGaseCalib : public wxDialog {
public:
    enum : int {
        IDD = 403,
        IDC_TEMPERATURE = 5,
        IDC_PRESSURE = 6,
        IDC_CHANNEL1 = 2287,
        IDC_CHANNEL2 = 2288,
        IDC_MASS_SET = 2469,
        IDC_VOL_SET = 2470,
        IDC_MASS_REAL = 2471,
        IDC_CAL_PRESSURE = 2472,
        IDC_VOL_REAL = 2475,
        IDC_OPT_OFF = 2793,  // to 2797
        IDC_MASS_MEASURED = 2798,
        IDC_CALIBRATE = 2801,
        IDC_PIN2 = 2802,
        IDC_CAL_IN1 = 2803,
        IDC_CAL_OUT1 = 2805,
        IDC_PIN1 = 2806,
        IDC_VALVE = 2807,
        IDC_POUT1 = 2808,
        IDC_VOL_MEASURED = 2809,
        IDC_POUT2 = 2810,
        IDC_CAL_IN2 = 2811,
        IDC_RESET_HELIUM = 2812,
        IDC_RESET_ALL = 2813,
        IDC_LOWER = 2818,
        IDC_UPPER = 2819,
        IDC_WARNING = 2820,
        IDC_ANY_POINT = 2821,
        IDC_POINT1 = 2822,  // to 2825
        IDC_POINT0 = 2826,
        IDC_CAL_OUT2 = 2827,
        IDC_CAL_ZERO = 2828,
        IDC_ON = 2829,
        IDC_OFF = 2830,
        IDC_FEEDBACK = 2831,
        IDC_CAL_ALL = 2832,
        IDC_MAX_FLOW = 2849,
        IDC_MAX_PRESSURE = 2850,
        IDC_MATCH = 2892,
        IDC_NOZZLE = 2893,
        IDC_PIN_P = 2929,  // 2929-2931 inlet P, I, D; 2932-2934 outlet P, I, D
        IDC_CONVERTER = 2935,
        IDC_GAS0 = 2291,  // to 2296
    };

    // Writes 1 into the module's calibration enable, runs the dialog modally
    // and returns its result.
    static int RunForModule(wxWindow* parent, const std::shared_ptr<CQuarlenParts::DevGas2>& module);

    DlgQuarlenGaseCalib(wxWindow* parent, std::shared_ptr<CQuarlenParts::DevGas2> module);

    // The rules of the selected channel, gas and ambient values.
    GasCalibRules Rules() const;
    // The captions, bounds and what is shown by the current point and flows.
    void UpdateCalibrationState();
    bool IsValveWheelOn() const { return m_valveWheel; }
    bool IsConverterWheelOn() const { return m_converterWheel; }
    // One mouse-wheel message of so many notches.
    void OnWheel(int notches);

private:
    void BuildControls();
    CQuarlenParts::GasChannel* Channel() const;
    bool Level5() const;
    double Number(int id) const;
    void SetText(int id, const wxString& text);
    void TakeValues();
    void PutValues();
    void LoadAmbient();
    void StoreAmbient() const;
    void OnAmbientChanged(int id);
    void OnAmbientLeft(int id);
    void OnChannelSelected();
    void Reload();
    void OnGas();
    void OnMassSet();
    void OnVolSet();
    void OnMassReal();
    void OnVolReal();
    void ApplySetpoint(double mass);
    void OnPoint(int k);
    void OnCalibrate();
    void OnMatch();
    void OnPressureCalibration(int id);
    void OnZeroAll();
    void OnFlowOn(bool on);
    void OnOptions();
    void OnLimits(int id);
    void OnLoopCoefficients();
    void OnValveClick();
    void OnConverterClick();
    void EndWheels();
    void SetBorder(int id, bool on);
    void OnTimer(wxTimerEvent& event);
    void OnNozzle();
    void OnClose();

    std::shared_ptr<CQuarlenParts::DevGas2> m_module;
    int m_channel = 0;
    int m_gas = 0;
    double m_temperature = 20.0;
    double m_pressure = 762.0;
    int m_point = -1;
    bool m_loading = false;
    bool m_linking = false;
    bool m_valveWheel = false;
    bool m_converterWheel = false;
    wxTimer m_timer;
    wxRadioButton* m_channelRadio[2] = {};
    std::array<wxRadioButton*, 6> m_gasRadio{};
    std::array<wxCheckBox*, 5> m_options{};
};

// Registers the service dialogs of the gas regulators (types 16, 17) and
// the electrometer (type 1) with the Adjustment page's module list.
void InstallQuarlenCalibrationDialogs();

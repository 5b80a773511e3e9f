// The service level's setup dialogs of single modules and of the control
// board, opened by the Adjustment page (its module list by the module's type
// code, through the registry of QuarlenModulDialogs.h, and its buttons):
// each reads its values from the driver's mirrored parameters when it opens
// and writes them back into the driver, which sends them to the instrument.
//  - DlgQuarlenTypeSpiral: the thermal-conductivity detector's amplifier.
//  - DlgQuarlenDevADC: the ADC module.
//  - DlgQuarlenCoollingSystem: the cooling system's pump and compressor,
//    which are the control board's parameters; each choice is sent at once.
//  - DlgQuarlenDiscreteInput: the modes of the board's discrete inputs in
//    one word, which the caller writes.
//  - DlgQuarlenProgIsp: the programmable evaporator's regulator and its
//    temperature calibration.
// The entry operations return 0 without a window for a null module or device.
#pragma once
#include <array>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "gc/QuarlenParts.h"

class CQuarlen;
class wxStaticText;

class DlgQuarlenTypeSpiral : public wxDialog {
public:
    enum : int {
        IDD = 360,
        IDC_FILAMENT_TYPE = 2536,
        IDC_PROTECTION = 2686,
        IDC_TIME_CONSTANT = 2213,
        IDC_MAX_BRIDGE = 2214,
        IDC_MAX_BRIDGE_LABEL = 2553,
        IDC_BALANCE_OFF = 2687,
        IDC_DIVISION = 2215,
        IDC_DIVISION_LABEL = 2554,
        IDC_FILAMENT_TEMPS = 2890,
        IDC_STITCH = 2693,
    };
    static constexpr int kRefreshMs = 2000;

    DlgQuarlenTypeSpiral(wxWindow* parent, CQuarlenParts::DevDtp& modul);
    static int RunForModule(wxWindow* parent, CQuarlenParts::DevDtp* modul);

    // The readout of the two filament temperatures, asked for again.
    void RefreshFilamentTemps();

private:
    void OnOk(wxCommandEvent& event);
    void OnStitch(wxCommandEvent& event);

    CQuarlenParts::DevDtp& m_modul;
    int m_filamentType = -1;
    float m_protection = 0;
    float m_timeConstant = 0;
    float m_maxBridge = 0;
    bool m_balanceOff = false;
    float m_division = 1.0f;
    wxStaticText* m_temps;
    wxTimer m_timer;
};

class DlgQuarlenDevADC : public wxDialog {
public:
    enum : int { IDD = 408, IDC_TIME_CONSTANT = 2213, IDC_VOLTAGE = 2542, IDC_CALIBRATE = 2891 };

    DlgQuarlenDevADC(wxWindow* parent, CQuarlenParts::DevADC& modul);
    static int RunForModule(wxWindow* parent, CQuarlenParts::DevADC* modul);

private:
    CQuarlenParts::DevADC& m_modul;
    float m_timeConstant = 0;
    double m_voltage = 0;
};

class DlgQuarlenCoollingSystem : public wxDialog {
public:
    enum : int { IDD = 399, IDC_PUMP = 2880, IDC_COMPRESSOR = 2881 };

    DlgQuarlenCoollingSystem(wxWindow* parent, CQuarlen& device);
    static int RunForDevice(wxWindow* parent, CQuarlen* device);

private:
    CQuarlen& m_device;
    int m_pump = -1;
    int m_compressor = -1;
};

class DlgQuarlenDiscreteInput : public wxDialog {
public:
    enum : int { IDD = 411, IDC_CANCEL = 2879 };
    static constexpr std::array<int, 4> kInput = {2874, 2875, 2876, 2877};

    DlgQuarlenDiscreteInput(wxWindow* parent, int word);
    // Runs the dialog on the word, which "Сохранить" rewrites; the result.
    static int RunWithValue(wxWindow* parent, int& word);
    int GetWord() const { return m_word; }

private:
    int m_word;
    std::array<int, 4> m_modes{};
};

class DlgQuarlenProgIsp : public wxDialog {
public:
    enum : int { IDD = 439, IDC_P = 2899, IDC_I = 2900, IDC_D = 2901, IDC_TEMPERATURE = 2902, IDC_CALIBRATE = 2903 };

    DlgQuarlenProgIsp(wxWindow* parent, CQuarlenParts::DevProgIsp& modul);
    static int RunForModule(wxWindow* parent, CQuarlenParts::DevProgIsp* modul);

private:
    CQuarlenParts::DevProgIsp& m_modul;
    std::array<float, 3> m_pid{};
    float m_temperature = 0;
};

// Registers the module dialogs by their type codes, the zone dialog and the
// discrete-input dialog (QuarlenModulDialogs.h); part of the gas
// chromatograph's windows.
void InstallQuarlenModulDialogs();

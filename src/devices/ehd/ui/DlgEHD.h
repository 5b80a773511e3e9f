// "Электро-химический детектор": the settings of the electrochemical
// detector. Opened for a device it shows the detector's state, signal and
// temperatures, applies the settings to it and takes them from or puts them
// into a method; without a device it edits a method's detector block.
#pragma once
#include <functional>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "method/blocks/EHDSettings.h"

class CEHD;
class wxButton;
class wxCheckBox;
class wxRadioButton;
class wxStaticBitmap;
class wxTextCtrl;

class DlgEHD : public wxDialog {
public:
    enum {
        IDD = 309,
        ID_MODE0 = 2360,
        ID_MODE1 = 2361,
        ID_MODE2 = 2362,
        ID_RANGE0 = 2382,
        ID_RANGE1 = 2383,
        ID_SCALE = 2374,
        ID_STATUS = 2375,
        ID_SIGNAL = 2373,
        ID_DET_TEMP = 2214,
        ID_DET_TEMP_NOW = 2215,
        ID_DET_NOT_REACHED = 2366,
        ID_COL_TEMP = 2216,
        ID_COL_TEMP_NOW = 2217,
        ID_COL_NOT_REACHED = 2372,
        ID_WORKING_VOLTAGE = 2367,
        ID_CLEANING_VOLTAGE = 2368,
        ID_RESTORATION_VOLTAGE = 2369,
        ID_DELAY_TIME = 2370,
        ID_CLEANING_TIME = 2371,
        ID_RESTORATION_TIME = 2221,
        ID_DET_THERMOSTAT = 2379,
        ID_COL_THERMOSTAT = 2392,
        ID_INVERT = 2378,
        ID_FROM_METHOD = 2364,
        ID_TO_METHOD = 2365,
        ID_APPLY = 2363,
    };
    // Chooses a method by name: the name, or empty when cancelled.
    using MethodChooser = std::function<wxString(wxWindow* parent)>;

    // device: null edits the settings alone (a method's block).
    DlgEHD(wxWindow* parent, CEHD* device);
    ~DlgEHD() override;

    // Runs the dialog modally for the device; wxID_OK or wxID_CANCEL.
    static int Run(wxWindow* parent, CEHD* device);
    // Edits a method's detector block; true when confirmed with OK.
    static bool EditBlock(wxWindow* parent, EHDSettings& settings);
    // The chooser of "<- Из метода" and "-> В метод" (by default the
    // program's method chooser); returns the previous one.
    static MethodChooser SetMethodChooser(MethodChooser chooser);

    EHDSettings m_settings;
    bool m_bInvert = false;

    // The actions of the buttons.
    void OnApply();
    void OnFromMethod();
    void OnToMethod();
    // The status fields, as the timer refreshes them.
    void UpdateStatus();

private:
    void Build();
    void ReadDevice();
    void ApplyToDevice();
    void FillFields();
    void ReadFields();
    void UpdateScale();
    void CheckRadios();
    void OnOK(wxCommandEvent& event);
    wxString ChooseMethod();

    CEHD* m_device;
    wxTimer m_timer;
    wxRadioButton* m_modes[3] = {};
    wxRadioButton* m_ranges[2] = {};
    wxTextCtrl* m_scale = nullptr;
    wxTextCtrl* m_status = nullptr;
    wxTextCtrl* m_signal = nullptr;
    wxTextCtrl* m_detNow = nullptr;
    wxTextCtrl* m_colNow = nullptr;
    wxStaticBitmap* m_detNotReached = nullptr;
    wxStaticBitmap* m_colNotReached = nullptr;
    wxTextCtrl* m_values[8] = {};  // temperatures, voltages, times by kValueIds
    wxCheckBox* m_detThermostat = nullptr;
    wxCheckBox* m_colThermostat = nullptr;
    wxCheckBox* m_invert = nullptr;
    wxButton* m_buttons[3] = {};  // from method, to method, apply
};

// Installs the detector's settings window and the method editor's detector block editor.
void InstallEHDWindows();

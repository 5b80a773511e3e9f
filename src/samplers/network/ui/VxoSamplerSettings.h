// The settings window and control panel of the network autosampler
// "ДАЖ-Ривол": a modal sheet of three pages. "Общие" shows the sequence
// mode, the sampler's status and error and the current sample, starts and
// stops a series, washes and calibrates, and carries the sample grid, which
// edits the driver's sample lists at once. "Основные настройки" edits the
// operator's settings (washing, bubbles, internal standard, the linked
// device and channels, the method at the end) and "Настройки прибора" the
// parameters the sampler reports; both work on copies that OK and Apply
// write back, after which the sheet sends the parameters to the sampler,
// each set only once it has been read from the sampler.
#pragma once
#include <functional>
#include <memory>
#include <set>

#include <wx/imaglist.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include "samplers/network/VxoSampler.h"
#include "ui/PropertySheetMy.h"

class CGridCtrl;
class CGridNotifyEvent;
class VxoSamplerSettings;
class wxBookCtrlEvent;

// "Общие".
class VxoSamplerSetupMain : public wxPanel {
public:
    enum : int {
        IDC_START = 2726,
        IDC_STOP = 2305,
        IDC_WASH = 2307,
        IDC_CALIBRATE = 2903,
        IDC_MODE = 2062,
        IDC_STATUS = 2065,
        IDC_ERROR = 2066,
        IDC_SAMPLE = 2063,
        IDC_DOSE = 2064,
        IDC_GRID = 2910,
    };
    // The row images: sample not used, used.
    enum : int { kImageUnused = 0, kImageUsed = 1 };

    VxoSamplerSetupMain(wxWindow* parent, VxoSamplerSettings& sheet);

    void InitPage();
    // The rows of the sampler's vials from the configuration.
    void FillGrid();
    void RefreshTexts();
    void OnSetActive();
    void OnKillActive();
    CGridCtrl* Grid() const { return m_pGrid; }
    const wxTimer& Timer() const { return m_timer; }

private:
    VxoSampler* Driver() const;
    void OnGrid(CGridNotifyEvent& event);
    void OnTimer(wxTimerEvent& event);

    VxoSamplerSettings& m_sheet;
    CGridCtrl* m_pGrid;
    wxImageList m_images;
    wxTimer m_timer;
};

// "Основные настройки".
class VxoSamplerSetupWork : public wxPanel {
public:
    enum : int {
        IDC_BEFORE_COUNT = 2920,
        IDC_BEFORE_VIAL_S = 2915,
        IDC_BEFORE_VIAL_W = 2917,
        IDC_BEFORE_VOLUME = 2921,
        IDC_SAMPLE_COUNT = 2849,
        IDC_SAMPLE_VIAL_W = 2929,
        IDC_SAMPLE_VOLUME = 2734,
        IDC_AFTER_COUNT = 2922,
        IDC_AFTER_VIAL_S = 2930,
        IDC_AFTER_VIAL_W = 2919,
        IDC_AFTER_VOLUME = 2923,
        IDC_WASH_MODE = 2924,
        IDC_BUBBLE_COUNT = 2236,
        IDC_BUBBLE_DELAY = 2237,
        IDC_USE_STANDARD = 2732,
        IDC_STANDARD_VIAL = 2242,
        IDC_STANDARD_VOLUME = 2736,
        IDC_HAND_COUNT = 2241,
        IDC_HAND_VIAL_S = 2926,
        IDC_HAND_VIAL_W = 2925,
        IDC_HAND_VOLUME = 2735,
        IDC_DEVICE = 2232,
        IDC_CHANNEL1 = 2000,  // 2000..2003: channels 1 to 4
        IDC_END_METHOD = 2947,
        IDC_CHOOSE_END_METHOD = 2946,
        IDC_RUN_END_METHOD = 2948,
        IDC_CHANGE_SYRINGE = 2904,
    };
    VxoSamplerSetupWork(wxWindow* parent, VxoSamplerSettings& sheet);

    void InitPage();
    void PageFromDevice();
    void PageToDevice();
    void OnSetActive();
    void OnKillActive();
    // Takes the controls' values; false when an edit refused its text.
    bool ReadControls();
    const VxoSamplerConfig& Values() const { return m_values; }
    const wxTimer& Timer() const { return m_timer; }

private:
    VxoSampler* Driver() const;
    void FillVialCombos();
    void ValuesToControls();
    void OnChange(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);

    VxoSamplerSettings& m_sheet;
    VxoSamplerConfig m_values;
    wxTimer m_timer;
    bool m_bFilling = false;
};

// "Настройки прибора".
class VxoSamplerSetupDev : public wxPanel {
public:
    enum : int {
        IDC_FILL_SPEED = 2912,
        IDC_INJECT_SPEED = 2913,
        IDC_BEFORE_TIME = 2734,
        IDC_AFTER_TIME = 2735,
        IDC_VIAL_DEPTH = 2736,
        IDC_INJECTOR_DEPTH = 2737,
        IDC_SYRINGE_IN = 2914,
        IDC_SYRINGE_OUT = 2915,
        IDC_SYRINGE = 2927,
        IDC_X_SHIFT = 2738,
        IDC_ZONE10 = 2739,
        IDC_ZONE11 = 2740,
        IDC_ZONE20 = 2741,
        IDC_ZONE21 = 2742,
    };
    VxoSamplerSetupDev(wxWindow* parent, VxoSamplerSettings& sheet);

    void InitPage();
    void PageFromDevice();
    void PageToDevice();
    void OnSetActive();
    // Takes the controls' values with their range checks; false when one refused.
    bool OnKillActive();
    // Takes again the texts refused when typed; false when one is still refused.
    bool CheckRefused();
    // The user has changed a value since the page was loaded.
    bool IsEdited() const { return m_bEdited; }
    // The values shown were read from the sampler since its connection:
    // the device parameters, the axes.
    bool ShowsReadConfig() const { return m_bConfigRead; }
    bool ShowsReadAxes() const { return m_bAxisRead; }
    const wxTimer& Timer() const { return m_timer; }

    // The page's values in the types the edits exchange.
    struct Values {
        float fill_spd = 0, inject_spd = 0, syringe_in_spd = 0, syringe_out_spd = 0;
        int tbefore_inject = 0, tafter_inject = 0, vial_depth = 0, injector_depth = 0, syringe = 0;
        int x_axis_shift = 0;
        long zones[4] = {};  // unsigned, kept as 16 bits
    };
    const Values& GetValues() const { return m_values; }

private:
    VxoSampler* Driver() const;
    void ValuesToControls();
    // The control's text into its value; false when refused (told).
    bool TakeControl(wxWindow* control);
    void OnChange(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);

    VxoSamplerSettings& m_sheet;
    Values m_values;
    wxTimer m_timer;
    bool m_bFilling = false;
    bool m_bConfigRead = false;
    bool m_bAxisRead = false;
    bool m_bEdited = false;
    std::set<int> m_refused;  // edits whose text was refused
};

class VxoSamplerSettings : public CPropertySheetMy {
public:
    // Chooses a method by name (in: the current one); false when cancelled.
    using MethodChooser = std::function<bool(wxWindow* parent, wxString& method)>;

    explicit VxoSamplerSettings(wxWindow* parent);

    // Binds the driver, loads the pages from it and runs the sheet; its result.
    int DoModalForDevice(VxoSampler* driver);
    void PagesFromDevice();
    void PagesToDevice();
    // Writes the pages into the driver and queues the parameters for the
    // sampler; with close the sheet ends with OK.
    void Apply(bool close);

    bool OnInitDialog() override;
    void OnOK() override { Apply(true); }
    void OnApplyNow() override { Apply(false); }

    VxoSampler* GetDriver() const { return m_pDriver; }
    VxoSamplerSetupMain& MainPage() { return *m_pMain; }
    VxoSamplerSetupWork& WorkPage() { return *m_pWork; }
    VxoSamplerSetupDev& DevPage() { return *m_pDev; }
    void ActivatePage(wxWindow* page);

    // The method chooser of both pages (the program's: CMtdSelect without
    // series); tests put their own. The previous one is returned.
    static MethodChooser SetMethodChooser(MethodChooser chooser);
    static bool ChooseMethod(wxWindow* parent, wxString& method);

private:
    // Once: the pages' own set-up with the driver bound.
    void InitPages();
    void OnPageChanging(wxBookCtrlEvent& event);
    void OnPageChanged(wxBookCtrlEvent& event);
    void Activate(wxWindow* page);
    void Deactivate(wxWindow* page);

    VxoSampler* m_pDriver = nullptr;
    VxoSamplerSetupMain* m_pMain;
    VxoSamplerSetupWork* m_pWork;
    VxoSamplerSetupDev* m_pDev;
    bool m_bPagesReady = false;
};

// Installs the sheet as the settings window of the network autosampler's kind.
void InstallVxoSamplerWindows();

// The settings and control window of the headspace sampler: a modal sheet
// with the operator's page "Общие" (run kind, mode and status, the six vials
// with their buttons, working flags, sample names and incubation times, the
// hints) and the page "Основные настройки" (host instrument, dosing crane,
// linked channels, the times). What the main page does acts on the driver at
// once; the setup page reaches the driver by OK and Apply, after the check
// of the dosing time.
#pragma once
#include <array>

#include <wx/panel.h>
#include <wx/timer.h>

#include "samplers/headspace/VapronPages.h"
#include "samplers/common/ui/TwoPageSheet.h"

class VapronSettings;
class wxBitmapBundle;

// The picture of the main page by its resource number, drawn by the program.
wxBitmapBundle VapronPictureBundle(int picture);

// "Общие": the operator's page.
class VapronMain : public wxPanel {
public:
    enum : int {
        IDC_MODE = 2062,
        IDC_STATUS = 2065,
        IDC_LOADING = 2287,  // 2287..2289: run kinds 0 to 2
        IDC_WORK = 2288,
        IDC_BLOWING = 2289,
        IDC_WORKING1 = 2556,  // 2556..2561: the working flags
        IDC_VIAL1 = 2749,     // 2749..2754: the vial buttons
        IDC_NAME1 = 2755,     // 2755..2760: the sample names
        IDC_TIME1 = 2761,     // 2761..2766: the incubation times
        IDC_HINT_ICON = 2767,
        IDC_HINT = 2768,
        IDC_PROGRESS = 2769,
        IDC_FAULT_ICON = 2773,
        IDC_FAULT = 2774,
    };
    VapronMain(wxWindow* parent, VapronSettings& sheet);

    // Once the sheet has its driver: the vial rows and the run kind.
    void InitPage();
    void FillVials();
    // The main page acts on the driver directly: nothing to load or write.
    void PageFromDevice() {}
    void PageToDevice() {}
    void RefreshTexts();
    void RefreshVialButtons();
    // The page comes to the front or leaves it: its timer runs in between.
    void OnSetActive();
    void OnKillActive();
    const wxTimer& Timer() const { return m_timer; }
    // The picture a vial's button shows.
    int GetVialPicture(int vial) const { return m_pictures[static_cast<size_t>(vial)]; }
    // The fault text shown (2774), before its wrapping to the page.
    const wxString& GetFaultText() const { return m_faultText; }

private:
    Vapron* Driver() const;
    // The page has the size it asks for (the toolkit gives it late at the first show).
    bool IsLaidOut() const;
    void OnRunKind(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);

    VapronSettings& m_sheet;
    wxTimer m_timer;
    int m_nRunKind = -1;
    std::array<int, Vapron::kVials> m_pictures{};
    wxString m_faultText;  // the fault text shown, before its wrapping
    bool m_bFilling = false;
};

// "Основные настройки": the configuration.
class VapronSetup1 : public wxPanel {
public:
    enum : int {
        IDC_CHANNEL1 = 2000,  // 2000..2003: start channels 1 to 4
        IDC_HOST = 2232,
        IDC_CRANE = 2233,
        IDC_CYCLE = 2736,
        IDC_INCUBATION = 2740,
        IDC_PUMPING = 2750,
        IDC_PURGE = 2751,
        IDC_INFO = 2752,
        IDC_DOSING = 2753,
        IDC_DOSES = 2754,
        IDC_ONE_PUMPING = 2755,
    };
    VapronSetup1(wxWindow* parent, VapronSettings& sheet);

    // The device list into the host combo, the values into the controls.
    void InitPage();
    void PageFromDevice();
    void PageToDevice();
    // Takes the controls' texts into the values; false when an edit was refused (it told why).
    bool ReadControls();
    // The dosing time within 0 to GetMaxDozeTime s; otherwise the warning,
    // this page in front with the focus on the dosing time, and false.
    bool CheckDozeTime();
    static double GetMaxDozeTime() { return kVapronMaxDozeTime; }
    const VapronSetupValues& Values() const { return m_values; }

private:
    Vapron* Driver() const;
    void ValuesToControls();
    void OnChoiceOrCheck(wxCommandEvent& event);

    VapronSettings& m_sheet;
    VapronSetupValues m_values;
    bool m_bFilling = false;
};

class VapronSettings : public CTwoPageSheet<VapronSettings, Vapron, VapronMain, VapronSetup1> {
public:
    explicit VapronSettings(wxWindow* parent);

    void PagesFromDevice();
    void PagesToDevice();
    // Checks the dosing time and writes the pages; with close the sheet ends with OK.
    void Apply(bool close);
};

// Installs the sheet as the settings window of the headspace sampler's kind.
void InstallVapronWindows();

// The settings window of the HT200H autosampler: a modal sheet with the
// operating page "Общие" (sample list, vial tray, Start and Stop, the live
// state of the sampler) and the page "Основные настройки" (the sampler's
// parameters with their range checks). The sheet reads the driver when it
// opens; OK and Apply write the parameters back when something was changed.
// The sample list writes into the driver's table at once: a status toggled
// or a name typed there stays also when the sheet is cancelled.
#pragma once
#include <optional>

#include <wx/panel.h>
#include <wx/timer.h>

#include "samplers/ht200/HT200Pages.h"
#include "samplers/common/ui/TwoPageSheet.h"

class C40VialRect;
class CGridCtrl;
class CGridNotifyEvent;
class HT200;
class HT200Settings;
class wxGridEvent;

// "Общие": the operating page.
class HT200Main : public wxPanel {
public:
    enum : int {
        IDC_MODE = 2062,
        IDC_VIAL = 2063,
        IDC_SYRINGE = 2066,
        IDC_OVEN = 2067,
        IDC_TIME_LEFT = 2068,
        IDC_START = 2726,
        IDC_STOP = 2305,
        IDC_SAMPLES = 2733,
        IDC_TRAY = 2734,
        IDC_TIME_LEFT_LABEL = 2736,
    };
    HT200Main(wxWindow* parent, HT200Settings& sheet);

    // Once the sheet has its driver: the list, the buttons and the tray.
    void InitPage();
    void FillSampleList();
    void UpdateButtons();
    // The page comes to the front or leaves it: its timer runs in between.
    void OnSetActive();
    void OnKillActive();
    bool IsTimerRunning() const { return m_timer.IsRunning(); }

private:
    HT200* Driver() const;
    void RepaintTray();
    void OnTimer(wxTimerEvent& event);
    void OnListClick(wxGridEvent& event);
    void OnGridNotify(CGridNotifyEvent& event);
    void Toggle(int row);

    HT200Settings& m_sheet;
    CGridCtrl* m_pList;
    C40VialRect* m_pTray;
    wxTimer m_timer;
    int m_nShownVial = -1;
};

// "Основные настройки": the sampler's parameters.
class HT200Setup1 : public wxPanel {
public:
    HT200Setup1(wxWindow* parent, HT200Settings& sheet);

    void InitPage();
    void UpdateVolumeLimits();
    void LoadFromDevice();
    void SaveToDevice();
    // Reads every edit and runs the range checks: the first refusal, none
    // when the values may be written.
    std::optional<HT200SetupRefusal> Check();
    // Shows the refusal with the focus on its control.
    void ShowRefusal(const HT200SetupRefusal& refusal);
    const HT200SetupValues& Values() const { return m_values; }

private:
    HT200* Driver() const;
    void ValuesToControls();
    void OnChange(wxCommandEvent& event);

    HT200Settings& m_sheet;
    HT200SetupValues m_values;
    bool m_bFilling = false;
};

class HT200Settings : public CTwoPageSheet<HT200Settings, HT200, HT200Main, HT200Setup1> {
public:
    explicit HT200Settings(wxWindow* parent);

    void PagesFromDevice();
    void PagesToDevice();
    // Checks and writes the pages; with close the sheet ends with OK. A
    // failing check brings the setup page to the front and keeps the sheet.
    void Apply(bool close);
};

// Installs the sheet as the settings window of the HT200H's kind.
void InstallHT200Windows();

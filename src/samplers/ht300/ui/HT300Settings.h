// The settings window of the HT300 and HT310L autosamplers, also their
// operator's console: the page "Общие" starts and stops a series, runs a
// manual wash, shows the sampler's state and holds the sample list (a click
// on a row's icon marks it for work, a double click on its name edits it);
// "Основные настройки" and "Дополнительные настройки" edit the run
// parameters. The list writes into the driver at once; OK and Apply check
// both setup pages and write them, sending nothing to the sampler.
#pragma once
#include <wx/panel.h>
#include <wx/timer.h>

#include "samplers/ht300/HT300Pages.h"
#include "samplers/ht300/ui/HTSettingsSheet.h"
#include "samplers/ht300/ui/HTSetupPage.h"
#include "ui/PropertySheetMy.h"

class HT300;
class HT300Settings;
class wxListCtrl;
class wxListEvent;

// "Общие".
class HT300Main : public wxPanel {
public:
    enum : int {
        IDC_RUN_STATE = 2062,
        IDC_VIAL = 2063,
        IDC_INJECTION = 2064,
        IDC_MODE = 2065,
        IDC_START = 2726,
        IDC_STOP = 2305,
        IDC_WASH = 2307,
        IDC_SAMPLES = 2727,
    };
    // The icons of the list: in work, not in work.
    enum : int { kIconInWork = 0, kIconIdle = 1 };

    HT300Main(wxWindow* parent, HT300Settings& sheet);

    void InitPage();
    void FillSampleList();
    void OnSetActive();
    void OnKillActive();
    bool IsTimerRunning() const { return m_timer.IsRunning(); }
    int TimerPeriod() const { return m_timer.GetInterval(); }
    wxListCtrl* List() const { return m_pList; }
    // The window of the list that takes the mouse (the rows, under the header).
    wxWindow* ListArea() const { return m_pArea; }

private:
    HT300* Driver() const;
    void ShowStatus();
    void OnTimer(wxTimerEvent& event);
    void OnAreaDown(wxMouseEvent& event);
    void OnAreaDoubleClick(wxMouseEvent& event);
    void OnBeginEdit(wxListEvent& event);
    void OnEndEdit(wxListEvent& event);

    HT300Settings& m_sheet;
    wxListCtrl* m_pList;
    wxWindow* m_pArea;
    wxTimer m_timer;
    bool m_bEditAsked = false;
};

// "Основные настройки".
class HT300Setup1 : public HTSetupPage<HT300Setup1Values> {
public:
    HT300Setup1(wxWindow* parent, HT300Settings& sheet);
    void InitPage();
    void LoadFromDevice();
    void SaveToDevice();
    std::optional<HTPageRefusal> Check();

private:
    HT300* Driver() const;
    void ValuesToControls();
    void TakeOwnControls() override;
};

// "Дополнительные настройки".
class HT300Setup2 : public HTSetupPage<HT300Setup2Values> {
public:
    HT300Setup2(wxWindow* parent, HT300Settings& sheet);
    void LoadFromDevice();
    void SaveToDevice();
    // Fills the internal-standard vials from the driver's sample list.
    void OnSetActive();
    std::optional<HTPageRefusal> Check(double dose);

private:
    HT300* Driver() const;
    void ValuesToControls();
    void TakeOwnControls() override;
};

class HT300Settings : public HTSettingsSheet<HT300Settings, HT300, HT300Main, HT300Setup1, HT300Setup2> {
public:
    explicit HT300Settings(wxWindow* parent);
};

// Installs the sheet as the settings window of the HT300 and HT310L kinds.
void InstallHT300Windows();

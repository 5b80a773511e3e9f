// The settings window and operator's console of the HT3100A autosampler:
// the HT300's sheet page for page, with a vial's own method and number of
// injections edited in the vial dialog "Настройка виал", washes before and
// after the injection counted apart and six solvent positions. The list
// writes into the driver at once; OK and Apply check both setup pages and
// write them, sending nothing to the sampler.
#pragma once
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include "samplers/ht300/ui/HTSettingsSheet.h"
#include "samplers/ht300/ui/HTSetupPage.h"
#include "samplers/ht3100a/HT3100APages.h"
#include "ui/PropertySheetMy.h"

class HT3100ASettings;
class wxListCtrl;
class wxListEvent;

// "Настройка виал": a vial's name, method and number of injections.
class DlgHT3100AOneSample : public wxDialog {
public:
    enum : int {
        IDC_NAME = 2112,
        IDC_METHOD = 2113,
        IDC_REPEAT = 2213,
        IDC_REPEAT_LABEL = 2866,
        IDC_METHOD_LABEL = 2867,
        IDC_IN_WORK = 2869,
        IDC_VIAL = 2870,
    };
    explicit DlgHT3100AOneSample(wxWindow* parent);

    // The caller fills these, runs the dialog and on OK reads them back.
    wxString m_strMethod;
    int m_nIndex = 0;
    bool m_bVariousMethod = false;
    bool m_bVariousRepeat = false;
    int m_nRepeat = 1;
    wxString m_strName;
    bool m_bInWork = false;

    int ShowModal() override;

private:
    void OnOK(wxCommandEvent& event);
};

// "Общие".
class HT3100AMain : public wxPanel {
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
    enum : int { kIconInWork = 0, kIconIdle = 1 };

    HT3100AMain(wxWindow* parent, HT3100ASettings& sheet);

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
    HT3100A* Driver() const;
    void BuildColumns();
    void ShowStatus();
    void OnAreaDown(wxMouseEvent& event);
    void OnAreaDoubleClick(wxMouseEvent& event);
    void EditVial(int row);
    void OnBeginEdit(wxListEvent& event);
    void OnEndEdit(wxListEvent& event);

    HT3100ASettings& m_sheet;
    wxListCtrl* m_pList;
    wxWindow* m_pArea;
    wxTimer m_timer;
    int m_nShownPosition = -1;
    bool m_bEditing = false;
    bool m_bEditAsked = false;
};

// "Основные настройки".
class HT3100ASetup1 : public HTSetupPage<HT3100ASetup1Values> {
public:
    HT3100ASetup1(wxWindow* parent, HT3100ASettings& sheet);
    void InitPage();
    void LoadFromDevice();
    void SaveToDevice();
    std::optional<HTPageRefusal> Check();

private:
    HT3100A* Driver() const;
    void ValuesToControls();
    void ShowRows();
    void TakeOwnControls() override;
};

// "Дополнительные настройки".
class HT3100ASetup2 : public HTSetupPage<HT3100ASetup2Values> {
public:
    HT3100ASetup2(wxWindow* parent, HT3100ASettings& sheet);
    void LoadFromDevice();
    void SaveToDevice();
    void OnSetActive();
    std::optional<HTPageRefusal> Check(double dose);

private:
    HT3100A* Driver() const;
    void ValuesToControls();
    void TakeOwnControls() override;
};

class HT3100ASettings
    : public HTSettingsSheet<HT3100ASettings, HT3100A, HT3100AMain, HT3100ASetup1, HT3100ASetup2> {
public:
    explicit HT3100ASettings(wxWindow* parent);
};

// Installs the sheet as the settings window of the HT3100A's kind.
void InstallHT3100AWindows();

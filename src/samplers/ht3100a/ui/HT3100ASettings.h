// The settings window and operator's console of the HT3100A autosampler:
// the HT300's sheet page for page, with a vial's own method and number of
// injections edited in the vial dialog "Настройка виал", washes before and
// after the injection counted apart and six solvent positions. The list
// writes into the driver at once; OK and Apply check both setup pages and
// write them, sending nothing to the sampler. The pages are the HT sheets'
// (ht/ui); this says what the HT3100A has beyond the HT300's.
#pragma once
#include <wx/dialog.h>

#include "samplers/ht/ui/HtMainPage.h"
#include "samplers/ht/ui/HtSettingsSheet.h"
#include "samplers/ht/ui/HtSetupPage.h"
#include "samplers/ht3100a/HT3100APages.h"

class HT3100ASettings;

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

// "Общие": the columns of the vials' own number of injections and method
// when the options ask for them, "Старт" while idle and "Стоп" while not,
// the marks the run clears shown at once, and a double click that opens
// "Настройка виал" when either option is set.
class HT3100AMain : public HTMainPage {
public:
    HT3100AMain(wxWindow* parent, HT3100ASettings& sheet);
    void OnSetActive() override;

private:
    HT3100A* TheDriver() const;
    CHtRun* Driver() const override { return TheDriver(); }
    void BuildColumns();
    std::vector<wxString> RowTexts(const CHtRun::Vial& vial, int index) const override;
    void AfterStatus(CHtRun& driver, const HTLiveTexts& texts) override;
    bool OnRowActivated(int row) override;
    void EditVial(int row);

    int m_nShownPosition = -1;
};

// "Основные настройки": the HT300's, with the two options.
class HT3100ASetup1 : public HTSetup1Page<HT3100ASetup1Values, HT3100A> {
public:
    HT3100ASetup1(wxWindow* parent, HT3100ASettings& sheet);

private:
    HT3100A* TheDriver() const override;
    // The series count is hidden while each vial has its own.
    void ShowByValues() override;
};

// "Дополнительные настройки": washes before and after counted apart, rinses
// with the sample, six solvents for the injection washes; the wash mode
// kept but not offered.
class HT3100ASetup2 : public HTSetup2Page<HT3100ASetup2Values, HT3100A> {
public:
    HT3100ASetup2(wxWindow* parent, HT3100ASettings& sheet);

private:
    HT3100A* TheDriver() const override;
};

class HT3100ASettings
    : public HTSettingsSheet<HT3100ASettings, HT3100A, HT3100AMain, HT3100ASetup1, HT3100ASetup2> {
public:
    explicit HT3100ASettings(wxWindow* parent);
};

// Installs the sheet as the settings window of the HT3100A's kind.
void InstallHT3100AWindows();

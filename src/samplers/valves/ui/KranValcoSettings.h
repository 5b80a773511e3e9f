// The settings of the dosing-valve controller: a modal sheet with one page
// per valve, titled "Кран %d" with the valve's number from 1 (as the work log
// and the alarm window count the valves; the address the controller sends
// is the number less one), and the check box "Автономная работа" at the left of
// the button row. The pages are loaded from the controller when the sheet
// opens; OK and Apply write them back at once, also while it is connected.
// A changed start position makes the controller drive the valve to it at its
// next pass. There are no range checks; a time that is no number is refused.
#pragma once
#include <vector>

#include <wx/panel.h>

#include "samplers/valves/KranValco.h"
#include "ui/PropertySheetMy.h"

class wxCheckBox;
class wxChoice;
class KranValcoSettings;

// One valve's page.
class KranValcoMain : public wxPanel {
public:
    enum : int {
        IDC_DEVICE = 2833,
        IDC_CHANNEL1 = 2834,  // to 2837
        IDC_POSITION1 = 2287,
        IDC_POSITION2 = 2046,
        IDC_TIME1 = 2838,
        IDC_TIME2 = 2214,
    };

    // devices: the texts of the device choice.
    KranValcoMain(wxWindow* parent, KranValcoSettings* sheet, int valve, const std::vector<wxString>& devices);

    int GetValve() const { return m_nValve; }
    // The fields from and into the valve's configuration (the lock held by the caller).
    void PageFromDevice(const KranValco::KranValcoConfig& config);
    void PageToDevice(KranValco::KranValcoConfig& config) const;

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

private:
    void OnChange();

    KranValcoSettings* m_pSheet;
    int m_nValve;
    wxChoice* m_pDevice = nullptr;
    int m_nDevice = 0;
    bool m_bChannels[KranValco::kLinkedChannels] = {};
    int m_nPosition = 0;
    double m_dTime1 = 0.0;
    double m_dTime2 = 0.0;
};

class KranValcoSettings : public CPropertySheetMy {
public:
    // "Автономная работа": command 56219, whose window id is shifted into
    // the range wxWidgets takes (cmd::ToWx).
    enum : int { IDC_AUTO_WORK = 56219 };
    static int AutoWorkId();

    KranValcoSettings(wxWindow* parent, int selectPage = 0);

    // Makes one page per valve, loads them from the controller and shows the
    // sheet modally: wxID_OK or wxID_CANCEL.
    virtual int DoModalForDevice(KranValco& kran);

    bool OnInitDialog() override;
    void OnOK() override;
    void OnApplyNow() override;

    const std::vector<KranValcoMain*>& GetPages() const { return m_pages; }

private:
    // Writes the pages into the controller; false when a page refused its values.
    bool Apply(bool close);
    void PagesFromDevice();
    void PagesToDevice();

    KranValco* m_pKran = nullptr;
    wxCheckBox* m_pAutoWork = nullptr;
    std::vector<KranValcoMain*> m_pages;
};

// Installs the sheet as the settings window of kind 10.
void InstallKranValcoWindows();

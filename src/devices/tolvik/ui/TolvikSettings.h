// "Настройки Толвик": one page, "Общие", with what the process instrument
// reported (serial number, firmware, product code, five values of each
// channel) in read-only fields, refreshed by a timer. Nothing is edited.
#pragma once
#include <array>

#include <wx/panel.h>
#include <wx/timer.h>

#include "ui/PropertySheetMy.h"

class Tolvik;
class wxTextCtrl;

class TolvikMain : public wxPanel {
public:
    enum { IDD = 417 };
    // The field ids, in the order of the instrument's texts.
    static constexpr std::array<int, 13> kFieldIds = {2931, 2932, 2935, 2936, 2937, 2938, 2939,
                                                      2940, 2951, 2952, 2953, 2954, 2955};

    TolvikMain(wxWindow* parent, Tolvik& device);
    ~TolvikMain() override;
    // Copies the device's texts into the fields.
    void ShowInfo();

private:
    Tolvik& m_device;
    std::array<wxTextCtrl*, 13> m_fields{};
    wxTimer m_timer;
};

class TolvikSettings : public CPropertySheetMy {
public:
    TolvikSettings(wxWindow* parent, Tolvik& device);
    // Runs the sheet modally for the device; its result.
    static int Run(Tolvik& device, wxWindow* parent = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;
    void OnApplyNow() override;

    TolvikMain* GetMainPage() const { return m_pMain; }

private:
    TolvikMain* m_pMain = nullptr;
};

// Installs the instrument's settings window into the table of kinds.
void InstallTolvikWindows();

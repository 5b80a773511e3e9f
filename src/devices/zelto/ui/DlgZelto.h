// "Параметры работы Зелто": the wavelength (200..700 nm) and the division
// coefficient (1..127) the detector is to work at. "Применить" and "OK" hand
// both to the device as its setpoints, which the driver then sends; a value
// out of its range is refused with a message and nothing is applied.
#pragma once
#include <wx/dialog.h>

class CZelto;
class wxTextCtrl;

class DlgZelto : public wxDialog {
public:
    enum { IDD = 349, ID_WAVELENGTH = 2437, ID_COEFFICIENT = 2213, ID_APPLY = 2363 };
    static constexpr int kDefaultWavelength = 400;
    static constexpr int kDefaultCoefficient = 64;

    DlgZelto(wxWindow* parent, CZelto& device);

    // Runs the window modally for the device: wxID_OK when the values were applied.
    static int Run(CZelto& device, wxWindow* parent = nullptr);

    // Validates the fields; when they hold, the device takes them. False when refused.
    bool Apply();

private:
    void OnApply(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);

    CZelto& m_device;
    int m_nWavelength;
    int m_nCoefficient;
};

// Installs the detector's settings window into the table of kinds.
void InstallZeltoWindows();

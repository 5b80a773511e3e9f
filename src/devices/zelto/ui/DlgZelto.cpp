/*
 * Lets the user edit a detector's two setpoints in a modal window whose text fields are tied to
 * two int members by range validators. The constructor loads the members from the device and shows
 * them; Apply goes the other way, from fields to members to device. The apply button leaves the
 * window open, while OK closes it only when Apply succeeds. InstallZeltoWindows makes the window
 * reachable through the table of device kinds.
 */
#include "devices/zelto/ui/DlgZelto.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "devices/DeviceKinds.h"
#include "devices/zelto/Zelto.h"
#include "ui/NumberValidators.h"

DlgZelto::DlgZelto(wxWindow* parent, CZelto& device)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8("Параметры работы Зелто")), m_device(device) {
    // A zero from the device counts as not set, so the field then opens at 400.
    m_nWavelength = device.GetWavelength() ? device.GetWavelength() : kDefaultWavelength;
    m_nCoefficient = device.GetCoefficient() ? device.GetCoefficient() : kDefaultCoefficient;

    // wxTextCtrl clones the validator it is given, so this local may go out of scope; the clone
    // still points at the member, which lives as long as the dialog.
    CIntTextValidator<int> wavelength(&m_nWavelength);
    wavelength.SetRange(200, 700);
    CIntTextValidator<int> coefficient(&m_nCoefficient);
    coefficient.SetRange(1, 127);

    auto* grid = new wxFlexGridSizer(3, wxSize(8, 8));
    grid->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8("Длина волны")), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxTextCtrl(this, ID_WAVELENGTH, wxString(), wxDefaultPosition, wxDefaultSize, 0, wavelength));
    grid->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8("нм")), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8("Коэффициент деления")), 0,
              wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxTextCtrl(this, ID_COEFFICIENT, wxString(), wxDefaultPosition, wxDefaultSize, 0, coefficient));
    // The coefficient has no unit, so an empty cell fills the third column of its row.
    grid->AddSpacer(0);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, "OK"));
    buttons->Add(new wxButton(this, wxID_CANCEL, wxString::FromUTF8("Отмена")), 0, wxLEFT, 8);
    buttons->Add(new wxButton(this, ID_APPLY, wxString::FromUTF8("Применить")), 0, wxLEFT, 8);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 0, wxALL, 10);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);

    Bind(wxEVT_BUTTON, &DlgZelto::OnApply, this, ID_APPLY);
    Bind(wxEVT_BUTTON, &DlgZelto::OnOK, this, wxID_OK);
    TransferDataToWindow();
}

bool DlgZelto::Apply() {
    if (!Validate() || !TransferDataFromWindow()) return false;
    m_device.SetSetpoints(m_nWavelength, m_nCoefficient);
    return true;
}

void DlgZelto::OnApply(wxCommandEvent&) { Apply(); }

void DlgZelto::OnOK(wxCommandEvent&) {
    if (Apply()) EndModal(wxID_OK);
}

int DlgZelto::Run(CZelto& device, wxWindow* parent) {
    DlgZelto dlg(parent, device);
    return dlg.ShowModal();
}

void InstallZeltoWindows() {
    GetDeviceKinds().SetSettingsWindow(DeviceZelto, [](CSerialADC& device) {
        // A device of another class gives a null pointer here, and the callback then returns 0
        // without opening a window.
        auto* zelto = dynamic_cast<CZelto*>(&device);
        return zelto && DlgZelto::Run(*zelto) == wxID_OK ? 1 : 0;
    });
}

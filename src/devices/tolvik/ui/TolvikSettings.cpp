/*
 * Shows the instrument's reported texts in a modal sheet of read-only fields. The page takes a
 * copy through GetInfo on a timer, so it needs no notice from the worker thread and does not hold
 * the device's lock while it draws. The labels, the field ids and the texts are matched by index
 * alone.
 */
#include "devices/tolvik/ui/TolvikSettings.h"

#include <wx/bookctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/ProgrammSetup.h"
#include "devices/DeviceKinds.h"
#include "devices/tolvik/Tolvik.h"

namespace {

// Must keep the order of TolvikInfo::Text: three identity texts, then five for each channel, so
// "Детектор 2" stands at index 8, which is Channel2.
const char* const kLabels[TolvikInfo::Count] = {
    "Серийный номер", "Прошивка",          "Код продукта",       "Детектор 1",         "Поток 1",
    "Темп. Детектора 1", "Темп. Инъектора 1", "Темп. Разделителя 1", "Детектор 2",        "Поток 2",
    "Темп. Детектора 2", "Темп. Инъектора 2", "Темп. Разделителя 2",
};

}  // namespace

TolvikMain::TolvikMain(wxWindow* parent, Tolvik& device) : wxPanel(parent, IDD), m_device(device), m_timer(this) {
    auto* grid = new wxFlexGridSizer(2, wxSize(8, 4));
    grid->AddGrowableCol(1);
    for (int i = 0; i < TolvikInfo::Count; ++i) {
        grid->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(kLabels[i])), 0, wxALIGN_CENTER_VERTICAL);
        m_fields[i] = new wxTextCtrl(this, kFieldIds[i], wxString(), wxDefaultPosition, wxSize(200, -1), wxTE_READONLY);
        grid->Add(m_fields[i], 1, wxEXPAND);
    }
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 1, wxEXPAND | wxALL, 10);
    SetSizerAndFit(top);
    // Fills the fields at once, so they are not blank until the first tick.
    ShowInfo();
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { ShowInfo(); });
    const int period = GetProgrammSetup().GetProcessorTimeB();
    // A setting of zero or less falls back to one second.
    m_timer.Start(period > 0 ? period : 1000);
}

TolvikMain::~TolvikMain() { m_timer.Stop(); }

void TolvikMain::ShowInfo() {
    const TolvikInfo info = m_device.GetInfo();
    // Unchanged texts are left alone, so a refresh does not disturb a selection in them;
    // ChangeValue sends no text event.
    for (int i = 0; i < TolvikInfo::Count; ++i)
        if (m_fields[i]->GetValue() != info.texts[i]) m_fields[i]->ChangeValue(info.texts[i]);
}

TolvikSettings::TolvikSettings(wxWindow* parent, Tolvik& device)
    : CPropertySheetMy(parent, wxString::FromUTF8("Настройки Толвик")) {
    ShowMethodButtons(false);
    m_pMain = new TolvikMain(GetBookCtrl(), device);
    GetBookCtrl()->AddPage(m_pMain, wxString::FromUTF8("Общие"));
}

bool TolvikSettings::OnInitDialog() {
    CPropertySheetMy::OnInitDialog();
    SetModified(false);
    return true;
}

void TolvikSettings::OnOK() {
    SetModified(false);
    CPropertySheetMy::OnOK();
}

void TolvikSettings::OnApplyNow() {
    SetModified(false);
    CPropertySheetMy::OnApplyNow();
}

int TolvikSettings::Run(Tolvik& device, wxWindow* parent) {
    TolvikSettings sheet(parent, device);
    return sheet.ShowModal();
}

void InstallTolvikWindows() {
    GetDeviceKinds().SetSettingsWindow(DeviceTolvik, [](CSerialADC& device) {
        auto* tolvik = dynamic_cast<Tolvik*>(&device);
        // Gives 1 only when the sheet was closed with OK; a device of another class gives 0 and
        // opens no window.
        return tolvik && TolvikSettings::Run(*tolvik) == wxID_OK ? 1 : 0;
    });
}

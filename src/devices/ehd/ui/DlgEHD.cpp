/*
 * Runs the settings dialog of the electrochemical detector, either for a live device or, with a
 * null device, for a method's detector block. m_settings is the working copy: ReadDevice or a
 * method fills it, FillFields, CheckRadios and UpdateScale show it, and ReadFields collects the
 * edits before they go to the device, a method or EditBlock's caller. Radio buttons write into
 * m_settings at once, while text fields and checkboxes count only from ReadFields on. A timer
 * refreshes the status fields and leaves the edits alone.
 */
#include "devices/ehd/ui/DlgEHD.h"

#include <cmath>
#include <cstdlib>

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "devices/DeviceKinds.h"
#include "devices/ehd/EHD.h"
#include "method/MethodSheet.h"
#include "method/ui/MethodBlockEditors.h"
#include "method/ui/MtdSelect.h"

namespace {

// The edits of the working parameters: id, label, the record's field and the
// driver's parameter.
struct ValueField {
    int id;
    const char* label;
    double EHDSettings::*field;
    int param;
    double step;  // a value read from the device is rounded up to it
};
// The order matters, because other code goes by the index: Build gives rows 0 and 1 a measured
// value and a warning mark, and UpdateScale treats row 2 as the working voltage.
const ValueField kValueFields[8] = {
    {DlgEHD::ID_DET_TEMP, "Температура детектора", &EHDSettings::m_detectorTemp, CEHD::ParDetectorTemp, 0.1},
    {DlgEHD::ID_COL_TEMP, "Температура колонок", &EHDSettings::m_columnTemp, CEHD::ParColumnTemp, 0.1},
    {DlgEHD::ID_WORKING_VOLTAGE, "Напряжение рабочего электрода", &EHDSettings::m_workingVoltage,
     CEHD::ParWorkingVoltage, 0.01},
    {DlgEHD::ID_CLEANING_VOLTAGE, "Напряжение очистки", &EHDSettings::m_cleaningVoltage, CEHD::ParCleaningVoltage,
     0.01},
    {DlgEHD::ID_RESTORATION_VOLTAGE, "Напряжение восстановления", &EHDSettings::m_restorationVoltage,
     CEHD::ParRestorationVoltage, 0.01},
    {DlgEHD::ID_DELAY_TIME, "Время задержки", &EHDSettings::m_delayTime, CEHD::ParDelayTime, 10},
    {DlgEHD::ID_CLEANING_TIME, "Время очистки", &EHDSettings::m_cleaningTime, CEHD::ParCleaningTime, 10},
    {DlgEHD::ID_RESTORATION_TIME, "Время восстановления", &EHDSettings::m_restorationTime,
     CEHD::ParRestorationTime, 10},
};

// Rounds up to a multiple of the step; a value already on a step (but for
// the last bits of a division) stays on it.
double RoundUp(double value, double step) { return std::ceil(value / step - 1e-9) * step; }

// Returns a reference, so that SetMethodChooser can replace the stored function. The static is
// built on first use, with the program's own dialog as the default.
DlgEHD::MethodChooser& Chooser() {
    static DlgEHD::MethodChooser chooser = [](wxWindow* parent) {
        CMtdSelect select(parent);
        if (select.DoSelect(false) != wxID_OK) return wxString();
        return select.m_strSelected;
    };
    return chooser;
}

}  // namespace

DlgEHD::DlgEHD(wxWindow* parent, CEHD* device)
    : wxDialog(parent, IDD, U("Электро-химический детектор")), m_device(device), m_timer(this) {
    // Build comes first, since the calls after it write into the controls it creates. With a null
    // device ReadDevice does nothing and the fields show the defaults of m_settings.
    Build();
    ReadDevice();
    FillFields();
    CheckRadios();
    UpdateScale();
    const bool withDevice = m_device != nullptr;
    for (wxButton* b : m_buttons) b->Show(withDevice);
    for (wxTextCtrl* t : {m_detNow, m_colNow, m_signal, m_scale, m_status}) t->Enable(withDevice);
    UpdateStatus();
    Layout();
    // Fits the window only after the buttons were shown or hidden, so that hidden ones take no
    // space.
    GetSizer()->Fit(this);
    // The refresh period comes from the program's setup but is never shorter than 100 ms.
    m_timer.Start(std::max(100, GetProgrammSetup().GetProcessorTimeB()));
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { UpdateStatus(); });
}

DlgEHD::~DlgEHD() { m_timer.Stop(); }

// A framed group wide enough for its caption.
wxStaticBoxSizer* Group(wxWindow* parent, const char* caption) {
    auto* group = new wxStaticBoxSizer(wxVERTICAL, parent, U(caption));
    // A static box sizer does not count its caption when it computes its width, so the text width
    // plus 40 pixels is set as the minimum; -1 leaves the height free.
    group->SetMinSize(wxSize(group->GetStaticBox()->GetTextExtent(U(caption)).x + 40, -1));
    return group;
}

void DlgEHD::Build() {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* upper = new wxBoxSizer(wxHORIZONTAL);

    auto* modeBox = Group(this, "Режим работы детектора");
    const char* modeNames[3] = {"Пост. токовый ЭХД", "Импульсный ЭХД", "Кондуктометр"};
    for (int i = 0; i < 3; ++i) {
        // ID_MODE0 + i needs the mode ids to be consecutive (2360 to 2362). wxRB_GROUP on the
        // first button alone makes the three exclude each other and keeps them apart from the
        // range buttons.
        m_modes[i] = new wxRadioButton(modeBox->GetStaticBox(), ID_MODE0 + i, U(modeNames[i]), wxDefaultPosition,
                                       wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
        modeBox->Add(m_modes[i], 0, wxALL, 3);
        // Only a user's click raises this event. CheckRadios sets the buttons without it, so code
        // that changes the mode or range itself has to call UpdateScale too.
        m_modes[i]->Bind(wxEVT_RADIOBUTTON, [this, i](wxCommandEvent&) {
            m_settings.m_mode = i;
            UpdateScale();
        });
    }
    upper->Add(modeBox, 0, wxEXPAND | wxALL, 4);

    auto* rangeBox = Group(this, "Диапазон");
    const char* rangeNames[2] = {"Точный", "Грубый"};
    for (int i = 0; i < 2; ++i) {
        m_ranges[i] = new wxRadioButton(rangeBox->GetStaticBox(), ID_RANGE0 + i, U(rangeNames[i]), wxDefaultPosition,
                                        wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
        rangeBox->Add(m_ranges[i], 0, wxALL, 3);
        m_ranges[i]->Bind(wxEVT_RADIOBUTTON, [this, i](wxCommandEvent&) {
            m_settings.m_range = i;
            UpdateScale();
        });
    }
    auto* scaleRow = new wxBoxSizer(wxHORIZONTAL);
    scaleRow->Add(new wxStaticText(rangeBox->GetStaticBox(), wxID_ANY, U("Шкала:")), 0, wxALIGN_CENTER_VERTICAL);
    m_scale = new wxTextCtrl(rangeBox->GetStaticBox(), ID_SCALE, wxString(), wxDefaultPosition, wxDefaultSize,
                             wxTE_READONLY);
    scaleRow->Add(m_scale, 1, wxLEFT, 4);
    rangeBox->Add(scaleRow, 0, wxEXPAND | wxALL, 3);
    upper->Add(rangeBox, 0, wxEXPAND | wxALL, 4);

    auto* statusColumn = new wxBoxSizer(wxVERTICAL);
    auto* statusBox = Group(this, "Статус");
    m_status = new wxTextCtrl(statusBox->GetStaticBox(), ID_STATUS, wxString(), wxDefaultPosition, wxSize(220, -1),
                              wxTE_READONLY);
    statusBox->Add(m_status, 0, wxEXPAND | wxALL, 3);
    statusColumn->Add(statusBox, 0, wxEXPAND);
    auto* signalBox = Group(this, "Текущее значение АЦП");
    m_signal = new wxTextCtrl(signalBox->GetStaticBox(), ID_SIGNAL, wxString(), wxDefaultPosition, wxDefaultSize,
                              wxTE_READONLY);
    signalBox->Add(m_signal, 0, wxEXPAND | wxALL, 3);
    statusColumn->Add(signalBox, 0, wxEXPAND | wxTOP, 4);
    upper->Add(statusColumn, 1, wxEXPAND | wxALL, 4);
    top->Add(upper, 0, wxEXPAND);

    auto* params = Group(this, "Рабочие параметры");
    wxWindow* box = params->GetStaticBox();
    auto* grid = new wxFlexGridSizer(4, wxSize(6, 4));
    grid->AddGrowableCol(0);
    const wxBitmap warning = wxArtProvider::GetBitmap(wxART_WARNING, wxART_OTHER, wxSize(16, 16));
    for (int i = 0; i < 8; ++i) {
        grid->Add(new wxStaticText(box, wxID_ANY, U(kValueFields[i].label)), 0, wxALIGN_CENTER_VERTICAL);
        m_values[i] = new wxTextCtrl(box, kValueFields[i].id, wxString(), wxDefaultPosition, wxSize(90, -1));
        grid->Add(m_values[i], 0);
        if (i < 2) {
            // A reference to the member pointer, so that the assignment below stores the new
            // control in m_detNow or m_colNow.
            wxTextCtrl*& now = i == 0 ? m_detNow : m_colNow;
            now = new wxTextCtrl(box, i == 0 ? ID_DET_TEMP_NOW : ID_COL_TEMP_NOW, wxString(), wxDefaultPosition,
                                 wxSize(70, -1), wxTE_READONLY);
            grid->Add(now, 0);
            wxStaticBitmap*& mark = i == 0 ? m_detNotReached : m_colNotReached;
            mark = new wxStaticBitmap(box, i == 0 ? ID_DET_NOT_REACHED : ID_COL_NOT_REACHED, warning);
            grid->Add(mark, 0, wxALIGN_CENTER_VERTICAL);
        } else {
            // Two empty cells complete the row of four; without them the next label would slide
            // into the third column.
            grid->AddSpacer(0);
            grid->AddSpacer(0);
        }
    }
    params->Add(grid, 0, wxEXPAND | wxALL, 4);
    m_detThermostat = new wxCheckBox(box, ID_DET_THERMOSTAT, U("Использовать термостат детектора"));
    m_colThermostat = new wxCheckBox(box, ID_COL_THERMOSTAT, U("Использовать термостат колонок"));
    m_invert = new wxCheckBox(box, ID_INVERT, U("Инвертировать сигнал"));
    for (wxCheckBox* c : {m_detThermostat, m_colThermostat, m_invert}) params->Add(c, 0, wxALL, 3);
    top->Add(params, 0, wxEXPAND | wxALL, 4);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_buttons[0] = new wxButton(this, ID_FROM_METHOD, U("<- Из метода"));
    m_buttons[1] = new wxButton(this, ID_TO_METHOD, U("-> В метод"));
    m_buttons[2] = new wxButton(this, ID_APPLY, U("Применить"));
    for (wxButton* b : m_buttons) buttons->Add(b, 0, wxRIGHT, 4);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_OK, "OK"), 0, wxRIGHT, 4);
    buttons->Add(new wxButton(this, wxID_CANCEL, U("Отмена")), 0);
    top->Add(buttons, 0, wxEXPAND | wxALL, 6);
    SetSizer(top);

    m_buttons[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnFromMethod(); });
    m_buttons[1]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnToMethod(); });
    m_buttons[2]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnApply(); });
    // Handles OK in place of wxDialog's default. Cancel keeps the default, which closes without
    // applying, though settings sent earlier with the apply button stay in the device.
    Bind(wxEVT_BUTTON, &DlgEHD::OnOK, this, wxID_OK);
}

int DlgEHD::Run(wxWindow* parent, CEHD* device) {
    DlgEHD dialog(parent, device);
    return dialog.ShowModal();
}

// Works on a copy: the caller's settings change only on OK. The constructor has already filled the
// controls with defaults, so they are filled again once the block is copied in.
bool DlgEHD::EditBlock(wxWindow* parent, EHDSettings& settings) {
    DlgEHD dialog(parent, nullptr);
    dialog.m_settings.CopySettings(settings);
    dialog.FillFields();
    dialog.CheckRadios();
    dialog.UpdateScale();
    if (dialog.ShowModal() != wxID_OK) return false;
    settings.CopySettings(dialog.m_settings);
    return true;
}

// Hands the old chooser back, so that a caller can install its own for a while and then restore
// it.
DlgEHD::MethodChooser DlgEHD::SetMethodChooser(MethodChooser chooser) {
    MethodChooser previous = std::move(Chooser());
    Chooser() = std::move(chooser);
    return previous;
}

// Calling an empty std::function would throw, so an empty chooser counts as a cancelled choice.
wxString DlgEHD::ChooseMethod() { return Chooser() ? Chooser()(this) : wxString(); }

void DlgEHD::ReadDevice() {
    if (!m_device) return;
    m_settings.m_mode = static_cast<int>(m_device->GetParam(CEHD::ParMode));
    m_settings.m_range = static_cast<int>(m_device->GetParam(CEHD::ParRange));
    // The driver keeps codes, so a value may come back slightly below the one entered; 24.98 deg C
    // with step 0.1 becomes 25.0. Negative voltages also round upwards, towards zero: -0.503 V
    // becomes -0.50 V.
    for (const ValueField& f : kValueFields) m_settings.*f.field = RoundUp(m_device->GetParam(f.param), f.step);
    m_settings.m_detectorThermostat = m_device->GetDetectorThermostat() ? 1 : 0;
    m_settings.m_columnThermostat = m_device->GetColumnThermostat() ? 1 : 0;
    m_bInvert = m_device->GetInvert();
}

// Only hands the values to the driver, which clamps and codes them and writes them to the detector
// from its own thread. The callers set the state afterwards.
void DlgEHD::ApplyToDevice() {
    if (!m_device) return;
    m_device->SetParam(CEHD::ParMode, m_settings.m_mode);
    m_device->SetParam(CEHD::ParRange, m_settings.m_range);
    for (const ValueField& f : kValueFields) m_device->SetParam(f.param, m_settings.*f.field);
    m_device->SetDetectorThermostat(m_settings.m_detectorThermostat != 0);
    m_device->SetColumnThermostat(m_settings.m_columnThermostat != 0);
    m_device->SetInvert(m_bInvert);
}

void DlgEHD::FillFields() {
    // 15 digits hide the binary residue of RoundUp: 3 * 0.1 is stored as 0.30000000000000004 but
    // shown as 0.3. ChangeValue raises no text event.
    for (int i = 0; i < 8; ++i) m_values[i]->ChangeValue(wxString::Format("%.15g", m_settings.*kValueFields[i].field));
    m_detThermostat->SetValue(m_settings.m_detectorThermostat != 0);
    m_colThermostat->SetValue(m_settings.m_columnThermostat != 0);
    m_invert->SetValue(m_bInvert);
}

void DlgEHD::ReadFields() {
    for (int i = 0; i < 8; ++i) {
        double value = 0;
        wxString text = m_values[i]->GetValue();
        text.Trim(true).Trim(false);
        // Accepts a decimal comma as well as a point; ToCDouble knows only the point, whatever the
        // locale.
        text.Replace(",", ".");
        // Text that is empty or not wholly a number, such as "1.2x", leaves the field's previous
        // value in m_settings.
        if (text.ToCDouble(&value)) m_settings.*kValueFields[i].field = value;
    }
    m_settings.m_detectorThermostat = m_detThermostat->GetValue() ? 1 : 0;
    m_settings.m_columnThermostat = m_colThermostat->GetValue() ? 1 : 0;
    m_bInvert = m_invert->GetValue();
}

void DlgEHD::CheckRadios() {
    // Clamped because the mode is used as an array index and may come from a method. Only the
    // button shown is affected; m_settings keeps its value.
    m_modes[std::clamp(m_settings.m_mode, 0, 2)]->SetValue(true);
    m_ranges[m_settings.m_range == 1 ? 1 : 0]->SetValue(true);
}

// Mode 0 leaves only the working voltage editable, mode 1 all voltages and times, mode 2 none of
// them; the temperatures stay editable throughout. Disabled fields keep their text, and ReadFields
// still reads it.
void DlgEHD::UpdateScale() {
    const int mode = m_settings.m_mode;
    // Working voltage, cleaning voltage, restoration voltage, delay, cleaning and restoration times.
    for (int i = 2; i < 8; ++i) m_values[i]->Enable(mode == 1 || (mode == 0 && i == 2));
    // From millivolts to volts: a full scale of 5000 mV is shown as -5 to 5, rounded to whole
    // volts.
    const double full = CEHD::FullScale(mode, m_settings.m_range) / 1000.0;
    m_scale->ChangeValue(wxString::Format(U("%3.0f...%2.0f В"), -full, full));
    UpdateStatus();
}

void DlgEHD::UpdateStatus() {
    // The null test must come first, as this also runs without a device, from the constructor,
    // UpdateScale and the timer.
    if (!m_device || !m_device->IsConnected()) {
        m_status->ChangeValue(CSerialADC::NotConnectedText());
        m_signal->ChangeValue("???");
        m_detNow->ChangeValue("???");
        m_detNotReached->Hide();
        m_colNotReached->Hide();
        return;
    }
    m_status->ChangeValue(m_device->GetStateText());
    m_signal->ChangeValue(wxString::Format("%5.3f", m_device->GetLastSignal()));
    m_detNow->ChangeValue(wxString::Format("%6.1f", m_device->GetDetectorTemperature()));
    m_colNow->ChangeValue(wxString::Format("%6.1f", m_device->GetColumnTemperature()));
    const bool both = m_device->IsTemperatureReached(0);
    // A mark appears only for a thermostat that is switched on. While any setting is still pending
    // IsTemperatureReached is false, so the marks of all switched-on thermostats show until the
    // writes are done.
    m_detNotReached->Show(!both && m_device->GetDetectorThermostat() &&
                          !m_device->IsTemperatureReached(CEHD::ParDetectorTemp));
    m_colNotReached->Show(!both && m_device->GetColumnThermostat() &&
                          !m_device->IsTemperatureReached(CEHD::ParColumnTemp));
}

void DlgEHD::OnApply() {
    ReadFields();
    ApplyToDevice();
    // The state is set after the settings, so that the state machine starts over with the new
    // values in place.
    if (m_device) m_device->SetState(1);
    // Reads back what the driver made of the input, so the user sees the limits applied: 60 deg C
    // turns into 50.
    ReadDevice();
    FillFields();
    UpdateStatus();
}

void DlgEHD::OnOK(wxCommandEvent&) {
    // Without a device this step alone matters: EditBlock copies m_settings out after the dialog
    // closes.
    ReadFields();
    ApplyToDevice();
    if (m_device) m_device->SetState(1);
    EndModal(wxID_OK);
}

void DlgEHD::OnFromMethod() {
    const wxString name = ChooseMethod();
    if (name.empty()) return;
    CMethodSheet method;
    if (!method.LoadMethod(name)) return;
    const EHDSettings* block = method.GetEHDSettings();
    if (!block) {
        TalveroMessageBox(U("Метод не содержит настроек прибора"), MB_OK | MB_ICONWARNING, U("Предупреждение"));
        return;
    }
    // Copied while the method that supplied the block still exists. The device gets these values
    // only with the apply button or OK.
    m_settings.CopySettings(*block);
    FillFields();
    CheckRadios();
    UpdateScale();
}

void DlgEHD::OnToMethod() {
    // Takes the edits first, so the method receives what is on screen even if it was never applied
    // to the device.
    ReadFields();
    const wxString name = ChooseMethod();
    if (name.empty()) return;
    CMethodSheet method;
    // Loads the chosen method before changing it, so that saving replaces its detector settings
    // and keeps the rest.
    if (!method.LoadMethod(name)) return;
    method.SetDetectorSettings(m_settings);
    method.SaveMethod();
}

void InstallEHDWindows() {
    GetDeviceKinds().SetSettingsWindow(DeviceEHD, [](CSerialADC& device) {
        return DlgEHD::Run(nullptr, dynamic_cast<CEHD*>(&device)) == wxID_OK ? 1 : 0;
    });
    SetDetectorBlockEditor([](wxWindow* parent, EHDSettings& settings) { return DlgEHD::EditBlock(parent, settings); });
}

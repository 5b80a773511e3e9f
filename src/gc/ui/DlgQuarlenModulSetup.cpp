/*
 * Modal setup dialogs for single instrument modules, the cooling system and the discrete inputs,
 * with the table that connects them to module kinds. The module dialogs share one path: the
 * constructor ties each control to a member, loads the members from the module's parameters and
 * transfers them to the window; OK takes the fields back and writes the parameters. Command
 * buttons act at once and leave the dialog open, and the cooling dialog writes each choice as it
 * is made. The discrete-input dialog touches no device and only packs its choices into a word for
 * the caller. InstallQuarlenModulDialogs has to run before any of these can be opened through the
 * registry.
 */
#include "gc/ui/DlgQuarlenModulSetup.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "base/StringTable.h"
#include "gc/Quarlen.h"
#include "gc/QuarlenBoards.h"
#include "gc/QuarlenDetector.h"
#include "gc/QuarlenServiceSetup.h"
#include "gc/ui/DlgQuarlenServiceSetup.h"
#include "gc/ui/QuarlenDialogControls.h"
#include "gc/ui/QuarlenModulDialogs.h"

using namespace QuarlenDialogs;

namespace {

// Calls such as Expand() change the wxSizerFlags object they are made on, so places that need more
// than centring copy this constant first.
const wxSizerFlags kCentred = wxSizerFlags().CentreVertical();

}  // namespace

// ---- Thermal-conductivity detector ----

DlgQuarlenTypeSpiral::DlgQuarlenTypeSpiral(wxWindow* parent, CQuarlenParts::DevDtp& modul)
    : wxDialog(parent, wxID_ANY, U("Настройка ДТП")), m_modul(modul), m_timer(this) {
    // Nine names for types 0 to 8. The position in the list is the type number itself, so the
    // order must not change.
    std::vector<wxString> types;
    for (int t = 0; t <= 8; ++t) types.push_back(GetFilamentTypeName(t));
    auto* grid = NewGrid();
    // Each control gets the address of a member and exchanges its value with it. The members are
    // loaded from the module further down, before TransferDataToWindow.
    wxChoice* type = NewChoice(this, IDC_FILAMENT_TYPE, &m_filamentType, types);
    AddRow(grid, this, "Тип спиралей", type);
    AddRow(grid, this, "Температура защиты спиралей", NewFloatEdit(this, IDC_PROTECTION, &m_protection));
    AddRow(grid, this, "Постоянная времени детектора", NewFloatEdit(this, IDC_TIME_CONSTANT, &m_timeConstant));
    wxTextCtrl* bridge = NewFloatEdit(this, IDC_MAX_BRIDGE, &m_maxBridge);
    wxStaticText* bridgeLabel =
        AddRow(grid, this, "Максимально разрешённое напряжения моста", bridge, IDC_MAX_BRIDGE_LABEL);
    wxTextCtrl* division = NewFloatEdit(this, IDC_DIVISION, &m_division);
    wxStaticText* divisionLabel = AddRow(grid, this, "Коэффициент деления", division, IDC_DIVISION_LABEL);

    auto* content = new wxBoxSizer(wxVERTICAL);
    content->Add(grid, wxSizerFlags().Expand());
    content->Add(NewCheck(this, IDC_BALANCE_OFF, U("Отключение баланса ДТП"), &m_balanceOff),
                 wxSizerFlags().Border(wxTOP, FromDIP(8)));
    m_temps = new wxStaticText(this, IDC_FILAMENT_TEMPS, U("Температура спиралей: "));
    content->Add(m_temps, wxSizerFlags().Expand().Border(wxTOP, FromDIP(8)));
    content->Add(new wxButton(this, IDC_STITCH, U("Команда сшивки диапазонов 1-2")),
                 wxSizerFlags().Border(wxTOP, FromDIP(8)));
    // Room for the readout's numbers.
    content->SetMinSize(GetTextExtent(U("Температура спиралей: 0000 / 0000")).x + FromDIP(20), -1);
    SetContent(this, content, NewButtonRow(this, {{wxID_OK, "OK"}, {wxID_CANCEL, "Отмена"}}));

    // The firmware decides which limits the amplifier has.
    bridgeLabel->Enable(m_modul.IsVersion0805());
    bridge->Enable(m_modul.IsVersion0805());
    divisionLabel->Enable(m_modul.IsVersion1101());
    division->Enable(m_modul.IsVersion1101());
    // Below the service access level the filament type is shown but cannot be changed.
    type->Enable(GetProgrammSetup().GetAccessLevel() >= CQuarlenParts::Termostat::kServiceLevel);

    // A type the list does not know, such as 9, becomes -1: the combo shows no selection, and OnOk
    // then leaves the module's type as it is.
    const int filamentType = m_modul.GetFilamentTypeParam().GetInt();
    m_filamentType = filamentType >= 0 && filamentType <= 8 ? filamentType : -1;
    m_protection = m_modul.GetMaxFilamentTempParam().GetFloat();
    m_timeConstant = m_modul.GetTimeConstantParam().GetFloat();
    m_maxBridge = m_modul.GetMaxBridgeVoltageParam().GetFloat();
    m_balanceOff = m_modul.GetBalanceOffParam().GetInt() != 0;
    m_division = m_modul.GetDivisionParam().GetFloat();
    // Has to follow the loading above, since it copies the members as they are at this moment into
    // the controls.
    TransferDataToWindow();

    Bind(wxEVT_BUTTON, &DlgQuarlenTypeSpiral::OnOk, this, wxID_OK);
    Bind(wxEVT_BUTTON, &DlgQuarlenTypeSpiral::OnStitch, this, IDC_STITCH);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { RefreshFilamentTemps(); });
    // The temperatures appear with the first tick; until then the label has no numbers. The timer
    // is a member, so it stops when the dialog is destroyed.
    m_timer.Start(kRefreshMs);
}

int DlgQuarlenTypeSpiral::RunForModule(wxWindow* parent, CQuarlenParts::DevDtp* modul) {
    return RunModalOn<DlgQuarlenTypeSpiral>(parent, modul);
}

// Both values are read into the text before the parameters are marked dirty. The marking is
// repeated on each tick even if the text is the same, while the label is set only when the text
// differs.
void DlgQuarlenTypeSpiral::RefreshFilamentTemps() {
    CQuarlenParts::ParamInDev& t1 = m_modul.GetFilamentTempParam(0);
    CQuarlenParts::ParamInDev& t2 = m_modul.GetFilamentTempParam(1);
    const wxString text = FormatC("Температура спиралей: %.0f / %.0f", static_cast<double>(t1.GetFloat()),
                                  static_cast<double>(t2.GetFloat()));
    t1.SetDirty();
    t2.SetDirty();
    if (m_temps->GetLabel() != text) m_temps->SetLabel(text);
}

// A field that cannot be taken stops the command. The values taken here stay in the dialog's
// members; only the stitch parameter is written, and the rest waits for OK.
void DlgQuarlenTypeSpiral::OnStitch(wxCommandEvent&) {
    if (!TakeValues(this)) return;
    m_modul.GetStitchParam().SetInt(3);
}

// Nothing is written unless all fields can be taken, so a bad entry leaves the module unchanged
// and the dialog open.
void DlgQuarlenTypeSpiral::OnOk(wxCommandEvent&) {
    if (!TakeValues(this)) return;
    // -1 means that no known type is selected; writing it would replace a type this dialog merely
    // cannot name.
    if (m_filamentType >= 0) m_modul.GetFilamentTypeParam().SetInt(m_filamentType);
    m_modul.GetTimeConstantParam().SetFloat(m_timeConstant);
    m_modul.GetBalanceOffParam().SetInt(m_balanceOff ? 1 : 0);
    m_modul.GetMaxFilamentTempParam().SetFloat(m_protection);
    m_modul.GetMaxBridgeVoltageParam().SetFloat(m_maxBridge);
    m_modul.GetDivisionParam().SetFloat(m_division);
    EndModal(wxID_OK);
}

// ---- ADC module ----

DlgQuarlenDevADC::DlgQuarlenDevADC(wxWindow* parent, CQuarlenParts::DevADC& modul)
    : wxDialog(parent, wxID_ANY, U("Настройка модуля АЦП")), m_modul(modul) {
    auto* grid = NewGrid();
    AddRow(grid, this, "Постоянная времени", NewFloatEdit(this, IDC_TIME_CONSTANT, &m_timeConstant));
    AddRow(grid, this, "Калибровать напряжение", NewDoubleEdit(this, IDC_VOLTAGE, &m_voltage));
    // The empty cell takes the label's place, so the button lands in the column of the edits.
    grid->AddSpacer(0);
    grid->Add(new wxButton(this, IDC_CALIBRATE, U("Калибровать")), wxSizerFlags().Expand());
    SetContent(this, grid, NewButtonRow(this, {{wxID_OK, "OK"}, {wxID_CANCEL, "Отмена"}}));

    // Only the time constant is read from the module. The calibration voltage is a value the user
    // enters for the command, not a stored setting shown here.
    m_timeConstant = m_modul.GetTimeConstantParam().GetFloat();
    TransferDataToWindow();
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            // Both fields have to be valid, though only the voltage is sent. An edited time
            // constant is not written by this button.
            if (TakeValues(this)) m_modul.SendCalibrationCommand(m_voltage);
        },
        IDC_CALIBRATE);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            if (!TakeValues(this)) return;
            // OK writes the time constant alone; a voltage typed without pressing the calibrate
            // button has no effect.
            m_modul.GetTimeConstantParam().SetFloat(m_timeConstant);
            EndModal(wxID_OK);
        },
        wxID_OK);
}

int DlgQuarlenDevADC::RunForModule(wxWindow* parent, CQuarlenParts::DevADC* modul) {
    return RunModalOn<DlgQuarlenDevADC>(parent, modul);
}

// ---- Cooling system ----

DlgQuarlenCoollingSystem::DlgQuarlenCoollingSystem(wxWindow* parent, CQuarlen& device)
    : wxDialog(parent, wxID_ANY, U("Система захолаживания")), m_device(device) {
    // The list position is the value written to the instrument: 0 for normal work, 1 for forced
    // on, 2 for forced off. Reordering the texts would change what a choice does.
    const std::vector<wxString> modes{U("Нормальная работа"), U("Принудительное включение"),
                                      U("Принудительное отключение")};
    auto* grid = NewGrid();
    AddRow(grid, this, "Насос", NewChoice(this, IDC_PUMP, &m_pump, modes));
    AddRow(grid, this, "Компрессор", NewChoice(this, IDC_COMPRESSOR, &m_compressor, modes));
    // One exit button is enough, because there is nothing left to save or to cancel when the
    // dialog closes.
    SetContent(this, grid, NewButtonRow(this, {{wxID_OK, "Выход"}}));

    m_pump = m_device.GetBoard().GetPumpForcedParam().GetInt();
    m_compressor = m_device.GetBoard().GetCoolerForcedParam().GetInt();
    TransferDataToWindow();
    // Each choice goes to the instrument at once.
    Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) {
        // One handler serves both combos, as wxEVT_CHOICE travels up from the control to the
        // dialog. The event's id picks the parameter, so choosing a pump mode does not write the
        // compressor's again.
        if (!TakeValues(this)) return;
        if (event.GetId() == IDC_PUMP)
            m_device.GetBoard().GetPumpForcedParam().SetInt(m_pump);
        else
            m_device.GetBoard().GetCoolerForcedParam().SetInt(m_compressor);
    });
}

int DlgQuarlenCoollingSystem::RunForDevice(wxWindow* parent, CQuarlen* device) {
    return RunModalOn<DlgQuarlenCoollingSystem>(parent, device);
}

// ---- Discrete inputs ----

DlgQuarlenDiscreteInput::DlgQuarlenDiscreteInput(wxWindow* parent, int word)
    : wxDialog(parent, wxID_ANY, U("Режим работы дискретных входов")), m_word(word) {
    // The position in this list is the input's mode as stored, so new modes can only be added at
    // the end.
    std::vector<wxString> modes{U("Кран"), U("Кран (инвертирован)"), U("Кнопка")};
    auto* grid = NewGrid();
    for (size_t k = 0; k < kInput.size(); ++k) {
        // The list grows during the loop: inputs 1 to 3 get modes 0 to 2, and from the fourth
        // input on mode 3, the door, is offered as well.
        if (k == 3) modes.push_back(U("Дверь"));
        const wxString label = FormatC("Вход %d", static_cast<int>(k) + 1);
        grid->Add(new wxStaticText(this, wxID_ANY, label), kCentred);
        grid->Add(NewChoice(this, kInput[k], &m_modes[k], modes), wxSizerFlags(kCentred).Expand());
    }
    SetContent(this, grid, NewButtonRow(this, {{wxID_OK, "Сохранить"}, {IDC_CANCEL, "Отмена"}}));
    // The cancel button has its own id instead of wxID_CANCEL, so Esc has to be tied to it here,
    // and the handler bound below has to end the dialog itself.
    SetEscapeId(IDC_CANCEL);

    // Unpacks the word into one mode per input; the OK handler packs the modes with the matching
    // ToWord.
    m_modes = CQuarlenDiscreteInputs::FromWord(word).modes;
    TransferDataToWindow();
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            if (!TakeValues(this)) return;
            CQuarlenDiscreteInputs inputs;
            inputs.modes = m_modes;
            // The new word is kept in the dialog until RunWithValue fetches it after the dialog
            // has closed.
            m_word = inputs.ToWord();
            EndModal(wxID_OK);
        },
        wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); }, IDC_CANCEL);
}

// The caller's word changes only on OK. The dialog works on its own copy, so cancelling leaves the
// argument as it was.
int DlgQuarlenDiscreteInput::RunWithValue(wxWindow* parent, int& word) {
    DlgQuarlenDiscreteInput dialog(parent, word);
    const int result = dialog.ShowModal();
    if (result == wxID_OK) word = dialog.GetWord();
    return result;
}

// ---- Programmable evaporator ----

DlgQuarlenProgIsp::DlgQuarlenProgIsp(wxWindow* parent, CQuarlenParts::DevProgIsp& modul)
    : wxDialog(parent, wxID_ANY, U("Программируемый испаритель")), m_modul(modul) {
    auto* pid = new wxStaticBoxSizer(wxVERTICAL, this, U("Коэффициенты регулирования"));
    auto* pidGrid = NewGrid();
    // The same index runs through ids, labels, members and GetPidParam: 0 is П, 1 is И, 2 is Д.
    // The three arrays must keep one order.
    const int pidIds[3] = {IDC_P, IDC_I, IDC_D};
    const char* const pidLabels[3] = {"П", "И", "Д"};
    // The edits are children of the static box, not of the dialog, which is the parent wxWidgets
    // expects for controls laid out inside a wxStaticBoxSizer.
    for (size_t k = 0; k < 3; ++k)
        AddRow(pidGrid, pid->GetStaticBox(), pidLabels[k], NewFloatEdit(pid->GetStaticBox(), pidIds[k], &m_pid[k]));
    pid->Add(pidGrid, wxSizerFlags().Expand().Border(wxALL, FromDIP(4)));

    auto* calibration = new wxStaticBoxSizer(wxHORIZONTAL, this, U("Калибровка"));
    wxWindow* box = calibration->GetStaticBox();
    calibration->Add(new wxStaticText(box, wxID_ANY, U("Температура")), wxSizerFlags(kCentred).Border(wxALL, 4));
    calibration->Add(NewFloatEdit(box, IDC_TEMPERATURE, &m_temperature), wxSizerFlags(kCentred).Border(wxALL, 4));
    calibration->Add(new wxButton(box, IDC_CALIBRATE, U("Калибровать")), wxSizerFlags(kCentred).Border(wxALL, 4));

    auto* content = new wxBoxSizer(wxVERTICAL);
    content->Add(pid, wxSizerFlags().Expand());
    content->Add(calibration, wxSizerFlags().Expand().Border(wxTOP, FromDIP(8)));
    SetContent(this, content, NewButtonRow(this, {{wxID_OK, "Сохранить"}, {wxID_CANCEL, "Отмена"}}));

    // The coefficients are loaded from the module, but the calibration temperature is not: it is
    // what the user enters for the command.
    for (size_t k = 0; k < 3; ++k) m_pid[k] = m_modul.GetPidParam(static_cast<int>(k)).GetFloat();
    TransferDataToWindow();
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            // Writing this parameter starts from the entered temperature at once and keeps the
            // dialog open. Edited coefficients still wait for OK.
            if (TakeValues(this)) m_modul.GetCalibrationParam().SetFloat(m_temperature);
        },
        IDC_CALIBRATE);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            if (!TakeValues(this)) return;
            for (size_t k = 0; k < 3; ++k) m_modul.GetPidParam(static_cast<int>(k)).SetFloat(m_pid[k]);
            EndModal(wxID_OK);
        },
        wxID_OK);
}

int DlgQuarlenProgIsp::RunForModule(wxWindow* parent, CQuarlenParts::DevProgIsp* modul) {
    return RunModalOn<DlgQuarlenProgIsp>(parent, modul);
}

// ---- The registry ----

namespace {

// The opener of a module class's dialog: the module cast to it, or null.
template <class Modul>
QuarlenModulDialogOpener OpenerOf(int (*run)(wxWindow*, Modul*)) {
    // The opener is stored and called later, so it holds its own copy of the function pointer. A
    // module of another class turns into a null pointer in the cast, and the dialog's result is
    // dropped because this kind of opener returns nothing.
    return [run](wxWindow* parent, CQuarlen&, const std::shared_ptr<CQuarlenParts::Modul>& modul) {
        run(parent, dynamic_cast<Modul*>(modul.get()));
    };
}

}  // namespace

// Fills the registry, one opener per module kind, so the code that asks for a dialog need not know
// the dialog classes.
void InstallQuarlenModulDialogs() {
    SetQuarlenModulDialog(kModDtp, OpenerOf(&DlgQuarlenTypeSpiral::RunForModule));
    SetQuarlenModulDialog(kModAdc, OpenerOf(&DlgQuarlenDevADC::RunForModule));
    SetQuarlenModulDialog(kModKran2, OpenerOf(&DlgQuarlenKranAvail::RunForModule));
    SetQuarlenModulDialog(kModKran4, OpenerOf(&DlgQuarlenKran4Avail::RunForModule));
    // The cooling dialog works on the device's board and not on the module, so this opener ignores
    // the module and passes the device on.
    SetQuarlenModulDialog(kModFrige, [](wxWindow* parent, CQuarlen& device, const auto&) {
        DlgQuarlenCoollingSystem::RunForDevice(parent, &device);
    });
    SetQuarlenModulDialog(kModFlap, OpenerOf(&DlgQuarlenFlapAvail::RunForModule));
    SetQuarlenModulDialog(kModProgIsp, OpenerOf(&DlgQuarlenProgIsp::RunForModule));
    // The zone and discrete-input dialogs are registered apart from the module kinds, as they take
    // other arguments and report back: true only when the user closed them with OK.
    SetQuarlenZoneDialog([](wxWindow* parent, int zone, int* roleCode, CQuarlenParts::Termostat& termostat) {
        return DlgQuarlen_ZoneType::RunForZone(parent, zone, roleCode, &termostat) == wxID_OK;
    });
    SetQuarlenDiscreteInputDialog([](wxWindow* parent, int& modes) {
        return DlgQuarlenDiscreteInput::RunWithValue(parent, modes) == wxID_OK;
    });
}

/*
 * Builds the service page and moves data between its controls, the sheet's QuarlenRegulator record
 * and the instrument. InitPage fits the page to the board, and each activation refills the
 * controls from the record; from then on an edit goes through OnEdited and ControlsToValues back
 * into the record and marks the sheet modified. The buttons act on the CQuarlen device directly,
 * several of them after storing the edits first. m_bFilling keeps a refill from counting as an
 * edit, and m_bOpening keeps module dialogs from nesting.
 */
#include "gc/ui/DlgQuarlenRegulator.h"

#include <memory>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/recguard.h>
#include <wx/utils.h>

#include "base/NumberFormat.h"
#include "base/NumberText.h"
#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "devices/AcquisitionHost.h"
#include "gc/Quarlen.h"
#include "gc/QuarlenModulList.h"
#include "gc/QuarlenPlugAndPlayHook.h"
#include "gc/QuarlenTermostat.h"
#include "gc/ZoneRole.h"
#include "gc/ui/QuarlenModulDialogs.h"
#include "gc/ui/QuarlenPageLayout.h"
#include "gc/ui/QuarlenSettingsSheet.h"
#include "ui/ProgressWnd.h"

namespace {

// Converts an index for the std::array subscripts. The index must not be negative: -1 would become
// a huge offset.
size_t At(int i) { return static_cast<size_t>(i); }
int AccessLevel() { return GetProgrammSetup().GetAccessLevel(); }

// Zones on the smaller board, and so also the index of the first zone whose row InitPage may hide.
constexpr int kFiveZones = 5;
// Module types that OnModuleDblClk opens only from access level 4 and only after the wait for
// pending service parameters.
constexpr int kGasRegulatorTypes[] = {16, 17};
// The key under which the dialog for the board's own valve block is looked up; that block is
// reached through the device, not through the module list.
constexpr int kBoardValvesType = 22;

wxString ValueText(float value) { return FormatNoNegativeZero("%g", value); }

// The edit's text as a number; false when it is none.
bool ReadFloat(const wxTextCtrl* edit, float& value) {
    // The result is written only on success, so a caller that passes a record field keeps the old
    // number when the text does not parse.
    double d = 0.0;
    if (!ParseTypedNumber(edit->GetValue(), d)) return false;
    value = static_cast<float>(d);
    return true;
}

}  // namespace

// Creates the controls, lays them out and binds the events last. The bindings find their controls
// by id, so a control must exist before its Bind line runs, or the lookup gives null.
DlgQuarlenRegulator::DlgQuarlenRegulator(wxWindow* parent, CQuarlenSettingsSheet& sheet)
    : CQuarlenSheetPage(parent, sheet) {
    const wxSize editSize = FromDIP(wxSize(62, -1));
    // One column for the zone label, one for each value and one for the zone's button. The header
    // row has to fill the same number of cells, which is why it starts and ends with an empty
    // text.
    auto* table = new wxFlexGridSizer(QuarlenRegulator::kColumns + 2, FromDIP(2), FromDIP(4));
    table->Add(new wxStaticText(this, wxID_ANY, wxString()));
    for (const char* header : {"П", "И", "Д", "т.ёмк.", "т.пров.", "k220", "i-перегрев"})
        table->Add(new wxStaticText(this, wxID_ANY, U(header)), wxSizerFlags().Center());
    table->Add(new wxStaticText(this, wxID_ANY, wxString()));
    for (int z = 0; z < QuarlenRegulator::kZones; ++z) {
        // Only the labels of zones 5 to 7 get ids of their own, so that InitPage can find and hide
        // them: zone 5 takes kUpperZoneLabels[0], which is 2711, and zone 7 takes 2713.
        const int labelId = z < kFiveZones ? wxID_ANY : kUpperZoneLabels[At(z - kFiveZones)];
        table->Add(new wxStaticText(this, labelId, wxString::Format(U("Зона %d"), z)), wxSizerFlags().CentreVertical());
        for (const int id : kZoneEdits[At(z)]) table->Add(new wxTextCtrl(this, id, wxString(), wxDefaultPosition, editSize));
        table->Add(new wxButton(this, IDC_ZONE_BUTTON0 + z, wxString(), wxDefaultPosition, FromDIP(wxSize(150, -1))),
                   wxSizerFlags().Expand());
    }
    auto* term = new wxBoxSizer(wxHORIZONTAL);
    term->Add(new wxStaticText(this, wxID_ANY, U("т.ёмк-сброс нагр.  т.пров-раз. добавка")),
              wxSizerFlags().CentreVertical());
    term->AddStretchSpacer();
    term->Add(new wxStaticText(this, wxID_ANY, U("i-прогр")), wxSizerFlags().CentreVertical().Border(wxLEFT));
    term->Add(new wxTextCtrl(this, IDC_PROGRAM_TERM, wxString(), wxDefaultPosition, editSize),
              wxSizerFlags().Border(wxLEFT));

    // The board's options.
    auto* options = new wxFlexGridSizer(2, FromDIP(4), FromDIP(6));
    // The order of the entries is data: ControlsToValues stores the selected index itself in the
    // record, so reordering or inserting entries changes what stored values mean. The seven
    // instrument types also match the bound of 7 in ValuesToControls.
    auto addChoice = [&](int id, const char* label, std::initializer_list<const char*> entries) {
        wxArrayString items;
        for (const char* e : entries) items.Add(U(e));
        options->Add(new wxStaticText(this, wxID_ANY, U(label)), wxSizerFlags().CentreVertical());
        options->Add(new wxChoice(this, id, wxDefaultPosition, wxDefaultSize, items), wxSizerFlags().Expand());
    };
    addChoice(IDC_INSTRUMENT_TYPE, "Тип прибора",
              {"Талверо ГХ-Кварлен", "Модернизация ТСП", "Модернизация ТРП", "Талверо ПГХ-Кварлен 220В",
               "Талверо ПГХ-Кварлен 24В", "Tolvik 220В", "Tolvik 24В"});
    addChoice(IDC_BLOW_OUT_FAN, "Выдувной вентилятор", {"старый/медленный выдув", "новый/быстрый выдув"});
    addChoice(IDC_FLAP_MOTOR, "Двигатель заслонки", {"ST-28 (2001 г.)", "ST-35 (2014 г.)"});
    options->AddGrowableCol(1);

    auto* door = new wxStaticBoxSizer(wxHORIZONTAL, this, U("Дверь модерн."));
    auto* doorGrid = new wxFlexGridSizer(2, FromDIP(2), FromDIP(6));
    doorGrid->Add(new wxStaticText(this, wxID_ANY, U("Импульс откр.,с")));
    doorGrid->Add(new wxStaticText(this, wxID_ANY, U("Задержка [сек]")));
    doorGrid->Add(new wxTextCtrl(this, IDC_DOOR_PULSE, wxString(), wxDefaultPosition, editSize));
    doorGrid->Add(new wxTextCtrl(this, IDC_DOOR_DELAY, wxString(), wxDefaultPosition, editSize));
    door->Add(doorGrid, wxSizerFlags().Border(wxALL, FromDIP(4)));

    auto* calibration = new wxBoxSizer(wxHORIZONTAL);
    calibration->Add(new wxStaticText(this, wxID_ANY, U("Градуировка")), wxSizerFlags().CentreVertical());
    calibration->Add(new wxChoice(this, IDC_CALIBRATION, wxDefaultPosition, FromDIP(wxSize(220, -1))),
                     wxSizerFlags().CentreVertical().Border(wxLEFT));
    calibration->Add(new wxTextCtrl(this, IDC_CALIBRATION_VALUE, wxString(), wxDefaultPosition, editSize),
                     wxSizerFlags().CentreVertical().Border(wxLEFT));
    calibration->Add(new wxStaticText(this, IDC_CALIBRATION_UNIT, U("кгс/см2"), wxDefaultPosition, wxDefaultSize,
                                      wxST_NO_AUTORESIZE),
                     wxSizerFlags().CentreVertical().Border(wxLEFT));
    calibration->Add(new wxButton(this, IDC_CALIBRATE, U("Градуировать")), wxSizerFlags().Border(wxLEFT));

    auto* tests = new wxStaticBoxSizer(wxHORIZONTAL, this, U("Тест"));
    for (const auto& [id, label] : {std::pair{IDC_RELAY, "реле защиты"}, std::pair{IDC_IGNITION, "поджиг"},
                                    std::pair{IDC_LAMPS, "светодиоды"}})
        tests->Add(new wxButton(this, id, U(label)), wxSizerFlags().Border(wxALL, FromDIP(2)));

    auto* raw = new wxFlexGridSizer(4, FromDIP(2), FromDIP(4));
    for (const char* label : {"Адрес", "Параметр", "Значение", "Ответ"}) raw->Add(new wxStaticText(this, wxID_ANY, U(label)));
    for (const int id : {IDC_RAW_ADDRESS, IDC_RAW_NUMBER, IDC_RAW_VALUE})
        raw->Add(new wxTextCtrl(this, id, wxString(), wxDefaultPosition, editSize));
    raw->Add(new wxTextCtrl(this, IDC_RAW_REPLY, wxString(), wxDefaultPosition, FromDIP(wxSize(110, -1)),
                            wxTE_READONLY));
    auto* rawButtons = new wxBoxSizer(wxHORIZONTAL);
    rawButtons->Add(new wxButton(this, IDC_RAW_ULONG, "ulong"));
    rawButtons->Add(new wxButton(this, IDC_RAW_FLOAT, "float"), wxSizerFlags().Border(wxLEFT));
    rawButtons->AddStretchSpacer();
    // The doubled ampersand shows as a single one; alone it would mark a keyboard mnemonic.
    rawButtons->Add(new wxButton(this, IDC_PLUG_AND_PLAY, "Plug && Play"), wxSizerFlags().Border(wxLEFT));

    auto* modules = new wxStaticBoxSizer(wxVERTICAL, this, U("Настройка модулей"));
    m_pModules = new wxListBox(this, IDC_MODULES, wxDefaultPosition, FromDIP(wxSize(220, 150)));
    modules->Add(m_pModules, wxSizerFlags(1).Expand().Border(wxALL, FromDIP(2)));
    modules->Add(new wxButton(this, IDC_DISCRETE_INPUTS, U("Дискретные входы")),
                 wxSizerFlags().Expand().Border(wxALL, FromDIP(2)));
    modules->Add(new wxButton(this, IDC_BOARD_VALVES, U("Клапана БУ")),
                 wxSizerFlags().Expand().Border(wxALL, FromDIP(2)));

    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(table);
    left->Add(term, wxSizerFlags().Expand().Border(wxTOP));
    left->Add(calibration, wxSizerFlags().Border(wxTOP));
    left->Add(raw, wxSizerFlags().Border(wxTOP));
    left->Add(rawButtons, wxSizerFlags().Expand().Border(wxTOP));
    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(options, wxSizerFlags().Expand());
    right->Add(door, wxSizerFlags().Expand().Border(wxTOP));
    right->Add(tests, wxSizerFlags().Expand().Border(wxTOP));
    right->Add(modules, wxSizerFlags(1).Expand().Border(wxTOP));
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(left, wxSizerFlags().Border(wxALL));
    top->Add(right, wxSizerFlags(1).Expand().Border(wxALL));
    SetSizerAndFit(top);

    // These edits and the three option choices below belong to the regulator record, so a change
    // in them goes through OnEdited. The calibration value and the raw exchange fields are left
    // out because they are only arguments of commands.
    for (const auto& row : kZoneEdits)
        for (const int id : row) Edit(id)->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnEdited(); });
    for (const int id : {int(IDC_PROGRAM_TERM), int(IDC_DOOR_PULSE), int(IDC_DOOR_DELAY)})
        Edit(id)->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnEdited(); });
    for (const int id : {int(IDC_INSTRUMENT_TYPE), int(IDC_BLOW_OUT_FAN), int(IDC_FLAP_MOTOR)})
        Choice(id)->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnEdited(); });
    // Choosing a calibration only switches the value field and its unit; it does not mark the
    // sheet modified.
    Choice(IDC_CALIBRATION)->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { UpdateCalibrationSelection(); });
    // Adapts a handler without arguments to a button event, so the handlers need no unused event
    // parameter.
    auto onButton = [this](int id, void (DlgQuarlenRegulator::*handler)()) {
        FindWindow(id)->Bind(wxEVT_BUTTON, [this, handler](wxCommandEvent&) { (this->*handler)(); });
    };
    onButton(IDC_CALIBRATE, &DlgQuarlenRegulator::OnCalibrate);
    onButton(IDC_DISCRETE_INPUTS, &DlgQuarlenRegulator::OnDiscreteInputs);
    onButton(IDC_BOARD_VALVES, &DlgQuarlenRegulator::OnBoardValves);
    onButton(IDC_LAMPS, &DlgQuarlenRegulator::OnLamps);
    onButton(IDC_PLUG_AND_PLAY, &DlgQuarlenRegulator::OnPlugAndPlay);
    // The relay and ignition buttons call the device at once; they read nothing from the page and
    // leave the sheet's modified state alone.
    FindWindow(IDC_RELAY)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (CQuarlen* device = m_sheet.GetDevice()) device->SendBoardCommand();
    });
    FindWindow(IDC_IGNITION)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (CQuarlen* device = m_sheet.GetDevice()) device->UpdateIgnitionTime();
    });
    FindWindow(IDC_RAW_ULONG)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRawExchange(false); });
    FindWindow(IDC_RAW_FLOAT)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRawExchange(true); });
    for (int z = 0; z < QuarlenRegulator::kZones; ++z)
        FindWindow(IDC_ZONE_BUTTON0 + z)->Bind(wxEVT_BUTTON, [this, z](wxCommandEvent&) { OnZoneButton(z); });
    // Both a selection and a double click open the module. A double click brings both events, and
    // the guard in OnModuleDblClk drops the one that arrives while the first is still being
    // handled.
    m_pModules->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { OnModuleDblClk(); });
    m_pModules->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { OnModuleDblClk(); });
}

QuarlenRegulator& DlgQuarlenRegulator::Values() { return m_sheet.Regulator(); }
// The result is null when the id is unknown or belongs to another kind of control; the callers use
// it without a check, so they must pass ids of edits that the constructor made.
wxTextCtrl* DlgQuarlenRegulator::Edit(int id) const { return dynamic_cast<wxTextCtrl*>(FindWindow(id)); }
wxChoice* DlgQuarlenRegulator::Choice(int id) const { return dynamic_cast<wxChoice*>(FindWindow(id)); }

// Rows are only hidden here and not shown again, so the page is fitted to one board. The hidden
// edits still exist: ValuesToControls fills them and ControlsToValues reads them, which carries
// the values of zones 5 to 7 through unchanged.
void DlgQuarlenRegulator::InitPage() {
    CQuarlen* device = m_sheet.GetDevice();
    if (device && GetRegulatorZoneCount(*device) == kFiveZones) {
        for (const int id : kUpperZoneLabels) FindWindow(id)->Hide();
        for (int z = kFiveZones; z < QuarlenRegulator::kZones; ++z) {
            FindWindow(IDC_ZONE_BUTTON0 + z)->Hide();
            for (const int id : kZoneEdits[At(z)]) FindWindow(id)->Hide();
        }
        // On a five-zone board the remaining buttons only display the zone names.
        for (int z = 0; z < kFiveZones; ++z) FindWindow(IDC_ZONE_BUTTON0 + z)->Disable();
        Layout();
    }
    // Entries are appended in the order of the device's modules, because OnModuleDblClk uses the
    // selected row as the index into that list.
    m_pModules->Clear();
    if (device)
        for (const auto& module : device->GetModules().GetModules()) m_pModules->Append(module->GetLongName());
}

// The calibration list has to be filled before UpdateCalibrationSelection, which reads its
// selection. Refilling also puts the selection back to the first entry on each activation.
void DlgQuarlenRegulator::OnSetActive() {
    FillCalibrationList();
    UpdateZoneButtons();
    UpdateCalibrationSelection();
    ValuesToControls();
}

// Shows the record in the controls. The flag makes OnEdited ignore events raised meanwhile;
// otherwise a half-filled page would be read back over the record.
void DlgQuarlenRegulator::ValuesToControls() {
    m_bFilling = true;
    const QuarlenRegulator& v = Values();
    auto setText = [this](int id, float value) {
        const wxString text = ValueText(value);
        // An edit that already shows the right text is left alone, which keeps its caret and
        // selection. ChangeValue, unlike SetValue, sends no text event.
        if (Edit(id)->GetValue() != text) Edit(id)->ChangeValue(text);
    };
    for (int z = 0; z < QuarlenRegulator::kZones; ++z)
        for (int c = 0; c < QuarlenRegulator::kColumns; ++c) setText(kZoneEdits[At(z)][At(c)], v.m_zone[At(z)][At(c)]);
    setText(IDC_PROGRAM_TERM, v.m_programTerm);
    setText(IDC_DOOR_PULSE, v.m_doorPulse);
    setText(IDC_DOOR_DELAY, v.m_doorDelay);
    // A type outside 0 to 6 shows as no selection, and ControlsToValues then leaves the stored
    // number as it is.
    Choice(IDC_INSTRUMENT_TYPE)->SetSelection(v.m_instrumentType >= 0 && v.m_instrumentType < 7 ? v.m_instrumentType
                                                                                              : wxNOT_FOUND);
    Choice(IDC_BLOW_OUT_FAN)->SetSelection(v.m_blowOutFan);
    Choice(IDC_FLAP_MOTOR)->SetSelection(v.m_flapMotor);
    m_bFilling = false;
}

// Stores the whole page, not just the control that changed. Fields whose text is no number and
// choices without a selection keep the record's value, so it can run in the middle of typing.
void DlgQuarlenRegulator::ControlsToValues() {
    QuarlenRegulator& v = Values();
    for (int z = 0; z < QuarlenRegulator::kZones; ++z)
        for (int c = 0; c < QuarlenRegulator::kColumns; ++c) ReadFloat(Edit(kZoneEdits[At(z)][At(c)]), v.m_zone[At(z)][At(c)]);
    ReadFloat(Edit(IDC_PROGRAM_TERM), v.m_programTerm);
    ReadFloat(Edit(IDC_DOOR_PULSE), v.m_doorPulse);
    ReadFloat(Edit(IDC_DOOR_DELAY), v.m_doorDelay);
    for (const auto& [id, value] : {std::pair{int(IDC_INSTRUMENT_TYPE), &v.m_instrumentType},
                                    std::pair{int(IDC_BLOW_OUT_FAN), &v.m_blowOutFan},
                                    std::pair{int(IDC_FLAP_MOTOR), &v.m_flapMotor}})
        if (const int selection = Choice(id)->GetSelection(); selection != wxNOT_FOUND) *value = selection;
}

// Checks the fixed edits first and then the zone rows, and stops at the first one that holds no
// number. Only after all have passed is the page stored in the record.
bool DlgQuarlenRegulator::CheckValues() {
    std::vector<int> ids = {IDC_PROGRAM_TERM, IDC_DOOR_PULSE, IDC_DOOR_DELAY, IDC_CALIBRATION_VALUE};
    // A row is hidden as a whole, so its first edit answers for all of its columns. IsShown tells
    // the control's own state, so the test also works while the page itself is not visible.
    for (int z = 0; z < QuarlenRegulator::kZones; ++z)
        if (FindWindow(kZoneEdits[At(z)][0])->IsShown()) ids.insert(ids.end(), kZoneEdits[At(z)].begin(), kZoneEdits[At(z)].end());
    for (const int id : ids) {
        float value = 0.0f;
        wxTextCtrl* edit = Edit(id);
        if (!edit->IsShown() || ReadFloat(edit, value)) continue;
        // With the text selected, the next key typed replaces the bad entry.
        edit->SelectAll();
        return quarlen_ui::RefuseNoNumber(edit);
    }
    ControlsToValues();
    return true;
}

// Runs on each keystroke. Text that is not yet a number leaves its value alone but still marks the
// sheet modified; CheckValues catches such text later.
void DlgQuarlenRegulator::OnEdited() {
    if (m_bFilling) return;
    ControlsToValues();
    m_sheet.MarkModified();
}

// Without a device the list stays empty and has no selection. SetSelection sends no choice event,
// so the caller must run UpdateCalibrationSelection afterwards.
void DlgQuarlenRegulator::FillCalibrationList() {
    wxChoice* list = Choice(IDC_CALIBRATION);
    list->Clear();
    if (CQuarlen* device = m_sheet.GetDevice()) {
        for (const wxString& entry : GetCalibrationEntries(*device)) list->Append(entry);
        list->SetSelection(0);
    }
}

// Shows the value field and its unit only for entries that take a value. The unit is looked up
// only for a real selection, and Layout closes or opens the gap that hiding or showing leaves.
void DlgQuarlenRegulator::UpdateCalibrationSelection() {
    const int entry = Choice(IDC_CALIBRATION)->GetSelection();
    const bool shown = HasCalibrationValue(entry);
    FindWindow(IDC_CALIBRATION_VALUE)->Show(shown);
    FindWindow(IDC_CALIBRATION_UNIT)->Show(shown);
    FindWindow(IDC_CALIBRATION_UNIT)->SetLabel(entry == wxNOT_FOUND ? wxString() : GetCalibrationUnit(entry));
    Layout();
}

// Names come from the zone roles in the sheet's settings, so a role changed there shows before the
// sheet is applied. A label is set only when it differs, which spares a repaint.
void DlgQuarlenRegulator::UpdateZoneButtons() {
    for (int z = 0; z < QuarlenRegulator::kZones; ++z) {
        wxWindow* button = FindWindow(IDC_ZONE_BUTTON0 + z);
        const wxString name = GetZoneName(z, m_sheet.Settings().GetCm().m_zoneRole[At(z)]);
        if (button->GetLabel() != name) button->SetLabel(name);
    }
}

// The edits are stored first, then the chosen command is run at once. An entry that takes no value
// is run with 0; one that needs a value is refused while the field holds no number.
void DlgQuarlenRegulator::OnCalibrate() {
    CQuarlen* device = m_sheet.GetDevice();
    const int entry = Choice(IDC_CALIBRATION)->GetSelection();
    if (!device || entry == wxNOT_FOUND) return;
    ControlsToValues();
    float value = 0.0f;
    if (HasCalibrationValue(entry) && !ReadFloat(Edit(IDC_CALIBRATION_VALUE), value)) {
        quarlen_ui::RefuseNoNumber(Edit(IDC_CALIBRATION_VALUE));
        return;
    }
    RunCalibration(*device, entry, value);
}

// The dialog gets a pointer to the role in the sheet's settings and a reference to the device's
// thermostat, so it can change both in place. A false result means nothing to take over: names and
// modified state stay as they are.
void DlgQuarlenRegulator::OnZoneButton(int zone) {
    CQuarlen* device = m_sheet.GetDevice();
    if (!device) return;
    CQuarlenParts::Termostat* termostat = device->GetBoard().GetZones().GetZone(zone);
    const QuarlenZoneDialogOpener open = GetQuarlenZoneDialog();
    if (!termostat || !open) return;
    if (!open(this, zone, &m_sheet.Settings().GetCm().m_zoneRole[At(zone)], *termostat)) return;
    UpdateZoneButtons();
    m_sheet.MarkModified();
}

void DlgQuarlenRegulator::OnModuleDblClk() {
    CQuarlen* device = m_sheet.GetDevice();
    const int selected = m_pModules->GetSelection();
    // The clicks that come while a module's dialog or its wait is open open nothing more.
    if (!device || selected == wxNOT_FOUND || m_bOpening) return;
    // The flag is raised for the rest of the function and lowered on every return path. Events
    // pumped by the wait or by the dialog therefore end at the test above.
    const wxRecursionGuard guard(m_bOpening);
    ControlsToValues();
    // The vector is a copy and the module is held by its own pointer, so both stay valid while the
    // wait and the dialog process events, even if the device's list changes. The index is checked
    // because the list box was filled earlier.
    const std::vector<CQuarlenParts::ModulList::Ptr> modules = device->GetModules().GetModules();
    if (At(selected) >= modules.size()) return;
    const CQuarlenParts::ModulList::Ptr module = modules[At(selected)];
    const int type = module->GetType();
    const bool gasRegulator = type == kGasRegulatorTypes[0] || type == kGasRegulatorTypes[1];
    if (gasRegulator) {
        // Below level 4 a click on a gas regulator ends here without a message.
        if (AccessLevel() < 4) return;
        LoadModuleIdentification();
    }
    if (const QuarlenModulDialogOpener open = GetQuarlenModulDialog(type)) open(this, *device, module);
}

// Watches the queue until no service parameters are pending, pumping events so the window repaints
// and sees the cancel. With nothing pending no window appears. Cancelling ends only the wait: the
// function reports no result, and OnModuleDblClk goes on to open the dialog.
void DlgQuarlenRegulator::LoadModuleIdentification() {
    CQuarlen* device = m_sheet.GetDevice();
    if (!device) return;
    CQuarlenParts::ParamQueue& queue = device->GetQueue();
    const int total = queue.CountPendingServiceParams();
    if (total <= 0) return;
    CProgressWnd progress(this, U("Загрузка"));
    progress.GoModal("Progress");
    progress.SetRange(0, 100, 1);
    progress.SetPos(0);
    progress.SetText("Загрузка параметров из прибора...\r\n      Нажмите Esc или «Отмена» для выхода.");
    for (int pending = total; pending > 0; pending = queue.CountPendingServiceParams()) {
        // Progress is measured against the count at the start: with 40 pending then and 30 now,
        // the bar stands at 10 * 100 / 40 = 25.
        progress.SetPos((total - pending) * 100 / total);
        if (AccessLevel() >= 2) {
            // The string is kept in a local because its c_str() is passed to the formatting call
            // below and must outlive the expression that made it.
            const std::string param = queue.GetCurrentParamText().utf8_string();
            if (!param.empty())
                progress.SetText("Загрузка параметров из прибора...  %d\r\n      %s", pending, param.c_str());
        }
        progress.PeekAndPump(true);
        if (progress.Cancelled()) break;
        // The callback keeps the window alive during the pause and reports a cancel, so the wait
        // need not run its full 100 ms.
        GetAcquisitionHost().WaitMs(100, [&] {
            progress.PeekAndPump(true);
            return progress.Cancelled();
        });
        if (progress.Cancelled()) break;
    }
    progress.DestroyWindow();
}

// The dialog edits a local copy of the word. Only when it is accepted does the word go to the
// board's parameter, directly and not through the regulator record.
void DlgQuarlenRegulator::OnDiscreteInputs() {
    CQuarlen* device = m_sheet.GetDevice();
    const QuarlenDiscreteInputDialogOpener open = GetQuarlenDiscreteInputDialog();
    if (!device || !open) return;
    ControlsToValues();
    CQuarlenParts::ParamInDev& modes = device->GetBoard().GetDiscreteModesParam();
    int word = modes.GetInt();
    if (!open(this, word)) return;
    modes.SetInt(word);
    m_sheet.MarkModified();
}

// The shared_ptr is built with the aliasing constructor from an empty one, so it owns nothing and
// deletes nothing when released. It does not keep the block alive either: the device must outlast
// the dialog.
void DlgQuarlenRegulator::OnBoardValves() {
    CQuarlen* device = m_sheet.GetDevice();
    const QuarlenModulDialogOpener open = GetQuarlenModulDialog(kBoardValvesType);
    if (!device || !open) return;
    // The board's block is the driver's own: the dialog only borrows it.
    open(this, *device, std::shared_ptr<CQuarlenParts::Modul>(std::shared_ptr<void>(), &device->GetBoardValveBlock()));
}

// The test object is a member of the page, so its state lasts from one press to the next.
void DlgQuarlenRegulator::OnLamps() {
    if (CQuarlen* device = m_sheet.GetDevice()) m_lamps.Press(*device);
}

// Parses the three fields into a command, runs it and shows the answer. If they do not parse, the
// old reply is cleared so that it cannot pass for the answer to the new input.
void DlgQuarlenRegulator::OnRawExchange(bool asFloat) {
    CQuarlen* device = m_sheet.GetDevice();
    if (!device) return;
    const std::optional<QuarlenRawCommand> command = ParseRawCommand(
        Edit(IDC_RAW_ADDRESS)->GetValue(), Edit(IDC_RAW_NUMBER)->GetValue(), Edit(IDC_RAW_VALUE)->GetValue(), asFloat);
    wxTextCtrl* reply = Edit(IDC_RAW_REPLY);
    if (!command) {
        reply->ChangeValue(wxString());
        TalveroMessageBox(GetRawCommandError(), MB_OK | MB_ICONWARNING);
        return;
    }
    wxBusyCursor busy;
    reply->ChangeValue("Wait");
    // The exchange runs inside this handler, so no paint event is handled before it ends; Update
    // draws the "Wait" text now.
    reply->Update();
    reply->ChangeValue(RunRawExchange(*device, *command, asFloat));
}

// Stores the edits, runs the module search if a runner is set and then asks the sheet to cancel.
// The text shows the device number counted from one: index 0 reads as 1.
void DlgQuarlenRegulator::OnPlugAndPlay() {
    CQuarlen* device = m_sheet.GetDevice();
    if (!device) return;
    ControlsToValues();
    if (const QuarlenPlugAndPlayRunner& run = GetQuarlenPlugAndPlayRunner())
        run(*device, wxString::Format(U("# Начало поиска модулей (Прибор %d)"), device->GetDeviceIndex() + 1));
    // The press is queued, not handled here, so the sheet reacts after this handler has returned
    // and the page is not torn down beneath it. The queue takes ownership of the event.
    wxQueueEvent(&m_sheet, new wxCommandEvent(wxEVT_BUTTON, wxID_CANCEL));
}

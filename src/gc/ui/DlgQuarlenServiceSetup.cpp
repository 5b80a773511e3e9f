/*
 * Four modal dialogs that set up valve boards, crane blocks and temperature zones. Each copies the
 * device's parameters into members tied to its controls, shows them with TransferDataToWindow, and
 * on the OK button takes them back with TakeValues and writes them to the device. If TakeValues
 * fails, the dialog stays open and nothing is written. The calibration buttons and the drum's plus
 * and minus do not wait for OK but change their parameter at once. The two-crane dialog opens the
 * zone dialog for a crane's own zone and reloads itself afterwards.
 */
#include "gc/ui/DlgQuarlenServiceSetup.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/NumberFormat.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "gc/QuarlenCranes.h"
#include "gc/QuarlenServiceSetup.h"
#include "gc/QuarlenTermostat.h"
#include "gc/QuarlenValves.h"
#include "gc/ZoneRole.h"
#include "gc/ui/QuarlenDialogControls.h"

using namespace QuarlenDialogs;

namespace {

// The drive type lists hold the indexes 0 to 43, and the selected index is stored as the type.
constexpr int kDriveTypes = 44;

size_t At(int i) { return static_cast<size_t>(i); }

// The drive type texts of the block's firmware, the list index being the type.
std::vector<wxString> DriveTypeNames(const CQuarlenParts::DevKran& block) {
    // The texts depend on the block's modification and version as well as on the type, so they are
    // asked for anew for each block.
    std::vector<wxString> names;
    for (int t = 0; t < kDriveTypes; ++t)
        names.push_back(GetKranDriveTypeName(t, block.GetModificator(), block.GetVersion()));
    return names;
}

// Clear also drops the selection, so the caller has to set it again; Load does so through
// TransferDataToWindow.
void Refill(wxChoice* choice, const std::vector<wxString>& items) {
    choice->Clear();
    for (const wxString& item : items) choice->Append(item);
}

}  // namespace

// ---- Valve board ----

DlgQuarlenFlapAvail::DlgQuarlenFlapAvail(wxWindow* parent, CQuarlenParts::DevFlap& board)
    : wxDialog(parent, wxID_ANY, U("Доступность клапанов")), m_board(board) {
    auto* valves = new wxGridSizer(4, wxSize(FromDIP(12), FromDIP(6)));
    for (int v = 0; v < kValves; ++v) {
        // Each check box is tied to the address of its flag, so the flags must stay in place while
        // the dialog lives. Valves are numbered from zero in the code and from one on the screen.
        m_checks[At(v)] = NewCheck(this, kValve[At(v)], FormatC("Клапан %d", v + 1), &m_available[At(v)]);
        valves->Add(m_checks[At(v)]);
    }
    auto* mode = new wxBoxSizer(wxHORIZONTAL);
    auto* modeLabel = new wxStaticText(this, IDC_MODE_LABEL, U("Режим работы платы"));
    wxChoice* modes = NewChoice(this, IDC_MODE, &m_mode,
                                {U("16 клапанов по 10 переключений"), U("3 клапана по 50 переключений")});
    mode->Add(modeLabel, wxSizerFlags().CentreVertical().Border(wxRIGHT, FromDIP(8)));
    mode->Add(modes, wxSizerFlags(1).CentreVertical());
    auto* content = new wxBoxSizer(wxVERTICAL);
    content->Add(valves, wxSizerFlags().Expand());
    content->Add(mode, wxSizerFlags().Expand().Border(wxTOP, FromDIP(10)));
    SetContent(this, content, NewButtonRow(this, {{wxID_OK, "OK"}, {wxID_CANCEL, "Отмена"}}));

    // Bit v of the mask stands for valve v: a mask of 5 ticks the first and the third valve.
    const int mask = m_board.GetAvailableMask();
    for (int v = 0; v < kValves; ++v) m_available[At(v)] = (mask >> v) & 1;
    // The control board's own block, a board whose serial number is not
    // known, and a board without the mode parameter have no mode to choose.
    const bool hasMode = (m_board.GetSerialParam().GetWord() & 0xFFFFFF) != 0 && m_board.GetBoardModeParam().GetQueue();
    modeLabel->Show(hasMode);
    modes->Show(hasMode);
    // The mode is read even when its list is hidden, because ApplyMode uses it and OK writes it
    // back. The flags and the mode must be set before ApplyMode, and the transfer to the window
    // must follow it, since it may change the flags.
    m_mode = m_board.GetBoardModeParam().GetInt();
    ApplyMode();
    TransferDataToWindow();
    Layout();
    Fit();

    Bind(wxEVT_CHOICE,
         [this](wxCommandEvent&) {
             // Brings the new mode and the ticks made so far into the members first; otherwise
             // ApplyMode would work on old values and the transfer back would undo the user's
             // ticks.
             if (!TakeValues(this)) return;
             ApplyMode();
             TransferDataToWindow();
         },
         IDC_MODE);
    Bind(wxEVT_BUTTON,
         [this](wxCommandEvent&) {
             if (!TakeValues(this)) return;
             // Packs the flags back into the mask, one bit for each valve: the first and third
             // ticked give 1 + 4 = 5.
             int available = 0;
             for (int v = 0; v < kValves; ++v)
                 if (m_available[At(v)]) available |= 1 << v;
             m_board.GetAvailabilityParam().SetInt(available);
             m_board.GetBoardModeParam().SetInt(m_mode);
             EndModal(wxID_OK);
         },
         wxID_OK);
}

int DlgQuarlenFlapAvail::RunForModule(wxWindow* parent, CQuarlenParts::DevFlap* board) {
    return RunModalOn<DlgQuarlenFlapAvail>(parent, board);
}

// Passes the flags as a mask through the rule for the current mode and unpacks the result. In the
// three-valve mode only the first three boxes stay enabled. Only the members and the enabled state
// change here; the caller must transfer the ticks to the window.
void DlgQuarlenFlapAvail::ApplyMode() {
    int available = 0;
    for (int v = 0; v < kValves; ++v)
        if (m_available[At(v)]) available |= 1 << v;
    available = ApplyFlapBoardMode(available, m_mode);
    for (int v = 0; v < kValves; ++v) {
        m_available[At(v)] = (available >> v) & 1;
        m_checks[At(v)]->Enable(m_mode != kFlapMode3Valves || v < 3);
    }
}

// ---- Two-crane block ----

DlgQuarlenKranAvail::DlgQuarlenKranAvail(wxWindow* parent, CQuarlenParts::DevKran& block)
    : wxDialog(parent, wxID_ANY, U("Краны/Т.Зоны")), m_block(block) {
    // Eight columns, matching the eight headings; the last two are blank because they stand over
    // buttons.
    auto* grid = new wxFlexGridSizer(8, wxSize(FromDIP(6), FromDIP(6)));
    for (const char* head : {"Кран", "Тип привода", "П", "И", "Д", "Градуировка темпер.", "", ""})
        grid->Add(new wxStaticText(this, wxID_ANY, U(head)), wxSizerFlags().Bottom());
    const std::vector<wxString> names = DriveTypeNames(m_block);
    for (int c = 0; c < kCranes; ++c) {
        const size_t i = At(c);
        const wxSizerFlags cell = wxSizerFlags().CentreVertical();
        grid->Add(NewCheck(this, kAvailable[i], FormatC("%d", c + 1), &m_available[i]), cell);
        m_driveChoices[i] = NewChoice(this, kDriveType[i], &m_driveType[i], names);
        grid->Add(m_driveChoices[i], cell);
        // The index k picks the П, И and Д coefficient in that order, and Load and OnOk use the
        // same index for GetPidParam.
        for (size_t k = 0; k < 3; ++k) grid->Add(NewFloatEdit(this, kPid[i][k], &m_pid[i][k]), cell);
        grid->Add(NewFloatEdit(this, kCalibration[i], &m_calibration[i]), cell);
        auto* calibrate = new wxButton(this, kCalibrate[i], U("Градуировать"));
        grid->Add(calibrate, cell);
        // A provisional label: for a crane that exists, Load replaces it with the name of the
        // crane's zone.
        m_zoneButtons[i] = new wxButton(this, kExtraZone[i], FormatC("Доп.Зона %d", c));
        grid->Add(m_zoneButtons[i], wxSizerFlags(cell).Expand());
        calibrate->Bind(wxEVT_BUTTON, [this, c](wxCommandEvent&) { OnCalibrate(c); });
        m_zoneButtons[i]->Bind(wxEVT_BUTTON, [this, c](wxCommandEvent&) { OnExtraZone(c); });
        // A crane the block does not have has no zone.
        if (!m_block.GetKran(c)) {
            m_zoneButtons[i]->Disable();
            calibrate->Disable();
        }
    }
    // The only button is labelled as an exit but carries wxID_OK, so leaving through it saves the
    // values.
    SetContent(this, grid, NewButtonRow(this, {{wxID_OK, "Выход"}}));
    // Must come after the loop above, because it fills the choices and renames the buttons made
    // there.
    Load();
    Bind(wxEVT_BUTTON, &DlgQuarlenKranAvail::OnOk, this, wxID_OK);
}

int DlgQuarlenKranAvail::RunForModule(wxWindow* parent, CQuarlenParts::DevKran* block) {
    return RunModalOn<DlgQuarlenKranAvail>(parent, block);
}

// Fills the dialog from the block, first in the constructor and again after a zone dialog has
// closed, when the zone's role or coefficients may be different. The calibration value is not
// read, as it is only the argument of a command. The lists are refilled before the transfer, which
// needs their items to select one, and the layout is redone because the zone names vary in width.
void DlgQuarlenKranAvail::Load() {
    const std::vector<wxString> names = DriveTypeNames(m_block);
    for (int c = 0; c < kCranes; ++c) {
        const size_t i = At(c);
        Refill(m_driveChoices[i], names);
        m_available[i] = m_block.IsKranAvailable(c);
        m_driveType[i] = m_block.GetKranDriveType(c);
        // For a crane the block does not have, the coefficients and the button label keep what
        // they had.
        if (CQuarlenParts::KranChannel* kran = m_block.GetKran(c)) {
            CQuarlenParts::TermostatKran& zone = kran->GetTermostat();
            for (size_t k = 0; k < 3; ++k) m_pid[i][k] = zone.GetPidParam(static_cast<int>(k)).GetFloat();
            m_zoneButtons[i]->SetLabel(GetZoneName(zone.GetIndex(), zone.GetRoleCode()));
        }
    }
    TransferDataToWindow();
    Layout();
    Fit();
}

// Passes no role pointer, so the zone dialog starts from the role stored in the thermostat and
// writes it back there alone. Load then shows the new zone name.
void DlgQuarlenKranAvail::OnExtraZone(int crane) {
    CQuarlenParts::KranChannel* kran = m_block.GetKran(crane);
    if (!kran) return;
    DlgQuarlen_ZoneType::RunForZone(this, GetKranExtraZoneNumber(m_block.GetAddress(), crane), nullptr,
                                    &kran->GetTermostat());
    Load();
}

// Sends this crane's calibration value at once. TakeValues covers the whole dialog, so a bad entry
// in another row also stops the command; the other values still wait for the exit button.
void DlgQuarlenKranAvail::OnCalibrate(int crane) {
    CQuarlenParts::KranChannel* kran = m_block.GetKran(crane);
    if (!kran || !TakeValues(this)) return;
    kran->GetTermostat().SetCommand(m_calibration[At(crane)]);
}

// Availability and drive type are written for both present and absent cranes; the coefficients
// only where a crane exists, because they belong to its thermostat.
void DlgQuarlenKranAvail::OnOk(wxCommandEvent&) {
    if (!TakeValues(this)) return;
    for (int c = 0; c < kCranes; ++c) m_block.SetKranAvailable(c, m_available[At(c)]);
    for (int c = 0; c < kCranes; ++c) m_block.SetKranDriveType(c, m_driveType[At(c)]);
    for (int c = 0; c < kCranes; ++c)
        if (CQuarlenParts::KranChannel* kran = m_block.GetKran(c))
            for (size_t k = 0; k < 3; ++k)
                kran->GetTermostat().GetPidParam(static_cast<int>(k)).SetFloat(m_pid[At(c)][k]);
    EndModal(wxID_OK);
}

// ---- Four-crane block ----

DlgQuarlenKran4Avail::DlgQuarlenKran4Avail(wxWindow* parent, CQuarlenParts::DevKran& block)
    : wxDialog(parent, wxID_ANY, U("Краны-4")), m_block(block) {
    auto* grid = new wxFlexGridSizer(2, wxSize(FromDIP(8), FromDIP(6)));
    const std::vector<wxString> names = DriveTypeNames(m_block);
    for (int c = 0; c < kCranes; ++c) {
        const size_t i = At(c);
        // The controls are tied to the members before these get their values; nothing shows until
        // TransferDataToWindow runs after the loop.
        grid->Add(NewCheck(this, kAvailable[i], FormatC("%d", c + 1), &m_available[i]),
                  wxSizerFlags().CentreVertical());
        grid->Add(NewChoice(this, kDriveType[i], &m_driveType[i], names), wxSizerFlags().CentreVertical());
        m_available[i] = m_block.IsKranPresent(c);
        m_driveType[i] = m_block.GetKranDriveType(c);
    }
    auto* drum = new wxBoxSizer(wxHORIZONTAL);
    drum->Add(new wxStaticText(this, wxID_ANY, U("Калибровка барабана (стола) ДРП:")),
              wxSizerFlags().CentreVertical().Border(wxRIGHT, FromDIP(8)));
    auto* plus = new wxButton(this, IDC_PLUS, "+", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    auto* minus = new wxButton(this, IDC_MINUS, "-", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    drum->Add(plus, wxSizerFlags().CentreVertical());
    drum->Add(minus, wxSizerFlags().CentreVertical().Border(wxLEFT, FromDIP(4)));
    // The adjustment is bound at the service level only.
    const bool drumBound = m_block.GetDrumAdjustParam().GetQueue() != nullptr;
    plus->Enable(drumBound);
    minus->Enable(drumBound);
    auto* content = new wxBoxSizer(wxVERTICAL);
    content->Add(grid, wxSizerFlags().Expand());
    content->Add(drum, wxSizerFlags().Border(wxTOP, FromDIP(10)));
    SetContent(this, content, NewButtonRow(this, {{wxID_OK, "Выход"}}));
    TransferDataToWindow();

    // One handler serves the whole id range from IDC_PLUS to IDC_MINUS, so the range must stay in
    // ascending order and hold no other button. Each press moves the parameter by one from its
    // present value, for example from 3 to 4 or to 2, without waiting for the exit button.
    Bind(wxEVT_BUTTON,
         [this](wxCommandEvent& event) {
             CQuarlenParts::ParamInDev& drumParam = m_block.GetDrumAdjustParam();
             drumParam.SetFloat(drumParam.GetFloat() + (event.GetId() == IDC_PLUS ? 1.0f : -1.0f));
         },
         IDC_PLUS, IDC_MINUS);
    Bind(wxEVT_BUTTON,
         [this](wxCommandEvent&) {
             if (!TakeValues(this)) return;
             for (int c = 0; c < kCranes; ++c) m_block.SetKranAvailable(c, m_available[At(c)]);
             for (int c = 0; c < kCranes; ++c) m_block.SetKranDriveType(c, m_driveType[At(c)]);
             EndModal(wxID_OK);
         },
         wxID_OK);
}

int DlgQuarlenKran4Avail::RunForModule(wxWindow* parent, CQuarlenParts::DevKran* block) {
    return RunModalOn<DlgQuarlenKran4Avail>(parent, block);
}

// ---- Zone setup ----

DlgQuarlen_ZoneType::DlgQuarlen_ZoneType(wxWindow* parent, int zoneNumber, int* roleCode,
                                         CQuarlenParts::Termostat& zone)
    : wxDialog(parent, wxID_ANY, FormatC("Установки температурной зоны %d", zoneNumber)),
      m_pRoleCode(roleCode),
      m_zone(zone),
      m_role(roleCode ? *roleCode : zone.GetRoleCode()) {
    std::vector<wxString> types;
    for (int i = 0; i < QuarlenZoneType::kCount; ++i) types.push_back(QuarlenZoneType::TextOf(i));
    m_types = NewChoice(this, IDC_TYPE, &m_type, types);
    m_objects = NewChoice(this, IDC_OBJECT, &m_object, {});
    // The limits match those named in the row's label, and the pointer is kept so that
    // OnTypeChosen can refresh this field alone.
    m_power = NewFloatEdit(this, IDC_MAX_POWER, &m_maxPower, 0.0f, 100.0f);
    auto* grid = NewGrid();
    AddRow(grid, this, "Тип объекта", m_types);
    AddRow(grid, this, "Объект", m_objects);
    AddRow(grid, this, "Максимальная мощность нагрева (0..100)", m_power);
    AddRow(grid, this, "Максимальная температура зоны (0..450) ",
           NewFloatEdit(this, IDC_MAX_TEMP, &m_maxTemp, 0.0f, 450.0f));
    // The object list keeps the width of the longest role name.
    m_objects->SetMinSize(wxSize(GetTextExtent(U("Обогреваемый трубопровод-16")).x + FromDIP(40), -1));
    SetContent(this, grid, NewButtonRow(this, {{wxID_OK, "OK"}, {wxID_CANCEL, "Отмена"}}));

    // With a role pointer the caller's role decides what is shown, otherwise the thermostat's own.
    // The type code is the role divided by 16 without remainder: role 35 gives type code 2, which
    // IndexOf turns into a list index.
    if (roleCode) {
        const QuarlenZoneType::Choice choice = QuarlenZoneType::FromRole(*roleCode);
        m_type = choice.index;
        m_object = choice.number;
    } else {
        m_type = QuarlenZoneType::IndexOf(zone.GetRoleCode() / 16);
        m_object = zone.GetRoleNumber();
    }
    m_maxPower = m_zone.GetMaxHeaterPowerParam().GetFloat();
    m_maxTemp = m_zone.GetServiceMaxTempParam().GetFloat();
    // Needs m_type and m_object to be set, and must precede the transfer, because an object can be
    // selected only once the list has its items.
    FillObjects();
    TransferDataToWindow();

    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnTypeChosen(); }, IDC_TYPE);
    // Keeps the member in step with the list at once, because FillObjects reads it when the type
    // changes.
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { m_object = m_objects->GetSelection(); }, IDC_OBJECT);
    Bind(wxEVT_BUTTON, &DlgQuarlen_ZoneType::OnOk, this, wxID_OK);
}

// Returns 0 without opening anything when there is no zone, which differs from wxID_OK and so does
// not look like an accepted dialog. The role pointer may be null.
int DlgQuarlen_ZoneType::RunForZone(wxWindow* parent, int zoneNumber, int* roleCode,
                                    CQuarlenParts::Termostat* zone) {
    if (!zone) return 0;
    DlgQuarlen_ZoneType dialog(parent, zoneNumber, roleCode, *zone);
    return dialog.ShowModal();
}

// Rebuilds the object list for the current type. The object index is kept across a change of type
// if the new list is long enough: index 4 in a list of two objects shows as no selection.
void DlgQuarlen_ZoneType::FillObjects() {
    const int code = QuarlenZoneType::CodeOf(m_type);
    m_objects->Clear();
    // "Другое" has no objects to choose.
    m_objects->Enable(code != QuarlenZoneType::kCodeOther);
    for (int role : QuarlenZoneType::ObjectRoles(code)) m_objects->Append(GetZoneRoleName(role));
    m_objects->SetSelection(m_object >= 0 && m_object < static_cast<int>(m_objects->GetCount()) ? m_object
                                                                                                 : wxNOT_FOUND);
}

void DlgQuarlen_ZoneType::OnTypeChosen() {
    m_type = m_types->GetSelection();
    FillObjects();
    // The question is asked only for a heated pipeline whose stored power limit is still exactly
    // 100. The test reads the zone's parameter, not the edit, so a limit typed but not yet saved
    // does not count.
    if (QuarlenZoneType::CodeOf(m_type) != QuarlenZoneType::kCodeHeatedPipeline ||
        m_zone.GetMaxHeaterPowerParam().GetFloat() != 100.0f)
        return;
    const int answer = TalveroMessageBox(
        U("Выбрана зона обогреваемый трубопровод\nНеобходимо установить правильную максимальную\n"
          "мощность нагрева для выбранного типа трубопровода\n\nУстановить максимальный нагрев в 8 процентов?"),
        MB_YESNO | MB_ICONQUESTION);
    if (answer != IDYES) return;
    // The question names 8 percent in its text, so a change of this constant needs a change there
    // too.
    m_maxPower = kPipelinePower;
    // Refreshes this one field; a transfer of the whole window would overwrite a temperature typed
    // but not yet taken.
    m_power->GetValidator()->TransferToWindow();
}

void DlgQuarlen_ZoneType::OnOk(wxCommandEvent&) {
    if (!TakeValues(this)) return;
    // The first row also stands for the types the list lacks: it keeps the role.
    if (m_type != QuarlenZoneType::kPlaceholderIndex) {
        // No selected object is -1, which std::max turns into the first object of the type. The
        // role the dialog started from is passed along as well.
        const int role = QuarlenZoneType::RoleOf({m_type, std::max(m_object, 0)}, m_role);
        // The role goes both to the caller's variable, if there is one, and to the thermostat, so
        // the two agree after OK.
        if (m_pRoleCode) *m_pRoleCode = role;
        m_zone.SetRoleCode(role);
    }
    // The two limits are written whatever the type, including when the role is kept.
    m_zone.GetMaxHeaterPowerParam().SetFloat(m_maxPower);
    m_zone.GetServiceMaxTempParam().SetFloat(m_maxTemp);
    EndModal(wxID_OK);
}

/*
 * Builds a modal editor that works straight on the caller's gas record, with no copy to roll back
 * to. The constructor only creates the controls and their handlers; RunDialog then fills them from
 * the record, computes the ramp durations and fits the window before it waits for the user.
 * Handlers first store an edit in the record and then derive durations, units and visible rows
 * from the record, so that order must be kept. m_bFilling silences the handlers while controls are
 * being filled, and m_bChanged gathers what RunDialog returns.
 */
#include "gc/ui/DlgQuarlenSetGase.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/NumberFormat.h"
#include "base/NumberText.h"
#include "base/StringTable.h"
#include "gc/Quarlen.h"
#include "gc/QuarlenGas.h"
#include "gc/QuarlenPageModels.h"

namespace {

// Meant for indices known to be non-negative; a negative one would wrap to a huge value.
size_t At(int i) { return static_cast<size_t>(i); }

// The position in this list is the mode number stored in the record: picking the third entry
// stores 2. Reordering entries would change the meaning of stored modes, and a new entry also
// needs the limit 18 raised where units are measured and where the choice is filled.
const char* const kModes[] = {"Постоянный расход",
                              "Постоянное давление на выходе",
                              "Постоянная линейная скорость КК",
                              "Программируемый расход",
                              "Программируемое давление",
                              "Программируемая линейная скорость КК",
                              "При поджиге *2",
                              "При поджиге *3",
                              "При поджиге +20",
                              "При поджиге +40",
                              "При поджиге уменьшать в 2 раза",
                              "При поджиге уменьшать до 10",
                              "При поджиге выключать",
                              "Индикатор расхода",
                              "Экономия расхода",
                              "Коэффициент деления",
                              "При поджиге * 4.3",
                              "При поджиге уменьшать в 2.5 раза",
                              "Постоянное давление на входе"};

// Only suggestions for the editable combo box. The record keeps the role as text, so entries may
// be reordered or reworded without touching stored roles.
const char* const kRoles[] = {"Расход через колонку",
                              "Давление перед колонкой",
                              "Линейная скорость через колонку",
                              "Сравнительный газ детектора",
                              "Поддув в  детектор",
                              "Давление накачки",
                              "Сброс с испарителя (крана)",
                              "Продувка",
                              "Обдув септы",
                              "Обдув мембраны (септы)",
                              "Водород ПИД (ТИД, ПФД)",
                              "Воздух ПИД (ТИД, ПФД)"};

// %g gives at most six significant digits and no trailing zeros, so 2.50 is shown as 2.5.
wxString ValueText(float value) { return FormatNoNegativeZero("%g", value); }

// An edit's number; text that is no number reads as 0.
float ReadNumber(const wxTextCtrl* edit) {
    double v = 0;
    // Set again on failure, so that nothing the parser may have left in v is used.
    if (!AtofLenient(edit->GetValue(), v)) v = 0;
    return static_cast<float>(v);
}

}  // namespace

// Keeps a reference to the record, which must therefore outlive the dialog. The edits stay empty
// until RunDialog fills them.
DlgQuarlenSetGase::DlgQuarlenSetGase(wxWindow* parent, QuarlenSetGase& record, CQuarlen* device, int channel)
    : wxDialog(parent, wxID_ANY, U("Установки РГП")), m_record(record), m_pDevice(device), m_nChannel(channel) {
    const wxSize valueSize(FromDIP(64), -1);
    const wxSizerFlags centred = wxSizerFlags().CentreVertical();

    auto* top = new wxFlexGridSizer(2, FromDIP(wxSize(8, 4)));
    top->AddGrowableCol(1);
    top->Add(new wxStaticText(this, wxID_ANY, U("Газ")), centred);
    m_gas = new wxChoice(this, IDC_GAS);
    for (int g = 0; g < 6; ++g) m_gas->Append(GetGasName(g));
    top->Add(m_gas, wxSizerFlags(centred).Expand());
    top->Add(new wxStaticText(this, IDC_MODE_LABEL, U("Режим")), centred);
    m_mode = new wxChoice(this, IDC_MODE);
    for (const char* mode : kModes) m_mode->Append(U(mode));
    top->Add(m_mode, wxSizerFlags(centred).Expand());
    top->Add(new wxStaticText(this, wxID_ANY, U("Назначение")), centred);
    m_role = new wxComboBox(this, IDC_ROLE);
    for (const char* role : kRoles) m_role->Append(U(role));
    top->Add(m_role, wxSizerFlags(centred).Expand());

    // The unit labels keep the room of the longest unit.
    int unitWidth = 0;
    // Measured over all nineteen modes because the same labels get another unit when the mode
    // changes.
    for (int mode = 0; mode <= 18; ++mode) unitWidth = std::max(unitWidth, GetTextExtent(GetGasUnitsName(mode)).x);
    unitWidth += FromDIP(8);

    // The programme: a row per set point, the ramp to the next with its duration.
    auto* prog = new wxFlexGridSizer(8, FromDIP(wxSize(6, 3)));
    // Eight headings for the eight grid columns; the empty ones stand over the row number, the two
    // units and the filler at the end.
    for (const char* head : {"", "Задано", "", "Время, мин", "Скорость", "", "Длит., мин", ""})
        prog->Add(new wxStaticText(this, wxID_ANY, U(head)));
    for (int k = 0; k < 7; ++k) {
        std::vector<wxWindow*>& row = m_rows[At(k)];
        // Puts a window into the grid and into its row's group, by which UpdateLayout shows or
        // hides the whole row. It captures by reference and so must not be kept beyond this pass
        // of the loop.
        auto add = [&](wxWindow* w) {
            prog->Add(w, centred);
            row.push_back(w);
        };
        add(new wxStaticText(this, kRowLabel[At(k)], wxString::Format("%d", k + 1)));
        auto* setpoint = new wxTextCtrl(this, kSetpoint[At(k)], wxString(), wxDefaultPosition, valueSize);
        add(setpoint);
        // k and the edit are captured by value, since the handler runs long after these locals are
        // gone.
        setpoint->Bind(wxEVT_TEXT, [this, k, setpoint](wxCommandEvent&) {
            if (m_bFilling) return;
            m_record.m_programm.m_setpoint[At(k)] = ReadNumber(setpoint);
            UpdateRampDurations();
            m_bChanged = true;
        });
        // The fixed width and the style without auto-resize keep the columns in place when
        // SetLabel puts in a shorter or longer unit.
        m_setpointUnit[At(k)] = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition,
                                                 wxSize(unitWidth, -1), wxST_NO_AUTORESIZE);
        add(m_setpointUnit[At(k)]);
        auto* hold = new wxTextCtrl(this, kHold[At(k)], wxString(), wxDefaultPosition, valueSize);
        add(hold);
        // Hold times are only flagged here; TakeAll reads them.
        hold->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
            if (!m_bFilling) m_bChanged = true;
        });
        if (k < 6) {
            auto* rate = new wxTextCtrl(this, kRate[At(k)], wxString(), wxDefaultPosition, valueSize);
            add(rate);
            rate->Bind(wxEVT_TEXT, [this, k, rate](wxCommandEvent&) {
                if (m_bFilling) return;
                m_record.m_programm.m_rate[At(k)] = ReadNumber(rate);
                // The layout is computed from the record, so the new rate has to be stored before
                // this call.
                UpdateLayout();
                UpdateRampDurations();
                m_bChanged = true;
            });
            m_rateUnit[At(k)] = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition,
                                                 wxSize(unitWidth + GetTextExtent(U("/мин")).x, -1),
                                                 wxST_NO_AUTORESIZE);
            add(m_rateUnit[At(k)]);
            add(new wxTextCtrl(this, kDuration[At(k)], wxString(), wxDefaultPosition, valueSize, wxTE_READONLY));
        } else {
            // The last row has no ramp after it. Three spacers stand in for rate, unit and
            // duration; without them the grid's later cells would shift.
            prog->AddSpacer(0);
            prog->AddSpacer(0);
            prog->AddSpacer(0);
        }
        // Fills the eighth column, so that each row takes exactly eight cells: seven windows and
        // this one, or four windows and four spacers.
        prog->AddSpacer(0);
    }

    // The lower rows: each a label and its edit.
    auto* lower = new wxFlexGridSizer(2, FromDIP(wxSize(8, 4)));
    // Returns the edit so that the caller can bind its handler, and adds both windows to the group
    // that is shown or hidden together.
    auto lowerRow = [&](int labelId, const char* label, int editId, std::vector<wxWindow*>& group) {
        auto* l = new wxStaticText(this, labelId, U(label));
        auto* e = new wxTextCtrl(this, editId, wxString(), wxDefaultPosition, valueSize);
        lower->Add(l, centred);
        lower->Add(e, centred);
        group.push_back(l);
        group.push_back(e);
        return e;
    };
    auto changedOnly = [this](wxCommandEvent&) {
        if (!m_bFilling) m_bChanged = true;
    };
    lowerRow(IDC_COLUMN_LENGTH_LABEL, "Длина колонки, м", IDC_COLUMN_LENGTH, m_columnRows)->Bind(wxEVT_TEXT, changedOnly);
    lowerRow(IDC_COLUMN_ID_LABEL, "Внутренний диаметр колонки, мм", IDC_COLUMN_ID, m_columnRows)
        ->Bind(wxEVT_TEXT, changedOnly);
    lowerRow(IDC_LEAK_TEST_LABEL, "Контроль герметичности (макс. расход)", IDC_LEAK_TEST, m_leakRow)
        ->Bind(wxEVT_TEXT, changedOnly);
    // The split coefficient is stored at once through TakeChoices, which reads it along with the
    // choices.
    lowerRow(IDC_SPLIT_LABEL, "Коэффициент деления", IDC_SPLIT, m_splitRow)->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        if (m_bFilling) return;
        TakeChoices();
        m_bChanged = true;
    });
    m_check = new wxCheckBox(this, IDC_CHECK, U("Контроль РГП"));

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(top, wxSizerFlags().Expand().Border(wxALL, FromDIP(10)));
    sizer->Add(prog, wxSizerFlags().Border(wxLEFT | wxRIGHT, FromDIP(10)));
    sizer->Add(m_check, wxSizerFlags().Border(wxLEFT | wxRIGHT | wxTOP, FromDIP(10)));
    sizer->Add(lower, wxSizerFlags().Border(wxLEFT | wxRIGHT | wxTOP, FromDIP(15)));
    auto* close = new wxButton(this, wxID_OK, U("Закрыть"));
    sizer->Add(close, wxSizerFlags().Right().Border(wxALL, FromDIP(10)));
    SetSizer(sizer);
    // Esc ends the dialog without taking the edits' texts.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        // With no Cancel button, wxWidgets would by default treat Esc as a press of the OK button
        // and so take all the edits. Other keys must be skipped, or the focused control would not
        // receive them.
        if (event.GetKeyCode() == WXK_ESCAPE)
            EndModal(wxID_CANCEL);
        else
            event.Skip();
    });

    // The mode has to be in the record before UpdateLayout, which takes units and visible rows
    // from there.
    auto choice = [this](wxCommandEvent&) {
        if (m_bFilling) return;
        TakeChoices();
        UpdateLayout();
        m_bChanged = true;
    };
    m_gas->Bind(wxEVT_CHOICE, choice);
    m_mode->Bind(wxEVT_CHOICE, choice);
    auto role = [this](wxCommandEvent&) {
        if (m_bFilling) return;
        TakeChoices();
        m_bChanged = true;
    };
    m_role->Bind(wxEVT_TEXT, role);
    // Choosing a list entry may raise a text event as well; running the handler twice stores the
    // same values again.
    m_role->Bind(wxEVT_COMBOBOX, role);
    m_check->Bind(wxEVT_CHECKBOX, role);
    close->Bind(wxEVT_BUTTON, &DlgQuarlenSetGase::OnClose, this);
}

// Without a device, or when the device has no such channel, the channel counts as not off.
bool DlgQuarlenSetGase::ChannelOff() const {
    if (!m_pDevice) return false;
    const auto channel = m_pDevice->GetModules().GetGasChannel(m_nChannel);
    return channel && channel->IsOff();
}

// Returns true once any handler has seen an edit, whichever way the dialog was ended. It does not
// compare values: retyping the same number counts too.
bool DlgQuarlenSetGase::RunDialog() {
    // Each run reports its own edits.
    m_bChanged = false;
    ValuesToControls();
    UpdateRampDurations();
    UpdateLayout();
    ShowModal();
    return m_bChanged;
}

void DlgQuarlenSetGase::ValuesToControls() {
    m_bFilling = true;
    const CQuarlenGasProgramm& p = m_record.m_programm;
    // An unknown gas number leaves the choice blank. TakeChoices then skips it, so a stored 7
    // stays 7 until the user picks a gas.
    m_gas->SetSelection(m_record.m_gasType >= 0 && m_record.m_gasType < 6 ? m_record.m_gasType : wxNOT_FOUND);
    m_mode->SetSelection(m_record.m_mode >= 0 && m_record.m_mode <= 18 ? m_record.m_mode : wxNOT_FOUND);
    m_role->ChangeValue(m_record.m_roleName);
    m_check->SetValue(m_record.m_checkGas != 0);
    // ChangeValue, unlike SetValue, raises no text event.
    auto set = [this](int id, float value) { wxStaticCast(FindWindow(id), wxTextCtrl)->ChangeValue(ValueText(value)); };
    for (int k = 0; k < 7; ++k) {
        set(kSetpoint[At(k)], p.m_setpoint[At(k)]);
        set(kHold[At(k)], p.m_hold[At(k)]);
        if (k < 6) set(kRate[At(k)], p.m_rate[At(k)]);
    }
    set(IDC_COLUMN_LENGTH, m_record.m_columnLength);
    set(IDC_COLUMN_ID, m_record.m_columnDiameter);
    set(IDC_LEAK_TEST, m_record.m_leakTestFlow);
    set(IDC_SPLIT, m_record.m_splitCoefficient);
    m_bFilling = false;
}

void DlgQuarlenSetGase::TakeChoices() {
    if (m_gas->GetSelection() != wxNOT_FOUND) m_record.m_gasType = m_gas->GetSelection();
    if (m_mode->GetSelection() != wxNOT_FOUND) m_record.m_mode = m_mode->GetSelection();
    m_record.m_roleName = m_role->GetValue();
    m_record.m_checkGas = m_check->GetValue() ? 1 : 0;
    m_record.m_splitCoefficient = ReadNumber(wxStaticCast(FindWindow(IDC_SPLIT), wxTextCtrl));
}

// Reads all seven rows, hidden ones included; those still hold what was filled in, so hiding a row
// does not zero its values.
void DlgQuarlenSetGase::TakeAll() {
    TakeChoices();
    auto read = [this](int id) { return ReadNumber(wxStaticCast(FindWindow(id), wxTextCtrl)); };
    CQuarlenGasProgramm& p = m_record.m_programm;
    for (int k = 0; k < 7; ++k) {
        p.m_setpoint[At(k)] = read(kSetpoint[At(k)]);
        p.m_hold[At(k)] = read(kHold[At(k)]);
        if (k < 6) p.m_rate[At(k)] = read(kRate[At(k)]);
    }
    m_record.m_columnLength = read(IDC_COLUMN_LENGTH);
    m_record.m_columnDiameter = read(IDC_COLUMN_ID);
    m_record.m_leakTestFlow = read(IDC_LEAK_TEST);
}

void DlgQuarlenSetGase::OnClose(wxCommandEvent&) {
    // Must come before EndModal, as hold times, column values and the leak test flow reach the
    // record only here.
    TakeAll();
    EndModal(wxID_OK);
}

wxString DlgQuarlenSetGase::GetSetpointUnit() const { return GetGasUnitsName(m_record.m_mode); }

// Ramps are counted from 1 while the edits are indexed from 0: ramp 1, from row 1 to row 2, goes
// into kDuration[0]. Unchanged texts are not set again.
void DlgQuarlenSetGase::UpdateRampDurations() {
    for (int k = 1; k <= 6; ++k) {
        auto* edit = wxStaticCast(FindWindow(kDuration[At(k - 1)]), wxTextCtrl);
        const wxString text = GetGasRampText(m_record.m_programm, k);
        if (edit->GetValue() != text) edit->ChangeValue(text);
    }
}

void DlgQuarlenSetGase::UpdateLayout() {
    const QuarlenGasLayout layout = GetGasLayout(m_record, ChannelOff());
    auto show = [](const std::vector<wxWindow*>& group, bool on) {
        for (wxWindow* w : group) w->Show(on);
    };
    // Shows the first programRows rows: with 3, the rows numbered 1 to 3 stay and 4 to 7 are
    // hidden.
    for (int k = 0; k < 7; ++k) show(m_rows[At(k)], k < layout.programRows);
    show(m_columnRows, layout.columnRows);
    show(m_leakRow, layout.leakTestRow);
    show(m_splitRow, layout.splitRow);
    const wxString unit = GetSetpointUnit();
    for (wxStaticText* label : m_setpointUnit) label->SetLabel(unit);
    for (wxStaticText* label : m_rateUnit) label->SetLabel(unit + U("/мин"));
    FindWindow(IDC_MODE)->Show(layout.modeChoice);
    FindWindow(IDC_MODE_LABEL)->Show(layout.modeChoice);
    // The window ends below the close button.
    Layout();
    Fit();
}

/*
 * Builds the page of cranes, additional zones and evaporator and moves data between three places:
 * the controls, the edited settings block of the sheet and the running instrument. Activation
 * fills the controls from the block, then a timer repeats RefreshLive, which reads the instrument
 * and writes to display controls only. A user's edit goes the other way, through ControlsToValues
 * into the block, and marks the sheet as modified. Controls are found by the ids in the header's
 * arrays, so each id needs a window created in the constructor. Leaving the page is refused while
 * a checked field holds no number, and only a successful leave stops the timer.
 */
#include "gc/ui/DlgQuarlenKran.h"

#include <type_traits>
#include <vector>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/NumberFormat.h"
#include "base/NumberText.h"
#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "gc/Quarlen.h"
#include "gc/QuarlenBoards.h"
#include "gc/QuarlenCranes.h"
#include "gc/QuarlenModulList.h"
#include "gc/QuarlenTermostat.h"
#include "gc/ui/DlgQuarlenProgIspProg.h"
#include "gc/ui/QuarlenSettingsSheet.h"
#include "gc/ui/QuarlenPageLayout.h"
#include "views/ui/ColorRect.h"

namespace {

using quarlen_ui::Centred;
using quarlen_ui::ZoneTempText;

// Lets the int loop counters index std::array without a signed-to-unsigned conversion at each use.
// The argument must not be negative.
size_t At(int i) { return static_cast<size_t>(i); }

// A crane's modes as its combo lists them.
enum CraneMode : int { ModeDosing = 0, ModeSwitching = 1, ModeExternal = 2 };


wxString ValueText(double value) { return FormatNoNegativeZero("%g", value); }

}  // namespace

// Creates every row, whatever the instrument has; UpdateControls hides rows later. No settings are
// read here, so the fields stay empty until OnSetActive.
DlgQuarlenKran::DlgQuarlenKran(wxWindow* parent, CQuarlenSettingsSheet& sheet)
    : CQuarlenSheetPage(parent, sheet), m_timer(this) {
    const wxSize valueSize(FromDIP(60), -1);
    // The mode combos need OnModeChange because a new mode also enables or disables the other
    // fields of the row; the other combos only store their value. The handler copies the flag,
    // since it runs long after this lambda's arguments are gone.
    auto choice = [&](int id, std::initializer_list<const char*> items, bool mode = false) {
        wxArrayString texts;
        for (const char* item : items) texts.Add(U(item));
        auto* c = new wxChoice(this, id, wxDefaultPosition, wxDefaultSize, texts);
        c->Bind(wxEVT_CHOICE, [this, mode](wxCommandEvent&) {
            if (m_bFilling) return;
            if (mode)
                OnModeChange();
            else
                OnChange();
        });
        return c;
    };
    // Read-only edits get no text handler: they show live readings, which must not count as a
    // user's change of the settings.
    auto edit = [&](int id, wxSize size, bool readOnly = false) {
        auto* e = new wxTextCtrl(this, id, wxString(), wxDefaultPosition, size, readOnly ? wxTE_READONLY : 0);
        if (!readOnly) e->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnChange(); });
        return e;
    };
    // The red mark starts hidden; RefreshLive shows it while the zone or evaporator is not ready.
    auto mark = [&](int id) {
        auto* m = new wxStaticText(this, id, "!");
        m->SetForegroundColour(*wxRED);
        m->Hide();
        return m;
    };
    auto bar = [&](int id) {
        const wxSize size(FromDIP(60), FromDIP(14));
        auto* b = new CColorRect(this, id, wxDefaultPosition, size);
        b->SetMinSize(size);
        b->SetRange(100.0, 0.0);
        return b;
    };

    // The cranes: number, mode, start state, switching times, sync channel, gauge, position.
    auto* craneBox = new wxStaticBoxSizer(wxVERTICAL, this, U("Краны"));
    // The seven columns must agree with the seven headings and with the seven cells added per
    // crane in the loop below. One cell more or less would shift all the following rows.
    auto* cranes = new wxFlexGridSizer(7, FromDIP(wxSize(6, 3)));
    for (const char* head : {"", "Режим работы", "Начальное состояние", "времена переключения, мин\n(через пробел)",
                             "Запускать синхронно с каналом", "статус крана", "текущ. полож"})
        cranes->Add(new wxStaticText(this, wxID_ANY, U(head)), wxSizerFlags().Bottom());
    const wxSize gaugeSize(FromDIP(110), FromDIP(36));
    for (int n = 0; n < 4; ++n) {
        cranes->Add(new wxStaticText(this, kCraneLabel[At(n)], wxString::Format("%d", n + 1)), Centred());
        cranes->Add(choice(kCraneMode[At(n)], {"Кран - дозатор", "Переключающий кран", "Внешнее управление"}, true),
                    Centred());
        cranes->Add(choice(kCraneStart[At(n)], {"1", "2"}), Centred());
        cranes->Add(edit(kCraneTimes[At(n)], wxSize(FromDIP(150), -1)), Centred().Expand());
        cranes->Add(choice(kCraneSync[At(n)], {"канал 1", "канал 2", "канал 3", "канал 4"}), Centred());
        m_gauges[At(n)] = new CThreeColorRect(this, kCraneGauge[At(n)], wxDefaultPosition, gaugeSize);
        m_gauges[At(n)]->SetMinSize(gaugeSize);
        cranes->Add(m_gauges[At(n)], Centred());
        // The fixed width without auto-resize keeps the columns in place when the timer puts in a
        // longer or shorter position name.
        cranes->Add(new wxStaticText(this, kCranePosition[At(n)], wxString(), wxDefaultPosition,
                                     wxSize(FromDIP(70), -1), wxST_NO_AUTORESIZE),
                    Centred());
    }
    craneBox->Add(cranes, wxSizerFlags().Border(wxALL, FromDIP(4)));

    // The additional zones: name, set, measured, heating, not ready, protection, tolerance.
    auto* zoneBox = new wxStaticBoxSizer(wxVERTICAL, this, U("Температурные зоны (дополнительные)"));
    // Seven columns again: name, set, measured, bar, mark, protection, tolerance. The two empty
    // headings stand over the bar and the mark.
    auto* zones = new wxFlexGridSizer(7, FromDIP(wxSize(6, 3)));
    for (const char* head : {"", "Задано", "Измерено", "", "", "Защита", "Допуск"})
        zones->Add(new wxStaticText(this, wxID_ANY, U(head)));
    // The names keep the room of the longest a zone can have.
    const int nameWidth = GetTextExtent(U("Неизвестный(999)-99")).x + FromDIP(8);
    for (int n = 0; n < 4; ++n) {
        zones->Add(new wxStaticText(this, kZoneLabel[At(n)], wxString::Format(U("Зона %d"), n + 1), wxDefaultPosition,
                                    wxSize(nameWidth, -1), wxST_NO_AUTORESIZE),
                   Centred());
        zones->Add(edit(kZoneSet[At(n)], valueSize), Centred());
        zones->Add(edit(kZoneMeasured[At(n)], valueSize, true), Centred());
        m_bars[At(n)] = bar(kZoneBar[At(n)]);
        zones->Add(m_bars[At(n)], Centred());
        zones->Add(mark(kZoneMark[At(n)]), Centred());
        zones->Add(edit(kZoneProtection[At(n)], valueSize), Centred());
        zones->Add(edit(kZoneTolerance[At(n)], valueSize), Centred());
    }
    zoneBox->Add(zones, wxSizerFlags().Border(wxALL, FromDIP(4)));

    // The programmable evaporator.
    auto* evapBox = new wxStaticBoxSizer(wxVERTICAL, this, U("Программируемый испаритель"));
    // Five cells make the single row under the headings: set, measured, bar, mark and the
    // programme button.
    auto* evap = new wxFlexGridSizer(5, FromDIP(wxSize(6, 3)));
    for (const char* head : {"Задано", "Измерено", "", "", ""}) evap->Add(new wxStaticText(this, wxID_ANY, U(head)));
    // The set temperature is read-only here because it is the evaporator's current target,
    // refreshed by the timer; the user changes it through the programme dialog.
    evap->Add(edit(IDC_EVAP_SET, valueSize, true), Centred());
    evap->Add(edit(IDC_EVAP_MEASURED, valueSize, true), Centred());
    m_evapBar = bar(IDC_EVAP_BAR);
    evap->Add(m_evapBar, Centred());
    evap->Add(mark(IDC_EVAP_MARK), Centred());
    auto* program = new wxButton(this, IDC_EVAP_PROGRAM, U("Т.программа"));
    program->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnProgram(); });
    evap->Add(program, Centred());
    auto* evapRow = new wxBoxSizer(wxHORIZONTAL);
    evapRow->Add(new wxStaticText(this, wxID_ANY, U("Допуск")), Centred());
    evapRow->Add(edit(IDC_EVAP_TOLERANCE, valueSize), Centred().Border(wxLEFT, FromDIP(6)));
    evapRow->Add(new wxStaticText(this, wxID_ANY, U("Запускать синхронно с каналом")),
                 Centred().Border(wxLEFT, FromDIP(12)));
    evapRow->Add(choice(IDC_EVAP_SYNC, {"1", "2", "3", "4"}), Centred().Border(wxLEFT, FromDIP(6)));
    evapBox->Add(evap, wxSizerFlags().Border(wxALL, FromDIP(4)));
    evapBox->Add(evapRow, wxSizerFlags().Border(wxALL, FromDIP(4)));

    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    bottom->Add(zoneBox, wxSizerFlags().Expand());
    bottom->Add(evapBox, wxSizerFlags().Expand().Border(wxLEFT));
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(craneBox, wxSizerFlags().Expand().Border(wxALL));
    top->Add(bottom, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT | wxBOTTOM));
    // The fit is taken while every row is still shown, before UpdateControls can hide any, so the
    // page has room for the full set of cranes and zones.
    SetSizerAndFit(top);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { RefreshLive(); });
}

// Asks the sheet on each call and returns a reference into its settings, so writing through it
// changes the edited block directly, with no separate apply step on this page.
QuarlenKran& DlgQuarlenKran::Values() { return m_sheet.Settings().GetKran(); }
// The id must belong to a text control of this page: the result is used without a null check, and
// wxStaticCast verifies the type only in debug builds.
wxTextCtrl* DlgQuarlenKran::Edit(int id) const { return wxStaticCast(FindWindow(id), wxTextCtrl); }
wxChoice* DlgQuarlenKran::Choice(int id) const { return wxStaticCast(FindWindow(id), wxChoice); }

// UpdateControls has to come before RefreshLive, because a zone's mark is shown only if its bar is
// visible. The direct RefreshLive call fills the readings at once instead of after the first timer
// interval.
void DlgQuarlenKran::OnSetActive() {
    m_timer.Start(GetProgrammSetup().GetProcessorTimeB());
    ValuesToControls();
    UpdateControls();
    SetScales();
    RefreshLive();
}

// When the check fails the page stays in front, so the timer is left running and the readings go
// on changing.
bool DlgQuarlenKran::OnKillActive() {
    if (!CheckValues()) return false;
    m_timer.Stop();
    return true;
}

// Checks thirteen fields: three for each of the four zones and the evaporator's tolerance. It
// stops at the first one without a number. The cranes' switching times are left out because that
// field holds several numbers separated by spaces.
bool DlgQuarlenKran::CheckValues() {
    std::vector<int> ids(kZoneSet.begin(), kZoneSet.end());
    ids.insert(ids.end(), kZoneProtection.begin(), kZoneProtection.end());
    ids.insert(ids.end(), kZoneTolerance.begin(), kZoneTolerance.end());
    ids.push_back(IDC_EVAP_TOLERANCE);
    for (int id : ids)
        if (!IsNumberText(Edit(id)->GetValue())) return quarlen_ui::RefuseNoNumber(Edit(id));
    return true;
}

// Copies the block into the controls. The filling flag is up for the whole copy, so a handler that
// runs meanwhile cannot write half-filled controls back into the block.
void DlgQuarlenKran::ValuesToControls() {
    const QuarlenKran& v = Values();
    m_bFilling = true;
    // An index outside the list is shown as no selection. A stored 4 in a list of four items (0 to
    // 3) leaves the combo blank, and ControlsToValues then keeps the 4 instead of replacing it.
    auto select = [this](int id, int item) {
        wxChoice* c = Choice(id);
        const int shown = item >= 0 && item < static_cast<int>(c->GetCount()) ? item : wxNOT_FOUND;
        if (c->GetSelection() != shown) c->SetSelection(shown);
    };
    // ChangeValue, unlike SetValue, sends no wxEVT_TEXT, so filling does not look like typing.
    // Equal text is skipped to leave the caret alone.
    auto setText = [this](int id, const wxString& text) {
        if (Edit(id)->GetValue() != text) Edit(id)->ChangeValue(text);
    };
    // A value edit whose text already reads as its value keeps it (and the caret).
    auto show = [this, &setText](int id, double value) {
        // The comparison is made in float because a setting that passed through a float differs
        // from the parsed double: 0.1f widened is about 0.1000000015, yet both round to the same
        // float. Text such as "150.0" therefore stays as typed for the value 150 and is not
        // shortened to "150".
        double shown = 0;
        const wxString text = Edit(id)->GetValue();
        if (IsNumberText(text) && AtofLenient(text, shown) && static_cast<float>(shown) == static_cast<float>(value))
            return;
        setText(id, ValueText(value));
    };
    for (int n = 0; n < QuarlenKran::kCraneCount; ++n) {
        select(kCraneMode[At(n)], v.m_craneMode[At(n)]);
        select(kCraneStart[At(n)], v.m_craneStart[At(n)]);
        setText(kCraneTimes[At(n)], v.m_craneTimes[At(n)]);
        select(kCraneSync[At(n)], v.m_craneSync[At(n)]);
    }
    for (int n = 0; n < QuarlenKran::kZoneCount; ++n) {
        show(kZoneSet[At(n)], v.m_zoneTemp[At(n)]);
        show(kZoneProtection[At(n)], v.m_zoneMaxTemp[At(n)]);
        show(kZoneTolerance[At(n)], v.m_zoneTolerance[At(n)]);
    }
    select(IDC_EVAP_SYNC, v.m_evaporatorSync);
    show(IDC_EVAP_TOLERANCE, v.m_evaporatorTolerance);
    m_bFilling = false;
}

// Reads the whole page, not just the control that changed, so one call serves every handler.
// Fields that cannot be read leave their stored value alone, which matters while a number is half
// typed.
void DlgQuarlenKran::ControlsToValues() {
    QuarlenKran& v = Values();
    auto selection = [this](int id, int32_t& value) {
        // A combo without a selection must not store wxNOT_FOUND (-1) over the earlier setting.
        const int item = Choice(id)->GetSelection();
        if (item != wxNOT_FOUND) value = item;
    };
    // A field without a number keeps the value before it.
    auto number = [this](int id, auto& value) {
        double read = 0;
        // The cast goes to the target's own type, so the same lambda serves fields of different
        // numeric types.
        if (IsNumberText(Edit(id)->GetValue()) && AtofLenient(Edit(id)->GetValue(), read))
            value = static_cast<std::remove_reference_t<decltype(value)>>(read);
    };
    for (int n = 0; n < QuarlenKran::kCraneCount; ++n) {
        selection(kCraneMode[At(n)], v.m_craneMode[At(n)]);
        selection(kCraneStart[At(n)], v.m_craneStart[At(n)]);
        // The switching times are stored exactly as typed; this page neither parses nor checks
        // them.
        v.m_craneTimes[At(n)] = Edit(kCraneTimes[At(n)])->GetValue();
        selection(kCraneSync[At(n)], v.m_craneSync[At(n)]);
    }
    for (int n = 0; n < QuarlenKran::kZoneCount; ++n) {
        number(kZoneSet[At(n)], v.m_zoneTemp[At(n)]);
        number(kZoneProtection[At(n)], v.m_zoneMaxTemp[At(n)]);
        number(kZoneTolerance[At(n)], v.m_zoneTolerance[At(n)]);
    }
    selection(IDC_EVAP_SYNC, v.m_evaporatorSync);
    number(IDC_EVAP_TOLERANCE, v.m_evaporatorTolerance);
}

// Works from the block, not from the controls, so a changed mode must be stored before this is
// called. It sets the enabling in every case and the visibility of rows only with an instrument.
void DlgQuarlenKran::UpdateControls() {
    const QuarlenKran& v = Values();
    for (int n = 0; n < QuarlenKran::kCraneCount; ++n) {
        // A dosing crane (0) leaves only the sync channel editable, a switching crane (1) all
        // three fields, an externally controlled one (2) none of them.
        const int mode = v.m_craneMode[At(n)];
        Choice(kCraneStart[At(n)])->Enable(mode == ModeSwitching);
        Edit(kCraneTimes[At(n)])->Enable(mode == ModeSwitching);
        Choice(kCraneSync[At(n)])->Enable(mode != ModeExternal);
    }
    CQuarlen* device = m_sheet.GetDevice();
    if (!device) return;
    bool changed = false;
    // Remembers whether anything really changed, so that the page is laid out once at the end, and
    // not at all when a mode change leaves the rows as they were.
    auto show = [&](int id, bool on) {
        wxWindow* w = FindWindow(id);
        if (w->IsShown() == on) return;
        w->Show(on);
        changed = true;
    };
    const CQuarlenParts::ModulList& modules = device->GetModules();
    for (int n = 0; n < QuarlenKran::kCraneCount; ++n) {
        const auto crane = modules.GetKranChannel(n);
        // A crane's row needs a channel that exists and is also available; a zone's row below
        // needs only its thermostat.
        const bool row = crane && crane->IsAvailable();
        // All seven windows of the row go together: a wxFlexGridSizer row collapses only when
        // everything in it is hidden.
        for (int id : {kCraneLabel[At(n)], kCraneMode[At(n)], kCraneSync[At(n)], kCraneStart[At(n)],
                       kCraneTimes[At(n)], kCraneGauge[At(n)], kCranePosition[At(n)]})
            show(id, row);
    }
    for (int n = 0; n < QuarlenKran::kZoneCount; ++n) {
        const bool row = modules.GetKranTermostat(n) != nullptr;
        for (int id : {kZoneLabel[At(n)], kZoneSet[At(n)], kZoneMeasured[At(n)], kZoneBar[At(n)],
                       kZoneProtection[At(n)], kZoneTolerance[At(n)]})
            show(id, row);
        // The mark is only hidden here, never shown. Whether a visible row carries one depends on
        // readiness, which RefreshLive decides.
        if (!row) show(kZoneMark[At(n)], false);
    }
    if (changed) Layout();
}

// Runs on activation and not on each tick, so scales and zone names that change while the page is
// in front appear the next time it is activated.
void DlgQuarlenKran::SetScales() {
    CQuarlen* device = m_sheet.GetDevice();
    if (!device) return;
    const CQuarlenParts::ModulList& modules = device->GetModules();
    for (int n = 0; n < QuarlenKran::kCraneCount; ++n)
        if (const auto crane = modules.GetKranChannel(n)) {
            const std::array<double, 6> t = crane->GetDriveTimings();
            m_gauges[At(n)]->SetScale(t[0], t[1], t[2], t[3], t[4], t[5], 1000.0f);
        }
    for (int n = 0; n < QuarlenKran::kZoneCount; ++n)
        if (const auto zone = modules.GetKranTermostat(n)) {
            auto* label = wxStaticCast(FindWindow(kZoneLabel[At(n)]), wxStaticText);
            const wxString name = zone->GetRoleText();
            if (label->GetLabel() != name) label->SetLabel(name);
        }
}

// Runs on each timer tick and writes only to gauges, bars, marks, labels and read-only edits.
// Texts and marks are compared first, so an unchanged one is not redrawn.
void DlgQuarlenKran::RefreshLive() {
    CQuarlen* device = m_sheet.GetDevice();
    if (!device) return;
    auto setText = [this](int id, const wxString& text) {
        wxWindow* w = FindWindow(id);
        // Readings sit in two kinds of window: text controls take ChangeValue, which sends no
        // event, and static texts take SetLabel.
        if (auto* e = dynamic_cast<wxTextCtrl*>(w)) {
            if (e->GetValue() != text) e->ChangeValue(text);
        } else if (w->GetLabel() != text) {
            w->SetLabel(text);
        }
    };
    auto showMark = [this](int id, bool on) {
        wxWindow* m = FindWindow(id);
        if (m->IsShown() != on) m->Show(on);
    };
    const CQuarlenParts::ModulList& modules = device->GetModules();
    for (int n = 0; n < QuarlenKran::kCraneCount; ++n)
        if (const auto crane = modules.GetKranChannel(n)) {
            m_gauges[At(n)]->SetValue(crane->GetCurrentParam().GetFloat(),
                                      static_cast<short>(crane->GetErrorBits()));
            setText(kCranePosition[At(n)], crane->GetPositionName());
        }
    for (int n = 0; n < QuarlenKran::kZoneCount; ++n) {
        const auto zone = modules.GetKranTermostat(n);
        if (!zone) continue;
        setText(kZoneMeasured[At(n)], ZoneTempText(zone->GetMeasuredTemp(), "%.1f"));
        m_bars[At(n)]->SetValue(zone->GetHeaterPower());
        // The bar stands for the whole row here: with the row hidden the mark must stay hidden
        // too, even if the zone is not ready.
        showMark(kZoneMark[At(n)], FindWindow(kZoneBar[At(n)])->IsShown() && !zone->IsReady());
    }
    if (const auto evaporator = modules.GetProgIsp(0)) {
        setText(IDC_EVAP_MEASURED, FormatNoNegativeZero("%.1f", evaporator->GetCurrentTemperature()));
        setText(IDC_EVAP_SET, FormatNoNegativeZero("%.1f", evaporator->GetCurrentSetTemperature()));
        m_evapBar->SetValue(evaporator->GetHeating());
        // The mark is suppressed in device states 6 to 14 inclusive. An evaporator that is not
        // ready is marked in state 5 or 15 but not in state 6.
        const int state = device->GetState();
        uint32_t notReady = 0;
        showMark(IDC_EVAP_MARK, !(state >= 6 && state <= 14) && !evaporator->IsReady(notReady));
    }
    // All four gauges are repainted on each tick, including those that received no new value
    // above.
    for (CThreeColorRect* gauge : m_gauges) gauge->Refresh();
}

// The order matters: UpdateControls reads the mode from the block, so the new selection has to be
// stored first or the row would be enabled by the old mode.
void DlgQuarlenKran::OnModeChange() {
    ControlsToValues();
    UpdateControls();
    m_sheet.MarkModified();
}

// Returns while ValuesToControls is filling; otherwise opening the page could mark the sheet as
// modified without any edit.
void DlgQuarlenKran::OnChange() {
    if (m_bFilling) return;
    ControlsToValues();
    m_sheet.MarkModified();
}

// The programme has no field on this page and ControlsToValues does not touch it, so the change
// has to be reported to the sheet here.
void DlgQuarlenKran::OnProgram() {
    DlgQuarlenProgIspProg dialog(this, Values().m_evaporatorProgram);
    dialog.RunWithText();
    // The sheet counts as changed whichever way the dialog was closed.
    m_sheet.MarkModified();
}

/*
 * Shows and edits a gas chromatograph's settings in a tabbed sheet, either for a connected
 * instrument (DoModalForDevice) or for the block kept in a method (DoModal). The sheet and its
 * pages work on one CQuarlenSettings object, and m_core moves values between it and the
 * instrument. The page events of the book tell a page when it becomes active, which refills it,
 * and when it is about to be left, which it may refuse. The general page also shows live readings
 * on a timer. ShowQuarlenSettings is the way in for an instrument, and InstallQuarlenWindows
 * registers it with the rest of the program.
 */
#include "gc/ui/QuarlenSettingsSheet.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/NumberFormat.h"
#include "base/NumberText.h"
#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "chromatogram/ui/TalveroDoc.h"
#include "devices/AcquisitionHost.h"
#include "devices/DeviceKind.h"
#include "devices/DeviceKinds.h"
#include "gc/Quarlen.h"
#include "gc/QuarlenGas.h"
#include "gc/QuarlenPageModels.h"
#include "gc/QuarlenPlugAndPlayHook.h"
#include "gc/QuarlenTermostat.h"
#include "gc/ZoneRole.h"
#include "gc/ui/DlgPlugAndPlay.h"
#include "gc/ui/DlgQuarlenDop.h"
#include "gc/ui/DlgQuarlenErr.h"
#include "gc/ui/DlgQuarlenGaseCalib.h"
#include "gc/ui/DlgQuarlenFlap.h"
#include "gc/ui/DlgQuarlenMon.h"
#include "gc/ui/DlgQuarlenKran.h"
#include "gc/ui/DlgQuarlenModulSetup.h"
#include "gc/ui/DlgQuarlenRegulator.h"
#include "gc/ui/DlgQuarlenRovel.h"
#include "gc/ui/DlgQuarlenSetGase.h"
#include "gc/ui/QuarlenPageLayout.h"
#include "method/blocks/DeviceKindId.h"
#include "method/MethodSheet.h"
#include "method/ui/MethodBlockEditors.h"
#include "method/ui/MtdSelect.h"
#include "ui/ProgressWnd.h"
#include "views/ui/ColorRect.h"

namespace {

using quarlen_ui::Centred;
using quarlen_ui::Group;
using quarlen_ui::ZoneTempText;

using GasChannel = CQuarlenParts::GasChannel;

// Carries a reload request from the driver's hook to the window's own event loop; see
// PostModelessReload.
wxDEFINE_EVENT(EVT_QUARLEN_RELOAD, wxThreadEvent);

// Turns the int counters used for control ids into array indices. It checks no bounds, so a
// negative i would become a huge index.
size_t At(int i) { return static_cast<size_t>(i); }
// Read afresh at each call. In this file level 0 may not write to a method, level 1 is asked
// first, levels above 1 see parameter names while loading, level 3 and up is offered the module
// search, and levels above 3 get the adjustment page.
int AccessLevel() { return GetProgrammSetup().GetAccessLevel(); }

// Modes whose set point the instrument's programme or the split decides:
// the edit shows the instrument's set point and takes no typing.
bool IsSetpointFromInstrument(int mode) {
    return mode == GasChannel::ModeFlowProgram || mode == GasChannel::ModePoutProgram ||
           mode == GasChannel::ModeVelocityProgram || mode == GasChannel::ModeSplit;
}

wxString ValueText(float value) { return FormatNoNegativeZero("%g", value); }




}  // namespace

// ---- "Общие" ------------------------------------------------------------------------------

DlgQuarlenCm::DlgQuarlenCm(wxWindow* parent, CQuarlenSettingsSheet& sheet)
    : wxPanel(parent, wxID_ANY), m_sheet(sheet), m_timer(this) {
    const wxSize valueSize(FromDIP(64), -1);
    // Only edits made as typing fields report wxEVT_TEXT to OnValueEdited. A gas set point can be
    // made read-only later by UpdateSetpointEdits and keeps its handler then.
    auto edit = [&](int id, bool readOnly = false) {
        auto* e = new wxTextCtrl(this, id, wxString(), wxDefaultPosition, valueSize, readOnly ? wxTE_READONLY : 0);
        if (!readOnly) e->Bind(wxEVT_TEXT, &DlgQuarlenCm::OnValueEdited, this);
        return e;
    };
    // Marks start hidden. The "!" marks are shown by UpdateLiveValues and the stage arrows by
    // UpdateProgramStage.
    auto mark = [&](int id, const char* text) {
        auto* m = new wxStaticText(this, id, U(text));
        m->SetForegroundColour(*wxRED);
        m->Hide();
        return m;
    };
    const wxSize barSize(FromDIP(60), FromDIP(14));

    // The zones: name, set temperature, measured, heating, not ready.
    auto* zoneBox = Group(this, "Температуры зон, °C");
    auto* zones = new wxFlexGridSizer(5, FromDIP(wxSize(6, 3)));
    // The grid fills row by row, so each row must supply exactly five cells; the empty corners
    // need spacers or the columns would shift.
    zones->AddSpacer(0);
    zones->Add(new wxStaticText(this, wxID_ANY, U("Задано")));
    zones->Add(new wxStaticText(this, wxID_ANY, U("Измерено")));
    zones->Add(new wxStaticText(this, wxID_ANY, U("Нагрев")));
    zones->AddSpacer(0);
    for (int z = 0; z < QuarlenCm::kZoneCount; ++z) {
        zones->Add(new wxStaticText(this, IDC_ZONE_NAME0 + z, wxString(), wxDefaultPosition, wxSize(FromDIP(110), -1),
                                    wxST_NO_AUTORESIZE),
                   Centred());
        // Zone 0 is the column oven. Its set temperature is read-only here because the programme
        // below holds its temperatures. The other zones have arrays without the oven, hence z - 1:
        // zone 3 uses kZoneSet[2], while the bars and marks are indexed by z itself.
        zones->Add(z == 0 ? edit(IDC_OVEN_SET, true) : edit(kZoneSet[At(z - 1)]), Centred());
        zones->Add(edit(z == 0 ? IDC_OVEN_MEASURED : kZoneMeasured[At(z - 1)], true), Centred());
        m_bars[At(z)] = new CColorRect(this, kZoneBar[At(z)], wxDefaultPosition, barSize);
        m_bars[At(z)]->SetMinSize(barSize);
        m_bars[At(z)]->SetRange(100.0, 0.0);
        zones->Add(m_bars[At(z)], Centred());
        zones->Add(mark(kZoneMark[At(z)], "!"), Centred());
    }
    zoneBox->Add(zones, wxSizerFlags().Border(wxALL, FromDIP(4)));

    // The column oven's programme: each row its stage marks, the ramp into
    // it with its duration, its temperature and hold, and the rate on.
    auto* progBox = Group(this, "Программа термостата колонок");
    auto* prog = new wxFlexGridSizer(8, FromDIP(wxSize(6, 3)));
    for (const char* head : {"", "Подъём, мин", "", "T, °C", "", "t, мин", "V, °C/мин", ""})
        prog->Add(new wxStaticText(this, wxID_ANY, U(head)));
    // Row k is reached by a ramp and followed by a hold, and kStageMark holds the arrows in the
    // order of time. Row 0 has only hold arrow 0; row 2 has ramp arrow 3 and hold arrow 4; the
    // last row ends with arrow 8. UpdateProgramStage relies on this order.
    for (int k = 0; k < 5; ++k) {
        if (k > 0) {
            prog->Add(mark(kStageMark[At(2 * k - 1)], "►"), Centred());
            prog->Add(edit(kProgRamp[At(k - 1)], true), Centred());
        } else {
            prog->AddSpacer(0);
            prog->AddSpacer(0);
        }
        prog->Add(new wxStaticText(this, wxID_ANY, wxString::Format("T%d", k + 1)), Centred());
        prog->Add(edit(kProgTemp[At(k)]), Centred());
        prog->Add(mark(kStageMark[At(2 * k)], "►"), Centred());
        prog->Add(edit(kProgHold[At(k)]), Centred());
        // The rate leads on to the next row, so the fifth row has none.
        if (k < 4)
            prog->Add(edit(kProgRate[At(k)]), Centred());
        else
            prog->AddSpacer(0);
        prog->AddSpacer(0);
    }
    progBox->Add(prog, wxSizerFlags().Border(wxALL, FromDIP(4)));
    auto* total = new wxBoxSizer(wxHORIZONTAL);
    total->Add(new wxStaticText(this, wxID_ANY, U("Длительность программы, мин:")), Centred());
    total->Add(edit(IDC_TOTAL, true), Centred().Border(wxLEFT, FromDIP(6)));
    progBox->Add(total, wxSizerFlags().Border(wxALL, FromDIP(4)));

    // The gas channels: the button of the channel's settings, set point,
    // measured, unit, not ready.
    auto* gasBox = Group(this, "Газы");
    auto* gases = new wxFlexGridSizer(5, FromDIP(wxSize(6, 2)));
    gases->AddSpacer(0);
    gases->Add(new wxStaticText(this, wxID_ANY, U("Задано")));
    gases->Add(new wxStaticText(this, wxID_ANY, U("Измерено")));
    gases->AddSpacer(0);
    gases->AddSpacer(0);
    // The buttons keep the room of the longest caption whatever gas they name.
    wxString longest;
    // "16. " stands for a two-digit channel number, and the widest gas name is found by measuring
    // rather than by counting letters.
    for (int g = 0; g < 6; ++g) {
        const wxString caption = "16. " + GetGasName(g);
        if (GetTextExtent(caption).x > GetTextExtent(longest).x) longest = caption;
    }
    for (int n = 0; n < QuarlenCm::kGasCount; ++n) {
        auto* button = new wxButton(this, kGasButton[At(n)], longest);
        // The button is measured while it still bears the longest caption; only then does it get
        // its real one. The minimum size keeps that width when UpdateGasButtons changes the gas.
        button->SetMinSize(wxSize(button->GetBestSize().x + FromDIP(8), -1));
        button->SetLabel(wxString::Format("%d. %s", n + 1, GetGasName(0)));
        // The channel number is captured by value, as the loop variable is gone when the button is
        // pressed.
        button->Bind(wxEVT_BUTTON, [this, n](wxCommandEvent&) { OnGasButton(n); });
        gases->Add(button, Centred());
        gases->Add(edit(kGasSet[At(n)]), Centred());
        gases->Add(edit(kGasMeasured[At(n)], true), Centred());
        gases->Add(new wxStaticText(this, kGasUnit[At(n)], GetGasUnitsName(0), wxDefaultPosition,
                                    wxSize(FromDIP(70), -1), wxST_NO_AUTORESIZE),
                   Centred());
        gases->Add(mark(kGasMark[At(n)], "!"), Centred());
    }
    gasBox->Add(gases, wxSizerFlags().Border(wxALL, FromDIP(4)));

    // The instrument's readiness and state, and the cooling.
    auto* texts = new wxFlexGridSizer(2, FromDIP(wxSize(6, 4)));
    texts->AddGrowableCol(1);
    texts->Add(new wxStaticText(this, wxID_ANY, U("Готовность:")), Centred());
    texts->Add(new wxStaticText(this, IDC_READINESS, wxString(), wxDefaultPosition, wxSize(FromDIP(300), -1),
                                wxST_NO_AUTORESIZE),
               Centred().Expand());
    texts->Add(new wxStaticText(this, wxID_ANY, U("Состояние:")), Centred());
    texts->Add(new wxStaticText(this, IDC_STATE, wxString(), wxDefaultPosition, wxSize(FromDIP(300), -1),
                                wxST_NO_AUTORESIZE),
               Centred().Expand());
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* cooling = new wxButton(this, IDC_COOLING, U("Охлаждение"));
    auto* abort = new wxButton(this, IDC_ABORT, U("Прервать темп. прогр."));
    abort->Hide();
    buttons->Add(cooling);
    buttons->Add(abort, wxSizerFlags().Border(wxLEFT));
    // Without a bound instrument, as when a method's block is edited, the button does nothing.
    cooling->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (CQuarlen* device = Device()) device->SetState(StateCooling);
    });
    abort->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (CQuarlen* device = Device()) device->SetState(StatePreparing);
    });

    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(zoneBox, wxSizerFlags().Expand());
    left->Add(progBox, wxSizerFlags().Expand().Border(wxTOP));
    left->Add(texts, wxSizerFlags().Expand().Border(wxTOP));
    left->Add(buttons, wxSizerFlags().Border(wxTOP));
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(left, wxSizerFlags().Border(wxALL));
    top->Add(gasBox, wxSizerFlags().Border(wxALL));
    SetSizerAndFit(top);
    // The timer is only bound here. OnSetActive starts it, so the page does not poll before it is
    // shown.
    Bind(wxEVT_TIMER, &DlgQuarlenCm::OnTimer, this);
}

QuarlenCm& DlgQuarlenCm::Cm() { return m_sheet.Settings().GetCm(); }
// May be null, so code that reaches for the instrument has to test it.
CQuarlen* DlgQuarlenCm::Device() const { return m_sheet.GetDevice(); }
// The id must be that of a text control; wxStaticCast checks the type only in debug builds.
wxTextCtrl* DlgQuarlenCm::Edit(int id) const { return wxStaticCast(FindWindow(id), wxTextCtrl); }

// Runs on each activation and again after a reload or after settings came from a method, so it
// must bear repeating; starting a running timer just restarts it. The gas channels are bound
// before anything reads them. ValuesToControls fills the typing fields first, then
// UpdateLiveValues decides which set points stay editable.
void DlgQuarlenCm::OnSetActive() {
    m_timer.Start(GetProgrammSetup().GetProcessorTimeB());
    if (CQuarlen* device = Device())
        for (int n = 0; n < QuarlenCm::kGasCount; ++n) BindGasChannel(*device, n);
    ValuesToControls();
    UpdateLiveValues();
    UpdateProgramRows();
    UpdateGasButtons();
    UpdateZoneNames();
    UpdateRowVisibility();
    UpdateProgramStage();
}

// On refusal the page stays as it is, with its timer running. On success m_typing is cleared, so
// that the next ValuesToControls may refill the gas edit the user typed in last.
bool DlgQuarlenCm::OnKillActive() {
    if (!Validate()) {
        TalveroMessageBox(U("Введите число."), MB_OK | MB_ICONWARNING);
        return false;
    }
    m_typing = -1;
    m_timer.Stop();
    return true;
}

// Looks at the text alone and changes no value. It puts the focus on the first bad field and
// leaves the message to the caller. Fields of hidden rows are checked as well.
bool DlgQuarlenCm::Validate() {
    std::vector<int> ids(kZoneSet.begin(), kZoneSet.end());
    ids.insert(ids.end(), kGasSet.begin(), kGasSet.end());
    ids.insert(ids.end(), kProgTemp.begin(), kProgTemp.end());
    ids.insert(ids.end(), kProgHold.begin(), kProgHold.end());
    ids.insert(ids.end(), kProgRate.begin(), kProgRate.end());
    for (int id : ids) {
        wxTextCtrl* e = Edit(id);
        // The instrument's own set points are no typing of the user's.
        if (!e->IsEditable()) continue;
        if (!IsNumberText(e->GetValue())) {
            e->SetFocus();
            return false;
        }
    }
    return true;
}

// Takes over the typing fields one by one. A read-only field, or one AtofLenient cannot read,
// leaves the stored value alone, so a half-typed number does not destroy the last good one. Zone 0
// is left out because the oven has no typing field of its own here.
void DlgQuarlenCm::ControlsToValues() {
    QuarlenCm& cm = Cm();
    auto read = [this](int id, float& value) {
        wxTextCtrl* e = Edit(id);
        double v = 0;
        if (e->IsEditable() && AtofLenient(e->GetValue(), v)) value = static_cast<float>(v);
    };
    for (int z = 1; z < QuarlenCm::kZoneCount; ++z) read(kZoneSet[At(z - 1)], cm.m_zoneTemp[At(z)]);
    for (int n = 0; n < QuarlenCm::kGasCount; ++n) read(kGasSet[At(n)], cm.m_gasSetpoint[At(n)]);
    for (int k = 0; k < 5; ++k) read(kProgTemp[At(k)], cm.m_progTemp[At(k)]);
    for (int k = 0; k < 5; ++k) read(kProgHold[At(k)], cm.m_progHold[At(k)]);
    for (int k = 0; k < 4; ++k) read(kProgRate[At(k)], cm.m_progRate[At(k)]);
}

void DlgQuarlenCm::ValuesToControls() {
    const QuarlenCm& cm = Cm();
    // While this is set, OnValueEdited ignores text events, so filling the controls is not taken
    // for typing and does not mark the sheet as modified.
    m_bFilling = true;
    // An edit whose text already reads as its value keeps the text (and the
    // caret of the user typing into it).
    auto show = [this](int id, float value) {
        wxTextCtrl* e = Edit(id);
        if (!e->IsEditable()) return;
        double shown = 0;
        // The comparison is made in float. The text "0.1" read as a double differs from the float
        // 0.1, and without the cast the edit would be rewritten at every refresh. A text that only
        // the lenient reading accepts is still replaced.
        if (AtofLenient(e->GetValue(), shown) && IsNumberText(e->GetValue()) && static_cast<float>(shown) == value)
            return;
        e->ChangeValue(ValueText(value));
    };
    for (int z = 1; z < QuarlenCm::kZoneCount; ++z) show(kZoneSet[At(z - 1)], cm.m_zoneTemp[At(z)]);
    // The channel being typed in is skipped, so recomputing the split flows does not change the
    // text under the user's hands; the other channels do get their new values.
    for (int n = 0; n < QuarlenCm::kGasCount; ++n)
        if (n != m_typing) show(kGasSet[At(n)], cm.m_gasSetpoint[At(n)]);
    for (int k = 0; k < 5; ++k) show(kProgTemp[At(k)], cm.m_progTemp[At(k)]);
    for (int k = 0; k < 5; ++k) show(kProgHold[At(k)], cm.m_progHold[At(k)]);
    for (int k = 0; k < 4; ++k) show(kProgRate[At(k)], cm.m_progRate[At(k)]);
    m_bFilling = false;
}

// Each keystroke lands here. All fields are stored first, because the recomputation works on the
// settings and not on the controls. A gas set point and the first programme temperature affect the
// split flows and cause a refill; other fields are merely stored.
void DlgQuarlenCm::OnValueEdited(wxCommandEvent& event) {
    if (m_bFilling) return;
    const int id = event.GetId();
    ControlsToValues();
    for (int n = 0; n < QuarlenCm::kGasCount; ++n) {
        if (id != kGasSet[At(n)]) continue;
        m_typing = n;
        RecomputeSplitFlows(Cm());
        // Such a field is written by the program and not by the user, so its change neither
        // refills the controls nor marks the sheet as modified.
        if (IsSetpointFromInstrument(Cm().m_gas[At(n)].m_mode)) return;
        ValuesToControls();
        m_sheet.MarkModified();
        return;
    }
    m_sheet.MarkModified();
    // The split flows are worked out again for a new first temperature, and the refill shows them.
    if (id == kProgTemp[0]) {
        RecomputeSplitFlows(Cm());
        ValuesToControls();
    }
    // Only programme fields change the ramp times and the total, so the rows are recomputed for
    // these alone. The fifth row has no rate, hence the k < 4 test before the index is used.
    for (int k = 0; k < 5; ++k)
        if (id == kProgTemp[At(k)] || id == kProgHold[At(k)] || (k < 4 && id == kProgRate[At(k)])) UpdateProgramRows();
}

void DlgQuarlenCm::OnGasButton(int channel) {
    QuarlenCm& cm = Cm();
    // The dialog works on this reference, so the mode and gas it sets are already in the shared
    // settings when it returns.
    QuarlenSetGase& record = cm.m_gas[At(channel)];
    CQuarlen* device = Device();
    DlgQuarlenSetGase dialog(this, record, device, channel);
    if (dialog.RunDialog()) {
        const int mode = record.m_mode;
        // A split channel belongs to the column of the channel before it, provided that one works
        // in a pressure mode, and takes over its column data. With channel 2, shown as "3.", the
        // data come from channel 1. The test channel > 0 must stand before the index channel - 1.
        // Without an instrument neither branch runs.
        if (device && mode == GasChannel::ModeSplit && channel > 0 &&
            (cm.m_gas[At(channel - 1)].m_mode == GasChannel::ModePout ||
             cm.m_gas[At(channel - 1)].m_mode == GasChannel::ModePoutProgram)) {
            const QuarlenSetGase& column = cm.m_gas[At(channel - 1)];
            record.m_columnLength = column.m_columnLength;
            record.m_leakTestFlow = column.m_leakTestFlow;
            record.m_columnDiameter = column.m_columnDiameter;
        } else if (device) {
            // The unit of a set point depends on the mode, so the old number would mean something
            // else after a change of mode. The channel's own set point for the new mode replaces
            // it.
            if (const auto c = device->GetModules().GetGasChannel(channel))
                cm.m_gasSetpoint[At(channel)] = c->GetSetpointByMode(mode);
        }
        RecomputeSplitFlows(cm);
        ValuesToControls();
        m_sheet.MarkModified();
    }
    // These run after Cancel too; they compare before they write, so nothing happens when nothing
    // changed. UpdateSetpointEdits must follow the refill, as it switches an edit between typing
    // and read-only for the new mode.
    UpdateGasButtons();
    UpdateSetpointEdits();
    UpdateUnitLabels();
}

void DlgQuarlenCm::OnTimer(wxTimerEvent&) {
    UpdateLiveValues();
    UpdateProgramStage();
}

void DlgQuarlenCm::UpdateUnitLabels() {
    for (int n = 0; n < QuarlenCm::kGasCount; ++n)
        if (auto* label = dynamic_cast<wxStaticText*>(FindWindow(kGasUnit[At(n)]))) {
            const wxString unit = GetGasUnitsName(Cm().m_gas[At(n)].m_mode);
            // Written only on a difference, since this runs at every timer tick and a needless
            // SetLabel would repaint the label.
            if (label->GetLabel() != unit) label->SetLabel(unit);
        }
}

// Brings each gas set point in line with its mode. Where the instrument decides, the edit follows
// the channel's text, or the stored value if there is no channel; otherwise the user's text is
// left alone.
void DlgQuarlenCm::UpdateSetpointEdits() {
    CQuarlen* device = Device();
    m_bFilling = true;
    for (int n = 0; n < QuarlenCm::kGasCount; ++n) {
        wxTextCtrl* e = Edit(kGasSet[At(n)]);
        const bool fromInstrument = IsSetpointFromInstrument(Cm().m_gas[At(n)].m_mode);
        if (fromInstrument) {
            const auto channel = device ? device->GetModules().GetGasChannel(n) : nullptr;
            const wxString text = channel ? channel->GetSetpointText() : ValueText(Cm().m_gasSetpoint[At(n)]);
            if (e->GetValue() != text) e->ChangeValue(text);
        }
        // Equal values mean the edit is in the wrong state: still editable though the instrument
        // decides, or still read-only though the user should type. Going back to typing, the
        // stored set point replaces the instrument's text, which would otherwise be read back as
        // the user's entry.
        if (e->IsEditable() == fromInstrument) {
            e->SetEditable(!fromInstrument);
            if (!fromInstrument) e->ChangeValue(ValueText(Cm().m_gasSetpoint[At(n)]));
        }
    }
    m_bFilling = false;
}

// The work of one timer tick. Labels and set points are updated with or without an instrument; the
// readings below need one. Everything is compared before it is written, so unchanged controls are
// not repainted and keep their selection.
void DlgQuarlenCm::UpdateLiveValues() {
    UpdateUnitLabels();
    UpdateSetpointEdits();
    UpdateZoneNames();
    CQuarlen* device = Device();
    auto showMark = [this](int id, bool show) {
        if (wxWindow* w = FindWindow(id); w && w->IsShown() != show) w->Show(show);
    };
    // With no instrument no channel or zone can be called unready, so the marks go and the
    // measured fields keep their text.
    if (!device) {
        for (int id : kZoneMark) showMark(id, false);
        for (int id : kGasMark) showMark(id, false);
        return;
    }
    // Serves both edits and labels; an id that is neither is passed over in silence.
    auto setText = [this](int id, const wxString& text) {
        if (auto* e = dynamic_cast<wxTextCtrl*>(FindWindow(id))) {
            if (e->GetValue() != text) e->ChangeValue(text);
        } else if (auto* s = dynamic_cast<wxStaticText*>(FindWindow(id))) {
            if (s->GetLabel() != text) s->SetLabel(text);
        }
    };
    // Until the instrument's status has come, its readings are not known.
    const bool known = device->IsStatusKnown();
    const auto reading = [known](const wxString& text) { return known ? text : QuarlenNoValueText(); };
    CQuarlenParts::TermostatSet& zones = device->GetBoard().GetZones();
    for (int z = 1; z < QuarlenCm::kZoneCount; ++z)
        if (const CQuarlenParts::Termostat* zone = zones.GetZone(z))
            setText(kZoneMeasured[At(z - 1)], reading(ZoneTempText(zone->GetMeasuredTemp(), "%.2f")));
    // The oven is formatted without ZoneTempText, so a reading of -30 is shown as a number here,
    // while for another zone it would read as switched off.
    if (const CQuarlenParts::TermostatK* oven = zones.GetColumnOven()) {
        setText(IDC_OVEN_SET, reading(FormatNoNegativeZero("%.2f", oven->GetSetTemp())));
        setText(IDC_OVEN_MEASURED, reading(FormatNoNegativeZero("%.2f", oven->GetMeasuredTemp())));
    }
    // An unknown status gives an empty bar instead of an old heater power.
    for (int z = 0; z < QuarlenCm::kZoneCount; ++z)
        if (const CQuarlenParts::Termostat* zone = zones.GetZone(z))
            m_bars[At(z)]->SetValue(known ? zone->GetHeaterPower() : 0);
    for (int n = 0; n < QuarlenCm::kGasCount; ++n) {
        const auto channel = device->GetModules().GetGasChannel(n);
        setText(kGasMeasured[At(n)], channel ? reading(channel->GetMeasuredText()) : wxString());
    }
    const int state = device->GetState();
    // No mark during the analysis, nor on readings not yet read.
    const bool noMarks = !known || (state >= 6 && state <= 14);
    for (int z = 0; z < QuarlenCm::kZoneCount; ++z) {
        const CQuarlenParts::Termostat* zone = zones.GetZone(z);
        // The mark follows its row: where UpdateRowVisibility hid the bar, no "!" may appear
        // alone.
        const bool rowShown = FindWindow(kZoneBar[At(z)])->IsShown();
        showMark(kZoneMark[At(z)], !noMarks && zone && rowShown && !zone->IsRoleKind17Or129() && !zone->IsReady());
    }
    for (int n = 0; n < QuarlenCm::kGasCount; ++n) {
        const auto channel = device->GetModules().GetGasChannel(n);
        // IsReady also reports details through this argument; the mark needs only the result.
        uint32_t notReady = 0;
        const bool rowShown = FindWindow(kGasButton[At(n)])->IsShown();
        showMark(kGasMark[At(n)], !noMarks && channel && rowShown && !channel->IsReady(notReady));
    }
    setText(IDC_READINESS, device->GetReadinessText());
    // The state text is replaced while there is no connection, as the last known state would
    // mislead.
    setText(IDC_STATE, device->IsConnected() ? device->GetStateText() : CSerialADC::NotConnectedText());
}

void DlgQuarlenCm::UpdateProgramStage() {
    CQuarlen* device = Device();
    if (!device) return;
    const int state = device->GetState();
    // State 6 + j lights arrow j and puts out the others. State 10 gives j = 4, the hold of the
    // third row; state 9 gives j = 3, the ramp into it. Any state outside the programme clears
    // them all.
    for (int j = 0; j < static_cast<int>(kStageMark.size()); ++j) {
        wxWindow* m = FindWindow(kStageMark[At(j)]);
        const bool show = state == 6 + j;
        if (m->IsShown() != show) m->Show(show);
    }
}

// Step k leads from row k to row k + 1. For k = 0 it enables T2, its hold, the ramp time into it
// and the rate that leads on from it. The first rate is not touched here, so a programme can still
// be begun when no step is in use.
void DlgQuarlenCm::UpdateProgramRows() {
    const QuarlenProgramRows rows = GetProgramRows(Cm());
    for (int k = 0; k < 4; ++k) {
        const bool used = rows.stepUsed[At(k)];
        for (int id : {kProgTemp[At(k + 1)], kProgHold[At(k + 1)], kProgRamp[At(k)]}) FindWindow(id)->Enable(used);
        // The last row has no onward rate, so k = 3 stops here.
        if (k + 1 < 4) FindWindow(kProgRate[At(k + 1)])->Enable(used);
        wxTextCtrl* ramp = Edit(kProgRamp[At(k)]);
        if (ramp->GetValue() != rows.rampText[At(k)]) ramp->ChangeValue(rows.rampText[At(k)]);
    }
    wxTextCtrl* total = Edit(IDC_TOTAL);
    if (total->GetValue() != rows.totalText) total->ChangeValue(rows.totalText);
}

// Fits the rows to the zones and channels the instrument has. Without an instrument everything
// stays as it was created, so a method's block shows all rows.
void DlgQuarlenCm::UpdateRowVisibility() {
    CQuarlen* device = Device();
    if (!device) return;
    bool changed = false;
    auto show = [&](int id, bool on) {
        wxWindow* w = FindWindow(id);
        if (w->IsShown() == on) return;
        w->Show(on);
        changed = true;
    };
    CQuarlenParts::TermostatSet& zones = device->GetBoard().GetZones();
    for (int z = 0; z < QuarlenCm::kZoneCount; ++z) {
        const CQuarlenParts::Termostat* zone = zones.GetZone(z);
        const bool row = zone && !zone->IsRoleKind17Or129();
        // A zone of role kind 14 keeps its name and measured temperature but has no set
        // temperature or heating bar, and so no mark either.
        const bool set = row && !zone->IsRoleKind14();
        show(IDC_ZONE_NAME0 + z, row);
        show(z == 0 ? IDC_OVEN_MEASURED : kZoneMeasured[At(z - 1)], row);
        show(z == 0 ? IDC_OVEN_SET : kZoneSet[At(z - 1)], set);
        show(kZoneBar[At(z)], set);
        // Marks are only hidden here. Whether one appears is decided in UpdateLiveValues, which
        // looks at the visibility set by this method.
        if (!set) show(kZoneMark[At(z)], false);
    }
    for (int n = 0; n < QuarlenCm::kGasCount; ++n) {
        const auto channel = device->GetModules().GetGasChannel(n);
        const bool row = channel && !channel->IsModuleFeature();
        show(kGasButton[At(n)], row);
        show(kGasMeasured[At(n)], row);
        show(kGasUnit[At(n)], row);
        // A channel that is off loses just its set point; its button remains, so its settings can
        // still be opened.
        show(kGasSet[At(n)], row && !channel->IsOff());
        if (!row) show(kGasMark[At(n)], false);
    }
    // A new layout is needed only when something appeared or went, as hidden controls leave no gap
    // in the sizers.
    if (changed) Layout();
}

void DlgQuarlenCm::UpdateGasButtons() {
    for (int n = 0; n < QuarlenCm::kGasCount; ++n) {
        wxWindow* button = FindWindow(kGasButton[At(n)]);
        const wxString label = wxString::Format("%d. %s", n + 1, GetGasName(Cm().m_gas[At(n)].m_gasType));
        if (button->GetLabel() != label) button->SetLabel(label);
    }
}

void DlgQuarlenCm::UpdateZoneNames() {
    for (int z = 0; z < QuarlenCm::kZoneCount; ++z) {
        auto* label = wxStaticCast(FindWindow(IDC_ZONE_NAME0 + z), wxStaticText);
        // The role comes from the settings being edited and not from the instrument, so a role
        // changed on the sheet shows at once.
        const wxString name = GetZoneName(z, Cm().m_zoneRole[At(z)]);
        if (label->GetLabel() != name) label->SetLabel(name);
    }
}

// ---- The sheet ----------------------------------------------------------------------------

wxString CQuarlenSettingsSheet::DeviceTitle(const CSerialADC& device) {
    // The instrument's own kind, the name the user gave it, its number and
    // the method last written into it.
    wxString title = U("Установки прибора ") + GetDeviceKindName(device.GetKind());
    const wxString name = device.GetName();
    // A name equal to the kind is left out, as it would just repeat it. The index counts from 0
    // and is shown from 1: index 0 reads "(прибор 1)".
    if (!name.empty() && name != GetDeviceKindName(device.GetKind())) title += U(" «") + name + U("»");
    title += wxString::Format(U(" (прибор %d)"), device.GetDeviceIndex() + 1);
    const wxString method = device.GetLastLoadMethod();
    if (!method.empty()) title += U(", метод: ") + method;
    return title;
}

CQuarlenSettingsSheet::CQuarlenSettingsSheet(wxWindow* parent, CQuarlenSettings& settings, int selectPage)
    : CPropertySheetMy(parent, kCaption, selectPage), m_settings(settings), m_core(settings) {
    m_pCm = new DlgQuarlenCm(GetBookCtrl(), *this);
    GetBookCtrl()->AddPage(m_pCm, U("Общие"));
    m_pDop = new DlgQuarlenDop(GetBookCtrl(), *this);
    GetBookCtrl()->AddPage(m_pDop, U("Дополнительные"));
    m_pMon = new DlgQuarlenMon(GetBookCtrl(), *this);
    GetBookCtrl()->AddPage(m_pMon, U("Контроль"));
    m_pKran = new DlgQuarlenKran(GetBookCtrl(), *this);
    GetBookCtrl()->AddPage(m_pKran, U("Краны и Термостаты"));
    m_pFlap = new DlgQuarlenFlap(GetBookCtrl(), *this);
    GetBookCtrl()->AddPage(m_pFlap, U("Клапаны"));
    // At lower levels m_pRegulator stays null, and the code that touches it tests for that.
    if (AccessLevel() > 3) {
        m_pRegulator = new DlgQuarlenRegulator(GetBookCtrl(), *this);
        GetBookCtrl()->AddPage(m_pRegulator, U("Наладка"));
    }
    // "Ошибки" stays the last page.
    m_pErr = new DlgQuarlenErr(GetBookCtrl(), *this);
    GetBookCtrl()->AddPage(m_pErr, U("Ошибки"));
    // The callback answers true when there is something wrong: the general page is in front and
    // holds a bad field. With another page in front it answers false, since the general page was
    // checked when it was left.
    m_core.SetGeneralFieldCheck([this] { return GeneralActive() && !m_pCm->Validate(); });
    // Bound after the pages are in, so adding them does not run these handlers on a half-built
    // sheet.
    GetBookCtrl()->Bind(wxEVT_BOOKCTRL_PAGE_CHANGING, &CQuarlenSettingsSheet::OnPageChanging, this);
    GetBookCtrl()->Bind(wxEVT_BOOKCTRL_PAGE_CHANGED, &CQuarlenSettingsSheet::OnPageChanged, this);
    Bind(EVT_QUARLEN_RELOAD, &CQuarlenSettingsSheet::OnModelessReload, this);
}

// The order is fixed: the instrument is bound before its values are fetched, and both come before
// ShowModal, whose OnInitDialog uses them. The hook holds a pointer to this sheet and must be
// cleared before the sheet is destroyed.
int CQuarlenSettingsSheet::DoModalForDevice(CQuarlen* device) {
    m_core.BindDevice(device);
    m_core.PagesFromDevice();
    // A method applied to the instrument meanwhile reloads the pages; once
    // the hook is cleared the driver never calls it again.
    if (device) device->SetReloadHook([this] { PostModelessReload(); });
    const int result = ShowModal();
    if (device) device->SetReloadHook({});
    // Closing the sheet is no page change, so OnKillActive does not run for the last page and its
    // timer has to be stopped here.
    m_pCm->StopTimer();
    if (CQuarlenSheetPage* page = ActiveOtherPage()) page->StopTimer();
    return result;
}

// Works without binding an instrument. The pages are removed before ShowModal, and each pointer is
// cleared with its page, because OnInitDialog and UpdateRovelPage test these pointers.
int CQuarlenSettingsSheet::DoModal() {
    ShowMethodButtons(false);
    // A method's block has no live pages.
    if (const int index = GetBookCtrl()->FindPage(m_pErr); index != wxNOT_FOUND) {
        GetBookCtrl()->DeletePage(static_cast<size_t>(index));
        m_pErr = nullptr;
    }
    if (m_pRegulator) {
        GetBookCtrl()->DeletePage(static_cast<size_t>(GetBookCtrl()->FindPage(m_pRegulator)));
        m_pRegulator = nullptr;
    }
    if (const int index = GetBookCtrl()->FindPage(m_pMon); index != wxNOT_FOUND) {
        GetBookCtrl()->DeletePage(static_cast<size_t>(index));
        m_pMon = nullptr;
    }
    const int result = ShowModal();
    m_pCm->StopTimer();
    if (CQuarlenSheetPage* page = ActiveOtherPage()) page->StopTimer();
    return result;
}

bool CQuarlenSettingsSheet::OnInitDialog() {
    // Done before the base class sets up the sheet, so that the Rovel page is already there or
    // gone when the sheet appears.
    UpdateRovelPage();
    if (m_pRegulator) m_pRegulator->InitPage();
    CPropertySheetMy::OnInitDialog();
    if (CQuarlen* device = GetDevice()) SetTitle(DeviceTitle(*device));
    // Filling the pages is no change by the user, so the sheet starts unmodified.
    SetModified(false);
    if (AccessLevel() == 0)
        for (int id : {ID_FROM_METHOD, ID_TO_METHOD})
            if (wxWindow* button = FindWindow(id)) button->Disable();
    // The page shown first is activated by hand, without relying on a page event. At most one of
    // the two calls applies, the first for the general page and the second for the others.
    if (GeneralActive()) m_pCm->OnSetActive();
    if (CQuarlenSheetPage* page = ActiveOtherPage()) page->OnSetActive();
    return true;
}

// The sheet and the core each keep a flag. Both are set here, and ApplyToDevice brings them
// together again.
void CQuarlenSettingsSheet::MarkModified() {
    SetModified(true);
    m_core.SetModified(true);
}

bool CQuarlenSettingsSheet::GeneralActive() const {
    return const_cast<CQuarlenSettingsSheet*>(this)->GetBookCtrl()->GetCurrentPage() == m_pCm;
}

// Makes the Rovel page exist exactly when the settings use it; a repeated call without a change
// does nothing. DeletePage destroys the window, so the pointer is cleared with it.
void CQuarlenSettingsSheet::UpdateRovelPage() {
    wxBookCtrlBase* book = GetBookCtrl();
    const bool use = m_settings.GetDop().m_rovelUse != 0;
    if (use && !m_pRovel) {
        m_pRovel = new DlgQuarlenRovel(book, *this);
        // Before "Наладка" when the sheet has it, else before "Ошибки".
        wxWindow* next = m_pRegulator ? static_cast<wxWindow*>(m_pRegulator) : m_pErr;
        // The new page takes the index of the page it must precede, which then moves one to the
        // right. If neither neighbour exists, as after DoModal removed them, the page goes to the
        // end.
        const int errors = next ? book->FindPage(next) : wxNOT_FOUND;
        if (errors == wxNOT_FOUND)
            book->AddPage(m_pRovel, U("ДАЖ-Ровел"));
        else
            book->InsertPage(static_cast<size_t>(errors), m_pRovel, U("ДАЖ-Ровел"));
    } else if (!use && m_pRovel) {
        book->DeletePage(static_cast<size_t>(book->FindPage(m_pRovel)));
        m_pRovel = nullptr;
    }
}

// Null when the page in front is not a CQuarlenSheetPage; callers pair it with GeneralActive.
CQuarlenSheetPage* CQuarlenSettingsSheet::ActiveOtherPage() const {
    return dynamic_cast<CQuarlenSheetPage*>(const_cast<CQuarlenSettingsSheet*>(this)->GetBookCtrl()->GetCurrentPage());
}

// Stops at the first refusal and leaves the sheet open. The active page is checked here, while the
// check of the general page was given to m_core in the constructor. The modified flag goes to the
// core and comes back after the attempt, so the sheet shows what the core made of it.
void CQuarlenSettingsSheet::ApplyToDevice(bool close) {
    if (CQuarlenSheetPage* page = ActiveOtherPage(); page && !page->CheckValues()) return;
    m_core.SetModified(IsModified());
    const CQuarlenSheetCore::ApplyResult result = m_core.ApplyToDevice();
    SetModified(m_core.IsModified());
    if (result != CQuarlenSheetCore::ApplyDone) return;
    if (close)
        CPropertySheetMy::OnOK();
    else if (GeneralActive())
        m_pCm->ValuesToControls();
}

void CQuarlenSettingsSheet::OnOK() { ApplyToDevice(true); }
void CQuarlenSettingsSheet::OnApplyNow() { ApplyToDevice(false); }

void CQuarlenSettingsSheet::OnToMethod() {
    CMtdSelect chooser(this);
    if (chooser.DoSelect(false) != IDOK || chooser.m_strSelected.empty()) return;
    const int level = AccessLevel();
    if (level == 0) {
        TalveroMessageBox(U("Ваш уровень доступа \"Начинающий\" не позволяет вам записывать в метод"),
                          MB_OK | MB_ICONQUESTION);
        return;
    }
    // The default button is No, so a hasty Enter does not overwrite the method.
    if (level == 1 &&
        TalveroMessageBox(U("Вы действительно хотите изменить метод?"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) !=
            IDYES)
        return;
    CMethodSheet method;
    // The method is loaded whole, gets the sheet's settings and is saved again, so its other parts
    // are carried through. A failed load or save ends here, before any open document is told to
    // reload.
    if (!method.LoadMethod(chooser.m_strSelected)) return;
    method.SetQuarlenSettings(m_settings);
    if (!method.SaveMethod()) return;
    CTalveroDoc::ReloadMethodInDocuments(&chooser.m_strSelected, true);
}

void CQuarlenSettingsSheet::OnFromMethod() {
    CMtdSelect chooser(this);
    if (chooser.DoSelect(false) != IDOK || chooser.m_strSelected.empty()) return;
    CMethodSheet method;
    // A method that cannot be loaded and one without instrument settings both give null and the
    // same message. The pointer is taken from the local method object, so its contents are copied
    // before the function ends.
    const CQuarlenSettings* block = method.LoadMethod(chooser.m_strSelected) ? method.GetDeviceSettings() : nullptr;
    if (!block) {
        TalveroMessageBox(U("Метод не содержит настроек прибора"), MB_OK | MB_ICONWARNING, U("Предупреждение"));
        return;
    }
    m_settings.CopyFrom(*block);
    if (CQuarlen* device = GetDevice()) device->SetLastLoadMethod(chooser.m_strSelected);
    // Only the page in front is refilled at once; the others refill when they are activated. The
    // sheet is marked as modified last, as the new values have not been applied to the instrument
    // yet.
    if (GeneralActive()) m_pCm->OnSetActive();
    if (CQuarlenSheetPage* page = ActiveOtherPage()) page->OnSetActive();
    MarkModified();
}

// wxQueueEvent may be called from any thread and takes over the event, so the hook does not touch
// windows from the driver's thread. The reload itself happens in OnModelessReload.
void CQuarlenSettingsSheet::PostModelessReload() { wxQueueEvent(this, new wxThreadEvent(EVT_QUARLEN_RELOAD)); }

void CQuarlenSettingsSheet::OnModelessReload(wxThreadEvent&) {
    // The shared settings are renewed first, because the activation that follows reads the
    // controls' values from them.
    m_core.PagesFromDevice();
    if (GeneralActive()) m_pCm->OnSetActive();
    if (CQuarlenSheetPage* page = ActiveOtherPage()) page->OnSetActive();
}

void CQuarlenSettingsSheet::OnPageChanging(wxBookCtrlEvent& event) {
    event.Skip();
    const int old = event.GetOldSelection();
    // There is no page to leave at the first selection.
    if (old == wxNOT_FOUND) return;
    wxWindow* page = GetBookCtrl()->GetPage(static_cast<size_t>(old));
    // A refusal vetoes the change, so the user stays on the page with the bad field. A successful
    // OnKillActive has also stopped that page's timer.
    if (page == m_pCm && !m_pCm->OnKillActive()) VetoPageChange(event);
    if (auto* other = dynamic_cast<CQuarlenSheetPage*>(page); other && !other->OnKillActive()) VetoPageChange(event);
}

// The counterpart of OnPageChanging: the new page is refilled from the shared settings and so
// picks up what other pages changed meanwhile.
void CQuarlenSettingsSheet::OnPageChanged(wxBookCtrlEvent& event) {
    event.Skip();
    const int now = event.GetSelection();
    if (now == wxNOT_FOUND) return;
    wxWindow* page = GetBookCtrl()->GetPage(static_cast<size_t>(now));
    if (page == m_pCm) m_pCm->OnSetActive();
    if (auto* other = dynamic_cast<CQuarlenSheetPage*>(page)) other->OnSetActive();
}

// ---- The settings command -----------------------------------------------------------------

namespace {

// Waits, with the progress window "Загрузка", until every parameter to be
// read has come from the instrument; false when the user cancelled.
bool WaitForParameters(CQuarlen& device) {
    CQuarlenParts::ParamQueue& queue = device.GetQueue();
    // The count is taken anew at each step, as reads are completed while the window waits.
    if (RunQuarlenLoadingWait(queue, [&queue] { return queue.CountPendingReads(); }, 300)) return true;
    // After a cancelled load, levels 3 and up may start the module search. The result is false
    // even if the search ran, so the settings do not open by themselves afterwards.
    if (AccessLevel() >= 3 &&
        TalveroMessageBox(U("Загрузка параметров отменена.\r\nВозможно, вы изменили состав прибора.\r\n\r\nВы "
                            "действительно хотите запустить поиск модулей (Plug & Play) прямо сейчас?"),
                          MB_YESNO | MB_ICONWARNING) == IDYES) {
        if (const QuarlenPlugAndPlayRunner& run = GetQuarlenPlugAndPlayRunner())
            run(device, U("Начало поиска модулей"));
    }
    return false;
}

}  // namespace

// Waits until pending() reports nothing left, and shows no window if that is so at the start. True
// means everything came, false that the user cancelled.
bool RunQuarlenLoadingWait(CQuarlenParts::ParamQueue& queue, const std::function<int()>& pending, uint64_t stepMs) {
    const int total = pending();
    if (total <= 0) return true;
    CProgressWnd progress(nullptr, U("Загрузка"));
    progress.GoModal("Progress");
    progress.SetRange(0, 100, 1);
    progress.SetText("Загрузка параметров из прибора...\r\n      Нажмите Esc или «Отмена» для выхода.");
    for (;;) {
        const int left = pending();
        if (left <= 0) break;
        // The share is measured against the count at the start: of 40 reads with 10 left it shows
        // 30 * 100 / 40 = 75. If more reads are queued and 50 are left, max holds the bar at 0
        // instead of going negative.
        progress.SetPos(std::max(0, total - left) * 100 / total);
        if (AccessLevel() > 1) {
            const std::string param = queue.GetCurrentParamText().utf8_string();
            if (!param.empty())
                progress.SetText("Загрузка параметров из прибора...  %d\r\n      %s", left, param.c_str());
        }
        progress.PeekAndPump(true);
        if (progress.Cancelled()) break;
        // The window stays alive while the wait lasts.
        GetAcquisitionHost().WaitMs(stepMs, [&] {
            // Checked during the wait as well, so Cancel or the last answer ends the step before
            // stepMs has passed.
            progress.PeekAndPump(true);
            return progress.Cancelled() || pending() <= 0;
        });
    }
    // Cancelling wins: if the user cancels just as the last read arrives, the loop ends on the
    // empty count but the result is still false.
    if (!progress.Cancelled()) {
        progress.Hide();
        return true;
    }
    progress.DestroyWindow();
    return false;
}

int RunQuarlenPlugAndPlay(CQuarlen& device, const wxString& startLine) {
    const int done = device.RunPlugAndPlay(startLine);
    const CQuarlenParts::PlugAndPlay& pnp = device.GetPlugAndPlay();
    // A search that ended without success and without a failure returns quietly; the message is
    // for real failures, which may leave the module list half changed.
    if (!done && pnp.HasFailed())
        TalveroMessageBox(U("Поиск модулей не выполнен: ") + pnp.GetFailureText() +
                              U("\r\nСостав прибора мог измениться не полностью. Запустите поиск модулей ещё раз "
                                "кнопкой «Plug & Play»."),
                          MB_OK | MB_ICONERROR);
    return done;
}

// Returns 1 when the sheet was closed with OK, and 0 for a device of another class, a cancelled
// load or a cancelled sheet. The settings are declared before the sheet because it refers to them
// and must be destroyed first.
int ShowQuarlenSettings(CSerialADC& device) {
    auto* gc = dynamic_cast<CQuarlen*>(&device);
    if (!gc || !WaitForParameters(*gc)) return 0;
    CQuarlenSettings settings;
    CQuarlenSettingsSheet sheet(nullptr, settings);
    return sheet.DoModalForDevice(gc) == wxID_OK ? 1 : 0;
}

void InstallQuarlenWindows() {
    // Both device kinds share one settings window; its dynamic_cast refuses an object that is no
    // CQuarlen.
    for (const int kind : {DeviceSelvit, DeviceQuarlen}) GetDeviceKinds().SetSettingsWindow(kind, ShowQuarlenSettings);
    SetPlugAndPlayWindowFactory(CreatePlugAndPlayWindow);
    // WaitForParameters gets its module search through this registration and skips the search if
    // none is set.
    SetQuarlenPlugAndPlayRunner(RunQuarlenPlugAndPlay);
    InstallQuarlenModulDialogs();
    InstallQuarlenCalibrationDialogs();
    // A method's block is edited on a copy, which goes back into the block
    // only when the user confirms it.
    SetInstrumentBlockEditor([](wxWindow* parent, CQuarlenSettings& block) {
        CQuarlenSettings copy = block;
        CQuarlenSettingsSheet sheet(parent, copy);
        if (sheet.DoModal() != wxID_OK) return false;
        block = copy;
        return true;
    });
}

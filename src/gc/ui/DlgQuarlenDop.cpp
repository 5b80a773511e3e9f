/*
 * Builds a settings page that edits the sheet's QuarlenDop values in place and shows readings of
 * the device beside them. Lists that pair control ids with value pointers serve both directions:
 * ShowValues fills the controls, and OnValueEdited reads them back and marks the sheet modified.
 * Activation fills the page and starts the timer that refreshes the bridge currents; leaving stops
 * it once the whole-number edits parse. m_bFilling tells the event handlers that the page itself
 * is changing the controls. Start rows are edited through a modal dialog and m_startList, and
 * another dialog lists the modules.
 */
#include "gc/ui/DlgQuarlenDop.h"

#include <utility>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
// The port's static text first: the generic one, included first, leaves it out.
#include <wx/stattext.h>
#include <wx/generic/stattextg.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include "base/NumberText.h"
#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "gc/Quarlen.h"
#include "gc/QuarlenDetector.h"
#include "gc/QuarlenModulList.h"
#include "gc/QuarlenTermostat.h"
#include "gc/ZoneRole.h"
#include "gc/ui/QuarlenSettingsSheet.h"
#include "gc/ui/QuarlenDialogControls.h"
#include "gc/ui/QuarlenPageLayout.h"
#include "ui/GridCtrl.h"

namespace {

using quarlen_ui::Centred;

// The index must not be negative: the cast would turn -1 into the largest size_t.
size_t At(int i) { return static_cast<size_t>(i); }

using FloatFields = std::vector<std::pair<int, float*>>;
using IntFields = std::vector<std::pair<int, int32_t*>>;

// The page's edits of real numbers with their values.
FloatFields FloatFieldsOf(QuarlenDop& d) {
    // The pairs point into d itself, so writing through one changes the settings directly, and a
    // list must not outlive d. A new real-number field has to be added here, or it is neither
    // shown nor read back.
    FloatFields fields;
    for (int z = 0; z < QuarlenDop::kZoneCount; ++z) {
        fields.emplace_back(DlgQuarlenDop::kMaxTemp[At(z)], &d.m_maxTemp[At(z)]);
        fields.emplace_back(DlgQuarlenDop::kTolerance[At(z)], &d.m_tolerance[At(z)]);
    }
    for (int n = 0; n < 4; ++n) {
        fields.emplace_back(DlgQuarlenDop::kBridgeVoltage[At(n)], &d.m_bridgeVoltage[At(n)]);
        fields.emplace_back(DlgQuarlenDop::kBridgeBalance[At(n)], &d.m_bridgeBalance[At(n)]);
        fields.emplace_back(DlgQuarlenDop::kFlameLevel[At(n)], &d.m_flameLevel[At(n)]);
    }
    fields.emplace_back(DlgQuarlenDop::IDC_FLOW_TOLERANCE, &d.m_flowTolerance);
    fields.emplace_back(DlgQuarlenDop::IDC_PRESSURE_TOLERANCE, &d.m_pressureTolerance);
    return fields;
}
// These are kept apart from the real numbers because they are parsed strictly and checked before
// the page may be left.
IntFields WholeFieldsOf(QuarlenDop& d) {
    return {{DlgQuarlenDop::IDC_IGNITION_ATTEMPTS, &d.m_ignitionAttempts},
            {DlgQuarlenDop::IDC_READINESS_TIME, &d.m_readinessTime}};
}
// The settings hold these flags as integers: any nonzero value shows as ticked, and reading the
// box back stores 1 or 0.
IntFields ChecksOf(QuarlenDop& d) {
    IntFields checks = {{DlgQuarlenDop::IDC_COLUMN_BELOW, &d.m_columnBelowDetector},
                        {DlgQuarlenDop::IDC_ROVEL, &d.m_rovelUse},
                        {DlgQuarlenDop::IDC_CLOSE_FLAP, &d.m_closeFlap},
                        {DlgQuarlenDop::IDC_SILENT, &d.m_silentMode},
                        {DlgQuarlenDop::IDC_FAST_BLOW_OUT, &d.m_fastBlowOut}};
    for (int n = 0; n < 4; ++n) checks.emplace_back(DlgQuarlenDop::kInversion[At(n)], &d.m_inversion[At(n)]);
    return checks;
}

// Blanks at both ends are dropped, and the rest must be a number as a whole: " 12 " gives 12,
// while "12.5", "12a" and an empty text give false. On false, value keeps what it had, which
// OnValueEdited relies on while a number is half typed.
bool ParseWhole(const wxString& text, int32_t& value) {
    long v = 0;
    if (!wxString(text).Trim().Trim(false).ToLong(&v)) return false;
    value = static_cast<int32_t>(v);
    return true;
}


}  // namespace

// ---- The page ---------------------------------------------------------------------------------

DlgQuarlenDop::DlgQuarlenDop(wxWindow* parent, CQuarlenSettingsSheet& sheet)
    : CQuarlenSheetPage(parent, sheet), m_timer(this) {
    const wxSize valueSize(FromDIP(56), -1);
    // Any edit made here reports to the one handler, which rereads the whole page. It finds the
    // control by its id, so the id must also stand in one of the field lists above.
    auto edit = [&](int id) {
        auto* e = new wxTextCtrl(this, id, wxString(), wxDefaultPosition, valueSize);
        e->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnValueEdited(); });
        return e;
    };
    // Without a width the label takes the size of its text. With one it keeps that size when the
    // text is replaced, so that a longer zone name set later does not push the edits beside it.
    auto label = [&](int id, const wxString& text, int width = -1) {
        return new wxStaticText(this, id, text, wxDefaultPosition, wxSize(width < 0 ? -1 : FromDIP(width), -1),
                                width < 0 ? 0 : wxST_NO_AUTORESIZE);
    };
    auto check = [&](int id, const char* text) {
        auto* c = new wxCheckBox(this, id, U(text));
        c->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnValueEdited(); });
        return c;
    };
    const wxSize gap = FromDIP(wxSize(6, 3));

    // The zones: name, maximum, tolerance.
    auto* zones = new wxFlexGridSizer(3, gap);
    zones->Add(label(wxID_ANY, U("Зона")));
    zones->Add(label(wxID_ANY, U("Tмакс, °C")));
    zones->Add(label(wxID_ANY, U("Допуск, °C")));
    for (int z = 0; z < QuarlenDop::kZoneCount; ++z) {
        // A provisional caption: UpdateInstrumentRows puts the name of the zone's role here once
        // there is a device.
        zones->Add(label(kZoneLabel[At(z)], wxString::Format(U("Зона %d"), z + 1), 110), Centred());
        zones->Add(edit(kMaxTemp[At(z)]), Centred());
        zones->Add(edit(kTolerance[At(z)]), Centred());
    }
    auto* values = new wxFlexGridSizer(2, gap);
    auto valueRow = [&](const char* text, int id) {
        values->Add(label(wxID_ANY, U(text)), Centred());
        values->Add(edit(id), Centred());
    };
    valueRow("Допуск расхода", IDC_FLOW_TOLERANCE);
    valueRow("Допуск давления", IDC_PRESSURE_TOLERANCE);
    valueRow("Попыток поджига", IDC_IGNITION_ATTEMPTS);
    valueRow("Время анализа готовности, сек", IDC_READINESS_TIME);
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(zones);
    left->Add(values, wxSizerFlags().Border(wxTOP, FromDIP(8)));

    // Flame levels, bridges, inversion, options, bridge currents.
    auto* flames = new wxFlexGridSizer(3, gap);
    for (int n = 0; n < 4; ++n) {
        flames->Add(label(kFlameLabel[At(n)], wxString::Format(U("ПИД-%d"), n + 1), 110), Centred());
        flames->Add(edit(kFlameLevel[At(n)]), Centred());
        flames->Add(label(kFlameUnit[At(n)], U("мВ")), Centred());
    }
    auto* bridges = new wxFlexGridSizer(3, gap);
    bridges->AddSpacer(0);
    bridges->Add(label(IDC_BRIDGE_LABEL, U("U моста")));
    bridges->Add(label(IDC_BALANCE_LABEL, U("Баланс")));
    for (int n = 0; n < 4; ++n) {
        bridges->Add(label(kDtpLabel[At(n)], wxString::Format(U("ДТП-%d"), n + 1), 90), Centred());
        bridges->Add(edit(kBridgeVoltage[At(n)]), Centred());
        bridges->Add(edit(kBridgeBalance[At(n)]), Centred());
    }
    auto* inversions = new wxFlexGridSizer(2, gap);
    for (int n = 0; n < 4; ++n) {
        // Room for the longest zone name the caption may take.
        wxCheckBox* c = check(kInversion[At(n)], "Инверсия Неизвестный(255)-16");
        // The minimum size is taken while the long caption is still in place; setting the short
        // one first would reserve too little room.
        c->SetMinSize(c->GetBestSize());
        c->SetLabel(wxString::Format(U("Инверсия %d"), n + 1));
        inversions->Add(c);
    }
    auto* options = new wxFlexGridSizer(2, gap);
    options->Add(check(IDC_ROVEL, "ДАЖ-Ровел"));
    options->Add(check(IDC_CLOSE_FLAP, "Закрыть заслонку"));
    options->Add(check(IDC_SILENT, "Тихий режим"));
    options->Add(check(IDC_FAST_BLOW_OUT, "Быстрый выдув"));
    // The box is in no sizer and stays hidden, but it must exist: ShowValues and OnValueEdited
    // look up each id of ChecksOf and use the control without a null test. It also carries the
    // stored flag through a reread of the page.
    check(IDC_COLUMN_BELOW, "Tкол < Tдет")->Hide();
    auto* ignite = new wxButton(this, IDC_IGNITE, U("Ручной поджиг"));
    ignite->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (CQuarlen* device = Device()) device->UpdateIgnitionTime();
    });
    auto* currents = new wxBoxSizer(wxVERTICAL);
    currents->Add(label(IDC_CURRENT_LABEL, U("Ток моста")));
    currents->Add(new wxTextCtrl(this, IDC_CURRENTS, wxString(), wxDefaultPosition, FromDIP(wxSize(300, -1)),
                                 wxTE_READONLY),
                  wxSizerFlags().Expand());
    currents->Add(new wxTextCtrl(this, IDC_FILAMENTS, wxString(), wxDefaultPosition, FromDIP(wxSize(300, 48)),
                                 wxTE_READONLY | wxTE_MULTILINE | wxTE_DONTWRAP),
                  wxSizerFlags().Expand().Border(wxTOP, 2));
    auto* middle = new wxBoxSizer(wxVERTICAL);
    middle->Add(flames);
    middle->Add(bridges, wxSizerFlags().Border(wxTOP, FromDIP(8)));
    middle->Add(inversions, wxSizerFlags().Border(wxTOP, FromDIP(8)));
    middle->Add(options, wxSizerFlags().Border(wxTOP, FromDIP(8)));
    middle->Add(ignite, wxSizerFlags().Border(wxTOP, FromDIP(8)));
    middle->Add(currents, wxSizerFlags().Expand().Border(wxTOP, FromDIP(8)));

    // The start sources, the extra channels and the composition.
    auto* startBox = new wxStaticBoxSizer(wxVERTICAL, this, U("Синхронный запуск каналов"));
    // The controls inside a group are children of its static box, not of the page. FindWindow
    // searches down through children, so lookups by id from the page still reach them.
    m_pList = new CGridCtrl(startBox->GetStaticBox(), IDC_START_LIST, wxDefaultPosition, FromDIP(wxSize(220, 150)));
    m_pList->InsertColumn(0, U("Запуск"), wxALIGN_LEFT, 60);
    m_pList->InsertColumn(1, U("Каналы"), wxALIGN_LEFT, 120);
    // A double click does not end in a cell editor: the grid asks with GRIDN_BEGINEDIT, and
    // OnGridNotify opens the row's dialog in its place.
    m_pList->SetEditOnDoubleClick(true);
    m_pList->SetSingleSelection(true);
    // Room for a row of every source.
    m_pList->SetMinSize(wxSize(FromDIP(220), m_pList->GetColLabelSize() + 8 * m_pList->GetDefaultRowSize() + 4));
    startBox->Add(m_pList, wxSizerFlags(1).Expand());
    auto* startButtons = new wxBoxSizer(wxHORIZONTAL);
    auto* add = new wxButton(startBox->GetStaticBox(), IDC_ADD, U("Добавить"));
    auto* remove = new wxButton(startBox->GetStaticBox(), IDC_DELETE, U("Удалить"));
    add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAddStartRow(); });
    remove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDeleteStartRow(); });
    startButtons->Add(add);
    startButtons->Add(remove, wxSizerFlags().Border(wxLEFT));
    startBox->Add(startButtons, wxSizerFlags().Border(wxTOP, 4));
    Bind(EVT_GRIDN, &DlgQuarlenDop::OnGridNotify, this, IDC_START_LIST);

    auto* extraBox = new wxStaticBoxSizer(wxVERTICAL, this, U("Дополнительные каналы"));
    extraBox->GetStaticBox()->SetId(IDC_EXTRA_GROUP);
    auto* extra = new wxFlexGridSizer(2, gap);
    for (int n = 0; n < 4; ++n) {
        // The extra channels follow the first four, so n = 0 to 3 is captioned "5." to "8.", while
        // the driver is asked about them by n.
        extra->Add(new wxStaticText(extraBox->GetStaticBox(), kExtraLabel[At(n)], wxString::Format("%d.", n + 5)),
                   Centred());
        // Room for the longest names ("Текущая температура Испаритель-1" and the like).
        m_extra[At(n)] = new wxChoice(extraBox->GetStaticBox(), kExtraChannel[At(n)], wxDefaultPosition,
                                      FromDIP(wxSize(340, -1)));
        m_extra[At(n)]->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnExtraChannelChanged(); });
        extra->Add(m_extra[At(n)], Centred());
    }
    extraBox->Add(extra);
    middle->Add(extraBox, wxSizerFlags().Expand().Border(wxTOP, FromDIP(8)));

    auto* composition = new wxGenericStaticText(this, IDC_COMPOSITION, wxString(), wxDefaultPosition,
                                                FromDIP(wxSize(240, 64)), wxST_NO_AUTORESIZE);
    composition->SetCursor(wxCursor(wxCURSOR_HAND));
    // CallAfter lets the mouse event finish first; otherwise the wait and the modal dialog would
    // run their event loops inside the handler of the press.
    composition->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) { CallAfter([this] { OnLoadModules(); }); });
    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(startBox, wxSizerFlags().Expand());
    right->Add(new wxStaticText(this, wxID_ANY, U("Состав прибора:")), wxSizerFlags().Border(wxTOP, FromDIP(8)));
    right->Add(composition, wxSizerFlags(1).Expand());

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(left, wxSizerFlags().Border(wxALL));
    top->Add(middle, wxSizerFlags().Border(wxALL));
    top->Add(right, wxSizerFlags(1).Expand().Border(wxALL));
    SetSizerAndFit(top);

    FillExtraChannelCombos();
    // Below access level 2 the group is hidden but its choices still exist, so the code that fills
    // them needs no case of its own. The page was fitted before this and keeps the size that
    // includes the group.
    if (GetProgrammSetup().GetAccessLevel() < 2) {
        extraBox->ShowItems(false);
        extraBox->GetStaticBox()->Hide();
    }
    // The timer is only connected here; OnSetActive starts it.
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { UpdateBridgeCurrents(); });
}

// The settings are asked of the sheet at each use, so the page keeps no reference that could go
// stale.
QuarlenDop& DlgQuarlenDop::Dop() { return m_sheet.Settings().GetDop(); }
// The result may be null, when there is no device to show: methods that call into the device test
// it first and leave their controls as they are.
CQuarlen* DlgQuarlenDop::Device() const { return m_sheet.GetDevice(); }

// An id that is not found is passed over. The sizers are not told of a change, so the caller has
// to run Layout once it has switched its controls.
void DlgQuarlenDop::ShowControl(int id, bool show) {
    wxWindow* w = FindWindow(id);
    if (w && w->IsShown() != show) w->Show(show);
}

// Layout comes last because the calls before it show and hide rows and change captions. The values
// are refilled on each activation, so changes made to the settings elsewhere appear when the user
// comes back to the page.
void DlgQuarlenDop::OnSetActive() {
    m_timer.Start(GetProgrammSetup().GetProcessorTimeB());
    ShowValues();
    UpdateBridgeCurrents();
    UpdateInstrumentRows();
    UpdateFlameRows();
    FillExtraChannelCombos();
    FillStartList();
    Layout();
}

// When a field is refused the timer goes on, since the page stays in use; it stops only when the
// page is really left.
bool DlgQuarlenDop::OnKillActive() {
    if (!CheckValues()) return false;
    m_timer.Stop();
    return true;
}

// Only the whole numbers can hold the page back. A real-number edit that does not parse has left
// its old value in the settings, and the next ShowValues puts that value back on the screen.
bool DlgQuarlenDop::CheckValues() {
    for (const auto& [id, value] : WholeFieldsOf(Dop())) {
        auto* e = wxStaticCast(FindWindow(id), wxTextCtrl);
        int32_t v = 0;
        if (!ParseWhole(e->GetValue(), v)) return quarlen_ui::RefuseNoNumber(e);
    }
    return true;
}

// ChangeValue, unlike SetValue, sends no text event, so filling one edit does not make
// OnValueEdited read back the others that still hold old text. m_bFilling guards the same thing
// for any event that does arrive.
void DlgQuarlenDop::ShowValues() {
    m_bFilling = true;
    QuarlenDop& dop = Dop();
    for (const auto& [id, value] : FloatFieldsOf(dop))
        wxStaticCast(FindWindow(id), wxTextCtrl)->ChangeValue(FormatNoNegativeZero("%g", *value));
    for (const auto& [id, value] : WholeFieldsOf(dop))
        wxStaticCast(FindWindow(id), wxTextCtrl)->ChangeValue(wxString::Format("%d", *value));
    for (const auto& [id, value] : ChecksOf(dop)) wxStaticCast(FindWindow(id), wxCheckBox)->SetValue(*value != 0);
    m_bFilling = false;
}

// One change rereads all fields instead of finding out which one was touched. The values go into
// the sheet's settings at once, and the sheet is marked modified even when the text typed so far
// does not parse.
void DlgQuarlenDop::OnValueEdited() {
    if (m_bFilling) return;
    QuarlenDop& dop = Dop();
    // An empty edit keeps its value, a whole-number field its value until it holds one.
    for (const auto& [id, value] : FloatFieldsOf(dop)) {
        double v = 0;
        if (AtofLenient(wxStaticCast(FindWindow(id), wxTextCtrl)->GetValue(), v)) *value = static_cast<float>(v);
    }
    // The result is ignored on purpose: with "1x" typed over 12 the setting stays 12, and
    // CheckValues refuses the field when the user tries to leave.
    for (const auto& [id, value] : WholeFieldsOf(dop))
        ParseWhole(wxStaticCast(FindWindow(id), wxTextCtrl)->GetValue(), *value);
    for (const auto& [id, value] : ChecksOf(dop)) *value = wxStaticCast(FindWindow(id), wxCheckBox)->GetValue() ? 1 : 0;
    m_sheet.MarkModified();
}

void DlgQuarlenDop::UpdateInstrumentRows() {
    CQuarlen* device = Device();
    if (!device) return;
    const QuarlenCm& cm = m_sheet.Settings().GetCm();
    for (int z = 0; z < QuarlenDop::kZoneCount; ++z) {
        auto* l = wxStaticCast(FindWindow(kZoneLabel[At(z)]), wxStaticText);
        // Role code 49 shows as "ПИД-2" in any zone; code 0 in the zone with z = 4 shows as "Зона
        // 5".
        const wxString name = GetZoneName(z, cm.m_zoneRole[At(z)]);
        if (l->GetLabel() != name) l->SetLabel(name);
    }
    CQuarlenParts::ModulList& modules = device->GetModules();
    CQuarlenParts::TermostatSet& zones = device->GetBoard().GetZones();
    for (int n = 0; n < 4; ++n) {
        auto* c = wxStaticCast(FindWindow(kInversion[At(n)]), wxCheckBox);
        // A channel without a detector has its inversion box disabled, not hidden, and the caption
        // it last had remains. Its value is still read and written with the others.
        const bool present = modules.GetDetector(n) != nullptr;
        if (present) c->SetLabel(U("Инверсия ") + zones.GetChannelZoneName(n));
        c->Enable(present);
    }
    // A bridge row is shown only for a thermal conductivity detector that is present, and the
    // column headings stay as long as at least one of the four rows does.
    bool anyDtp = false;
    for (int n = 0; n < 4; ++n) {
        const auto dtp = modules.GetDtp(n);
        anyDtp = anyDtp || dtp;
        if (dtp) wxStaticCast(FindWindow(kDtpLabel[At(n)]), wxStaticText)->SetLabel(dtp->GetShortName());
        for (int id : {kDtpLabel[At(n)], kBridgeVoltage[At(n)], kBridgeBalance[At(n)]}) ShowControl(id, dtp != nullptr);
    }
    ShowControl(IDC_BRIDGE_LABEL, anyDtp);
    ShowControl(IDC_BALANCE_LABEL, anyDtp);
    CQuarlenParts::TermostatK* oven = zones.GetColumnOven();
    // The test for a null oven must come first, as the rest calls through it. The option can be
    // used only if the exhaust fan has a queue and is not reported unsupported.
    FindWindow(IDC_FAST_BLOW_OUT)
        ->Enable(oven && oven->GetExhaustFan().GetQueue() && !oven->GetExhaustFan().IsUnsupported());
    FindWindow(IDC_COLUMN_BELOW)->Enable(!device->GetBoard().GetColumnBelowDetectorParam().IsFailed());
    auto* composition = FindWindow(IDC_COMPOSITION);
    // The modules are the instrument's once it has told its address stack.
    const wxString text = device->IsCompositionKnown() ? modules.GetCompositionText() : QuarlenNoDataText();
    if (composition->GetLabel() != text) {
        composition->SetLabel(text);
        static_cast<wxGenericStaticText*>(composition)->Wrap(composition->GetClientSize().x);
    }
}

// The role codes in the settings decide which flame rows exist: an empty name means that no zone
// was found for detector n, and its label, level and unit go together. The row's value is kept
// while hidden.
void DlgQuarlenDop::UpdateFlameRows() {
    if (!Device()) return;
    const QuarlenCm& cm = m_sheet.Settings().GetCm();
    for (int n = 0; n < 4; ++n) {
        const wxString name = FindFlameZoneName(cm, n);
        if (!name.empty()) wxStaticCast(FindWindow(kFlameLabel[At(n)]), wxStaticText)->SetLabel(name);
        for (int id : {kFlameLabel[At(n)], kFlameLevel[At(n)], kFlameUnit[At(n)]}) ShowControl(id, !name.empty());
    }
}

// Runs on each timer tick as well as on activation, so it touches only what differs: rewriting an
// equal text would lose the user's selection in it, and a needless Layout would rearrange the page
// every time.
void DlgQuarlenDop::UpdateBridgeCurrents() {
    CQuarlen* device = Device();
    if (!device) return;
    const QuarlenBridgeLines lines = ReadBridgeLines(*device);
    bool changed = false;
    for (int id : {IDC_CURRENT_LABEL, IDC_CURRENTS, IDC_FILAMENTS}) {
        // The state has to be compared before ShowControl changes it; after the call the two would
        // be equal and the page would never be laid out again.
        changed = changed || FindWindow(id)->IsShown() != lines.any;
        ShowControl(id, lines.any);
    }
    for (const auto& [id, text] : {std::pair{IDC_CURRENTS, lines.currents}, std::pair{IDC_FILAMENTS, lines.filaments}}) {
        auto* e = wxStaticCast(FindWindow(id), wxTextCtrl);
        if (e->GetValue() != text) e->ChangeValue(text);
    }
    if (changed) Layout();
}

// ---- Extra recording channels ----

void DlgQuarlenDop::FillExtraChannelCombos() {
    CQuarlen* device = Device();
    if (!device) return;
    wxArrayString names;
    for (int i = 0; i < CQuarlen::kMonitoredValues; ++i) names.Add(device->GetMonitorValueName(i));
    for (int n = 0; n < 4; ++n) {
        wxChoice* c = m_extra[At(n)];
        // Set drops the current selection along with the old items, so the list is replaced only
        // when the names differ, and the selection is then taken from the driver in either case.
        if (c->GetStrings() != names) c->Set(names);
        const int sel = device->GetMonitorSelection(n);
        // A number outside the list of monitored values leaves the choice blank, and
        // OnExtraChannelChanged then skips that channel instead of sending the driver a false
        // selection.
        c->SetSelection(sel >= 0 && sel < CQuarlen::kMonitoredValues ? sel : wxNOT_FOUND);
    }
}

void DlgQuarlenDop::OnExtraChannelChanged() {
    CQuarlen* device = Device();
    if (!device) return;
    m_sheet.MarkModified();
    // At once, not on Apply: the choices are the driver's, no part of a method.
    for (int n = 0; n < 4; ++n)
        if (const int sel = m_extra[At(n)]->GetSelection(); sel != wxNOT_FOUND) device->SetMonitorSelection(n, sel);
}

// ---- The start list ----

void DlgQuarlenDop::FillStartList() {
    // The list is made anew because the device decides which table of sources applies; the rows
    // are then read from the settings.
    m_startList = CQuarlenStartList(UsesSecondStartTable(Device()));
    m_startList.Fill(Dop());
    ShowStartRows();
}

void DlgQuarlenDop::ShowStartRows() {
    // Setting rows and cells can make the grid report GRIDN_ITEMCHANGED, which would mark the
    // sheet modified though the user changed nothing.
    m_bFilling = true;
    const std::vector<CQuarlenStartList::Row>& rows = m_startList.Rows();
    m_pList->SetRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const CQuarlenStartList::Row& row = rows[At(r)];
        // Grid row r is row r of m_startList. Editing and deleting pass the grid's row number
        // straight to the list, so the two must keep the same order and be refilled together.
        m_pList->SetItemText(r, 0, row.name);
        m_pList->SetItemText(r, 1, row.maskText);
        m_pList->SetRowData(r, static_cast<uintptr_t>(row.Data()));
    }
    m_bFilling = false;
}

// The dialog starts with source 0 and no channel ticked. Its source and mask are read after it has
// closed, from its members, and Cancel leaves both the settings and the modified mark alone.
void DlgQuarlenDop::OnAddStartRow() {
    CDlgQuarlenButtonAction dialog(this);
    dialog.Init(UsesSecondStartTable(Device()), 0, 0);
    if (dialog.ShowModal() != wxID_OK) return;
    m_startList.Add(Dop(), dialog.GetSource(), dialog.GetMask());
    ShowStartRows();
    m_sheet.MarkModified();
}

void DlgQuarlenDop::OnEditStartRow(int row) {
    // The number comes from a grid notification, so one that matches no row of the list, such as a
    // negative one, is dropped here.
    if (row < 0 || row >= static_cast<int>(m_startList.Rows().size())) return;
    const CQuarlenStartList::Row old = m_startList.Rows()[At(row)];
    CDlgQuarlenButtonAction dialog(this);
    dialog.Init(UsesSecondStartTable(Device()), old.source, old.mask);
    if (dialog.ShowModal() != wxID_OK) return;
    // The list gets the settings as well as the row, because it has to change both; the grid is
    // then refilled from the list.
    m_startList.Edit(Dop(), row, dialog.GetSource(), dialog.GetMask());
    ShowStartRows();
    m_sheet.MarkModified();
}

void DlgQuarlenDop::OnDeleteStartRow() {
    const int row = m_pList->GetSelectedItem();
    // A negative number means that no row is selected.
    if (row < 0) return;
    m_startList.Delete(Dop(), row);
    ShowStartRows();
    m_sheet.MarkModified();
}

void DlgQuarlenDop::OnGridNotify(CGridNotifyEvent& event) {
    switch (event.GetCode()) {
    case GRIDN_BEGINEDIT:
        // The row's dialog instead of an editor in the cell.
        OnEditStartRow(event.GetFirst());
        // Result 0 refuses the cell editor. The dialog above has already closed by then, and the
        // grid has been refilled with any change.
        event.SetResult(0);
        break;
    case GRIDN_ITEMCHANGED:
        if (!m_bFilling) m_sheet.MarkModified();
        break;
    default:
        event.Skip();
    }
}

// ---- The module list ----

void DlgQuarlenDop::OnLoadModules() {
    CQuarlen* device = Device();
    if (!device) return;
    CQuarlenParts::ParamQueue& queue = device->GetQueue();
    // The wait is given the count of service parameters still pending in the device's queue. If it
    // returns false, the module list is not opened.
    if (!RunQuarlenLoadingWait(queue, [&queue] { return queue.CountPendingServiceParams(); }, 100)) return;
    DlgQuarlenDopModuls dialog(this, *device);
    dialog.ShowModal();
}

// ---- "Настройка запуска каналов" -----------------------------------------------------------

CDlgQuarlenButtonAction::CDlgQuarlenButtonAction(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, U("Настройка запуска каналов")) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* source = new wxBoxSizer(wxHORIZONTAL);
    source->Add(new wxStaticText(this, wxID_ANY, U("Кнопка")), Centred());
    m_pSource = new wxChoice(this, IDC_SOURCE, wxDefaultPosition, FromDIP(wxSize(140, -1)));
    source->Add(m_pSource, Centred().Border(wxLEFT));
    top->Add(source, wxSizerFlags().Border(wxALL));
    auto* channels = new wxStaticBoxSizer(wxVERTICAL, this, U("Каналы"));
    auto* grid = new wxGridSizer(4, FromDIP(wxSize(8, 4)));
    // Box i stands for bit i of the mask and is captioned i + 1; both transfer methods rely on
    // kChannel having the same order.
    for (int i = 0; i < 8; ++i)
        grid->Add(new wxCheckBox(channels->GetStaticBox(), kChannel[At(i)], wxString::Format("%d", i + 1)));
    channels->Add(grid, wxSizerFlags().Border(wxALL, 4));
    top->Add(channels, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT));
    top->Add(QuarlenDialogs::NewButtonRow(this, {{wxID_OK, "OK"}, {wxID_CANCEL, "Отмена"}}),
             wxSizerFlags().Expand().Border(wxALL));
    SetSizerAndFit(top);
    CentreOnParent();
}

// Call this before ShowModal: it only stores the values, and TransferDataToWindow puts them into
// the controls when wxWidgets initialises the dialog.
void CDlgQuarlenButtonAction::Init(bool secondTable, int source, int mask) {
    m_bSecondTable = secondTable;
    m_source = source;
    m_mask = mask;
}

bool CDlgQuarlenButtonAction::TransferDataToWindow() {
    // Mask 5 is binary 101, so it ticks channels 1 and 3.
    for (int i = 0; i < 8; ++i) wxStaticCast(FindWindow(kChannel[At(i)]), wxCheckBox)->SetValue((m_mask >> i) & 1);
    m_pSource->Clear();
    for (int s = 0; s < QuarlenDop::kStartSourceCount; ++s) {
        const wxString name = GetStartSourceName(s, m_bSecondTable);
        if (name.empty()) continue;
        // Sources without a name are left out, so an item's position can differ from its source
        // number: if source 1 has no name, source 2 becomes item 1. The number therefore travels
        // as the item's client data.
        const int item = m_pSource->Append(name, reinterpret_cast<void*>(static_cast<intptr_t>(s)));
        if (s == m_source) m_pSource->SetSelection(item);
    }
    return true;
}

// wxWidgets calls this when OK is pressed, so after Cancel the members still hold what Init
// stored.
bool CDlgQuarlenButtonAction::TransferDataFromWindow() {
    // The mask is built from zero so that cleared boxes lose their bits: ticks at channels 1 and 4
    // give 1 + 8 = 9.
    m_mask = 0;
    for (int i = 0; i < 8; ++i)
        if (wxStaticCast(FindWindow(kChannel[At(i)]), wxCheckBox)->GetValue()) m_mask |= 1 << i;
    // With nothing selected, m_source keeps the value given to Init.
    if (const int item = m_pSource->GetSelection(); item != wxNOT_FOUND)
        m_source = static_cast<int>(reinterpret_cast<intptr_t>(m_pSource->GetClientData(static_cast<unsigned>(item))));
    return true;
}

// ---- "Состав прибора - модули" -------------------------------------------------------------

DlgQuarlenDopModuls::DlgQuarlenDopModuls(wxWindow* parent, const CQuarlen& device)
    : wxDialog(parent, wxID_ANY, U("Состав прибора - модули"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    m_pList = new wxListCtrl(this, IDC_LIST, wxDefaultPosition, FromDIP(wxSize(860, 300)),
                             wxLC_REPORT | wxLC_SINGLE_SEL);
    // The order of the columns must match the order of the texts in a QuarlenModuleRow, which
    // FillList places by index.
    const std::pair<const char*, int> columns[] = {{"Модуль", 150},     {"Адр.", 40},      {"Серийный номер", 100},
                                                   {"Прошивка", 70},    {"Модификатор", 90}, {"Комментарий", 400}};
    int c = 0;
    for (const auto& [title, width] : columns) {
        const wxString text = U(title);
        // Every title in sight whatever the font.
        m_pList->InsertColumn(c++, text, wxLIST_FORMAT_LEFT,
                              std::max(FromDIP(width), m_pList->GetTextExtent(text).x + FromDIP(16)));
    }
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_pList, wxSizerFlags(1).Expand().Border(wxALL));
    auto* exit = new wxButton(this, wxID_CANCEL, U("Выход"));
    top->Add(exit, wxSizerFlags().Right().Border(wxLEFT | wxRIGHT | wxBOTTOM));
    SetSizerAndFit(top);
    SetEscapeId(wxID_CANCEL);
    // The columns have to exist before this call, which fills and widens them. The device is read
    // once and not kept, so the open list does not follow later changes.
    FillList(device);
    CentreOnParent();
}

void DlgQuarlenDopModuls::FillList(const CQuarlen& device) {
    m_pList->DeleteAllItems();
    for (const QuarlenModuleRow& row : GetModuleListRows(device)) {
        // Inserting at the current count appends the row and sets its first column; the remaining
        // cells can be set only after the item exists.
        const long item = m_pList->InsertItem(m_pList->GetItemCount(), row[0]);
        for (size_t c = 1; c < row.size(); ++c) m_pList->SetItem(item, static_cast<long>(c), row[c]);
        // Every text in sight.
        for (size_t c = 0; c < row.size(); ++c) {
            // Columns only grow, so the widest text met so far decides. With a margin of 16, a
            // text 430 wide needs 446 and widens a column of 400, while one 300 wide leaves it
            // alone.
            const int width = m_pList->GetTextExtent(row[c]).x + FromDIP(16);
            if (width > m_pList->GetColumnWidth(static_cast<int>(c))) m_pList->SetColumnWidth(static_cast<int>(c), width);
        }
    }
}

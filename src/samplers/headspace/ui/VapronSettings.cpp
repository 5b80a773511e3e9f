/*
 * Builds the two pages of the sampler's modal sheet and moves values between their controls and
 * the driver. The main page polls: while it is in front, a timer has the two refresh methods take
 * a view from the driver and change just the labels and pictures that differ, and clicks go to the
 * driver at once. The setup page works on its own copy, m_values, which Apply reads from the
 * controls, checks and then writes to the driver in that order. Both pages ask the sheet for the
 * driver at the time of use and do nothing to it when there is none.
 */
#include "samplers/headspace/ui/VapronSettings.h"

#include <algorithm>
#include <string>
#include <vector>

#include <wx/bmpbndl.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>

#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "devices/ADCManager.h"
#include "devices/DeviceKinds.h"
#include "samplers/common/LinkedInstrument.h"
#include "ui/NumberValidators.h"

namespace {

constexpr int kCaption = 508;  // "Настройки дозатора Талверо-ДРП"
const wxSize kPictureSize(24, 24);

wxSizerFlags LabelFlags() { return wxSizerFlags().CentreVertical(); }

// A vial: a glass with a cap, filled in the colour of its state.
std::string VialSvg(const char* fill, const char* extra = "") {
    // The state's colour goes into the last path, the liquid from y = 11 down, and extra is drawn
    // after it, so a mark lies on top of the vial. Both are pasted in as they stand and must be
    // valid SVG for a 24 by 24 view box.
    return std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\">"
                       "<rect x=\"7\" y=\"2\" width=\"10\" height=\"4\" rx=\"1\" fill=\"#555753\"/>"
                       "<path d=\"M8 6h8v14a2 2 0 0 1-2 2h-4a2 2 0 0 1-2-2z\" fill=\"#ffffff\" stroke=\"#2e3436\"/>"
                       "<path d=\"M8.5 11h7v9a1.5 1.5 0 0 1-1.5 1.5h-4a1.5 1.5 0 0 1-1.5-1.5z\" fill=\"") +
           fill + "\"/>" + extra + "</svg>";
}

// The vial pictures share one glass and differ in colour and mark; the hint and the fault are
// plain discs. A number without a case of its own, 396 for example, gives the same grey vial as
// VapronPicNotInWork, so a caller gets a drawable picture for whatever number it passes.
std::string PictureSvg(int picture) {
    switch (picture) {
        case VapronPicLoadReady:  // an arrow up out of the vial
            return VialSvg("#fce94f", "<path d=\"M19 12V3M16 6l3-3 3 3\" fill=\"none\" stroke=\"#204a87\" "
                                      "stroke-width=\"2\"/>");
        case VapronPicDosing: return VialSvg("#ef2929", "<path d=\"M12 0v9\" stroke=\"#2e3436\" stroke-width=\"1.5\"/>");
        case VapronPicNotInWork: return VialSvg("#d3d7cf");
        case VapronPicDone: return VialSvg("#8ae234", "<path d=\"M9 15l2 2 4-5\" fill=\"none\" stroke=\"#2e3436\" "
                                                      "stroke-width=\"1.5\"/>");
        case VapronPicWorking: return VialSvg("#729fcf");
        case VapronPicMoving:  // arrows round the vial
            return VialSvg("#fcaf3e", "<path d=\"M2 9v6M0 11l2-2 2 2M22 15V9M20 13l2 2 2-2\" fill=\"none\" "
                                      "stroke=\"#ce5c00\" stroke-width=\"1.5\"/>");
        case VapronPicBlow:  // gas through the needle
            return VialSvg("#ad7fa8", "<path d=\"M12 0v9M19 4c2 1 2 3 0 4M21 2c3 2 3 6 0 8\" fill=\"none\" "
                                      "stroke=\"#5c3566\" stroke-width=\"1.5\"/>");
        case VapronPicHint:
            return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\">"
                   "<circle cx=\"12\" cy=\"12\" r=\"11\" fill=\"#3465a4\"/><rect x=\"10.5\" y=\"10\" width=\"3\" "
                   "height=\"9\" fill=\"#ffffff\"/><circle cx=\"12\" cy=\"6.5\" r=\"1.8\" fill=\"#ffffff\"/></svg>";
        case VapronPicFault:
            return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\">"
                   "<circle cx=\"12\" cy=\"12\" r=\"11\" fill=\"#cc0000\"/><path d=\"M7 7l10 10M17 7L7 17\" "
                   "stroke=\"#ffffff\" stroke-width=\"3\"/></svg>";
        default: return VialSvg("#d3d7cf");
    }
}

}  // namespace

wxBitmapBundle VapronPictureBundle(int picture) {
    // The string is a temporary that ends with this statement. Through c_str() the const overload
    // of FromSVG is taken, which works on its own copy of the text.
    return wxBitmapBundle::FromSVG(PictureSvg(picture).c_str(), kPictureSize);
}

// ---- "Общие" ----------------------------------------------------------------------------

VapronMain::VapronMain(wxWindow* parent, VapronSettings& sheet) : wxPanel(parent), m_sheet(sheet), m_timer(this) {
    // Matches the bitmap the buttons get below. RefreshVialButtons sets a bitmap only where the
    // number differs from this array, so the two must start out equal.
    m_pictures.fill(VapronPicNotInWork);
    // Radio buttons and check boxes sit in grid sizers, which never give them less than they need.
    auto* kinds = new wxFlexGridSizer(3, 0, 0);
    // Only the first button carries wxRB_GROUP; the next two join its group. The ids run on from
    // IDC_LOADING in the order of the run kinds, and OnRunKind relies on it: 2289 - 2287 gives
    // kind 2.
    for (int k = 0; k < 3; ++k)
        kinds->Add(new wxRadioButton(this, IDC_LOADING + k, Vapron::GetRunKindName(k), wxDefaultPosition,
                                     wxDefaultSize, k == 0 ? wxRB_GROUP : 0),
                   wxSizerFlags().Border(wxRIGHT));

    auto* state = new wxFlexGridSizer(2, FromDIP(wxSize(10, 4)));
    state->AddGrowableCol(1);
    state->Add(new wxStaticText(this, wxID_ANY, U("Режим работы:")), LabelFlags());
    // The live texts keep the room given below whatever they show.
    const long fixed = wxST_NO_AUTORESIZE;
    state->Add(new wxStaticText(this, IDC_MODE, wxString(), wxDefaultPosition, wxDefaultSize, fixed),
               LabelFlags().Expand());
    state->Add(new wxStaticText(this, wxID_ANY, U("Дозатор:")), LabelFlags());
    state->Add(new wxStaticText(this, IDC_STATUS, wxString(), wxDefaultPosition, wxDefaultSize, fixed),
               LabelFlags().Expand());

    auto* vials = new wxFlexGridSizer(4, FromDIP(wxSize(8, 4)));
    // Column 2 holds the sample names, so spare width goes to the text fields and not to the
    // buttons or times.
    vials->AddGrowableCol(2);
    // An empty cell above the buttons. The grid fills row by row with four cells, so leaving one
    // out would shift all that follows.
    vials->AddSpacer(0);
    vials->Add(new wxStaticText(this, wxID_ANY, U("В работе")), LabelFlags());
    vials->Add(new wxStaticText(this, wxID_ANY, U("Проба")), LabelFlags());
    vials->Add(new wxStaticText(this, wxID_ANY, U("Время термостат.")), LabelFlags());
    for (int i = 0; i < Vapron::kVials; ++i) {
        auto* button = new wxButton(this, IDC_VIAL1 + i, wxString::Format("%d", i + 1), wxDefaultPosition,
                                    wxDefaultSize, wxBU_EXACTFIT);
        button->SetBitmap(VapronPictureBundle(VapronPicNotInWork));
        vials->Add(button, LabelFlags());
        vials->Add(new wxCheckBox(this, IDC_WORKING1 + i, wxString::Format(U("Флакон %d"), i + 1)), LabelFlags());
        vials->Add(new wxTextCtrl(this, IDC_NAME1 + i, wxString(), wxDefaultPosition, FromDIP(wxSize(160, -1))),
                   wxSizerFlags().Expand().CentreVertical());
        vials->Add(new wxStaticText(this, IDC_TIME1 + i, "00:00:00", wxDefaultPosition, wxDefaultSize, fixed),
                   LabelFlags());
        // The button's event travels up to the page, which is why the page binds it by id. The
        // index is captured by value, one handler per vial. The refresh shows the result of the
        // click without waiting for the timer.
        Bind(wxEVT_BUTTON, [this, i](wxCommandEvent&) {
            if (Vapron* driver = Driver()) driver->OnVialClicked(i);
            RefreshVialButtons();
        }, IDC_VIAL1 + i);
        // The driver is told only which vial to toggle, not whether the box is now ticked. Box and
        // flag therefore agree only if they agreed before the click, which FillVials sets up.
        Bind(wxEVT_CHECKBOX, [this, i](wxCommandEvent&) {
            if (Vapron* driver = Driver()) driver->ToggleVialWorking(i);
            RefreshVialButtons();
        }, IDC_WORKING1 + i);
        Bind(wxEVT_TEXT, [this, i](wxCommandEvent&) {
            Vapron* driver = Driver();
            // While FillVials puts the driver's names into the fields, nothing may be written back
            // to the driver.
            if (m_bFilling || !driver) return;
            driver->SetVialName(i, wxStaticCast(FindWindow(IDC_NAME1 + i), wxTextCtrl)->GetValue());
        }, IDC_NAME1 + i);
    }

    // The hint or the fault below the vials; room for a fault text of four lines.
    auto* hint = new wxBoxSizer(wxHORIZONTAL);
    // The width of -1 sets no minimum. The height is kept even while the icons and texts of this
    // row are hidden, so a fault coming up does not push the page about: with a character height
    // of 16 at normal scale it is 4 * 16 + 4 = 68.
    hint->SetMinSize(wxSize(-1, 4 * GetCharHeight() + FromDIP(4)));
    hint->Add(new wxStaticBitmap(this, IDC_HINT_ICON, VapronPictureBundle(VapronPicHint)), LabelFlags());
    hint->Add(new wxStaticText(this, IDC_HINT, U("Загрузите следующую виалу")), LabelFlags().Border(wxLEFT));
    hint->Add(new wxStaticBitmap(this, IDC_FAULT_ICON, VapronPictureBundle(VapronPicFault)), LabelFlags());
    auto* fault = new wxStaticText(this, IDC_FAULT, wxString());
    hint->Add(fault, wxSizerFlags(1).CentreVertical().Border(wxLEFT));

    // Room for the longest texts, so that the page keeps its size whatever it shows.
    auto widest = [this](int id, const std::vector<wxString>& texts) {
        wxWindow* w = FindWindow(id);
        const wxString shown = w->GetLabel();
        wxSize room;
        for (const wxString& t : texts) {
            // The size the toolkit wants for the text, as it will draw it.
            w->SetLabel(t);
            // Best sizes are cached by the toolkit, so the cache is dropped before measuring the
            // next text.
            w->InvalidateBestSize();
            room.IncTo(w->GetBestSize());
        }
        // The label that was there comes back after the trial texts; what remains is a minimum
        // size of the greatest width and the greatest height found, which may come from different
        // texts. The window must already exist, as it is looked up by id.
        w->SetLabel(shown);
        w->SetMinSize(room);
    };
    std::vector<wxString> modes, statuses{Vapron::StatusText(false, 0)};
    // The loop ends at VapronDM_TakeOutNeedle, inclusive. A mode numbered beyond it would not be
    // measured, and its name could be cut off, because these labels do not grow with their text.
    for (int m = 0; m <= VapronDM_TakeOutNeedle; ++m) modes.push_back(Vapron::GetModeName(m));
    // With the text for the unconnected state put in above, this makes 110 texts: one and the
    // codes 0 to 108.
    for (int code = 0; code <= 108; ++code) statuses.push_back(Vapron::GetStatusCodeText(code));
    widest(IDC_MODE, modes);
    widest(IDC_STATUS, statuses);
    for (int i = 0; i < Vapron::kVials; ++i) widest(IDC_TIME1 + i, {"00:00:00"});

    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(kinds, wxSizerFlags().Border());
    all->Add(state, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT));
    all->Add(vials, wxSizerFlags().Expand().Border());
    auto* progress = new wxStaticText(this, IDC_PROGRESS, wxString(), wxDefaultPosition, wxDefaultSize, fixed);
    widest(IDC_PROGRESS, {U("Ожидание термостатирования флакона 6. Осталось 99999 сек.")});
    all->Add(progress, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT));
    all->Add(hint, wxSizerFlags().Expand().Border());
    SetSizer(all);
    // The page asks for all it may show from the start.
    SetMinSize(GetBestSize());
    // Hidden only after the page has been measured, because sizers leave hidden windows out of
    // their size. Hiding them earlier would make the page's minimum too small for the hint and the
    // fault.
    for (const int id : {IDC_HINT_ICON, IDC_HINT, IDC_FAULT_ICON, IDC_FAULT}) FindWindow(id)->Hide();

    // The texts change only on a page laid out at its full size: the first
    // refresh may wait for the toolkit to give the page its room.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        // A running timer means the page is in front. CallAfter puts the refresh off until the
        // size event has been dealt with, since the refresh may itself call Layout.
        if (m_timer.IsRunning() && IsLaidOut())
            CallAfter([this] {
                RefreshTexts();
                RefreshVialButtons();
            });
    });
    Bind(wxEVT_RADIOBUTTON, &VapronMain::OnRunKind, this, IDC_LOADING, IDC_BLOWING);
    Bind(wxEVT_TIMER, &VapronMain::OnTimer, this);
}

Vapron* VapronMain::Driver() const { return m_sheet.GetDriver(); }

// Needs the driver, so it cannot be part of the constructor's work. A run kind outside 0 to 2 is
// remembered but selects no button, as there is no id for it.
void VapronMain::InitPage() {
    FillVials();
    if (Vapron* driver = Driver()) {
        m_nRunKind = driver->GetRunKind();
        if (m_nRunKind >= 0 && m_nRunKind <= 2)
            wxStaticCast(FindWindow(IDC_LOADING + m_nRunKind), wxRadioButton)->SetValue(true);
    }
}

void VapronMain::FillVials() {
    Vapron* driver = Driver();
    if (!driver) return;
    // Tells the name handler that the changes come from the program. ChangeValue sends no text
    // event of its own, unlike SetValue, so the flag is a second guard.
    m_bFilling = true;
    const auto vials = driver->GetVials();
    for (int i = 0; i < Vapron::kVials; ++i) {
        const Vapron::VapronVial& v = vials[static_cast<size_t>(i)];
        wxStaticCast(FindWindow(IDC_WORKING1 + i), wxCheckBox)->SetValue(v.flags & Vapron::kWorking);
        wxStaticCast(FindWindow(IDC_NAME1 + i), wxTextCtrl)->ChangeValue(v.name);
    }
    m_bFilling = false;
}

void VapronMain::OnRunKind(wxCommandEvent& event) {
    m_nRunKind = event.GetId() - IDC_LOADING;
    // The request is recorded; the mode thread carries it out.
    if (Vapron* driver = Driver()) driver->SetRunKind(m_nRunKind);
    RefreshTexts();
    RefreshVialButtons();
}

// Compares widths only, with the minimum the constructor set. Until it holds, both refresh methods
// return without touching a control.
bool VapronMain::IsLaidOut() const { return GetSize().x >= GetMinSize().x; }

// Covers the times, the fault, the hint and the progress; mode and status are done in
// RefreshVialButtons, so a full update needs both calls. The page is laid out again only if
// something changed, which spares it needless work at each tick of the timer.
void VapronMain::RefreshTexts() {
    Vapron* driver = Driver();
    if (!driver || !IsLaidOut()) return;
    const VapronMainTexts t = VapronMainTexts::Of(driver->GetView());
    bool changed = false;
    // Show returns true only when the visibility really changes, so repeating the same state
    // causes no new layout.
    auto show = [&](int id, bool on) { changed |= FindWindow(id)->Show(on); };
    auto text = [&](int id, const wxString& label) {
        wxWindow* w = FindWindow(id);
        if (w->GetLabel() == label) return;
        w->SetLabel(label);
        changed = true;
    };
    for (int i = 0; i < Vapron::kVials; ++i) {
        const auto& time = t.times[static_cast<size_t>(i)];
        show(IDC_TIME1 + i, time.has_value());
        if (time) text(IDC_TIME1 + i, *time);
    }
    show(IDC_FAULT_ICON, t.showFault);
    show(IDC_FAULT, t.showFault);
    // Compared with the text kept before wrapping, because Wrap puts line breaks into the label
    // and a comparison with the label would then differ at each tick. The kept text outlives the
    // fault's hiding, so the same fault coming back is just shown again.
    if (t.showFault && t.fault != m_faultText) {
        // Wrapped to the page beside its icon.
        m_faultText = t.fault;
        auto* fault = wxStaticCast(FindWindow(IDC_FAULT), wxStaticText);
        fault->SetLabel(t.fault);
        // The page's width less the icon and four gaps, but at least 200. At normal scale a client
        // width of 600 gives 600 - 24 - 20 = 556, and one of 210 would give 166 and is raised to
        // 200.
        fault->Wrap(std::max(FromDIP(200), GetClientSize().x - FromDIP(24) - 4 * FromDIP(5)));
        changed = true;
    }
    show(IDC_HINT_ICON, t.showHint);
    show(IDC_HINT, t.showHint);
    text(IDC_PROGRESS, t.progress);
    if (changed) Layout();
}

// Also called alone after a click on a vial's button or check box. One view serves the labels, the
// enabling and the pictures, so these agree with each other.
void VapronMain::RefreshVialButtons() {
    Vapron* driver = Driver();
    if (!driver || !IsLaidOut()) return;
    const Vapron::View view = driver->GetView();
    const VapronMainTexts t = VapronMainTexts::Of(view);
    bool changed = false;
    for (const auto& [id, label] : {std::pair{IDC_MODE, t.mode}, std::pair{IDC_STATUS, t.status}}) {
        wxWindow* w = FindWindow(id);
        if (w->GetLabel() == label) continue;
        w->SetLabel(label);
        changed = true;
    }
    const bool enabled = VapronVialButtonsEnabled(view);
    for (int i = 0; i < Vapron::kVials; ++i) {
        wxButton* button = wxStaticCast(FindWindow(IDC_VIAL1 + i), wxButton);
        button->Enable(enabled);
        // A disabled button keeps its last picture, and m_pictures keeps that number too. Once the
        // buttons work again, the comparison below finds what changed in between.
        if (!enabled) continue;
        const int picture = VapronVialPicture(view, i);
        if (picture != m_pictures[static_cast<size_t>(i)]) {
            m_pictures[static_cast<size_t>(i)] = picture;
            button->SetBitmap(VapronPictureBundle(picture));
        }
    }
    if (changed) Layout();
}

// Refreshes first so that the page is current before the first tick. If it has no room yet, both
// calls return early, and the size handler makes up for them because the timer is running by then.
void VapronMain::OnSetActive() {
    RefreshTexts();
    RefreshVialButtons();
    m_timer.Start(GetProgrammSetup().GetProcessorTimeB());
}

void VapronMain::OnKillActive() { m_timer.Stop(); }

void VapronMain::OnTimer(wxTimerEvent&) {
    RefreshTexts();
    RefreshVialButtons();
}

// ---- "Основные настройки" ---------------------------------------------------------------

VapronSetup1::VapronSetup1(wxWindow* parent, VapronSettings& sheet) : wxPanel(parent), m_sheet(sheet) {
    // The validators of the controls inside the group boxes are reached too.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_VALIDATE_RECURSIVELY);
    // A group box with a grid of label, control and unit; its controls are the box's children.
    struct Group {
        wxStaticBoxSizer* sizer;
        wxFlexGridSizer* grid;
        wxWindow* box;
    };
    auto group = [this](const char* title) {
        auto* sizer = new wxStaticBoxSizer(wxVERTICAL, this, U(title));
        auto* grid = new wxFlexGridSizer(3, FromDIP(wxSize(8, 5)));
        grid->AddGrowableCol(0);
        sizer->Add(grid, wxSizerFlags(1).Expand().Border());
        return Group{sizer, grid, sizer->GetStaticBox()};
    };
    auto label = [](const Group& g, const char* text) {
        g.grid->Add(new wxStaticText(g.box, wxID_ANY, U(text)), LabelFlags());
    };
    // Fills the three cells of one grid row. The validator ties the field to a member of m_values
    // and carries the value both ways, so the field's text needs no other code. The unit is added
    // even when empty, or the next row would begin in the wrong column.
    auto edit = [&](const Group& g, const char* text, int id, const char* unit, const wxValidator& v) {
        label(g, text);
        g.grid->Add(new wxTextCtrl(g.box, id, wxString(), wxDefaultPosition, FromDIP(wxSize(80, -1)), 0, v),
                    wxSizerFlags().Expand());
        label(g, unit);
    };
    auto check = [](const Group& g, int id, const char* text, bool* value) {
        auto* row = new wxFlexGridSizer(1, 0, 0);
        // The validator keeps the pointer it is given, so the bool must outlive the control. Here
        // it is a member of m_values, which PageFromDevice overwrites in place and does not
        // replace.
        row->Add(new wxCheckBox(g.box, id, U(text), wxDefaultPosition, wxDefaultSize, 0, wxGenericValidator(value)));
        g.sizer->Add(row, wxSizerFlags().Border(wxLEFT | wxRIGHT | wxBOTTOM));
    };

    const Group work = group("Режим работы");
    edit(work, "Время термостатирования", IDC_INCUBATION, "мин", CTextAtofValidator<double>(&m_values.incubationMin));
    edit(work, "Время накачки", IDC_PUMPING, "мин", CTextAtofValidator<double>(&m_values.pumpingMin));
    edit(work, "Время продувки иглы", IDC_PURGE, "сек", CTextAtofValidator<double>(&m_values.purgeSec));
    edit(work, "Время дозирования", IDC_DOSING, "сек", CTextAtofValidator<double>(&m_values.dosingSec));
    edit(work, "Дозирований из одного флакона", IDC_DOSES, "", CIntTextValidator<int>(&m_values.dosesPerVial));
    check(work, IDC_ONE_PUMPING, "При дозировании серии из одного флакона - только одна накачка",
          &m_values.onlyOnePumping);

    const Group start = group("Запуск анализов");
    label(start, "Прибор");
    start.grid->Add(new wxChoice(start.box, IDC_HOST), wxSizerFlags().Expand());
    start.grid->AddSpacer(0);
    label(start, "Дозирующий кран");
    auto* crane = new wxChoice(start.box, IDC_CRANE);
    // The stored crane is the list index, counted from 0: "Кран-1" is 0 and "Кран-4" is 3.
    for (int k = 1; k <= 4; ++k) crane->Append(wxString::Format(U("Кран-%d"), k));
    start.grid->Add(crane, wxSizerFlags().Expand());
    start.grid->AddSpacer(0);
    label(start, "Запуск каналов");
    auto* channels = new wxFlexGridSizer(4, 0, 0);
    for (int c = 0; c < 4; ++c)
        channels->Add(new wxCheckBox(start.box, IDC_CHANNEL1 + c, wxString::Format("%d", c + 1), wxDefaultPosition,
                                     wxDefaultSize, 0, wxGenericValidator(&m_values.channels[c])),
                      wxSizerFlags().Border(wxRIGHT));
    start.grid->Add(channels, LabelFlags());
    start.grid->AddSpacer(0);

    const Group sound = group("Звуковые оповещения о загрузке флаконов");
    edit(sound, "Время цикла анализов", IDC_CYCLE, "мин", CTextAtofValidator<double>(&m_values.cycleMin));
    check(sound, IDC_INFO, "Сообщать о времени загрузки очередного флакона", &m_values.showInfo);

    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(work.sizer, wxSizerFlags().Expand().Border());
    all->Add(start.sizer, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT));
    all->Add(sound.sizer, wxSizerFlags().Expand().Border());
    SetSizer(all);

    // Bound on the page, which the events of the controls inside the group boxes reach on their
    // way up. Typing only marks the sheet as modified; the text itself is read later by
    // ReadControls.
    Bind(wxEVT_CHOICE, &VapronSetup1::OnChoiceOrCheck, this);
    Bind(wxEVT_CHECKBOX, &VapronSetup1::OnChoiceOrCheck, this);
    Bind(wxEVT_TEXT, [this](wxCommandEvent& e) {
        e.Skip();
        if (!m_bFilling) m_sheet.SetModified(true);
    });
}

Vapron* VapronSetup1::Driver() const { return m_sheet.GetDriver(); }

// The device list must be filled before the values are shown, because ValuesToControls can select
// a host only if its index is already in the list.
void VapronSetup1::InitPage() {
    auto* hosts = wxStaticCast(FindWindow(IDC_HOST), wxChoice);
    hosts->Clear();
    if (Vapron* driver = Driver(); driver && driver->GetManager())
        for (const wxString& text : samplers::DeviceChoiceTexts(*driver->GetManager())) hosts->Append(text);
    ValuesToControls();
}

void VapronSetup1::ValuesToControls() {
    m_bFilling = true;
    TransferDataToWindow();
    auto select = [this](int id, int index) {
        auto* c = wxStaticCast(FindWindow(id), wxChoice);
        // An index the list does not have leaves the choice empty: host 2 with two devices listed
        // selects nothing. The readers skip an empty choice, so m_values keeps the 2 and Apply
        // does not alter the stored host.
        c->SetSelection(index >= 0 && index < static_cast<int>(c->GetCount()) ? index : wxNOT_FOUND);
    };
    select(IDC_HOST, m_values.host);
    select(IDC_CRANE, m_values.crane);
    m_bFilling = false;
}

// Takes over all choices and check boxes, whichever of them sent the event. The numeric fields are
// left out, as their text may be half typed.
void VapronSetup1::OnChoiceOrCheck(wxCommandEvent& event) {
    event.Skip();
    if (m_bFilling) return;
    const int host = wxStaticCast(FindWindow(IDC_HOST), wxChoice)->GetSelection();
    if (host != wxNOT_FOUND) m_values.host = host;
    const int crane = wxStaticCast(FindWindow(IDC_CRANE), wxChoice)->GetSelection();
    if (crane != wxNOT_FOUND) m_values.crane = crane;
    for (int c = 0; c < 4; ++c)
        m_values.channels[c] = wxStaticCast(FindWindow(IDC_CHANNEL1 + c), wxCheckBox)->GetValue();
    m_values.showInfo = wxStaticCast(FindWindow(IDC_INFO), wxCheckBox)->GetValue();
    m_values.onlyOnePumping = wxStaticCast(FindWindow(IDC_ONE_PUMPING), wxCheckBox)->GetValue();
    m_sheet.SetModified(true);
}

void VapronSetup1::PageFromDevice() {
    if (Vapron* driver = Driver()) m_values = VapronSetupValues::FromConfig(driver->GetConfig());
    ValuesToControls();
}

void VapronSetup1::PageToDevice() {
    Vapron* driver = Driver();
    if (!driver) return;
    // Starts from the driver's present configuration and changes only what this page holds, so the
    // other settings survive the write.
    Vapron::Config config = driver->GetConfig();
    m_values.ToConfig(config);
    driver->SetConfig(config);
}

bool VapronSetup1::ReadControls() {
    // The first refusal ends the reading. Some members of m_values may have been renewed by then,
    // but the driver has not been touched.
    if (!Validate() || !TransferDataFromWindow()) return false;
    const int host = wxStaticCast(FindWindow(IDC_HOST), wxChoice)->GetSelection();
    if (host != wxNOT_FOUND) m_values.host = host;
    const int crane = wxStaticCast(FindWindow(IDC_CRANE), wxChoice)->GetSelection();
    if (crane != wxNOT_FOUND) m_values.crane = crane;
    return true;
}

// Judges m_values.dosingSec and not the text in the field, so ReadControls must have run before
// it. Without a driver there is nothing to write and the check passes.
bool VapronSetup1::CheckDozeTime() {
    if (!Driver()) return true;
    const auto refusal = VapronDozeTimeRefusal(m_values.dosingSec);
    if (!refusal) return true;
    TalveroMessageBox(*refusal, MB_OK | MB_ICONWARNING);
    // The page comes to the front first, since a control on a hidden page cannot take the focus.
    m_sheet.ActivatePage(this);
    FindWindow(IDC_DOSING)->SetFocus();
    return false;
}

// ---- The sheet --------------------------------------------------------------------------

VapronSettings::VapronSettings(wxWindow* parent) : CTwoPageSheet(parent, kCaption) {}

void VapronSettings::PagesFromDevice() {
    m_pMain->PageFromDevice();
    m_pSetup->PageFromDevice();
}

void VapronSettings::PagesToDevice() {
    m_pMain->PageToDevice();
    m_pSetup->PageToDevice();
}

// Nothing reaches the driver until both checks have passed; a failed one leaves the sheet open
// with the entries in place. Here the page is brought forward by hand, while CheckDozeTime does
// that itself.
void VapronSettings::Apply(bool close) {
    // The texts typed into the setup page count, also when it was not left.
    if (!m_pSetup->ReadControls()) {
        ActivatePage(m_pSetup);
        return;
    }
    if (!m_pSetup->CheckDozeTime()) return;
    PagesToDevice();
    Finish(close);
}

// The handler returns 1 only when the sheet ended with OK. A device that is not a Vapron gives 0
// and opens no window. The sheet lives on the stack for the length of the modal call.
void InstallVapronWindows() {
    GetDeviceKinds().SetSettingsWindow(DeviceVapron, [](CSerialADC& device) {
        auto* driver = dynamic_cast<Vapron*>(&device);
        if (!driver) return 0;
        VapronSettings sheet(nullptr);
        return sheet.DoModalForDevice(driver) == wxID_OK ? 1 : 0;
    });
}

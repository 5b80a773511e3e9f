/*
 * Builds a page of read-only fields, texts and lamps, then finds them again by window id, so the
 * id arrays tie the layout to the values. Coming to the front starts a timer, and each tick
 * rereads the instrument's state and rewrites only what differs. Which lines this instrument has
 * is settled on activation, while lamps follow every refresh. The helpers that change a control
 * only raise a relayout flag, and the method that called them lays the page out afterwards. The
 * plug-and-play button hands the device to the installed runner and then cancels the whole sheet.
 */
#include "gc/ui/DlgQuarlenMon.h"

#include <algorithm>
#include <cmath>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/image.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "base/StringTable.h"
#include "gc/Quarlen.h"
#include "gc/QuarlenBoards.h"
#include "gc/QuarlenMonitor.h"
#include "gc/QuarlenPageModels.h"
#include "gc/QuarlenPlugAndPlayHook.h"
#include "gc/QuarlenTermostat.h"
#include "gc/ui/QuarlenSettingsSheet.h"
#include "gc/ui/QuarlenPageLayout.h"

namespace {

using quarlen_ui::Centred;
using quarlen_ui::Group;

size_t At(int i) { return static_cast<size_t>(i); }

// A round lamp of the colour on a transparent ground.
wxBitmap Lamp(const wxColour& colour, int size) {
    // The pixel colours are set for the whole square; the alpha channel alone cuts out the circle,
    // so InitAlpha must come before the SetAlpha calls below.
    wxImage image(size, size);
    image.InitAlpha();
    const double r = size / 2.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // The distance is taken from the pixel's middle, hence the 0.5. With size 14, r is 7,
            // and pixel (0, 7) has d = hypot(-6.5, 0.5), about 6.52: it lies beyond r - 2 = 5, so
            // it is darkened to 0.6.
            const double d = std::hypot(x + 0.5 - r, y + 0.5 - r);
            // Dark rim, soft edge.
            const double shade = d > r - 2.0 ? 0.6 : 1.0;
            image.SetRGB(x, y, static_cast<unsigned char>(colour.Red() * shade),
                         static_cast<unsigned char>(colour.Green() * shade),
                         static_cast<unsigned char>(colour.Blue() * shade));
            // Alpha falls from 255 to 0 over the last pixel of the radius, which smooths the edge.
            // At d = 6.52 and r = 7 it is about 122; a corner pixel lies outside the circle, where
            // the clamp turns the negative result into 0.
            image.SetAlpha(x, y, static_cast<unsigned char>(std::clamp((r - d) * 255.0, 0.0, 255.0)));
        }
    return wxBitmap(image);
}



}  // namespace

// Creates every control once, including those this instrument may lack; they are hidden later, not
// left out. The fields stay empty until OnSetActive fills them. The timer is owned by the page, so
// its ticks arrive at the handler bound on the last line.
DlgQuarlenMon::DlgQuarlenMon(wxWindow* parent, CQuarlenSettingsSheet& sheet)
    : CQuarlenSheetPage(parent, sheet), m_timer(this) {
    const wxSize valueSize(FromDIP(64), -1);
    auto value = [&](int id) { return new wxTextCtrl(this, id, wxString(), wxDefaultPosition, valueSize, wxTE_READONLY); };
    auto text = [&](int id, const wxString& label = wxString()) { return new wxStaticText(this, id, label); };
    // A text whose room is that of its widest expected value.
    auto line = [&](int id, const wxString& widest) {
        // Reserving the widest expected text keeps the page from being laid out again whenever a
        // reading gains a digit.
        auto* t = text(id);
        t->SetMinSize(wxSize(GetTextExtent(widest).x + FromDIP(4), -1));
        return t;
    };
    const int lamp = FromDIP(14);
    const wxBitmap lit = Lamp(wxColour(255, 140, 0), lamp);
    const wxBitmap out = Lamp(wxColour(150, 150, 150), lamp);
    const wxBitmap pressed = Lamp(wxColour(0, 170, 0), lamp);

    // The gas channels.
    auto* gasBox = Group(this, "РГП");
    auto* gases = new wxFlexGridSizer(5, FromDIP(wxSize(6, 2)));
    // Fills the head cell above the channel titles, so that the four heads stand over the four
    // value columns.
    gases->AddSpacer(0);
    for (const char* head : {"расход, см3/мин", "Pвх, кгс/см2", "Pвых, кгс/см2", "Vкл, В"})
        gases->Add(text(wxID_ANY, U(head)), wxSizerFlags().Bottom());
    for (int n = 0; n < 16; ++n) {
        auto* title = text(kTitle[At(n)], wxString::Format("%d.", n + 1));
        title->SetMinSize(wxSize(FromDIP(110), -1));
        gases->Add(title, Centred());
        // The order of the ids must match the order of the heads above: flow, inlet, outlet, valve
        // voltage.
        for (int id : {kFlow[At(n)], kInlet[At(n)], kOutlet[At(n)], kValve[At(n)]}) gases->Add(value(id), Centred());
    }
    gasBox->Add(gases, wxSizerFlags().Border(wxALL, FromDIP(4)));

    // The detectors' signals.
    auto* signalBox = Group(this, "Сигнал детектора, мВ");
    auto* signals = new wxFlexGridSizer(2, FromDIP(wxSize(6, 2)));
    for (int n = 0; n < 4; ++n) {
        auto* label = text(kDetectorLabel[At(n)], wxString::Format(U("Детектор %d"), n + 1));
        label->SetMinSize(wxSize(FromDIP(110), -1));
        signals->Add(label, Centred());
        signals->Add(value(kSignal[At(n)]), Centred());
    }
    signalBox->Add(signals, wxSizerFlags().Border(wxALL, FromDIP(4)));

    // The lines beside them.
    auto* lines = new wxFlexGridSizer(2, FromDIP(wxSize(6, 4)));
    lines->Add(text(wxID_ANY, U("220 В")), Centred());
    lines->Add(value(IDC_MAINS), Centred());
    lines->Add(text(wxID_ANY, U("Питание детекторов")), Centred());
    lines->Add(line(IDC_SUPPLY, U("Детектор 4=300 Детектор 4=300 Детектор 4=300 Детектор 4=300")), Centred());
    lines->Add(text(IDC_SHUTTER_LABEL, U("Заслонки")), Centred());
    lines->Add(line(IDC_SHUTTER, U("Закрытие")), Centred());
    lines->Add(text(IDC_COOLING_LABEL, U("Система захолаживания")), Centred());
    lines->Add(line(IDC_COOLING, GetCoolingText(-888.88f, 88.88f)), Centred());
    m_pChoice = new wxChoice(this, IDC_PRESSURE_CHOICE);
    // The position in this list is itself the choice number given to GetPressure: entries 0 to 3
    // are the doses 1 to 4, and entry 4 is the atmosphere. Reordering the entries would show the
    // wrong pressure.
    for (int k = 1; k <= 4; ++k) m_pChoice->Append(wxString::Format(U("Давление в дозе %d"), k));
    m_pChoice->Append(U("Атмосферное давление"));
    m_pChoice->SetSelection(m_pressureChoice);
    m_pChoice->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnPressureChoice(); });
    lines->Add(m_pChoice, Centred());
    lines->Add(line(IDC_PRESSURE, FormatMonitorPressure(88.8888f)), Centred());

    // The flames: the lamp burning or out of each detector.
    auto* flames = new wxBoxSizer(wxHORIZONTAL);
    flames->Add(text(wxID_ANY, U("Пламя")), Centred());
    for (int n = 0; n < 4; ++n) {
        flames->Add(new wxStaticBitmap(this, kFlameLit[At(n)], lit), Centred().Border(wxLEFT, FromDIP(6)));
        flames->Add(new wxStaticBitmap(this, kFlameOut[At(n)], out), Centred().Border(wxLEFT, FromDIP(6)));
    }
    // The buttons, each lamp lit while its button is pressed.
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(text(wxID_ANY, U("Кнопки:")), Centred());
    // An empty strip as high as a lamp: the lamps start hidden and take no room, so without it the
    // row could change height when a button is pressed.
    buttons->Add(0, lamp);
    for (int id : kButton) {
        auto* b = new wxStaticBitmap(this, id, pressed);
        b->Hide();
        buttons->Add(b, Centred().Border(wxLEFT, FromDIP(6)));
    }

    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(signalBox);
    right->Add(lines, wxSizerFlags().Border(wxTOP));
    right->Add(flames, wxSizerFlags().Border(wxTOP));
    right->Add(buttons, wxSizerFlags().Border(wxTOP));
    right->Add(line(IDC_MODERNISATION, U("Модернизация с ТСП")), wxSizerFlags().Border(wxTOP));
    right->Add(line(IDC_TEST_VALUES, GetTestValuesText({-8.88888e+30f, -8.88888e+30f, -8.88888e+30f, -8.88888e+30f})),
               wxSizerFlags().Border(wxTOP));
    // The doubled ampersand shows as one; a single one would mark a keyboard mnemonic.
    auto* plugAndPlay = new wxButton(this, IDC_PLUG_AND_PLAY, "Plug && Play");
    plugAndPlay->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPlugAndPlay(); });
    right->Add(plugAndPlay, wxSizerFlags().Border(wxTOP));

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(gasBox, wxSizerFlags().Border(wxALL));
    top->Add(right, wxSizerFlags().Border(wxALL));
    SetSizerAndFit(top);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { RefreshValues(); });
}

// Zero also stands for "nothing to show": the callers that decide visibility hide the pressure
// when they get it.
float DlgQuarlenMon::GetPressure(int choice) const {
    const CQuarlen* device = m_sheet.GetDevice();
    return device ? GetMonitorPressure(device->GetBoard(), device->GetModules(), choice) : 0.0f;
}

// The layout is not redone here, only asked for through m_bRelayout, so a pass over many controls
// costs one Layout. An unknown id counts as no change.
bool DlgQuarlenMon::ShowControl(int id, bool show) {
    wxWindow* w = FindWindow(id);
    if (!w || w->IsShown() == show) return false;
    w->Show(show);
    m_bRelayout = true;
    return true;
}

void DlgQuarlenMon::SetText(int id, const wxString& text) {
    wxWindow* w = FindWindow(id);
    if (auto* edit = dynamic_cast<wxTextCtrl*>(w)) {
        // The comparison leaves an unchanged field alone, so a tick does not disturb a selection
        // the user made for copying. ChangeValue, unlike SetValue, sends no text event.
        if (edit->GetValue() != text) edit->ChangeValue(text);
        return;
    }
    if (!w || w->GetLabel() == text) return;
    w->SetLabel(text);
    // Only a text that needs more width than it has asks for a new layout; a shorter one keeps its
    // room, so the lines do not jump about.
    if (w->GetBestSize().x > w->GetSize().x) m_bRelayout = true;
}

// Fills the values first and settles the optional lines after them. RefreshValues may already lay
// the page out and clear the flag, so the flag is tested once more for what UpdateOptionalLines
// changed.
void DlgQuarlenMon::OnSetActive() {
    CQuarlen* device = m_sheet.GetDevice();
    if (!device) return;
    // The service parts for experienced users only.
    const bool service = GetProgrammSetup().GetAccessLevel() > 2;
    ShowControl(IDC_PLUG_AND_PLAY, service);
    ShowControl(IDC_TEST_VALUES, service);
    const CQuarlenParts::TermostatSet& zones = device->GetBoard().GetZones();
    // Only detectors that are present take the name of their zone; the others keep the numbered
    // label from the constructor.
    for (int n = 0; n < 4; ++n)
        if (device->GetModules().GetDetector(n)) SetText(kDetectorLabel[At(n)], zones.GetChannelZoneName(n));
    // The interval is read at each activation, so a changed setting takes effect when the page
    // next comes to the front.
    m_timer.Start(GetProgrammSetup().GetProcessorTimeB());
    RefreshValues();
    UpdateOptionalLines();
    if (m_bRelayout) Layout();
    m_bRelayout = false;
}

bool DlgQuarlenMon::OnKillActive() {
    m_timer.Stop();
    return true;
}

// Runs on activation and not on the timer, so a line whose module comes or goes while the page is
// in front changes only at the next activation.
void DlgQuarlenMon::UpdateOptionalLines() {
    CQuarlen* device = m_sheet.GetDevice();
    if (!device) return;
    // The shutters' line and its label belong only to an instrument whose modernisation code is 0.
    const bool shutters = device->GetBoard().GetModernisation() == 0;
    ShowControl(IDC_SHUTTER, shutters);
    ShowControl(IDC_SHUTTER_LABEL, shutters);
    const bool cooling = device->GetModules().GetFrige(0) != nullptr;
    ShowControl(IDC_COOLING_LABEL, cooling);
    ShowControl(IDC_COOLING, cooling);
    ShowControl(IDC_PRESSURE_CHOICE, GetPressure(0) != 0.0f || GetPressure(kMonitorAtmosphere) != 0.0f);
    ShowControl(IDC_PRESSURE, GetPressure(m_pressureChoice) != 0.0f);
    for (int n = 0; n < 16; ++n) {
        // Title and flow share one flag, while the two pressures and the valve voltage each have
        // their own, so a row can have gaps.
        const QuarlenMonitorRow row = GetMonitorRow(device->GetModules().GetGasChannel(n).get());
        ShowControl(kTitle[At(n)], row.titleAndFlow);
        ShowControl(kFlow[At(n)], row.titleAndFlow);
        ShowControl(kInlet[At(n)], row.inlet);
        ShowControl(kOutlet[At(n)], row.outlet);
        ShowControl(kValve[At(n)], row.valve);
    }
}

// Reached from the timer, from OnSetActive and from a new pressure choice. It fills hidden
// controls as well, so a line shown later already has its value.
void DlgQuarlenMon::RefreshValues() {
    CQuarlen* device = m_sheet.GetDevice();
    if (!device) return;
    const CQuarlenParts::ModulList& modules = device->GetModules();
    const CQuarlenParts::DevBU& board = device->GetBoard();
    // Readings the instrument has not sent (no status yet on this link, or
    // no such detector) show that nothing is known.
    const bool known = device->IsStatusKnown();
    const auto reading = [known](const char* format, double value) {
        return known ? FormatC(format, value) : QuarlenNoValueText();
    };
    for (int n = 0; n < 16; ++n) {
        SetText(kInlet[At(n)], reading("%.3f", modules.GetGasPin(n)));
        SetText(kOutlet[At(n)], reading("%.3f", modules.GetGasPout(n)));
        SetText(kValve[At(n)], reading("%.3f", modules.GetGasValveVoltage(n)));
        SetText(kFlow[At(n)], reading("%.3f", modules.GetGasFlow(n)));
        SetText(kTitle[At(n)], modules.GetGasChannelTitle(n));
    }
    SetText(IDC_SUPPLY, device->GetDetectorValuesText());
    SetText(IDC_PRESSURE, FormatMonitorPressure(GetPressure(m_pressureChoice)));
    SetText(IDC_SHUTTER, known ? GetShutterText(board.GetFlapPosition()) : QuarlenNoValueText());
    // A signal needs two things: the detector must be present and the status known. The second
    // test is inside reading.
    for (int n = 0; n < 4; ++n)
        SetText(kSignal[At(n)], modules.GetDetector(n) ? reading("%.3f", modules.GetDetectorSignal(n))
                                                       : QuarlenNoValueText());
    SetText(IDC_MAINS, reading("%.1f", board.GetMains()));
    const int buttons = board.GetInputByte();
    // Bit j of the input byte drives lamp j. A byte of 5 (binary 101) shows lamps 0 and 2, that is
    // buttons 1 and 3, and hides the other six.
    for (int j = 0; j < 8; ++j) ShowControl(kButton[At(j)], (buttons & (1 << j)) != 0);
    // The two lamps of a detector exclude each other, and a mark that is neither Lit nor Out hides
    // both.
    for (int n = 0; n < 4; ++n) {
        const QuarlenFlameMark mark = GetFlameMark(modules, board.GetZones(), n);
        ShowControl(kFlameLit[At(n)], mark == QuarlenFlameMark::Lit);
        ShowControl(kFlameOut[At(n)], mark == QuarlenFlameMark::Out);
    }
    SetText(IDC_MODERNISATION, GetModernisationText(board.GetModernisation()));
    SetText(IDC_TEST_VALUES, known ? GetTestValuesText({device->GetFx(0), device->GetFx(1), device->GetFx(2),
                                                         device->GetFx(3)})
                                   : QuarlenNoValueText());
    // Without a cooling module the text is left as it is; UpdateOptionalLines hides that line on
    // activation.
    if (const auto frige = modules.GetFrige(0))
        SetText(IDC_COOLING, known ? GetCoolingText(frige->GetCoolantTemperature(), frige->GetPumpVoltage())
                                   : QuarlenNoValueText());
    if (m_bRelayout) Layout();
    m_bRelayout = false;
}

void DlgQuarlenMon::OnPressureChoice() {
    m_pressureChoice = m_pChoice->GetSelection();
    // Comes before RefreshValues, whose closing Layout then also takes in the pressure text that
    // appeared or vanished here.
    ShowControl(IDC_PRESSURE, GetPressure(m_pressureChoice) != 0.0f);
    RefreshValues();
}

// The sheet is closed even when no runner is installed, since only the run itself depends on it.
// The device index counts from 0, so device 0 is announced as number 1.
void DlgQuarlenMon::OnPlugAndPlay() {
    m_pressureChoice = m_pChoice->GetSelection();
    CQuarlen* device = m_sheet.GetDevice();
    if (!device) return;
    // The run ends with the instrument's parameters exchanged anew; the
    // sheet's values are then stale, so it closes without applying them.
    if (const QuarlenPlugAndPlayRunner& run = GetQuarlenPlugAndPlayRunner())
        run(*device, wxString::Format(U("# Начало поиска модулей (Прибор %d)"), device->GetDeviceIndex() + 1));
    // The user may have ended the sheet meanwhile.
    if (!m_sheet.IsModal()) return;
    // Imitates a press of the sheet's Cancel button, so that the sheet closes by its usual cancel
    // path. ProcessEvent handles the event before it returns, so nothing of the page is used after
    // it.
    wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
    cancel.SetEventObject(&m_sheet);
    m_sheet.GetEventHandler()->ProcessEvent(cancel);
}

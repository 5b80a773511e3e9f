/*
 * Lets a user set flows and calibrate the two channels of a gas regulator module, writing straight
 * into the module's parameters instead of an edited copy. Selecting a channel runs
 * OnChannelSelected and then Reload, which fills the fields from that channel; a typed flow goes
 * through the linked mass and volumetric handlers to ApplySetpoint. The chosen point m_point and
 * the real volumetric flow decide in UpdateCalibrationState which buttons can be seen. Handlers
 * that set a flow or start a calibration return at once below access level 5. OnClose undoes the
 * forced settings made on the way.
 */
#include "gc/ui/DlgQuarlenGaseCalib.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/NumberFormat.h"
#include "base/NumberText.h"
#include "base/ProgrammSetup.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "gc/Quarlen.h"
#include "gc/QuarlenGas.h"
#include "gc/ui/DlgQuarlenKoeffIMT.h"
#include "gc/ui/DlgQuarlenSoplo.h"
#include "gc/ui/QuarlenModulDialogs.h"

using DevGas2 = CQuarlenParts::DevGas2;
using GasChannel = CQuarlenParts::GasChannel;
using ParamInDev = CQuarlenParts::ParamInDev;

namespace {

// Channel parameter offsets of the limits and the loop coefficients, in the
// order of their edits.
constexpr int kMaxFlowOffset = 30;
constexpr int kMaxPressureOffset = GasChannel::ParMaxPressure;
constexpr int kLoopOffsets[6] = {44, 45, 46, 15, 16, 28};
constexpr int kConverterOffset = 50;
// Used when a wheel event reports a delta of 0, which would otherwise be a division by zero.
constexpr int kWheelDelta = 120;

const char* const kGasNames[6] = {"Азот", "Гелий", "Аргон", "Водород", "Воздух", "Метан"};
const char* const kOptionNames[5] = {"отключить канал полностью", "без входного давления", "без выходного давления",
                                     "без мембраны", "реальный расход"};

// The controls that access level 4 shows without letting them be used.
const int kMonitorDisabled[] = {5,    6,    2469, 2798, 2470, 2803, 2801, 2472, 2807, 2291, 2292, 2293, 2294,
                                2295, 2296, 2808, 2812, 2813, 2802, 2809, 2471, 2475, 2818, 2819, 2821, 2805,
                                2822, 2823, 2824, 2825, 2826, 2806, 2811, 2827, 2828, 2829, 2830, 2831, 2832,
                                2892, 2893, 2935};

// A parameter the channel does not have is passed over silently, so callers need no check of their
// own.
void SetParam(GasChannel& channel, int offset, double value) {
    if (ParamInDev* p = channel.GetServiceParam(offset)) p->SetFloat(static_cast<float>(value));
}

// A missing parameter reads as 0, so its field shows 0.00 and not an error.
double GetParam(GasChannel& channel, int offset) {
    ParamInDev* p = channel.GetServiceParam(offset);
    return p ? p->GetFloat() : 0.0;
}

}  // namespace

int DlgQuarlenGaseCalib::RunForModule(wxWindow* parent, const std::shared_ptr<DevGas2>& module) {
    // Command 36 goes to 1 before the dialog exists and back to 0 in OnClose. The two belong
    // together, so a new way out of the dialog has to pass through OnClose. Without a module the
    // dialog still opens, with Channel() null throughout.
    if (module) module->GetCommand36().SetInt(1);
    DlgQuarlenGaseCalib dialog(parent, module);
    return dialog.ShowModal();
}

// The order matters. The controls come first because the later steps look them up by id; then gas
// and ambient values are put into the members and PutValues shows them. Only after that may
// OnChannelSelected run, as it reads channel and gas back out of the radio buttons.
DlgQuarlenGaseCalib::DlgQuarlenGaseCalib(wxWindow* parent, std::shared_ptr<DevGas2> module)
    : wxDialog(parent, wxID_ANY, U("Настройка РГП"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_module(std::move(module)),
      m_timer(this) {
    BuildControls();
    // Opening.
    if (m_module && Level5()) {
        // OnChannelSelected writes m_gas into the channel at this level, so the channel's own gas
        // has to be picked up first, or opening the dialog could change it. A hydrogen and air
        // regulator has a fixed gas per channel: hydrogen on channel 0, air on the other.
        m_gas = m_module->IsHydrogenAirRegulator() ? (m_channel == 0 ? kGasHydrogen : kGasAir)
                                                   : Channel()->GetGasType();
        // Both channels go to flow mode, not just the selected one, since OnFlowOn sends a flow to
        // both.
        for (int c = 0; c < 2; ++c) m_module->GetChannel(c).SetMode(GasChannel::ModeFlow);
    }
    LoadAmbient();
    PutValues();
    // Up to and including version 0x3000 the three inlet loop fields are locked; the outlet's
    // three are not touched by this.
    if (m_module && m_module->GetVersion() <= 0x3000)
        for (int id = IDC_PIN_P; id < IDC_PIN_P + 3; ++id) FindWindow(id)->Disable();
    OnChannelSelected();
    Bind(wxEVT_TIMER, &DlgQuarlenGaseCalib::OnTimer, this);
    m_timer.Start(300);
    wxFont big = FindWindow(IDC_VALVE)->GetFont();
    big.SetWeight(wxFONTWEIGHT_NORMAL);
    big.SetPixelSize(wxSize(0, 30));
    FindWindow(IDC_VALVE)->SetFont(big);
    // Only the low 24 bits of the modificator go into the title, as six hex digits: 0x12AB is
    // shown as 0012ab.
    if (m_module)
        SetTitle(FormatC("%s (%s  %s)", GetModuleKindText(m_module->GetType(), m_module->GetModificator()).utf8_str().data(),
                         m_module->GetVersionText().utf8_str().data(),
                         FormatC("%06x", m_module->GetModificator() & 0xFFFFFFu).utf8_str().data()));
    // Ids without a window are skipped, so the table may name controls this dialog does not
    // create.
    if (GetProgrammSetup().GetAccessLevel() == 4)
        for (int id : kMonitorDisabled)
            if (wxWindow* w = FindWindow(id)) w->Disable();
    // Enter and Esc do not close the dialog.
    SetEscapeId(wxID_NONE);
    Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& e) {
        const int key = e.GetKeyCode();
        // Only these three keys are swallowed. The others must be skipped on, or the edits would
        // receive no typing.
        if (key != WXK_RETURN && key != WXK_NUMPAD_ENTER && key != WXK_ESCAPE) e.Skip();
    });
    // The title bar's close button is led to OnClose too, so that the module's forced settings are
    // undone on this way out as well.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnClose(); });
    // The wheel reaches whichever control is under the pointer.
    std::function<void(wxWindow*)> bindWheel = [&](wxWindow* w) {
        w->Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) {
            // While a wheel mode is armed the wheel turns the setting alone; otherwise the event
            // is skipped so that the controls keep their own use of it. A rotation of -240 at a
            // delta of 120 makes -2 notches.
            if (m_valveWheel || m_converterWheel)
                OnWheel(e.GetWheelRotation() / (e.GetWheelDelta() ? e.GetWheelDelta() : kWheelDelta));
            else
                e.Skip();
        });
        for (wxWindow* child : w->GetChildren()) bindWheel(child);
    };
    // Walks the tree of controls once, so it has to come after BuildControls; a control created
    // later would not pass on the wheel.
    bindWheel(this);
    Fit();
    CentreOnParent();
}

// Creates the controls group by group and ties them to their handlers without reading the module;
// the values come in afterwards through PutValues and Reload. The point buttons and the loop
// fields are found again by adding an index to the first id of their run, so those runs must stay
// consecutive.
void DlgQuarlenGaseCalib::BuildControls() {
    const wxSizerFlags centred = wxSizerFlags().CentreVertical();
    const wxSize field(FromDIP(70), -1);
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto button = [this](int id, const char* label) {
        auto* b = new wxButton(this, id, U(label), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
        return b;
    };
    auto edit = [&](int id, long style = 0) { return new wxTextCtrl(this, id, wxString(), wxDefaultPosition, field, style); };

    // Channel, gas and the ambient values.
    auto* head = new wxBoxSizer(wxHORIZONTAL);
    auto* channels = new wxStaticBoxSizer(wxVERTICAL, this, U("Канал"));
    m_channelRadio[0] = new wxRadioButton(channels->GetStaticBox(), IDC_CHANNEL1, U("Газ1"), wxDefaultPosition,
                                          wxDefaultSize, wxRB_GROUP);
    m_channelRadio[1] = new wxRadioButton(channels->GetStaticBox(), IDC_CHANNEL2, U("Газ2"));
    for (wxRadioButton* r : m_channelRadio) {
        channels->Add(r, wxSizerFlags().Border(wxALL, 2));
        r->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnChannelSelected(); });
    }
    head->Add(channels, wxSizerFlags().Expand().Border(wxALL, 4));
    auto* gases = new wxStaticBoxSizer(wxVERTICAL, this, U("Газ"));
    auto* gasGrid = new wxGridSizer(2, FromDIP(wxSize(8, 2)));
    for (int g = 0; g < 6; ++g) {
        // Only the first button opens a radio group, which makes the six gases exclude one
        // another. The button's place g is also the value kept in m_gas.
        m_gasRadio[static_cast<size_t>(g)] = new wxRadioButton(gases->GetStaticBox(), IDC_GAS0 + g, U(kGasNames[g]),
                                                               wxDefaultPosition, wxDefaultSize, g == 0 ? wxRB_GROUP : 0);
        gasGrid->Add(m_gasRadio[static_cast<size_t>(g)]);
        m_gasRadio[static_cast<size_t>(g)]->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnGas(); });
    }
    gases->Add(gasGrid, wxSizerFlags().Border(wxALL, 2));
    head->Add(gases, wxSizerFlags().Expand().Border(wxALL, 4));
    auto* ambient = new wxStaticBoxSizer(wxVERTICAL, this, U("Окружающая среда"));
    auto* ambientGrid = new wxFlexGridSizer(2, FromDIP(wxSize(6, 2)));
    for (const auto& [id, label] : {std::pair{IDC_TEMPERATURE, "Температура"}, std::pair{IDC_PRESSURE, "Давление"}}) {
        ambientGrid->Add(new wxStaticText(ambient->GetStaticBox(), wxID_ANY, U(label)), centred);
        auto* e = new wxTextCtrl(ambient->GetStaticBox(), id, wxString(), wxDefaultPosition, field);
        ambientGrid->Add(e, centred);
        // The lambdas need a plain copy, as a structured binding cannot be captured by name before
        // C++20.
        const int which = id;
        e->Bind(wxEVT_TEXT, [this, which](wxCommandEvent&) { OnAmbientChanged(which); });
        // The focus event is skipped on because the control itself also has to see that it lost
        // the focus.
        e->Bind(wxEVT_KILL_FOCUS, [this, which](wxFocusEvent& ev) {
            OnAmbientLeft(which);
            ev.Skip();
        });
    }
    ambient->Add(ambientGrid, wxSizerFlags().Border(wxALL, 2));
    head->Add(ambient, wxSizerFlags().Expand().Border(wxALL, 4));
    top->Add(head);

    // The linked flow fields.
    auto* flows = new wxFlexGridSizer(4, FromDIP(wxSize(6, 3)));
    for (const char* h : {"Расход", "Задано", "Измерено", "Реально"}) flows->Add(new wxStaticText(this, wxID_ANY, U(h)));
    flows->Add(new wxStaticText(this, wxID_ANY, U("Массовый")), centred);
    flows->Add(edit(IDC_MASS_SET), centred);
    flows->Add(edit(IDC_MASS_MEASURED, wxTE_READONLY), centred);
    flows->Add(edit(IDC_MASS_REAL), centred);
    flows->Add(new wxStaticText(this, wxID_ANY, U("Объёмный")), centred);
    flows->Add(edit(IDC_VOL_SET), centred);
    flows->Add(edit(IDC_VOL_MEASURED, wxTE_READONLY), centred);
    flows->Add(edit(IDC_VOL_REAL), centred);
    top->Add(flows, wxSizerFlags().Border(wxALL, 4));
    FindWindow(IDC_MASS_SET)->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnMassSet(); });
    FindWindow(IDC_VOL_SET)->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnVolSet(); });
    FindWindow(IDC_MASS_REAL)->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnMassReal(); });
    FindWindow(IDC_VOL_REAL)->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnVolReal(); });

    // Points, bounds and the calibration.
    auto* points = new wxBoxSizer(wxHORIZONTAL);
    points->Add(button(IDC_POINT0, "0"), centred);
    for (int k = 0; k < 4; ++k) points->Add(button(IDC_POINT1 + k, "9999"), wxSizerFlags(centred).Border(wxLEFT, 2));
    // Runs over the ids from IDC_POINT1 up to IDC_POINT0, so the four nominal points and the zero
    // point must lie in one unbroken run with IDC_POINT0 last; at a gap FindWindow would return
    // null here.
    for (int id = IDC_POINT1; id <= IDC_POINT0; ++id) FindWindow(id)->SetMinSize(wxSize(FromDIP(44), -1));
    points->AddSpacer(FromDIP(8));
    points->Add(new wxStaticText(this, IDC_LOWER, "9999.9<", wxDefaultPosition, wxDefaultSize,
                                 wxALIGN_RIGHT | wxST_NO_AUTORESIZE),
                wxSizerFlags(centred).Border(wxRIGHT, 6));
    points->Add(new wxStaticBitmap(this, IDC_WARNING, wxArtProvider::GetBitmap(wxART_WARNING, wxART_MESSAGE_BOX)),
                wxSizerFlags(centred).Border(wxRIGHT, 6));
    points->Add(new wxStaticText(this, IDC_UPPER, "<9999.9", wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE),
                centred);
    top->Add(points, wxSizerFlags().Border(wxALL, 4));
    // k is the number of the point, 0 for the zero point; k = 3 is the button IDC_POINT1 + 2. It
    // is captured by value because the loop variable is gone when a click comes.
    for (int k = 0; k <= 4; ++k)
        FindWindow(k == 0 ? IDC_POINT0 : IDC_POINT1 + k - 1)->Bind(wxEVT_BUTTON, [this, k](wxCommandEvent&) { OnPoint(k); });
    auto* calibrate = new wxBoxSizer(wxHORIZONTAL);
    calibrate->Add(button(IDC_CALIBRATE, "Калибровать"), centred);
    calibrate->Add(new wxCheckBox(this, IDC_ANY_POINT, U("Калибровать любую точку")),
                   wxSizerFlags(centred).Border(wxLEFT, 6));
    calibrate->Add(button(IDC_MATCH, "Подбор 9999"), wxSizerFlags(centred).Border(wxLEFT, 6));
    top->Add(calibrate, wxSizerFlags().Border(wxALL, 4));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCalibrate(); }, IDC_CALIBRATE);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateCalibrationState(); }, IDC_ANY_POINT);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnMatch(); }, IDC_MATCH);

    // Pressure calibration and the measured pressures.
    auto* pressure = new wxStaticBoxSizer(wxVERTICAL, this, U("Калибровка давления"));
    auto* pressureRow = new wxBoxSizer(wxHORIZONTAL);
    pressureRow->Add(edit(IDC_CAL_PRESSURE), centred);
    for (const auto& [id, label] : {std::pair{IDC_CAL_IN1, "Вход 1"}, std::pair{IDC_CAL_IN2, "Вход 2"},
                                    std::pair{IDC_CAL_OUT1, "Выход 1"}, std::pair{IDC_CAL_OUT2, "Выход 2"},
                                    std::pair{IDC_CAL_ALL, "4-х сразу"}}) {
        pressureRow->Add(button(id, label), wxSizerFlags(centred).Border(wxLEFT, 2));
        const int which = id;
        Bind(wxEVT_BUTTON, [this, which](wxCommandEvent&) { OnPressureCalibration(which); }, id);
    }
    pressureRow->Add(button(IDC_CAL_ZERO, "Калибровка 0  всех 4-х"), wxSizerFlags(centred).Border(wxLEFT, 6));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnZeroAll(); }, IDC_CAL_ZERO);
    // Typing a pressure sends nothing; it only lets UpdateCalibrationState show or hide the
    // buttons that send it.
    FindWindow(IDC_CAL_PRESSURE)->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { UpdateCalibrationState(); });
    pressure->Add(pressureRow, wxSizerFlags().Border(wxALL, 2));
    auto* measured = new wxFlexGridSizer(4, FromDIP(wxSize(6, 2)));
    for (const auto& [id, label] : {std::pair{IDC_PIN1, "Вход 1"}, std::pair{IDC_POUT1, "Выход 1"},
                                    std::pair{IDC_PIN2, "Вход 2"}, std::pair{IDC_POUT2, "Выход 2"}}) {
        measured->Add(new wxStaticText(this, wxID_ANY, U(label)), centred);
        measured->Add(edit(id, wxTE_READONLY), centred);
    }
    pressure->Add(measured, wxSizerFlags().Border(wxALL, 2));
    top->Add(pressure, wxSizerFlags().Expand().Border(wxALL, 4));

    // Options, limits and the loop coefficients.
    auto* middle = new wxBoxSizer(wxHORIZONTAL);
    auto* options = new wxBoxSizer(wxVERTICAL);
    for (int k = 0; k < 5; ++k) {
        m_options[static_cast<size_t>(k)] = new wxCheckBox(this, IDC_OPT_OFF + k, U(kOptionNames[k]));
        options->Add(m_options[static_cast<size_t>(k)], wxSizerFlags().Border(wxBOTTOM, 2));
        m_options[static_cast<size_t>(k)]->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnOptions(); });
    }
    middle->Add(options, wxSizerFlags().Border(wxALL, 4));
    auto* limits = new wxFlexGridSizer(2, FromDIP(wxSize(6, 2)));
    for (const auto& [id, label] :
         {std::pair{IDC_MAX_FLOW, "Макс расход P=Const"}, std::pair{IDC_MAX_PRESSURE, "Макс. давление"}}) {
        limits->Add(new wxStaticText(this, wxID_ANY, U(label)), centred);
        limits->Add(edit(id), centred);
        const int which = id;
        FindWindow(id)->Bind(wxEVT_TEXT, [this, which](wxCommandEvent&) { OnLimits(which); });
    }
    middle->Add(limits, wxSizerFlags().Border(wxALL, 4));
    auto* loop = new wxStaticBoxSizer(wxVERTICAL, this, U("Настройка ПИД регулятора по давлению"));
    auto* loopGrid = new wxFlexGridSizer(4, FromDIP(wxSize(6, 2)));
    for (const char* h : {"", "P", "I", "D"}) loopGrid->Add(new wxStaticText(loop->GetStaticBox(), wxID_ANY, h));
    for (int row = 0; row < 2; ++row) {
        loopGrid->Add(new wxStaticText(loop->GetStaticBox(), wxID_ANY, U(row == 0 ? "Вход" : "Выход")), centred);
        for (int k = 0; k < 3; ++k) {
            auto* e = new wxTextCtrl(loop->GetStaticBox(), IDC_PIN_P + 3 * row + k, wxString(), wxDefaultPosition, field);
            loopGrid->Add(e, centred);
            e->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnLoopCoefficients(); });
        }
    }
    loop->Add(loopGrid, wxSizerFlags().Border(wxALL, 2));
    // The box's caption is wider than its fields.
    loop->SetMinSize(wxSize(loop->GetStaticBox()->GetTextExtent(loop->GetStaticBox()->GetLabel()).x + FromDIP(40), -1));
    middle->Add(loop, wxSizerFlags().Border(wxALL, 4));
    top->Add(middle);

    // Flow on and off, feedback test, valve voltage, converter, nozzle.
    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    bottom->Add(button(IDC_ON, "Вкл"), centred);
    bottom->Add(button(IDC_OFF, "Выкл"), wxSizerFlags(centred).Border(wxLEFT, 2));
    bottom->Add(new wxCheckBox(this, IDC_FEEDBACK, U("Тест ОС")), wxSizerFlags(centred).Border(wxLEFT, 6));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnFlowOn(true); }, IDC_ON);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnFlowOn(false); }, IDC_OFF);
    // Acts on the selected channel at once. Reload repeats it, so the state of the check box also
    // reaches a channel selected later.
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        if (Channel()) Channel()->SetOnOff(static_cast<wxCheckBox*>(FindWindow(IDC_FEEDBACK))->GetValue() ? 1 : 0);
    }, IDC_FEEDBACK);
    auto* valve = new wxStaticText(this, IDC_VALVE, "99.9", wxDefaultPosition, wxDefaultSize,
                                   wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE | wxBORDER_NONE);
    wxFont big = valve->GetFont();
    big.SetPixelSize(wxSize(0, 30));
    valve->SetMinSize(wxSize(valve->GetTextExtent("99.9").x + FromDIP(16), -1));
    {
        // The label still has its normal font here, as the constructor sets the large one later.
        // Measuring with the large font through a device context reserves the room it will need.
        wxClientDC dc(valve);
        dc.SetFont(big);
        valve->SetMinSize(wxSize(dc.GetTextExtent("99.9").x + FromDIP(16), dc.GetTextExtent("99.9").y + FromDIP(4)));
    }
    bottom->Add(valve, wxSizerFlags(centred).Border(wxLEFT, 8));
    valve->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) { OnValveClick(); });
    bottom->Add(new wxStaticText(this, wxID_ANY, U("Настройка ЦАП:")), wxSizerFlags(centred).Border(wxLEFT, 8));
    auto* converter = new wxStaticText(this, IDC_CONVERTER, U("выкл"), wxDefaultPosition,
                                       wxSize(GetTextExtent("99.9").x + FromDIP(12), -1),
                                       wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE | wxBORDER_NONE);
    bottom->Add(converter, wxSizerFlags(centred).Border(wxLEFT, 2));
    converter->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) { OnConverterClick(); });
    bottom->Add(button(IDC_NOZZLE, "Регулировка сопла"), wxSizerFlags(centred).Border(wxLEFT, 8));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnNozzle(); }, IDC_NOZZLE);
    top->Add(bottom, wxSizerFlags().Border(wxALL, 4));

    // Hidden buttons without an action, and the close button.
    auto* last = new wxBoxSizer(wxHORIZONTAL);
    last->Add(button(IDC_RESET_HELIUM, "ГЕЛИЙ - Сброс калибровки Q"));
    last->Add(button(IDC_RESET_ALL, "Сброс всех калибровок"));
    FindWindow(IDC_RESET_HELIUM)->Hide();
    FindWindow(IDC_RESET_ALL)->Hide();
    last->AddStretchSpacer();
    last->Add(new wxButton(this, wxID_CLOSE, U("Закрыть")));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClose(); }, wxID_CLOSE);
    top->Add(last, wxSizerFlags().Expand().Border(wxALL, 4));
    SetSizer(top);
}

// Null without a module, so a handler has to test either this result or m_module before it uses
// the channel.
GasChannel* DlgQuarlenGaseCalib::Channel() const { return m_module ? &m_module->GetChannel(m_channel) : nullptr; }

// The comparison is strict: level 4 may look on but does not pass.
bool DlgQuarlenGaseCalib::Level5() const { return GetProgrammSetup().GetAccessLevel() > 4; }

// Text that does not parse counts as 0, and so does an id that is no edit. v is set back to 0
// after a failed parse so that nothing half read gets through. Callers cannot tell a bad entry
// from a typed 0.
double DlgQuarlenGaseCalib::Number(int id) const {
    double v = 0;
    if (auto* e = dynamic_cast<wxTextCtrl*>(FindWindow(id)); !e || !AtofLenient(e->GetValue(), v)) v = 0;
    return v;
}

// ChangeValue, unlike SetValue, sends no text event, so filling a field here does not run its
// handler. Callers that want the effects of typing call the handler themselves, as OnPoint does
// with OnMassSet. Buttons and static texts take the text as their label.
void DlgQuarlenGaseCalib::SetText(int id, const wxString& text) {
    if (auto* e = dynamic_cast<wxTextCtrl*>(FindWindow(id)))
        e->ChangeValue(text);
    else if (wxWindow* w = FindWindow(id))
        w->SetLabel(text);
}

GasCalibRules DlgQuarlenGaseCalib::Rules() const {
    // Made afresh for each use from the current gas, channel and ambient values; a copy kept by a
    // caller would go stale when one of them changes. Without a module, carrier and hydrogenAir
    // keep their defaults.
    GasCalibRules r;
    r.gas = m_gas;
    r.hasModule = m_module != nullptr;
    if (const GasChannel* c = Channel()) {
        r.carrier = c->IsCarrierGas();
        r.hydrogenAir = c->IsHydrogenAir();
    }
    r.temperature = m_temperature;
    r.pressure = m_pressure;
    return r;
}

// ---- Values ----

void DlgQuarlenGaseCalib::TakeValues() {
    m_channel = m_channelRadio[1]->GetValue() ? 1 : 0;
    // With no gas button set, m_gas keeps its value.
    for (int g = 0; g < 6; ++g)
        if (m_gasRadio[static_cast<size_t>(g)]->GetValue()) m_gas = g;
    // The ambient fields hold the members' values unless a usable value is
    // being typed, which the change handler has taken already.
}

void DlgQuarlenGaseCalib::PutValues() {
    m_channelRadio[m_channel]->SetValue(true);
    // A gas outside 0 to 5 leaves the buttons as they are; used as an index it would run past the
    // array.
    if (m_gas >= 0 && m_gas < 6) m_gasRadio[static_cast<size_t>(m_gas)]->SetValue(true);
    for (const auto& [id, value] : {std::pair{IDC_TEMPERATURE, m_temperature}, std::pair{IDC_PRESSURE, m_pressure}}) {
        double shown = 0;
        auto* e = static_cast<wxTextCtrl*>(FindWindow(id));
        // Compared as numbers, so text that already means the value, such as 20.0 for 20, stays as
        // typed. Reload comes through here on each accepted keystroke in an ambient field, and
        // rewriting would move the caret.
        if (!AtofLenient(e->GetValue(), shown) || shown != value) e->ChangeValue(FormatNoNegativeZero("%g", value));
    }
}

void DlgQuarlenGaseCalib::LoadAmbient() {
    CRegKey key;
    if (!key.Create(CSettingsStore::User(), wxString::FromUTF8(kTalveroKey))) return;
    const double t = RegReadDouble(key, "EnvironmentTemperature", 20.0);
    const double p = RegReadDouble(key, "EnvironmentPressure", 762.0);
    // The pair is taken or refused as a whole: a stored temperature is not used beside an unusable
    // pressure. Entries not stored yet are read as 20 and 762, and a refused pair leaves the
    // members as they were.
    if (IsAmbientValid(t, p)) {
        m_temperature = t;
        m_pressure = p;
    }
}

void DlgQuarlenGaseCalib::StoreAmbient() const {
    CRegKey key;
    if (!key.Create(CSettingsStore::User(), wxString::FromUTF8(kTalveroKey))) return;
    RegWriteDouble(key, "EnvironmentTemperature", m_temperature);
    RegWriteDouble(key, "EnvironmentPressure", m_pressure);
}

void DlgQuarlenGaseCalib::OnAmbientChanged(int id) {
    double v = 0;
    if (!AtofLenient(static_cast<wxTextCtrl*>(FindWindow(id))->GetValue(), v)) return;
    // The check takes both values, so the one just typed is paired with the member behind the
    // other field: 745 typed as pressure is tested together with the current m_temperature.
    const double t = id == IDC_TEMPERATURE ? v : m_temperature;
    const double p = id == IDC_PRESSURE ? v : m_pressure;
    // A value the conversions cannot use stays out of the dialog's values;
    // the field shows the previous one again when it is left.
    if (!IsAmbientValid(t, p)) return;
    m_temperature = t;
    m_pressure = p;
    // The conversions between mass and volumetric flow use these values, so the figures that
    // depend on them have to be worked out again. Reload also stores the new pair.
    Reload();
}

void DlgQuarlenGaseCalib::OnAmbientLeft(int id) {
    auto* e = static_cast<wxTextCtrl*>(FindWindow(id));
    const double value = id == IDC_TEMPERATURE ? m_temperature : m_pressure;
    double shown = 0;
    if (!AtofLenient(e->GetValue(), shown) || shown != value) e->ChangeValue(FormatNoNegativeZero("%g", value));
}

// ---- Channel, reload, gas ----

void DlgQuarlenGaseCalib::OnChannelSelected() {
    TakeValues();
    // A wheel mode armed for the previous channel must not go on turning the new one. EndWheels
    // resets both channels, so it does no harm that m_channel has changed already.
    EndWheels();
    // On this regulator the channel dictates the gas, whatever the radio buttons say.
    if (m_module && m_module->IsHydrogenAirRegulator()) m_gas = m_channel == 1 ? kGasAir : kGasHydrogen;
    if (GasChannel* c = Channel()) {
        // The gas goes into the channel before Reload reads it back. On other regulators it is the
        // gas shown for the channel just left, so the choice carries over to the new one.
        if (Level5()) c->SetGasType(m_gas);
        const int flags = c->GetConfigFlags();
        // Bit k belongs to check box k: flags of 18 (2 + 16) tick the second and the fifth.
        for (int k = 0; k < 5; ++k) m_options[static_cast<size_t>(k)]->SetValue((flags >> k) & 1);
    }
    Reload();
}

// Fills the fields from the selected channel and works out what depends on channel, gas or ambient
// values. m_loading keeps the limit and coefficient handlers from writing back while it runs. It
// does more than display: at level 5 the flow in the mass field goes to the channel as its
// setpoint.
void DlgQuarlenGaseCalib::Reload() {
    m_loading = true;
    TakeValues();
    if (GasChannel* c = Channel()) {
        SetText(IDC_MAX_FLOW, FormatC("%.2f", GetParam(*c, kMaxFlowOffset)));
        SetText(IDC_MAX_PRESSURE, FormatC("%.2f", GetParam(*c, kMaxPressureOffset)));
        for (int k = 0; k < 6; ++k) SetText(IDC_PIN_P + k, FormatC("%.2f", GetParam(*c, kLoopOffsets[k])));
        // Set after TakeValues, so the channel's own gas wins over the radio buttons; PutValues
        // then shows it.
        m_gas = c->GetGasType();
    }
    PutValues();
    // A point chosen before belonged to the former channel or conditions. -1 means none, which
    // hides the bounds and the match button until a point is chosen again.
    m_point = -1;
    if (Level5()) {
        // For the setpoint the mass figure is kept and its volumetric partner recomputed; for the
        // real flow it is the other way round and the volumetric figure stays.
        OnMassSet();
        OnVolReal();
    }
    UpdateCalibrationState();
    StoreAmbient();
    if (GasChannel* c = Channel())
        c->SetOnOff(static_cast<wxCheckBox*>(FindWindow(IDC_FEEDBACK))->GetValue() ? 1 : 0);
    m_loading = false;
}

void DlgQuarlenGaseCalib::OnGas() {
    if (!Level5()) return;
    // The gas has to be in m_gas before the points and bounds are renewed, since Rules() reads the
    // member and not the radio buttons.
    TakeValues();
    if (GasChannel* c = Channel()) c->SetGasType(m_gas);
    UpdateCalibrationState();
}

// ---- Linked flows ----

void DlgQuarlenGaseCalib::ApplySetpoint(double mass) {
    if (!m_module) return;
    // The rules decide from the flow whether command 33 is raised as well, and it is set ahead of
    // the setpoint. The setpoint is a mass flow, whichever field it was typed in.
    if (Rules().NeedsCommand33(mass)) m_module->GetCommand33().SetInt(1);
    Channel()->GetSetpointParam().SetFloat(static_cast<float>(mass));
}

// The mass field leads: it is read but not rewritten, so the caret stays put, and only its
// volumetric partner is filled. While m_linking is set the partner's handler returns at once, so
// it cannot convert back and replace the typed figure with a rounded one.
void DlgQuarlenGaseCalib::OnMassSet() {
    if (!Level5() || m_linking) return;
    const double mass = Number(IDC_MASS_SET);
    m_linking = true;
    SetText(IDC_VOL_SET, FormatC("%.2f", Rules().ToVolumetric(mass)));
    m_linking = false;
    ApplySetpoint(mass);
}

void DlgQuarlenGaseCalib::OnVolSet() {
    if (!Level5() || m_linking) return;
    const double mass = Rules().ToMass(Number(IDC_VOL_SET));
    m_linking = true;
    SetText(IDC_MASS_SET, FormatC("%.2f", mass));
    m_linking = false;
    // The unrounded result goes to the channel: a mass of 12.3456 is shown as 12.35 but set as
    // 12.3456.
    ApplySetpoint(mass);
}

// Nothing is sent to the module from here; the real flow only feeds the band check and the later
// calibration.
void DlgQuarlenGaseCalib::OnMassReal() {
    if (!Level5() || m_linking) return;
    m_linking = true;
    SetText(IDC_VOL_REAL, FormatC("%.2f", Rules().ToVolumetric(Number(IDC_MASS_REAL))));
    m_linking = false;
    UpdateCalibrationState();
}

// The counterpart of OnMassReal. UpdateCalibrationState judges the volumetric field while
// OnCalibrate sends the mass one, so the two have to be in step before a calibration.
void DlgQuarlenGaseCalib::OnVolReal() {
    if (!Level5() || m_linking) return;
    m_linking = true;
    SetText(IDC_MASS_REAL, FormatC("%.2f", Rules().ToMass(Number(IDC_VOL_REAL))));
    m_linking = false;
    UpdateCalibrationState();
}

// ---- Points and calibration ----

void DlgQuarlenGaseCalib::OnPoint(int k) {
    const GasCalibRules rules = Rules();
    const double x = rules.NominalFlow(k);
    m_point = rules.PointIndexFor(x);
    SetText(IDC_MASS_SET, FormatC("%.2f", x));
    // SetText raises no event, so the conversion and the sending of the setpoint have to be
    // started by hand.
    OnMassSet();
    // At zero flow the real value is known without measuring, so it is filled in as well, and
    // m_point is fixed at 0 whatever PointIndexFor gave.
    if (k == 0) {
        SetText(IDC_VOL_REAL, "0.0");
        OnVolReal();
        m_point = 0;
    }
    UpdateCalibrationState();
}

// Brings captions and visibility into line with gas, point and entered values, so it has to be
// called after a change to one of them. The calibrate button appears when the real volumetric flow
// is in the band or the any-point box is ticked. The warning follows the band alone, so with the
// box ticked both can be seen together.
void DlgQuarlenGaseCalib::UpdateCalibrationState() {
    const GasCalibRules rules = Rules();
    for (int k = 1; k <= 4; ++k) SetText(IDC_POINT1 + k - 1, FormatC("%.0f", rules.NominalFlow(k)));
    const double lower = rules.LowerBound(m_point), upper = rules.UpperBound(m_point);
    const double real = Number(IDC_VOL_REAL);
    SetText(IDC_LOWER, GasCalibRules::LowerText(lower));
    SetText(IDC_UPPER, GasCalibRules::UpperText(upper));
    // Neither the zero point nor the state without a point (-1) shows bounds.
    FindWindow(IDC_LOWER)->Show(m_point >= 1);
    FindWindow(IDC_UPPER)->Show(m_point >= 1);
    const bool inBand = GasCalibRules::InBand(lower, upper, real);
    FindWindow(IDC_CALIBRATE)->Show(inBand || static_cast<wxCheckBox*>(FindWindow(IDC_ANY_POINT))->GetValue());
    FindWindow(IDC_WARNING)->Show(!inBand);
    // The five pressure buttons vanish while the field holds 0 or no number. A pressure of zero is
    // therefore sent by OnZeroAll, which has a button of its own.
    const bool pressure = Number(IDC_CAL_PRESSURE) != 0.0;
    for (int id : {IDC_CAL_IN1, IDC_CAL_IN2, IDC_CAL_OUT1, IDC_CAL_OUT2, IDC_CAL_ALL}) FindWindow(id)->Show(pressure);
    if (m_point >= 1) SetText(IDC_MATCH, FormatC("Подбор %.0f", rules.NominalFlow(m_point)));
    FindWindow(IDC_MATCH)->Show(m_point >= 1);
    // Hidden controls give up their room in the sizers, so the layout has to be redone after the
    // changes above.
    Layout();
}

void DlgQuarlenGaseCalib::OnCalibrate() {
    if (!Level5() || !m_module) return;
    Channel()->SetCommandC(static_cast<float>(Number(IDC_MASS_REAL)));
    // The set fields are emptied without touching the setpoint in the channel, because neither
    // linked handler runs: SetText raises no event and m_linking is on besides.
    m_linking = true;
    SetText(IDC_MASS_SET, wxString());
    SetText(IDC_VOL_SET, wxString());
    m_linking = false;
}

void DlgQuarlenGaseCalib::OnMatch() {
    if (!Level5() || !m_module) return;
    const GasCalibRules rules = Rules();
    // The match button is visible only from point 1 up, so m_point is a chosen point here. The new
    // setpoint comes from the channel's present one, the nominal flow and the real flow turned
    // into mass; when the rules give none, nothing changes.
    const auto set = GasCalibRules::MatchedSetpoint(Channel()->GetSetpoint(), rules.NominalFlow(m_point),
                                                    rules.ToMass(Number(IDC_VOL_REAL)));
    if (!set) return;
    SetText(IDC_MASS_SET, FormatC("%.2f", *set));
    OnMassSet();
    UpdateCalibrationState();
}

void DlgQuarlenGaseCalib::OnPressureCalibration(int id) {
    if (!Level5() || !m_module) return;
    const float p = static_cast<float>(Number(IDC_CAL_PRESSURE));
    GasChannel& c0 = m_module->GetChannel(0);
    GasChannel& c1 = m_module->GetChannel(1);
    // Command A takes the pressure for a channel's inlet and command B for its outlet. IDC_CAL_ALL
    // meets all four conditions, so the one pressure is sent four times.
    if (id == IDC_CAL_IN1 || id == IDC_CAL_ALL) c0.SetCommandA(p);
    if (id == IDC_CAL_IN2 || id == IDC_CAL_ALL) c1.SetCommandA(p);
    if (id == IDC_CAL_OUT1 || id == IDC_CAL_ALL) c0.SetCommandB(p);
    if (id == IDC_CAL_OUT2 || id == IDC_CAL_ALL) c1.SetCommandB(p);
}

void DlgQuarlenGaseCalib::OnZeroAll() {
    if (!Level5() || !m_module) return;
    // Sends zero for inlet and outlet of both channels and does not look at the pressure field.
    for (int c = 0; c < 2; ++c) {
        m_module->GetChannel(c).SetCommandA(0.0f);
        m_module->GetChannel(c).SetCommandB(0.0f);
    }
}

void DlgQuarlenGaseCalib::OnFlowOn(bool on) {
    if (!Level5() || !m_module) return;
    const double flow = on ? 30.0 : 0.0;
    // Both channels get the flow, 30 or 0, although the fields below show it converted for the
    // selected channel.
    for (int c = 0; c < 2; ++c) m_module->GetChannel(c).GetSetpointParam().SetFloat(static_cast<float>(flow));
    m_linking = true;
    SetText(IDC_MASS_SET, on ? FormatC("%.2f", flow) : wxString("0"));
    SetText(IDC_VOL_SET, on ? FormatC("%.2f", Rules().ToVolumetric(flow)) : wxString("0"));
    m_linking = false;
}

// ---- Options, limits, coefficients ----

void DlgQuarlenGaseCalib::OnOptions() {
    GasChannel* c = Channel();
    if (!c) return;
    // The five boxes are gathered anew on each click, in the bit order in which OnChannelSelected
    // reads them.
    int flags = 0;
    for (int k = 0; k < 5; ++k)
        if (m_options[static_cast<size_t>(k)]->GetValue()) flags |= 1 << k;
    c->GetFlagsParam().SetInt(flags);
}

void DlgQuarlenGaseCalib::OnLimits(int id) {
    GasChannel* c = Channel();
    // m_loading keeps the two-decimal text that Reload fills in from going back into the channel
    // in place of the exact value.
    if (!c || m_loading) return;
    SetParam(*c, id == IDC_MAX_FLOW ? kMaxFlowOffset : kMaxPressureOffset, Number(id));
}

void DlgQuarlenGaseCalib::OnLoopCoefficients() {
    GasChannel* c = Channel();
    if (!c || m_loading) return;
    // One handler serves the six fields and writes them all, so it need not know which one
    // changed.
    for (int k = 0; k < 6; ++k) SetParam(*c, kLoopOffsets[k], Number(IDC_PIN_P + k));
}

// ---- Wheels ----

void DlgQuarlenGaseCalib::SetBorder(int id, bool on) {
    wxWindow* w = FindWindow(id);
    // Border styles exclude one another, so the old bits are cleared before the new one is set.
    w->SetWindowStyleFlag((w->GetWindowStyleFlag() & ~wxBORDER_MASK) | (on ? wxBORDER_SIMPLE : wxBORDER_NONE));
    w->Refresh();
}

void DlgQuarlenGaseCalib::OnValveClick() {
    if (!Level5() || !m_module) return;
    // A first click arms the wheel; a second releases it and puts the forced voltage back to 0. In
    // between, the parameter keeps what OnWheel last wrote.
    m_valveWheel = !m_valveWheel;
    SetBorder(IDC_VALVE, m_valveWheel);
    if (!m_valveWheel) Channel()->GetForcedValveParam().SetFloat(0.0f);
}

void DlgQuarlenGaseCalib::OnConverterClick() {
    if (!Level5() || !m_module) return;
    m_converterWheel = !m_converterWheel;
    SetBorder(IDC_CONVERTER, m_converterWheel);
    // The same toggle as for the valve, but on release the parameter gets -1 and not 0.
    if (!m_converterWheel) {
        SetParam(*Channel(), kConverterOffset, -1.0);
        SetText(IDC_CONVERTER, U("выкл"));
    }
}

// Both modes can be armed together, and then one turn changes both settings. Each step starts from
// the value the parameter holds now, so the steps add up from event to event.
void DlgQuarlenGaseCalib::OnWheel(int notches) {
    GasChannel* c = Channel();
    if (!c) return;
    const GasCalibRules rules = Rules();
    if (m_valveWheel) {
        ParamInDev& forced = c->GetForcedValveParam();
        forced.SetFloat(static_cast<float>(rules.WheelValveVoltage(forced.GetFloat(), notches)));
    }
    if (m_converterWheel) {
        const double setting = GasCalibRules::WheelConverter(GetParam(*c, kConverterOffset), notches);
        SetText(IDC_CONVERTER, FormatC("%.1f", setting));
        SetParam(*c, kConverterOffset, setting);
    }
}

// Resets both channels, not only the selected one, and drops the marks on screen. It runs on a
// channel change and on closing, so a forced voltage or converter setting does not outlast either.
void DlgQuarlenGaseCalib::EndWheels() {
    m_valveWheel = m_converterWheel = false;
    SetBorder(IDC_VALVE, false);
    SetBorder(IDC_CONVERTER, false);
    SetText(IDC_CONVERTER, U("выкл"));
    // The display is reset even without a module; only the parameters below need one.
    if (!m_module) return;
    for (int c = 0; c < 2; ++c) {
        SetParam(m_module->GetChannel(c), kConverterOffset, -1.0);
        m_module->GetChannel(c).GetForcedValveParam().SetFloat(0.0f);
    }
}

// ---- Timer, nozzle, closing ----

void DlgQuarlenGaseCalib::OnTimer(wxTimerEvent&) {
    GasChannel* c = Channel();
    // A channel exists only with a module, so this one test also covers the unchecked uses of
    // m_module below. Nothing is sent from here. The flow shown is that of the selected channel,
    // the pressures those of both.
    if (!c) return;
    const GasCalibRules rules = Rules();
    SetText(IDC_MASS_MEASURED, FormatC("%.2f", c->GetFlowMeasured()));
    SetText(IDC_VOL_MEASURED, FormatC("%.2f", rules.ToVolumetric(c->GetFlowMeasured())));
    SetText(IDC_VALVE, FormatC("%.1f", rules.ToVolumetric(c->GetValveVoltage())));
    const GasChannel& c0 = m_module->GetChannel(0);
    const GasChannel& c1 = m_module->GetChannel(1);
    SetText(IDC_PIN1, FormatC("%.2f", c0.GetPinMeasured()));
    SetText(IDC_POUT1, FormatC("%.2f", c0.GetPoutMeasured()));
    SetText(IDC_PIN2, FormatC("%.2f", c1.GetPinMeasured()));
    SetText(IDC_POUT2, FormatC("%.2f", c1.GetPoutMeasured()));
}

void DlgQuarlenGaseCalib::OnNozzle() {
    if (!Level5() || !m_module) return;
    GasChannel& c = *Channel();
    // Kept aside and written back afterwards, so that the channel has its former setpoint again
    // whatever the nozzle dialog leaves there.
    const float setpoint = c.GetSetpoint();
    // The last argument is true only for the second channel of a hydrogen and air regulator, its
    // air side.
    DlgQuarlenSoplo::Run(this, c, m_module->GetVersion(), m_channel == 1 && m_module->IsHydrogenAirRegulator());
    c.GetSetpointParam().SetFloat(setpoint);
}

// The common way out for the close button and the title bar. The forced settings are released
// first; command 36 then returns to 0, the counterpart of the 1 written in RunForModule.
void DlgQuarlenGaseCalib::OnClose() {
    EndWheels();
    if (m_module) {
        Channel()->GetForcedValveParam().SetFloat(0.0f);
        m_module->GetCommand36().SetInt(0);
    }
    m_timer.Stop();
    // EndModal may be called only on a dialog that is shown modally, hence the test.
    if (IsModal()) EndModal(wxID_CANCEL);
}

// ---- Registration ----

void InstallQuarlenCalibrationDialogs() {
    const auto gas = [](wxWindow* parent, CQuarlen&, const std::shared_ptr<CQuarlenParts::Modul>& modul) {
        // The cast checks the real type, so a module of another class opens nothing. One handler
        // serves both gas kinds because the dialog itself asks the module whether it is the
        // hydrogen and air regulator.
        if (auto module = std::dynamic_pointer_cast<DevGas2>(modul)) DlgQuarlenGaseCalib::RunForModule(parent, module);
    };
    SetQuarlenModulDialog(kModGasCarrier, gas);
    SetQuarlenModulDialog(kModGasHydrogenAir, gas);
    SetQuarlenModulDialog(kModImt, [](wxWindow* parent, CQuarlen& device,
                                      const std::shared_ptr<CQuarlenParts::Modul>& modul) {
        DlgQuarlenKoeffIMT::RunForModule(parent, &device, std::dynamic_pointer_cast<CQuarlenParts::DevImt>(modul));
    });
}

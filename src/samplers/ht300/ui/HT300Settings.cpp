#include "samplers/ht300/ui/HT300Settings.h"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "devices/ADCManager.h"
#include "devices/DeviceKinds.h"
#include "method/blocks/DeviceKindId.h"
#include "samplers/common/LinkedInstrument.h"
#include "samplers/ht300/HT300.h"

using namespace htui;

namespace {

constexpr int kCaption = 506;  // "Настройки дозатора"
constexpr int kNameWidth = 300, kVialWidth = 45;

wxSizerFlags LabelFlags() { return wxSizerFlags().CentreVertical(); }

}  // namespace

// ---- "Общие" ----------------------------------------------------------------------------

HT300Main::HT300Main(wxWindow* parent, HT300Settings& sheet) : wxPanel(parent), m_sheet(sheet), m_timer(this) {
    auto* state = new wxFlexGridSizer(2, FromDIP(wxSize(10, 4)));
    state->AddGrowableCol(1);
    auto addState = [&](const char* label, int id) {
        state->Add(new wxStaticText(this, wxID_ANY, U(label)), LabelFlags());
        state->Add(new wxStaticText(this, id, wxString()), LabelFlags().Expand());
    };
    addState("Состояние:", IDC_RUN_STATE);
    addState("Режим дозатора:", IDC_MODE);
    addState("Текущая проба:", IDC_VIAL);
    addState("Дозирование:", IDC_INJECTION);
    // Room for the longest state text, so that the page keeps its size.
    FindWindow(IDC_RUN_STATE)->SetMinSize(
        wxSize(GetTextExtent(U("Ожидание готовности хроматографа 2, дальний испаритель")).x, -1));

    m_pList = new wxListCtrl(this, IDC_SAMPLES, wxDefaultPosition, FromDIP(wxSize(380, 260)),
                             wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_EDIT_LABELS);
    m_pList->AssignImageList(NewMarkImages(), wxIMAGE_LIST_SMALL);
    m_pList->InsertColumn(0, U("Проба"), wxLIST_FORMAT_LEFT, ColumnWidth(m_pList, U("Проба"), kNameWidth));
    m_pList->InsertColumn(1, U("Виала"), wxLIST_FORMAT_LEFT, ColumnWidth(m_pList, U("Виала"), kVialWidth));
    // The rows take the mouse in a window of their own under the header.
    m_pArea = m_pList->GetMainWindowOfCompositeControl();

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, IDC_START, U("Старт")));
    buttons->Add(new wxButton(this, IDC_STOP, U("Стоп")), wxSizerFlags().Border(wxLEFT));
    buttons->Add(new wxButton(this, IDC_WASH, U("Промывка")), wxSizerFlags().Border(wxLEFT));

    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(state, wxSizerFlags().Expand().Border());
    all->Add(m_pList, wxSizerFlags(1).Expand().Border(wxLEFT | wxRIGHT));
    all->Add(buttons, wxSizerFlags().Border());
    SetSizer(all);

    Bind(wxEVT_TIMER, &HT300Main::OnTimer, this);
    m_pArea->Bind(wxEVT_LEFT_DOWN, &HT300Main::OnAreaDown, this);
    m_pArea->Bind(wxEVT_LEFT_DCLICK, &HT300Main::OnAreaDoubleClick, this);
    m_pList->Bind(wxEVT_LIST_BEGIN_LABEL_EDIT, &HT300Main::OnBeginEdit, this);
    m_pList->Bind(wxEVT_LIST_END_LABEL_EDIT, &HT300Main::OnEndEdit, this);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            if (HT300* driver = Driver()) driver->Start();
            ShowStatus();
        },
        IDC_START);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            if (HT300* driver = Driver()) driver->Stop();
            ShowStatus();
        },
        IDC_STOP);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            if (HT300* driver = Driver()) driver->QueueCommand(11);
        },
        IDC_WASH);
}

HT300* HT300Main::Driver() const { return m_sheet.GetDriver(); }

void HT300Main::InitPage() {
    HT300* driver = Driver();
    const bool connected = driver && driver->IsConnected();
    for (const int id : {IDC_START, IDC_STOP, IDC_WASH}) FindWindow(id)->Enable(connected);
    FillSampleList();
    ShowStatus();
}

void HT300Main::FillSampleList() {
    HT300* driver = Driver();
    const int count = driver ? driver->GetSampleCount() : 0;
    m_pList->Freeze();
    if (m_pList->GetItemCount() != count) {
        m_pList->DeleteAllItems();
        for (int i = 0; i < count; ++i) m_pList->InsertItem(i, wxString(), kIconIdle);
    }
    for (int i = 0; i < count; ++i) {
        m_pList->SetItem(i, 0, driver->GetSampleName(i), driver->IsSampleInWork(i) ? kIconInWork : kIconIdle);
        m_pList->SetItem(i, 1, wxString::Format("%d", i));
    }
    m_pList->Thaw();
}

void HT300Main::OnSetActive() { m_timer.Start(GetProgrammSetup().GetProcessorTimeB()); }

void HT300Main::OnKillActive() { m_timer.Stop(); }

void HT300Main::ShowStatus() {
    HT300* driver = Driver();
    if (!driver) return;
    const HT300LiveTexts t = HT300LiveTexts::Of(*driver);
    bool changed = SetText(this, IDC_RUN_STATE, t.runState);
    changed |= SetText(this, IDC_MODE, t.mode);
    changed |= SetText(this, IDC_VIAL, t.vial);
    changed |= SetText(this, IDC_INJECTION, t.injection);
    if (changed) Layout();
}

void HT300Main::OnTimer(wxTimerEvent&) { ShowStatus(); }

void HT300Main::OnAreaDown(wxMouseEvent& event) {
    event.Skip();
    HT300* driver = Driver();
    if (!driver || event.GetX() >= kHTIconAreaWidth) return;
    int flags = 0;
    const long row = m_pList->HitTest(event.GetPosition(), flags);
    if (row < 0) return;
    driver->ToggleSampleInWork(static_cast<int>(row));
    FillSampleList();
}

void HT300Main::OnAreaDoubleClick(wxMouseEvent& event) {
    event.Skip();
    int flags = 0;
    const long row = m_pList->HitTest(event.GetPosition(), flags);
    if (row < 0 || event.GetX() < kHTIconAreaWidth || event.GetX() >= m_pList->GetColumnWidth(0)) return;
    // After the list has had its double click.
    m_bEditAsked = true;
    CallAfter([this, row] {
        if (row < m_pList->GetItemCount()) m_pList->EditLabel(row);
    });
}

void HT300Main::OnBeginEdit(wxListEvent& event) {
    // Only a double click on the name edits it.
    if (!m_bEditAsked) event.Veto();
    m_bEditAsked = false;
}

void HT300Main::OnEndEdit(wxListEvent& event) {
    event.Veto();  // the list is rebuilt from the driver
    if (HT300* driver = Driver(); driver && !event.IsEditCancelled())
        driver->SetSampleName(static_cast<int>(event.GetIndex()), event.GetLabel());
    CallAfter([this] { FillSampleList(); });
}

// ---- "Основные настройки" ---------------------------------------------------------------

HT300Setup1::HT300Setup1(wxWindow* parent, HT300Settings& sheet)
    : HTSetupPage(parent, sheet, HT300Setup1Edits()) {
    SetSizer(BuildSetup1Controls(this));
}

HT300* HT300Setup1::Driver() const { return static_cast<HT300Settings&>(m_sheet).GetDriver(); }

void HT300Setup1::InitPage() {
    FillDeviceChoice(this, Driver());
    ValuesToControls();
}

void HT300Setup1::ValuesToControls() {
    m_bFilling = true;
    SelectChoice(IDC_HT300_DEVICE, m_values.device);
    SelectChoice(IDC_HT300_INJECTORS, m_values.injectors);
    ValuesToEdits();
    ChannelsToBoxes(this, m_values);
    m_bFilling = false;
    ShowChannelRows(this, m_values.injectors);
}

void HT300Setup1::TakeOwnControls() {
    TakeChoice(IDC_HT300_DEVICE, m_values.device);
    TakeChoice(IDC_HT300_INJECTORS, m_values.injectors);
    BoxesToChannels(this, m_values);
    ShowChannelRows(this, m_values.injectors);
}

void HT300Setup1::LoadFromDevice() {
    if (HT300* driver = Driver()) m_values = HT300Setup1Values::FromConfig(*driver->GetUserConfig());
}

void HT300Setup1::SaveToDevice() {
    if (HT300* driver = Driver()) driver->WithConfig([this](HT300UserConfig& config) { m_values.ToConfig(config); });
}

std::optional<HTPageRefusal> HT300Setup1::Check() {
    if (auto refusal = ReadEdits()) return refusal;
    HT300* driver = Driver();
    if (!driver) return std::nullopt;
    return ValidateHT300Setup1(m_values, driver->GetStatus().syringeVolume,
                               driver->GetManager() ? driver->GetManager()->GetDeviceCount() : 0);
}

// ---- "Дополнительные настройки" ---------------------------------------------------------

HT300Setup2::HT300Setup2(wxWindow* parent, HT300Settings& sheet)
    : HTSetupPage(parent, sheet, HT300Setup2Edits()) {
    auto group = [this](const char* title) {
        auto* box = new wxStaticBoxSizer(wxVERTICAL, this, U(title));
        auto* grid = new wxFlexGridSizer(3, FromDIP(wxSize(8, 5)));
        grid->AddGrowableCol(0);
        box->Add(grid, wxSizerFlags().Expand().Border());
        return std::pair(box, grid);
    };
    auto row = [](wxFlexGridSizer* grid, const char* label, wxWindow* first, wxWindow* second) {
        grid->Add(new wxStaticText(first->GetParent(), wxID_ANY, U(label)), LabelFlags());
        grid->Add(first, wxSizerFlags().Expand());
        if (second)
            grid->Add(second, wxSizerFlags().Expand());
        else
            grid->AddSpacer(0);
    };

    auto [injection, washGrid] = group("Промывка при дозировании");
    wxWindow* box = injection->GetStaticBox();
    row(washGrid, "Количество промывок", NewChoice(box, IDC_HT300_WASH_COUNT, Counts()), nullptr);
    row(washGrid, "Перед дозированием", NewChoice(box, IDC_HT300_PRE_SOLVENT, Solvents(4)),
        NewEdit(box, IDC_HT300_PRE_VOLUME));
    row(washGrid, "Промывка пробой", NewEdit(box, IDC_HT300_RINSE_VOLUME), nullptr);
    row(washGrid, "После дозирования", NewChoice(box, IDC_HT300_POST_SOLVENT, Solvents(4)),
        NewEdit(box, IDC_HT300_POST_VOLUME));
    row(washGrid, "Режим промывки",
        NewChoice(box, IDC_HT300_WASH_MODE, {U("Перед каждой посадкой"), U("Перед каждой новой пробой")}), nullptr);

    auto [bubbles, bubbleGrid] = group("Устранение пузырьков");
    box = bubbles->GetStaticBox();
    row(bubbleGrid, "Количество качков", NewChoice(box, IDC_HT300_BUBBLE_STROKES, Counts()), nullptr);
    row(bubbleGrid, "Задержка между качками", NewChoice(box, IDC_HT300_BUBBLE_DELAY, Counts()), nullptr);

    auto [hand, handGrid] = group("Ручная промывка");
    box = hand->GetStaticBox();
    row(handGrid, "Раствор", NewChoice(box, IDC_HT300_HAND_SOLVENT, Solvents(4)), NewEdit(box, IDC_HT300_HAND_VOLUME));
    row(handGrid, "Количество промывок", NewChoice(box, IDC_HT300_HAND_COUNT, Counts()), nullptr);

    auto* standard = new wxFlexGridSizer(2, FromDIP(wxSize(8, 5)));
    standard->AddGrowableCol(1);
    standard->Add(new wxCheckBox(this, IDC_HT300_USE_IS, U("Использовать внутренний стандарт")), LabelFlags());
    standard->AddSpacer(0);
    standard->Add(new wxStaticText(this, wxID_ANY, U("Пробирка для внутреннего стандарта")), LabelFlags());
    standard->Add(new wxChoice(this, IDC_HT300_IS_VIAL), wxSizerFlags().Expand());
    standard->Add(new wxStaticText(this, wxID_ANY, U("Объём внутреннего стандарта")), LabelFlags());
    standard->Add(NewEdit(this, IDC_HT300_IS_VOLUME));

    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(injection, wxSizerFlags().Expand().Border());
    all->Add(bubbles, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT));
    all->Add(hand, wxSizerFlags().Expand().Border());
    all->Add(standard, wxSizerFlags().Expand().Border());
    SetSizer(all);
}

HT300* HT300Setup2::Driver() const { return static_cast<HT300Settings&>(m_sheet).GetDriver(); }

void HT300Setup2::ValuesToControls() {
    m_bFilling = true;
    SelectChoice(IDC_HT300_WASH_COUNT, m_values.washCount);
    SelectChoice(IDC_HT300_PRE_SOLVENT, m_values.preSolvent);
    SelectChoice(IDC_HT300_POST_SOLVENT, m_values.postSolvent);
    SelectChoice(IDC_HT300_WASH_MODE, m_values.washMode);
    SelectChoice(IDC_HT300_BUBBLE_STROKES, m_values.bubbleStrokes);
    SelectChoice(IDC_HT300_BUBBLE_DELAY, m_values.bubbleDelay);
    SelectChoice(IDC_HT300_HAND_SOLVENT, m_values.handWashSolvent);
    SelectChoice(IDC_HT300_HAND_COUNT, m_values.handWashCount);
    SelectChoice(IDC_HT300_IS_VIAL, m_values.isVial);
    wxStaticCast(FindWindow(IDC_HT300_USE_IS), wxCheckBox)->SetValue(m_values.useIS);
    ValuesToEdits();
    m_bFilling = false;
}

void HT300Setup2::TakeOwnControls() {
    TakeChoice(IDC_HT300_WASH_COUNT, m_values.washCount);
    TakeChoice(IDC_HT300_PRE_SOLVENT, m_values.preSolvent);
    TakeChoice(IDC_HT300_POST_SOLVENT, m_values.postSolvent);
    TakeChoice(IDC_HT300_WASH_MODE, m_values.washMode);
    TakeChoice(IDC_HT300_BUBBLE_STROKES, m_values.bubbleStrokes);
    TakeChoice(IDC_HT300_BUBBLE_DELAY, m_values.bubbleDelay);
    TakeChoice(IDC_HT300_HAND_SOLVENT, m_values.handWashSolvent);
    TakeChoice(IDC_HT300_HAND_COUNT, m_values.handWashCount);
    TakeChoice(IDC_HT300_IS_VIAL, m_values.isVial);
    m_values.useIS = wxStaticCast(FindWindow(IDC_HT300_USE_IS), wxCheckBox)->GetValue();
}

void HT300Setup2::OnSetActive() {
    auto* vials = wxStaticCast(FindWindow(IDC_HT300_IS_VIAL), wxChoice);
    std::vector<wxString> names;
    if (HT300* driver = Driver())
        for (int i = 0; i < driver->GetSampleCount(); ++i) names.push_back(driver->GetSampleName(i));
    m_bFilling = true;
    vials->Clear();
    for (const wxString& text : HTVialChoiceTexts(names)) vials->Append(text);
    SelectChoice(IDC_HT300_IS_VIAL, m_values.isVial);
    m_bFilling = false;
}

void HT300Setup2::LoadFromDevice() {
    if (HT300* driver = Driver()) m_values = HT300Setup2Values::FromConfig(*driver->GetUserConfig());
    OnSetActive();
    ValuesToControls();
}

void HT300Setup2::SaveToDevice() {
    if (HT300* driver = Driver()) driver->WithConfig([this](HT300UserConfig& config) { m_values.ToConfig(config); });
}

std::optional<HTPageRefusal> HT300Setup2::Check(double dose) {
    if (auto refusal = ReadEdits()) return refusal;
    HT300* driver = Driver();
    if (!driver) return std::nullopt;
    return ValidateHT300Setup2(m_values, dose, driver->GetStatus().syringeVolume, true);
}

// ---- The sheet --------------------------------------------------------------------------

HT300Settings::HT300Settings(wxWindow* parent) : HTSettingsSheet(parent, kCaption) {}

void InstallHT300Windows() {
    auto show = [](CSerialADC& device) {
        auto* driver = dynamic_cast<HT300*>(&device);
        if (!driver) return 0;
        HT300Settings sheet(nullptr);
        return sheet.DoModalForDevice(driver) == wxID_OK ? 1 : 0;
    };
    GetDeviceKinds().SetSettingsWindow(DeviceHT300, show);
    GetDeviceKinds().SetSettingsWindow(DeviceHT310L, show);
}

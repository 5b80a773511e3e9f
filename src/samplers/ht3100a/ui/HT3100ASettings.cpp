#include "samplers/ht3100a/ui/HT3100ASettings.h"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "base/AppServices.h"
#include "base/ProgrammSetup.h"
#include "base/StringTable.h"
#include "devices/ADCManager.h"
#include "devices/DeviceKinds.h"
#include "method/blocks/DeviceKindId.h"

using namespace htui;

namespace {

constexpr int kCaption = 509;  // "Настройки дозатора НТ3100A"

wxSizerFlags LabelFlags() { return wxSizerFlags().CentreVertical(); }

}  // namespace

// ---- "Настройка виал" -------------------------------------------------------------------

DlgHT3100AOneSample::DlgHT3100AOneSample(wxWindow* parent) : wxDialog(parent, wxID_ANY, U("Настройка виал")) {
    auto* grid = new wxFlexGridSizer(2, FromDIP(wxSize(8, 5)));
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(this, IDC_VIAL, wxString()), LabelFlags());
    grid->Add(new wxCheckBox(this, IDC_IN_WORK, U("В работе")), LabelFlags());
    grid->Add(new wxStaticText(this, wxID_ANY, U("Проба")), LabelFlags());
    grid->Add(new wxTextCtrl(this, IDC_NAME, wxString(), wxDefaultPosition, FromDIP(wxSize(220, -1))),
              wxSizerFlags().Expand());
    grid->Add(new wxStaticText(this, IDC_METHOD_LABEL, U("Метод")), LabelFlags());
    grid->Add(new wxComboBox(this, IDC_METHOD, wxString(), wxDefaultPosition, wxDefaultSize, 0, nullptr, wxCB_SORT),
              wxSizerFlags().Expand());
    grid->Add(new wxStaticText(this, IDC_REPEAT_LABEL, U("Дозирований")), LabelFlags());
    grid->Add(new wxTextCtrl(this, IDC_REPEAT, wxString(), wxDefaultPosition, FromDIP(wxSize(70, -1))));

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_OK, "OK"));
    buttons->Add(new wxButton(this, wxID_CANCEL, U("Отмена")), wxSizerFlags().Border(wxLEFT));
    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(grid, wxSizerFlags().Expand().Border());
    all->Add(buttons, wxSizerFlags().Expand().Border());
    SetSizer(all);
    Bind(wxEVT_BUTTON, &DlgHT3100AOneSample::OnOK, this, wxID_OK);
}

int DlgHT3100AOneSample::ShowModal() {
    auto* methods = wxStaticCast(FindWindow(IDC_METHOD), wxComboBox);
    methods->Clear();
    for (const wxString& title : GetMethodFileTitles(GetProgrammSetup().GetMethodPath())) methods->Append(title);
    methods->SetValue(m_strMethod);
    wxStaticCast(FindWindow(IDC_VIAL), wxStaticText)->SetLabel(wxString::Format(U("Виала %d"), m_nIndex + 1));
    for (const int id : {IDC_METHOD_LABEL, IDC_METHOD}) FindWindow(id)->Show(m_bVariousMethod);
    for (const int id : {IDC_REPEAT_LABEL, IDC_REPEAT}) FindWindow(id)->Show(m_bVariousRepeat);
    // The dialog puts the vial in work.
    wxStaticCast(FindWindow(IDC_IN_WORK), wxCheckBox)->SetValue(true);
    wxStaticCast(FindWindow(IDC_NAME), wxTextCtrl)->ChangeValue(m_strName);
    wxStaticCast(FindWindow(IDC_REPEAT), wxTextCtrl)->ChangeValue(wxString::Format("%d", m_nRepeat));
    GetSizer()->SetSizeHints(this);
    return wxDialog::ShowModal();
}

void DlgHT3100AOneSample::OnOK(wxCommandEvent&) {
    int repeat = m_nRepeat;
    auto* repeatEdit = wxStaticCast(FindWindow(IDC_REPEAT), wxTextCtrl);
    if (auto refusal = ReadHTNumber(repeatEdit->GetValue(), IDC_REPEAT, nullptr, &repeat)) {
        TalveroMessageBox(refusal->text, MB_OK | MB_ICONWARNING);
        repeatEdit->SetFocus();
        repeatEdit->SelectAll();
        return;
    }
    m_nRepeat = repeat;
    m_bInWork = wxStaticCast(FindWindow(IDC_IN_WORK), wxCheckBox)->GetValue();
    m_strName = wxStaticCast(FindWindow(IDC_NAME), wxTextCtrl)->GetValue();
    m_strMethod = wxStaticCast(FindWindow(IDC_METHOD), wxComboBox)->GetValue();
    EndModal(wxID_OK);
}

// ---- "Общие" ----------------------------------------------------------------------------

HT3100AMain::HT3100AMain(wxWindow* parent, HT3100ASettings& sheet) : wxPanel(parent), m_sheet(sheet), m_timer(this) {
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
    FindWindow(IDC_MODE)->SetMinSize(wxSize(GetTextExtent(U("Автоматическое выполнение – Чтение RFID   ")).x, -1));

    m_pList = new wxListCtrl(this, IDC_SAMPLES, wxDefaultPosition, FromDIP(wxSize(440, 260)),
                             wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_EDIT_LABELS);
    m_pList->SetMinSize(FromDIP(wxSize(440, 260)));
    m_pList->AssignImageList(NewMarkImages(), wxIMAGE_LIST_SMALL);
    for (const HT3100AColumn& column : HT3100AColumns(false, false))
        m_pList->InsertColumn(m_pList->GetColumnCount(), column.title, wxLIST_FORMAT_LEFT,
                              ColumnWidth(m_pList, column.title, column.width));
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

    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { ShowStatus(); });
    m_pArea->Bind(wxEVT_LEFT_DOWN, &HT3100AMain::OnAreaDown, this);
    m_pArea->Bind(wxEVT_LEFT_DCLICK, &HT3100AMain::OnAreaDoubleClick, this);
    m_pList->Bind(wxEVT_LIST_BEGIN_LABEL_EDIT, &HT3100AMain::OnBeginEdit, this);
    m_pList->Bind(wxEVT_LIST_END_LABEL_EDIT, &HT3100AMain::OnEndEdit, this);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            if (HT3100A* driver = Driver()) driver->Start();
            ShowStatus();
        },
        IDC_START);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            if (HT3100A* driver = Driver()) driver->Stop();
            ShowStatus();
        },
        IDC_STOP);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            if (HT3100A* driver = Driver()) driver->QueueCommand(11);
        },
        IDC_WASH);
}

HT3100A* HT3100AMain::Driver() const { return m_sheet.GetDriver(); }

void HT3100AMain::InitPage() {
    HT3100A* driver = Driver();
    const bool connected = driver && driver->IsConnected();
    for (const int id : {IDC_START, IDC_STOP, IDC_WASH}) FindWindow(id)->Enable(connected);
}

void HT3100AMain::BuildColumns() {
    HT3100A* driver = Driver();
    if (!driver) return;
    const HT3100A::HT3100AConfig& c = *driver->GetUserConfig();
    const std::vector<HT3100AColumn> columns = HT3100AColumns(c.VariousRepeat, c.VariousMethod);
    // The name and vial columns stay (a list without columns loses its
    // header's height); those after them follow the options.
    while (m_pList->GetColumnCount() > 2) m_pList->DeleteColumn(m_pList->GetColumnCount() - 1);
    for (size_t n = 0; n < columns.size(); ++n) {
        const int width = ColumnWidth(m_pList, columns[n].title, columns[n].width);
        if (static_cast<int>(n) < m_pList->GetColumnCount())
            m_pList->SetColumnWidth(static_cast<int>(n), width);
        else
            m_pList->InsertColumn(static_cast<int>(n), columns[n].title, wxLIST_FORMAT_LEFT, width);
    }
    // The header and the rows take their places again.
    m_pList->SendSizeEvent();
}

void HT3100AMain::FillSampleList() {
    HT3100A* driver = Driver();
    if (!driver) return;
    const HT3100A::HT3100AConfig& c = *driver->GetUserConfig();
    const int count = driver->GetSampleCount();
    m_pList->Freeze();
    if (m_pList->GetItemCount() != count) {
        m_pList->DeleteAllItems();
        for (int i = 0; i < count; ++i) m_pList->InsertItem(i, wxString(), kIconIdle);
    }
    for (int i = 0; i < count; ++i) {
        const std::vector<wxString> row = HT3100ARow(driver->GetSample(i), i, c.VariousRepeat, c.VariousMethod);
        m_pList->SetItem(i, 0, row[0], driver->IsSampleInWork(i) ? kIconInWork : kIconIdle);
        for (size_t k = 1; k < row.size() && static_cast<int>(k) < m_pList->GetColumnCount(); ++k)
            m_pList->SetItem(i, static_cast<int>(k), row[k]);
    }
    m_pList->Thaw();
}

void HT3100AMain::OnSetActive() {
    m_timer.Start(GetProgrammSetup().GetProcessorTimeB());
    BuildColumns();
    ShowStatus();
    FillSampleList();
}

void HT3100AMain::OnKillActive() { m_timer.Stop(); }

void HT3100AMain::ShowStatus() {
    HT3100A* driver = Driver();
    if (!driver) return;
    const HT3100ALiveTexts t = HT3100ALiveTexts::Of(*driver);
    bool changed = SetText(this, IDC_RUN_STATE, t.runState);
    changed |= SetText(this, IDC_MODE, t.mode);
    changed |= SetText(this, IDC_VIAL, t.vial);
    changed |= SetText(this, IDC_INJECTION, t.injection);
    if (changed) Layout();
    const bool idle = driver->GetRunState() == 1;
    FindWindow(IDC_START)->Enable(idle);
    FindWindow(IDC_STOP)->Enable(!idle);
    // The run clears the marks of the vials it injected. A vial injected
    // again (several injections, the second injector) keeps the position,
    // so the icons follow the driver's marks on every tick.
    if (m_bEditing) return;
    if (t.position != m_nShownPosition) {
        m_nShownPosition = t.position;
        FillSampleList();
        return;
    }
    for (int i = 0; i < m_pList->GetItemCount() && i < driver->GetSampleCount(); ++i) {
        const int icon = driver->IsSampleInWork(i) ? kIconInWork : kIconIdle;
        wxListItem item;
        item.SetId(i);
        item.SetMask(wxLIST_MASK_IMAGE);
        if (m_pList->GetItem(item) && item.GetImage() != icon) m_pList->SetItemImage(i, icon);
    }
}

void HT3100AMain::OnAreaDown(wxMouseEvent& event) {
    event.Skip();
    HT3100A* driver = Driver();
    if (!driver || event.GetX() >= kHTIconAreaWidth) return;
    int flags = 0;
    const long row = m_pList->HitTest(event.GetPosition(), flags);
    if (row < 0) return;
    driver->ToggleSampleInWork(static_cast<int>(row));
    FillSampleList();
}

void HT3100AMain::OnAreaDoubleClick(wxMouseEvent& event) {
    event.Skip();
    HT3100A* driver = Driver();
    int flags = 0;
    const long row = m_pList->HitTest(event.GetPosition(), flags);
    if (!driver || row < 0) return;
    const HT3100A::HT3100AConfig& c = *driver->GetUserConfig();
    if (c.VariousMethod || c.VariousRepeat) {
        CallAfter([this, row] { EditVial(static_cast<int>(row)); });
        return;
    }
    if (event.GetX() < kHTIconAreaWidth || event.GetX() >= m_pList->GetColumnWidth(0)) return;
    m_bEditAsked = true;
    CallAfter([this, row] {
        if (row < m_pList->GetItemCount()) m_pList->EditLabel(row);
    });
}

void HT3100AMain::EditVial(int row) {
    HT3100A* driver = Driver();
    if (!driver) return;
    const HT3100A::HT3100AConfig& c = *driver->GetUserConfig();
    const HT3100A::HT3100AOneSample sample = driver->GetSample(row);
    DlgHT3100AOneSample dialog(this);
    dialog.m_bInWork = driver->IsSampleInWork(row);
    dialog.m_nRepeat = sample.repeat;
    dialog.m_strMethod = sample.method;
    dialog.m_strName = sample.name;
    dialog.m_nIndex = row;
    dialog.m_bVariousMethod = c.VariousMethod;
    dialog.m_bVariousRepeat = c.VariousRepeat;
    if (dialog.ShowModal() != wxID_OK) return;
    driver->SetSampleInWork(row, dialog.m_bInWork);
    driver->SetSampleRepeat(row, dialog.m_nRepeat);
    driver->SetSampleMethod(row, dialog.m_strMethod);
    driver->SetSampleName(row, dialog.m_strName);
    driver->WithConfig([&dialog](HT3100A::HT3100AConfig& config) {
        config.VariousMethod = dialog.m_bVariousMethod;
        config.VariousRepeat = dialog.m_bVariousRepeat;
    });
    FillSampleList();
    m_sheet.SetModified(true);
}

void HT3100AMain::OnBeginEdit(wxListEvent& event) {
    if (!m_bEditAsked) {
        event.Veto();
        return;
    }
    m_bEditAsked = false;
    m_bEditing = true;
}

void HT3100AMain::OnEndEdit(wxListEvent& event) {
    event.Veto();  // the list is rebuilt from the driver
    m_bEditing = false;
    if (HT3100A* driver = Driver(); driver && !event.IsEditCancelled())
        driver->SetSampleName(static_cast<int>(event.GetIndex()), event.GetLabel());
    CallAfter([this] { FillSampleList(); });
}

// ---- "Основные настройки" ---------------------------------------------------------------

HT3100ASetup1::HT3100ASetup1(wxWindow* parent, HT3100ASettings& sheet)
    : HTSetupPage(parent, sheet, HT3100ASetup1Edits()) {
    wxSizer* all = BuildSetup1Controls(this);
    all->Add(new wxCheckBox(this, IDC_HT3100A_VARIOUS_REPEAT, U("У каждого образца своё количество дозирований в серии ")),
             wxSizerFlags().Border(wxLEFT | wxRIGHT));
    all->Add(new wxCheckBox(this, IDC_HT3100A_VARIOUS_METHOD, U("Каждый образец имеет свой метод анализа")),
             wxSizerFlags().Border());
    SetSizer(all);
}

HT3100A* HT3100ASetup1::Driver() const { return static_cast<HT3100ASettings&>(m_sheet).GetDriver(); }

void HT3100ASetup1::InitPage() {
    FillDeviceChoice(this, Driver());
    ValuesToControls();
}

void HT3100ASetup1::ValuesToControls() {
    m_bFilling = true;
    SelectChoice(IDC_HT300_DEVICE, m_values.device);
    SelectChoice(IDC_HT300_INJECTORS, m_values.injectors);
    ValuesToEdits();
    ChannelsToBoxes(this, m_values);
    wxStaticCast(FindWindow(IDC_HT3100A_VARIOUS_REPEAT), wxCheckBox)->SetValue(m_values.variousRepeat);
    wxStaticCast(FindWindow(IDC_HT3100A_VARIOUS_METHOD), wxCheckBox)->SetValue(m_values.variousMethod);
    m_bFilling = false;
    ShowRows();
}

void HT3100ASetup1::ShowRows() {
    for (const int id : {IDC_HT300_REPEAT_LABEL, IDC_HT300_REPEAT}) FindWindow(id)->Show(!m_values.variousRepeat);
    ShowChannelRows(this, m_values.injectors);
}

void HT3100ASetup1::TakeOwnControls() {
    TakeChoice(IDC_HT300_DEVICE, m_values.device);
    TakeChoice(IDC_HT300_INJECTORS, m_values.injectors);
    BoxesToChannels(this, m_values);
    m_values.variousRepeat = wxStaticCast(FindWindow(IDC_HT3100A_VARIOUS_REPEAT), wxCheckBox)->GetValue();
    m_values.variousMethod = wxStaticCast(FindWindow(IDC_HT3100A_VARIOUS_METHOD), wxCheckBox)->GetValue();
    ShowRows();
}

void HT3100ASetup1::LoadFromDevice() {
    if (HT3100A* driver = Driver()) m_values = HT3100ASetup1Values::FromConfig(*driver->GetUserConfig());
}

void HT3100ASetup1::SaveToDevice() {
    if (HT3100A* driver = Driver())
        driver->WithConfig([this](HT3100A::HT3100AConfig& config) { m_values.ToConfig(config); });
}

std::optional<HTPageRefusal> HT3100ASetup1::Check() {
    if (auto refusal = ReadEdits()) return refusal;
    HT3100A* driver = Driver();
    if (!driver) return std::nullopt;
    return ValidateHT300Setup1(m_values, driver->GetStatus().syringeVolume,
                               driver->GetManager() ? driver->GetManager()->GetDeviceCount() : 0);
}

// ---- "Дополнительные настройки" ---------------------------------------------------------

HT3100ASetup2::HT3100ASetup2(wxWindow* parent, HT3100ASettings& sheet)
    : HTSetupPage(parent, sheet, HT3100ASetup2Edits()) {
    auto group = [this](const char* title) {
        auto* box = new wxStaticBoxSizer(wxVERTICAL, this, U(title));
        auto* grid = new wxFlexGridSizer(3, FromDIP(wxSize(8, 5)));
        grid->AddGrowableCol(0);
        box->Add(grid, wxSizerFlags().Expand().Border());
        return std::pair(box, grid);
    };
    auto row = [](wxFlexGridSizer* grid, const char* label, wxWindow* first, wxWindow* second, int labelId = wxID_ANY) {
        grid->Add(new wxStaticText(first->GetParent(), labelId, U(label)), LabelFlags());
        grid->Add(first, wxSizerFlags().Expand());
        if (second)
            grid->Add(second, wxSizerFlags().Expand());
        else
            grid->AddSpacer(0);
    };

    auto [injection, washGrid] = group("Промывка при дозировании");
    wxWindow* box = injection->GetStaticBox();
    row(washGrid, "Количество промывок до", NewChoice(box, IDC_HT3100A_WASH_BEFORE, Counts()), nullptr);
    row(washGrid, "Перед дозированием", NewChoice(box, IDC_HT300_PRE_SOLVENT, Solvents(6)),
        NewEdit(box, IDC_HT300_PRE_VOLUME));
    row(washGrid, "Промывка пробой", NewChoice(box, IDC_HT3100A_RINSE_COUNT, Counts()),
        NewEdit(box, IDC_HT300_RINSE_VOLUME));
    row(washGrid, "Количество промывок после", NewChoice(box, IDC_HT3100A_WASH_AFTER, Counts()), nullptr);
    row(washGrid, "После дозирования", NewChoice(box, IDC_HT300_POST_SOLVENT, Solvents(6)),
        NewEdit(box, IDC_HT300_POST_VOLUME));
    // The wash mode is kept but not offered.
    row(washGrid, "Режим промывки",
        NewChoice(box, IDC_HT300_WASH_MODE, {U("Перед каждой посадкой"), U("Перед каждой новой пробой")}), nullptr,
        IDC_HT300_WASH_MODE + 1000);
    box->FindWindow(IDC_HT300_WASH_MODE)->Hide();
    box->FindWindow(IDC_HT300_WASH_MODE + 1000)->Hide();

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

HT3100A* HT3100ASetup2::Driver() const { return static_cast<HT3100ASettings&>(m_sheet).GetDriver(); }

void HT3100ASetup2::ValuesToControls() {
    m_bFilling = true;
    SelectChoice(IDC_HT3100A_WASH_BEFORE, m_values.washCount);
    SelectChoice(IDC_HT3100A_WASH_AFTER, m_values.washAfter);
    SelectChoice(IDC_HT3100A_RINSE_COUNT, m_values.rinseCount);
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

void HT3100ASetup2::TakeOwnControls() {
    TakeChoice(IDC_HT3100A_WASH_BEFORE, m_values.washCount);
    TakeChoice(IDC_HT3100A_WASH_AFTER, m_values.washAfter);
    TakeChoice(IDC_HT3100A_RINSE_COUNT, m_values.rinseCount);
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

void HT3100ASetup2::OnSetActive() {
    auto* vials = wxStaticCast(FindWindow(IDC_HT300_IS_VIAL), wxChoice);
    std::vector<wxString> names;
    if (HT3100A* driver = Driver())
        for (int i = 0; i < driver->GetSampleCount(); ++i) names.push_back(driver->GetSample(i).name);
    m_bFilling = true;
    vials->Clear();
    for (const wxString& text : HTVialChoiceTexts(names)) vials->Append(text);
    SelectChoice(IDC_HT300_IS_VIAL, m_values.isVial);
    m_bFilling = false;
}

void HT3100ASetup2::LoadFromDevice() {
    if (HT3100A* driver = Driver()) m_values = HT3100ASetup2Values::FromConfig(*driver->GetUserConfig());
    OnSetActive();
    ValuesToControls();
}

void HT3100ASetup2::SaveToDevice() {
    if (HT3100A* driver = Driver())
        driver->WithConfig([this](HT3100A::HT3100AConfig& config) { m_values.ToConfig(config); });
}

std::optional<HTPageRefusal> HT3100ASetup2::Check(double dose) {
    if (auto refusal = ReadEdits()) return refusal;
    HT3100A* driver = Driver();
    if (!driver) return std::nullopt;
    return ValidateHT300Setup2(m_values, dose, driver->GetStatus().syringeVolume, false);
}

// ---- The sheet --------------------------------------------------------------------------

HT3100ASettings::HT3100ASettings(wxWindow* parent) : HTSettingsSheet(parent, kCaption) {}

void InstallHT3100AWindows() {
    GetDeviceKinds().SetSettingsWindow(DeviceHT3100A, [](CSerialADC& device) {
        auto* driver = dynamic_cast<HT3100A*>(&device);
        if (!driver) return 0;
        HT3100ASettings sheet(nullptr);
        return sheet.DoModalForDevice(driver) == wxID_OK ? 1 : 0;
    });
}
